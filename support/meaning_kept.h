// The test of what formatting may change, written apart from the typist so
// that tests and fuzzers can hold the typist to it: a formatted text says
// what its value says when its characters are the value's own, in order and
// changed at most in case, plus literals that are all the picture takes at
// their place; and a separator of the value is left out only where a literal
// stands, never between two characters of one group.
#ifndef PICMASK_SUPPORT_MEANING_KEPT_H
#define PICMASK_SUPPORT_MEANING_KEPT_H

#include <picmask/picture.h>

#include <cstddef>
#include <vector>

#include "element.h"

namespace picmask_support {

inline bool IsValueSeparator(unsigned char Byte) {
    if (Byte == '\t' || Byte == ' ') return true;
    return Byte > ' ' && Byte < 0x7f && !kpat_IsDigit(Byte) && !kpat_IsLetter(Byte);
}

// The one literal a state takes (in either case) and nothing else; -1 else.
inline int OnlyLiteral(const KPAT_NextLettersClass& Next) {
    const int Shown = Next.dShown.First();
    if (Shown < 0) return -1;
    for (int Byte = 0; Byte < 256; ++Byte) {
        const unsigned char Letter = static_cast<unsigned char>(Byte);
        if (Next.dShown.Has(Letter) && Byte != Shown) return -1;
        if (Next.dTaken.Has(Letter) && kpat_UpperCase(Letter) != kpat_UpperCase(static_cast<unsigned char>(Shown))) {
            return -1;
        }
    }
    return Shown;
}

// Whether Output, a text the picture takes whole, keeps the meaning of
// Value: some reading of the one into the other, character by character,
// does. The picture's state is changed.
inline bool MeaningKept(KPAT_PictureClass& Picture, const char* Value, std::size_t ValueLength, const char* Output,
                        std::size_t OutputLength) {
    if (Picture.thePicture == nullptr) return OutputLength == 0;
    // The one literal that each place of the output may be filled in with.
    std::vector<int> Only(OutputLength + 1, -1);
    Picture.ResetState();
    for (std::size_t Index = 0; Index <= OutputLength; ++Index) {
        KPAT_NextLettersClass Next;
        Picture.thePicture->NextLetters(&Next, False);
        Only[Index] = OnlyLiteral(Next);
        if (Index == OutputLength) break;
        KPAT_FlagsType Flags = 0;
        if (Picture.ProcessLetter(Output[Index], &Flags, False, nullptr, 0) == 0) return false;
    }
    // Reached[(Out * (ValueLength + 1) + In) * 4 + Flags]: Out output characters
    // and In value characters read. Flag 1: the last output character is a
    // letter, digit or other character of the value; flag 2: a separator was
    // left out right after it, so the next may not be another.
    const std::size_t Width = ValueLength + 1;
    std::vector<char> Reached((OutputLength + 1) * Width * 4, 0);
    auto At = [&](std::size_t Out, std::size_t In, int Flags) -> char& { return Reached[(Out * Width + In) * 4 + Flags]; };
    At(0, 0, 0) = 1;
    for (std::size_t Out = 0; Out <= OutputLength; ++Out) {
        for (std::size_t In = 0; In <= ValueLength; ++In) {
            for (int Flags = 0; Flags < 4; ++Flags) {
                if (!At(Out, In, Flags)) continue;
                const bool AfterValue = (Flags & 1) != 0;
                const bool Dropped = (Flags & 2) != 0;
                const unsigned char Typed = In < ValueLength ? static_cast<unsigned char>(Value[In]) : 0;
                if (In < ValueLength && IsValueSeparator(Typed)) At(Out, In + 1, Flags | (AfterValue ? 2 : 0)) = 1;
                if (Out == OutputLength) continue;
                const unsigned char Shown = static_cast<unsigned char>(Output[Out]);
                if (In < ValueLength && kpat_UpperCase(Typed) == kpat_UpperCase(Shown)) {
                    const bool Separator = IsValueSeparator(Typed);
                    const bool Literal = Only[Out] == Shown;
                    if (Separator || Literal || !Dropped) At(Out + 1, In + 1, Separator || Literal ? 0 : 1) = 1;
                }
                if (Only[Out] == Shown) At(Out + 1, In, 0) = 1;
            }
        }
    }
    for (int Flags = 0; Flags < 4; ++Flags) {
        if (At(OutputLength, ValueLength, Flags)) return true;
    }
    return false;
}

}  // namespace picmask_support

#endif
