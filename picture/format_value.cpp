#include <kpat/value.h>

#include <cstring>

#include "element.h"
#include "replay.h"

namespace kpat {

FormatResult FormatValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                         char* Output, std::size_t OutputSize) {
    FormatResult Result = {ValueStatus::Refused, 0, 0, false};
    if (OutputSize == 0) {
        Result.OutputFull = Length > 0;
        return Result;
    }
    Output[0] = '\0';
    if (!Picture.valid) return Result;
    Picture.ResetState();
    std::size_t& Used = Result.Length;
    char ScratchA[FormatMaxLength + 1];
    // The literals the last taken letter filled in, which a raw value that is
    // already formatted repeats: Output[PendingStart, PendingEnd).
    std::size_t PendingStart = 0;
    std::size_t PendingEnd = 0;
    // Set when a refused letter reached the tree, which may have moved on.
    bool Moved = false;
    // One typing call; the characters it stores are appended to Output.
    // Returns false when the letter is refused or Output is full. A letter
    // other than a space is taken while typing exactly when a replay would
    // take it, so the tree is asked first and a refused letter never touches
    // it: no replay of the whole text is needed, and formatting stays linear.
    auto Type = [&](char Letter) -> bool {
        if (Letter != ' ') {
            KPAT_NextLettersClass Next;
            Picture.thePicture->NextLetters(&Next, False);
            if (!Next.dTaken.Has(static_cast<unsigned char>(Letter))) return false;
        }
        KPAT_FlagsType Flags = 0;
        const int Stored = Picture.ProcessLetter(Letter, &Flags, True, ScratchA, FormatMaxLength);
        if (Stored <= 0) {
            Moved = true;
            return false;
        }
        // The letter and its literals; a NUL taken by '@' is one of them.
        const std::size_t Count = static_cast<std::size_t>(Stored);
        if (Count >= OutputSize - Used) {
            Result.OutputFull = true;
            Moved = true;  // taken by the tree, but not by the text
            return false;
        }
        std::memcpy(Output + Used, ScratchA, Count);
        PendingStart = Used + 1;
        Used += Count;
        PendingEnd = Used;
        Output[Used] = '\0';
        return true;
    };
    // A letter that repeats the next literal just filled in (the literal in
    // either case, or a space for it) is already in the text. Asked before
    // the letter is typed, so that it is not stored a second time by a
    // position that would take it too.
    auto AlreadyFilledIn = [&](char Letter) {
        if (PendingStart >= PendingEnd) return false;
        const unsigned char Literal = static_cast<unsigned char>(Output[PendingStart]);
        if (Letter != ' ' && kpat_UpperCase(Literal) != kpat_UpperCase(static_cast<unsigned char>(Letter))) {
            return false;
        }
        ++PendingStart;
        return true;
    };
    // After a refusal that reached the tree, it is rebuilt from the text, as
    // the tester does.
    auto Stop = [&]() {
        if (Moved) KPAT_Replay(*Picture.thePicture, Output, Used);
        return Result;
    };
    for (std::size_t Index = 0; Index < Length; ++Index) {
        Result.Position = Index;
        const char Letter = Value[Index];
        if (AlreadyFilledIn(Letter)) continue;
        if (Type(Letter)) continue;
        if (Result.OutputFull || Letter == ' ') return Stop();
        // A space stands for the literal at this point; then the letter again.
        const std::size_t BeforeSpace = Used;
        if (Type(' ') && Type(Letter)) continue;
        if (Result.OutputFull) return Stop();
        // Still refused: the space is taken back and formatting stops here.
        if (Used != BeforeSpace) {
            Used = BeforeSpace;
            Output[Used] = '\0';
            Moved = true;
        }
        return Stop();
    }
    Result.Position = Length;
    KPAT_FlagsType Flags = 0;
    Picture.ProcessLetter(KPAT_Enter, &Flags, True, ScratchA, FormatMaxLength);
    Result.Status = (Flags & KPAT_DoneBit) ? ValueStatus::Complete : ValueStatus::Incomplete;
    return Result;
}

}  // namespace kpat
