// picmask fields: an editable field of a form (its text, caret and selection)
// typed through a picture the way people type. Every door where people fill
// in forms (the browser module, the Qt binding) types through this model;
// the terminal tester types as the engine alone does.
//
//     KPAT_PictureClass Picture("(###) ###-####");
//     picmask::Field Phone(Picture, 100);
//     if (!Phone.Ready()) { /* no memory */ }
//     Phone.Type("5", 1);        // "(5": the literal the picture starts with comes first
//     Phone.Type("5", 1);
//     Phone.Type("5", 1);        // "(555) ": literals after a digit are filled in
//     Phone.Type(")", 1);        // taken, no change: ')' is already there
//     Phone.Insert("123-4567", 8);  // "(555) 123-4567"
//     Phone.Select(2, 2);
//     Phone.DeleteBackward();    // "(551) 234-567": the digits move up, the literals stay
//
// Forgiving mode (the default) never changes what the user typed: the text
// holds the typed characters, in order and changed at most in case, plus
// literals that are the one thing the picture takes at their place.
// - A key typed at the end that the picture takes is taken exactly as the
//   tester takes it, but for a space, which is taken as itself or for the one
//   literal the picture takes there: it never picks an alternative ('1' then
//   a space in a month of {0#,1{0,1,2}} is refused, not made "10").
// - A key that repeats a literal the picture has just filled in before the
//   caret (either case, or a space) is taken with no change.
// - A key refused where one literal is all the picture takes is tried after
//   that literal, as a space would stand for it: '5' into "(###)" gives "(5";
//   '/' after the '1' of that month is refused.
// - Text (a paste, a drop, an input method's commit, SetText) is placed a
//   character at a time as picmask::FormatValue's forgiving mode places a
//   value: a separator the picture has no place for is left out, but never
//   between two characters of one group ("55.51" pasted into a phone number
//   is refused at the '.').
// - An edit anywhere keeps the characters the user typed after it, drops the
//   literals the picture filled in around them and types them again after
//   the edit; the caret lands after what the edit's own characters became.
//   Deleting skips literals the picture filled in and removes the typed
//   character before (or after) them; literals left at the end of the text
//   with nothing typed after them go too.
// - An edit that would lose or refuse a typed letter or digit, or find no
//   room, is refused as a whole: the field stays as it was.
// Strict mode types as the tester: a key at the end is one typing call,
// Backspace at the end removes the last character, and any other edit
// formats the edited text with FormatMode::Strict. In both modes the bytes
// of one UTF-8 character are taken together or not at all: no literal ever
// comes between them.
//
// Positions are byte offsets into the text (UTF-8: the bytes of one character
// are typed together and a caret never lands inside one). The field replays
// its text before every operation, so its picture may be used for other
// calls in between; it must not be used from two threads at once. The field
// allocates its room when it is made and nothing after; no call throws.
#ifndef PICMASK_FIELD_H
#define PICMASK_FIELD_H

#include <cstddef>

#include <picmask/export.h>
#include <picmask/value.h>

class KPAT_PictureClass;

namespace picmask {

struct FieldStorage;  // the texts, marks and saved states a field makes once

enum class FieldMode { Forgiving, Strict };

// What an operation did.
struct FieldChange {
    bool Taken;           // false: refused, and the field is as it was
    bool Changed;         // the text is not what it was
    std::size_t Caret;    // the caret after the operation
    CheckResult Checked;  // the text after the operation, as CheckValue answers it
    // Refused: why, as the picmask command words it ("expected a digit, not
    // 'x'", "no room for more than 14 characters"). Taken: what the text
    // still lacks, in DescribeCheck's words ("" when it is complete).
    char Reason[ReasonSize];
};

// What the rest of the picture looks like after the text.
struct FieldRest {
    bool Fixed;          // it is one fixed shape: Out holds it, with Blank at every mask position
    std::size_t Length;  // the bytes written to Out, not counting the NUL
};

class PICMASK_API Field {
public:
    // A field typed through Picture, which must outlive it. Capacity: the
    // most bytes the text may hold.
    Field(KPAT_PictureClass& Picture, std::size_t Capacity, FieldMode Mode = FieldMode::Forgiving);
    ~Field();
    // False when there was no memory for the field's room: every operation
    // is then refused.
    bool Ready() const;

    FieldMode Mode() const;
    void SetMode(FieldMode Mode);

    const char* Text() const;  // NUL-terminated
    std::size_t Length() const;
    std::size_t Caret() const;
    // The selection is [min(Anchor, Caret), max(Anchor, Caret)); empty when they are equal.
    std::size_t Anchor() const;

    // Moves the caret, and with Anchor != Caret selects. Both are clamped to
    // the text and moved back to the start of a character.
    void Select(std::size_t Anchor, std::size_t Caret);

    // Keys: Key holds the bytes of one or more characters, typed in turn at
    // the caret (over the selection), all taken or none.
    FieldChange Type(const char* Key, std::size_t KeyLength);
    // A paste, a drop, an input method's commit: Text at the caret, over the selection.
    FieldChange Insert(const char* Text, std::size_t Length);
    // Backspace and Delete: the selection, or the character before or after the caret.
    FieldChange DeleteBackward();
    FieldChange DeleteForward();
    // The whole value, formatted as a paste into an empty field; the caret at its end.
    FieldChange SetText(const char* Text, std::size_t Length);
    // The text as it stands, with no change.
    FieldChange State();

    // What is left to type after the text: where it is one fixed shape, that
    // shape with Blank for each position the user fills ("___-____" after
    // "(555) "), else the "expected ..." words. Out needs OutSize bytes, at
    // least 1; a shape that does not fit is not Fixed.
    FieldRest Rest(char Blank, char* Out, std::size_t OutSize);

    // The text as the user typed it, without what the picture stands for
    // itself (the unmasked value): the typed characters, in order, but for
    // spaces and punctuation the picture took as its literals. "5551234567"
    // for "(555) 123-4567" however it was typed; "0A1B" for "0A:1B".
    // Writes at most OutSize - 1 bytes and a NUL; returns the length the
    // whole of it has (so a second call with room enough gets it all).
    std::size_t Raw(char* Out, std::size_t OutSize) const;

    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

private:
    FieldStorage* dStorage;
};

}  // namespace picmask

#endif
