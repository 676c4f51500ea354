// The typist: places characters into a picture one at a time as typing
// calls, appending what the picture stores to a text. Formatting a value and
// every edit of a field go through it, so that a paste, `picmask format` and a
// field's set text give the same text for the same value.
#ifndef PICMASK_TYPIST_H
#define PICMASK_TYPIST_H

#include <cstddef>
#include <cstdint>

#include <picmask/picture.h>
#include <picmask/value.h>

#include "element.h"

namespace picmask {

// How one character is placed.
struct TypingRules {
    // Offered to the picture before it is compared with a literal just filled
    // in: a key at the end of a field is taken exactly as the tester takes it.
    // Otherwise (a value being formatted) a character that repeats such a
    // literal is that literal, so that a formatted value formats to itself.
    bool KeyFirst;
    bool StepOver;        // a character that repeats a literal just filled in is taken as that literal
    bool LeadIn;          // a refused character is tried once more after a space, which stands for a literal
    bool DropSeparators;  // a space, tab or ASCII punctuation that is still refused is left out
    bool WholeCharacters; // the bytes of one UTF-8 character are taken together, no literal between them
    // A character refused where one literal and nothing else fits, and
    // refused again after a space standing for it, is told in the words of
    // the state after that literal: what may come there, not the literal
    // the picture fills in anyway.
    bool TellAfterLeadIn;
    // A typed space may stand for any literal, the first alternative's
    // included, as in the tester's typing. Otherwise a space is taken as
    // itself, or for a literal only where that literal is the one thing the
    // picture takes there: a space never chooses among alternatives.
    bool SpaceTakesAnyLiteral;
};

// Formatting keeps what a value says: a complete output holds the value's own
// characters, in order, changed at most in case, plus literals that are the
// one thing the picture takes at their place; separators go only where the
// picture has literals. So a space or a separator never picks an alternative
// ("1/5" is not "10/05" in a month of {0#,1{0,1,2}}) and never vanishes
// between two characters of one group ("1234,56" is not "123456" in *#[.##]).

// Formatting as the tester types (`picmask format --strict`, a strict
// field's edits), but with no literal between the bytes of one character,
// which no door may show or store.
constexpr TypingRules StrictFormatRules = {false, true, true, false, true, false, false};
// Formatting a raw value: separators the picture has no place for are dropped.
constexpr TypingRules ForgivingFormatRules = {false, true, true, true, true, true, false};
// A key typed into a field.
constexpr TypingRules ForgivingKeyRules = {true, true, true, false, true, true, false};
// A key in strict mode: the tester's typing call and nothing else.
constexpr TypingRules StrictKeyRules = {true, false, false, false, true, false, true};

enum class Placement {
    Taken,        // stored, with the literals it fills in
    SteppedOver,  // it repeated a literal already there: nothing stored
    Dropped,      // a separator with no place: left out
    // The picture takes it nowhere, or it would join two groups across a
    // separator left out just before it (RefusedAt() then names that
    // separator); the text and state are as before it.
    Refused,
    NoRoom,       // the text has no room for what it stores; as before it
};

// A space, tab or ASCII punctuation: what a raw value separates its parts with.
inline bool IsSeparator(unsigned char Byte) {
    if (Byte == '\t' || Byte == ' ') return true;
    return Byte > ' ' && Byte < 0x7f && !kpat_IsDigit(Byte) && !kpat_IsLetter(Byte);
}

// The literal (in the picture's case) when the state takes one literal, in
// either case, and nothing else: a space typed there stands for it. -1 else.
int OneLiteralIn(const KPAT_NextLettersClass& Next);

// The length of the character at Text: a UTF-8 lead byte with the
// continuation bytes after it, or one byte.
std::size_t CharacterLength(const char* Text, std::size_t Length);

// The start of the character of Text[0, Length) that holds Text[Index]
// (Index itself for a byte that is no part of a longer one).
std::size_t CharacterStart(const char* Text, std::size_t Length, std::size_t Index);

class Typist {
public:
    // Output has room for OutputSize bytes (the text and a NUL); Marks, when
    // not null, gets one byte per text byte: 1 for a byte of a character that
    // was typed, 0 for a literal the picture filled in. Compare mode writes
    // nothing and tells whether typing stores exactly what Output holds.
    enum Mode { Write, Compare };
    Typist(KPAT_PictureClass& Picture, char* Output, unsigned char* Marks, std::size_t OutputSize,
           Mode Kind = Write);

