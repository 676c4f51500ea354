#include <kpat/value.h>

#include <cstring>

#include "element.h"
#include "text_out.h"

namespace kpat {

namespace {

// Types a raw value into the picture the way the tester does, character by
// character, appending what the picture stores to the caller's output. A
// typist that only compares leaves the output as it is and tells whether
// typing gives that same text again.
class Typist {
public:
    enum Mode { Write, Compare };
    Typist(KPAT_PictureClass& Picture, char* Output, std::size_t OutputSize, FormatResult& Result,
           Mode Kind = Write)
        : dPicture(Picture), dOutput(Output), dOutputSize(OutputSize), dResult(Result), dMode(Kind) {}

    // Types Value[0, Length) from a reset picture. False where a character
    // cannot be placed: dResult.Position is then its index, and the tree may
    // have moved on past the state the typing had reached.
    bool Run(const char* Value, std::size_t Length) {
        dPicture.ResetState();
        dResult.Length = 0;
        dResult.OutputFull = false;
        dSame = true;
        if (dMode == Write) dOutput[0] = '\0';
        dPendingStart = dPendingEnd = 0;
        for (std::size_t Index = 0; Index < Length; ++Index) {
            dResult.Position = Index;
            if (!Place(Value[Index])) return false;
        }
        dResult.Position = Length;
        return true;
    }

    // In Compare mode: whether every character stored matched the output.
    bool Same() const { return dSame; }
    // After Run stopped on a refused character: what the picture took in
    // the state that character came in, before any space tried for it.
    const KPAT_NextLettersClass& AtStop() const { return dAtStop; }

private:
    // One character of the value: already filled in, taken as it is, or
    // taken after a space that stands for the literal at this point.
    bool Place(char Letter) {
        if (AlreadyFilledIn(Letter)) return true;
        if (Type(Letter)) return true;
        dAtStop = dBeforeLetter;
        if (dResult.OutputFull || Letter == ' ') return false;
        const std::size_t BeforeSpace = dResult.Length;
        if (Type(' ') && Type(Letter)) return true;
        // Still refused, or no room for it: the space is taken back, so that
        // the output is what the characters before this one produced.
        SetLength(BeforeSpace);
        return false;
    }

    // A letter that repeats the next literal just filled in (the literal in
    // either case, or a space for it) is already in the text. Asked before
    // the letter is typed, so that it is not stored a second time by a
    // position that would take it too.
    bool AlreadyFilledIn(char Letter) {
        if (dPendingStart >= dPendingEnd) return false;
        const unsigned char Literal = static_cast<unsigned char>(dOutput[dPendingStart]);
        if (Letter != ' ' && kpat_UpperCase(Literal) != kpat_UpperCase(static_cast<unsigned char>(Letter))) {
            return false;
        }
        ++dPendingStart;
        return true;
    }

    // One typing call; the characters it stores are appended to the output.
    // False when the letter is refused or the output is full. A letter other
    // than a space is taken while typing exactly when a replay would take it,
    // so the tree is asked first and such a refused letter never touches it.
    bool Type(char Letter) {
        // Asked for a space too, which typing may take as a literal: its
        // refusal is then told in the words of the state before it.
        dPicture.thePicture->NextLetters(&dBeforeLetter, False);
        if (Letter != ' ' && !dBeforeLetter.dTaken.Has(static_cast<unsigned char>(Letter))) return false;
        KPAT_FlagsType Flags = 0;
        const int Stored = dPicture.ProcessLetter(Letter, &Flags, True, dScratchA, FormatMaxLength);
        if (Stored <= 0) return false;
        // The letter and its literals; a NUL taken by '@' is one of them.
        const std::size_t Count = static_cast<std::size_t>(Stored);
        if (Count >= dOutputSize - dResult.Length) {
            dResult.OutputFull = true;
            return false;
        }
        if (dMode == Write) {
            std::memcpy(dOutput + dResult.Length, dScratchA, Count);
        } else if (std::memcmp(dOutput + dResult.Length, dScratchA, Count) != 0) {
            dSame = false;
        }
        dPendingStart = dResult.Length + 1;
        SetLength(dResult.Length + Count);
        dPendingEnd = dResult.Length;
        return true;
    }

    void SetLength(std::size_t Length) {
        dResult.Length = Length;
        if (dMode == Write) dOutput[Length] = '\0';
    }

    KPAT_PictureClass& dPicture;
    char* dOutput;
    std::size_t dOutputSize;
    FormatResult& dResult;
    Mode dMode;
    bool dSame = true;
    char dScratchA[FormatMaxLength + 1];
    KPAT_NextLettersClass dBeforeLetter;  // the state the last typed letter came in
    KPAT_NextLettersClass dAtStop;
    // The literals the last taken letter filled in, which a raw value that is
    // already formatted repeats: dOutput[dPendingStart, dPendingEnd).
    std::size_t dPendingStart = 0;
    std::size_t dPendingEnd = 0;
};

bool MayEndHere(const KPAT_PictureClass& Picture) {
    KPAT_NextLettersClass Next;
    Picture.thePicture->NextLetters(&Next, False);
    return Next.dDone.Has(static_cast<unsigned char>(KPAT_Enter));
}

// Whether checking the output tells what formatting told. Output that stops
// short of the value is a part of a value, complete or not; formatted in
// full, it must be complete exactly when the typing was.
bool CheckAgrees(ValueStatus Typed, ValueStatus Checked) {
    if (Checked == ValueStatus::Refused) return false;
    return Typed == ValueStatus::Refused || Typed == Checked;
}

// Whether typing the complete output again stores exactly the output: the
// typed road and the one its text reads by are then the same.
bool FormatsToItself(KPAT_PictureClass& Picture, char* Output, std::size_t Length) {
    FormatResult Again = {};
    Typist Retyping(Picture, Output, Length + 1, Again, Typist::Compare);
    return Retyping.Run(Output, Length) && Retyping.Same() && Again.Length == Length &&
           MayEndHere(Picture);
}


}  // namespace

FormatResult FormatValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                         char* Output, std::size_t OutputSize) {
    FormatResult Result = {ValueStatus::Refused, 0, 0, false, false, {ValueStatus::Refused, 0}, ""};
    if (OutputSize == 0) {
        Result.OutputFull = Length > 0;
        return Result;
    }
    Output[0] = '\0';
    if (!Picture.valid) {
        DescribeNext(Picture, Result.Expected, sizeof Result.Expected);
        return Result;
    }
    Typist Typing(Picture, Output, OutputSize, Result);
    if (Typing.Run(Value, Length)) {
        // Asked, not offered: a refused Enter may move the tree on.
        Result.Status = MayEndHere(Picture) ? ValueStatus::Complete : ValueStatus::Incomplete;
        if (Result.Status == ValueStatus::Incomplete) DescribeNext(Picture, Result.Expected, sizeof Result.Expected);
    } else if (!Result.OutputFull) {
        DescribeLetters(Typing.AtStop(), Result.Expected, sizeof Result.Expected);
    }
    Result.Checked = CheckValue(Picture, Output, Result.Length);
    Result.CheckDisagrees = !CheckAgrees(Result.Status, Result.Checked.Status);
    if (Result.Status == ValueStatus::Complete && !Result.CheckDisagrees) {
        Result.CheckDisagrees = !FormatsToItself(Picture, Output, Result.Length);
    }
    return Result;
}

}  // namespace kpat
