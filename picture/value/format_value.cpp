#include <kpat/value.h>

#include <cstring>

#include "element.h"
#include "text_out.h"
#include "typist.h"

namespace kpat {

namespace {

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

// Types Value[0, Length) from a reset picture, one character at a time
// (bytes, or whole characters as the rules say). False where a character
// cannot be placed: *StopP is then its index and *UnitP its length.
bool TypeValue(Typist& Typing, const char* Value, std::size_t Length, const TypingRules& Rules,
               std::size_t* StopP, std::size_t* DroppedP, std::size_t* UnitP = nullptr) {
    Typing.Start();
    for (std::size_t Index = 0; Index < Length;) {
        *StopP = Index;
        const std::size_t Unit = Rules.WholeCharacters ? CharacterLength(Value + Index, Length - Index) : 1;
        const Placement Placed = Typing.Place(Value + Index, Unit, Rules);
        if (Placed == Placement::Refused || Placed == Placement::NoRoom) {
            if (UnitP != nullptr) *UnitP = Unit;
            return false;
        }
        if (Placed == Placement::Dropped) ++*DroppedP;
        Index += Unit;
    }
    *StopP = Length;
    return true;
}

// Whether typing the complete output again stores exactly the output: the
// typed road and the one its text reads by are then the same.
bool FormatsToItself(KPAT_PictureClass& Picture, char* Output, std::size_t Length, const TypingRules& Rules) {
    Typist Retyping(Picture, Output, nullptr, Length + 1, Typist::Compare);
    std::size_t Stop = 0;
    std::size_t Dropped = 0;
    return TypeValue(Retyping, Output, Length, Rules, &Stop, &Dropped) && Retyping.Same() &&
           Retyping.Length() == Length && Dropped == 0 && MayEndHere(Picture);
}

}  // namespace

FormatResult FormatValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                         char* Output, std::size_t OutputSize) {
    return FormatValue(Picture, Value, Length, Output, OutputSize, FormatMode::Strict);
}

FormatResult FormatValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                         char* Output, std::size_t OutputSize, FormatMode Mode) {
    FormatResult Result = {ValueStatus::Refused, 0, 0, false, false, {ValueStatus::Refused, 0}, "", 0, 0};
    if (OutputSize == 0) {
        Result.OutputFull = Length > 0;
        return Result;
    }
    Output[0] = '\0';
    if (!Picture.valid) {
        DescribeNext(Picture, Result.Expected, sizeof Result.Expected);
        return Result;
    }
    const TypingRules& Rules = Mode == FormatMode::Forgiving ? ForgivingFormatRules : StrictFormatRules;
    Typist Typing(Picture, Output, nullptr, OutputSize);
    const bool Placed = TypeValue(Typing, Value, Length, Rules, &Result.Position, &Result.Dropped, &Result.RefusedLength);
    Result.Length = Typing.Length();
    if (Placed) {
        // Asked, not offered: a refused Enter may move the tree on.
        Result.Status = MayEndHere(Picture) ? ValueStatus::Complete : ValueStatus::Incomplete;
        if (Result.Status == ValueStatus::Incomplete) DescribeNext(Picture, Result.Expected, sizeof Result.Expected);
    } else {
        Result.OutputFull = Typing.Full();
        if (!Result.OutputFull) DescribeLetters(Typing.AtStop(), Result.Expected, sizeof Result.Expected);
    }
    Result.Checked = CheckValue(Picture, Output, Result.Length);
    Result.CheckDisagrees = !CheckAgrees(Result.Status, Result.Checked.Status);
    if (Result.Status == ValueStatus::Complete && !Result.CheckDisagrees) {
        Result.CheckDisagrees = !FormatsToItself(Picture, Output, Result.Length, Rules);
    }
    return Result;
}

}  // namespace kpat