    // Starts from a reset picture and an empty text.
    void Start();
    // Goes on from the tree's present state with an empty text and nothing
    // to step over: typing from a state saved earlier.
    void Continue();
    // Goes on after the Length bytes Output already holds, which are
    // replayed; literals filled in from PendingStart to Length may be
    // stepped over. False when the text does not replay.
    bool Resume(std::size_t Length, std::size_t PendingStart);

    // Places the UnitLength bytes of one character (one byte unless the rules
    // keep whole characters).
    Placement Place(const char* Unit, std::size_t UnitLength, const TypingRules& Rules);

    std::size_t Length() const { return dLength; }
    // The first literal that a character repeating it would step over; Length() when none.
    std::size_t PendingStart() const { return dPendingStart; }
    // What the picture took in the state the last refused character came in.
    const KPAT_NextLettersClass& AtStop() const { return dAtStop; }
    // Compare mode: whether every byte stored matched Output.
    bool Same() const { return dSame; }
    // Whether the last character found no room.
    bool Full() const { return dFull; }
    // The character the last Refused placement stops at: the unit offered,
    // or the separator left out before it that would have joined two groups.
    const char* RefusedAt() const { return dRefusedAt; }
    std::size_t RefusedLength() const { return dRefusedLength; }

private:
    bool SteppedOver(char Letter);
    Placement PlaceUnit(const char* Unit, std::size_t UnitLength, const TypingRules& Rules);
    Placement Refuse(const char* Unit, std::size_t UnitLength);
    bool TypeUnit(const char* Unit, std::size_t UnitLength, bool Marked);
    bool TypeByte(char Letter, bool Marked, bool& Full);
    void Save();
    void Restore(std::size_t Length);
    void SetLength(std::size_t Length);

    KPAT_PictureClass& dPicture;
    char* dOutput;
    unsigned char* dMarks;
    std::size_t dOutputSize;
    Mode dMode;
    std::size_t dLength = 0;
    bool dSame = true;
    bool dFull = false;
    // The literals the last taken character filled in: [dPendingStart, dPendingEnd).
    std::size_t dPendingStart = 0;
    std::size_t dPendingEnd = 0;
    KPAT_NextLettersClass dBeforeLetter;  // the state the last typed byte came in
    KPAT_NextLettersClass dAtStop;
    const char* dRefusedAt = nullptr;
    std::size_t dRefusedLength = 0;
    bool dSpaceTakesAnyLiteral = true;  // the rule of the character being placed
    bool dLedIn = false;                // the last unit was taken after a space standing for a literal
    // The text ends in a typed character with no literal after it: a
    // separator left out here stands inside a group, and stays out only if
    // what comes next is not a character of the same group.
    bool dAfterTyped = false;
    // A separator left out after a typed character, waiting for the next.
    const char* dDroppedP = nullptr;
    std::size_t dDroppedLength = 0;
    KPAT_NextLettersClass dAtDropped;
    char dScratchA[FormatMaxLength + 1];
    // The tree's state before a try that may have to be taken back (a space
    // before a character, the first bytes of a character). A tree whose state
    // does not fit is replayed instead.
    static constexpr std::size_t SavedRoom = 2048;
    std::int32_t dSavedA[SavedRoom];
    bool dSaved = false;
};

// Types Value[0, Length) from a reset picture a character at a time (bytes,
// or whole characters as the rules say). False where a character cannot be
// placed: *StopP is then its index and *UnitP (when not null) its length.
bool TypeValue(Typist& Typing, const char* Value, std::size_t Length, const TypingRules& Rules,
               std::size_t* StopP, std::size_t* DroppedP, std::size_t* UnitP);

// Whether the picture, in its present state, would accept Enter.
bool MayEndHere(const KPAT_PictureClass& Picture);

// Whether typing the complete Text again stores exactly Text and may end
// there: the typed road and the one the text reads by are then the same.
bool TypesToItself(KPAT_PictureClass& Picture, char* Text, std::size_t Length, const TypingRules& Rules);

}  // namespace picmask

#endif
