/*
 * Matches text one character at a time against a string of positions, each a mask code or a
 * literal. ProcessLetter tests a character at the cursor, then moves past that position and the
 * literals after it, while NextLetters describes a position without moving. The cursor into the
 * owned copy is all that matching changes, so a saved state is one offset.
 */
#include "format_element.h"

#include <cstring>
#include <new>

#include "walk.h"

namespace {

// Every byte but the NUL and the mask codes is a literal position.
bool IsLiteral(unsigned char Byte) { return Byte != '\0' && !kpat_IsMaskCode(Byte); }

// Whether the position takes the letter; *LetterP becomes the character stored for it.
bool PositionTakes(unsigned char Position, unsigned char* LetterP, Boolean IsKeypress) {
    switch (Position) {
        case kpat_MaskDigit:
            return kpat_IsDigit(*LetterP);
        case kpat_MaskLetter:
            return kpat_IsLetter(*LetterP);
        case kpat_MaskUpperLetter:
            *LetterP = kpat_UpperCase(*LetterP);
            return kpat_IsLetter(*LetterP);
        case kpat_MaskAny:
            return true;
        case kpat_MaskUpperAny:
            *LetterP = kpat_UpperCase(*LetterP);
            return true;
        // For position 'x' a typed 'X' matches and is stored as 'x'. Outside typing, a space
        // matches only a literal space.
        default:
            // While typing a space stands for the literal; the picture's own
            // character is stored in its own case.
            if ((IsKeypress && *LetterP == ' ') ||
                kpat_UpperCase(Position) == kpat_UpperCase(*LetterP)) {
                *LetterP = Position;
                return true;
            }
            return false;
    }
}

}  // namespace

KPAT_FormatClass::KPAT_FormatClass(const char* FormatStrP)
    : dFormatStringOP(nullptr), dCursorP(nullptr) {
    // The size counts the NUL, which marks the end of the positions for every cursor test.
    const std::size_t Size = std::strlen(FormatStrP) + 1;
    dFormatStringOP = new (std::nothrow) char[Size];
    if (dFormatStringOP != nullptr) std::memcpy(dFormatStringOP, FormatStrP, Size);
    dCursorP = dFormatStringOP;
}

KPAT_FormatClass::~KPAT_FormatClass() { delete[] dFormatStringOP; }

void KPAT_FormatClass::ResetState() { dCursorP = dFormatStringOP; }

int KPAT_FormatClass::ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress,
                                    char* DestP, int MaxLength) {
    // The end is tested before Enter, so a finished element reports done for any letter and
    // consumes nothing.
    if (*dCursorP == '\0') {
        *FlagsP = KPAT_DoneBit;
        return 0;
    }
    *FlagsP = 0;
    // Refused here because the two "any" masks would otherwise take it.
    if (Letter == KPAT_Enter) return 0;

    unsigned char Stored = static_cast<unsigned char>(Letter);
    // A refused letter leaves the cursor and DestP untouched.
    if (!PositionTakes(static_cast<unsigned char>(*dCursorP), &Stored, IsKeypress)) return 0;
    ++dCursorP;
    // For a digit mask followed by "--", '5' typed with MaxLength 2 stores "5-" and returns 2; the
    // second '-' waits for the next call. The NUL comes on top, so DestP needs MaxLength + 1
    // bytes.
    int Result = 1;
    if (IsKeypress && DestP != nullptr) *DestP++ = static_cast<char>(Stored);

    // Fill in the literals that follow, at most MaxLength - 1 of them.
    for (int FillsLeft = MaxLength > 1 ? MaxLength - 1 : 0;
         FillsLeft > 0 && IsLiteral(static_cast<unsigned char>(*dCursorP)); --FillsLeft) {
        if (DestP != nullptr) *DestP++ = *dCursorP;
        ++dCursorP;
        ++Result;
    }
    if (DestP != nullptr) *DestP = '\0';
    // Set by the letter that completes the string; the done bit follows only on the next call.
    if (*dCursorP == '\0') *FlagsP = KPAT_FilledBit;
    return Result;
}

void KPAT_FormatClass::NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const {
    const unsigned char Position =
        static_cast<unsigned char>(FromStart ? *dFormatStringOP : *dCursorP);
    *NextP = KPAT_NextLettersClass();
    if (Position == '\0') {
        NextP->dDone = KPAT_LetterSetClass::All();
        return;
    }
    switch (Position) {
        case kpat_MaskDigit:
            NextP->dTaken = KPAT_LetterSetClass::Digits();
            break;
        case kpat_MaskLetter:
        case kpat_MaskUpperLetter:
            NextP->dTaken = KPAT_LetterSetClass::Letters();
            break;
        case kpat_MaskAny:
        case kpat_MaskUpperAny:
            NextP->dTaken = KPAT_LetterSetClass::All();
            break;
        default:
            // A literal takes its own character in either case.
            NextP->dShown.Add(Position);
            NextP->dTaken.Add(Position);
            if (kpat_IsLetter(Position)) {
                // Position 'b' adds 'B', then 'B' - 'A' + 'a', which is 'b'.
                NextP->dTaken.Add(kpat_UpperCase(Position));
                NextP->dTaken.Add(static_cast<unsigned char>(kpat_UpperCase(Position) - 'A' + 'a'));
            }
            break;
    }
    // No position takes Enter.
    NextP->dTaken.Remove(static_cast<unsigned char>(KPAT_Enter));
    NextP->dShown.Remove(static_cast<unsigned char>(KPAT_Enter));
}

void KPAT_FormatClass::Accept(KPAT_TreeVisitorClass& Visitor) const { Visitor.VisitFormat(*this); }
void KPAT_FormatClass::SaveState(std::int32_t* WordsA) const { WordsA[0] = Matched(); }
// The offset is not checked, so it must come from SaveState on the same format string.
void KPAT_FormatClass::RestoreState(const std::int32_t* WordsA) { dCursorP = dFormatStringOP + WordsA[0]; }
