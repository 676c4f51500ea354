#include <picmask/value.h>

#include <cstring>

#include "element.h"
#include "text_out.h"
#include "typist.h"

namespace picmask {

namespace {

// Whether checking the output tells what formatting told. Output that stops
// short of the value is a part of a value, complete or not; formatted in
// full, it must be complete exactly when the typing was.
bool CheckAgrees(ValueStatus Typed, ValueStatus Checked) {
    if (Checked == ValueStatus::Refused) return false;
    return Typed == ValueStatus::Refused || Typed == Checked;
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
        Result.CheckDisagrees = !TypesToItself(Picture, Output, Result.Length, Rules);
    }
    return Result;
}

}  // namespace picmask
