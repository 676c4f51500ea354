// The C ABI that the browser module calls: compile, check, format, the
// field model of a form's input, explain, regex, and the compiled checker
// for verdicts alone (test, checkMany), which answer with a status code and
// no record. Every answer goes through one Answer record that JavaScript
// reads from linear memory; reasons are worded as the picmask command words them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include <picmask/checker.h>
#include <picmask/field.h>
#include <picmask/picture.h>
#include <picmask/regex.h>
#include <picmask/value.h>

#include "engine.h"

namespace {

// The offsets of Answer's fields, in the order picmask.js names them.
const std::uint32_t AnswerLayoutA[] = {
    offsetof(Answer, Status),         offsetof(Answer, Position), offsetof(Answer, TextLength),
    offsetof(Answer, ReasonLength),   offsetof(Answer, ExpectedLength), offsetof(Answer, Text),
    offsetof(Answer, Reason),         offsetof(Answer, Expected), offsetof(Answer, Caret),
    offsetof(Answer, Taken),          offsetof(Answer, PositionInText),
};

Answer TheAnswer;
picmask::ValueAnswer TheValueAnswer;  // check's and format's answers, composed by the engine
char TheReasonA[picmask::ReasonSize];    // the words of every other answer
char TheExpectedA[picmask::ReasonSize];

// A buffer that grows, keeping what it holds; false when memory is short.
// (Through operator new, so that the native tests can fail its growth.)
struct Buffer {
    char* DataP = nullptr;
    std::size_t Size = 0;
    bool Reserve(std::size_t Wanted) {
        if (Wanted <= Size) return true;
        // Doubling, so that text appended piece by piece is copied O(1) times.
        const std::size_t NewSize = Wanted > 2 * Size ? Wanted : 2 * Size;
        char* NewP = new (std::nothrow) char[NewSize];
        if (NewP == nullptr) return false;
        if (Size > 0) std::memcpy(NewP, DataP, Size);
        delete[] DataP;
        DataP = NewP;
        Size = NewSize;
        return true;
    }
};

Buffer TheInput;   // where JavaScript writes values, pictures and keys
Buffer TheOutput;  // TheAnswer.Text points here

void Clear(Answer& A) {
    A.Status = kComplete;
    A.Position = 0;
    A.TextLength = 0;
    A.ReasonLength = 0;
    A.ExpectedLength = 0;
    A.Text = TheOutput.DataP;
    TheReasonA[0] = '\0';
    TheExpectedA[0] = '\0';
    A.Reason = TheReasonA;
    A.Expected = TheExpectedA;
    A.Caret = 0;
    A.Taken = 1;
    A.PositionInText = 0;
}

// Copies text into one of the answer's own fields, cut to its room.
void SetField(char* FieldP, std::uint32_t& Length, const char* TextP) {
    std::size_t Copied = std::strlen(TextP);
    if (Copied >= picmask::ReasonSize) Copied = picmask::ReasonSize - 1;
    std::memcpy(FieldP, TextP, Copied);
    FieldP[Copied] = '\0';
    Length = static_cast<std::uint32_t>(Copied);
}

void SetReason(Answer& A, const char* TextP) { SetField(TheReasonA, A.ReasonLength, TextP); }

// "expected ..." after Text, the state in which the next character came.
void Expect(Answer& A, KPAT_PictureClass& Picture, const char* TextP, std::size_t Length) {
    A.ExpectedLength = static_cast<std::uint32_t>(
        picmask::DescribeAfter(Picture, TextP, Length, TheExpectedA, sizeof TheExpectedA));
}

// Where and why a picture does not compile, and the message every door gives.
void AnswerDiagnosis(Answer& A, const picmask::Diagnosis& Diagnosis) {
    A.Position = static_cast<std::uint32_t>(Diagnosis.Column - 1);
    SetReason(A, Diagnosis.Reason);
    A.ExpectedLength =
        static_cast<std::uint32_t>(picmask::DescribeDiagnosis(Diagnosis, TheExpectedA, sizeof TheExpectedA));
}

// The composer's answer, as the record JavaScript reads.
void AnswerComposed(Answer& A, const picmask::ValueAnswer& V) {
    A.Status = V.Status() == picmask::ValueStatus::Complete     ? kComplete
               : V.Status() == picmask::ValueStatus::Incomplete ? kIncomplete
                                                                : kRefused;
    A.Position = static_cast<std::uint32_t>(V.Position());
    A.PositionInText = V.PositionInText() ? 1 : 0;
    A.Text = V.Text();
    A.TextLength = static_cast<std::uint32_t>(V.TextLength());
    A.Reason = V.Reason();
    A.ReasonLength = static_cast<std::uint32_t>(V.ReasonLength());
    A.Expected = V.Expected();
    A.ExpectedLength = static_cast<std::uint32_t>(V.ExpectedLength());
}

// Text that finds no room is not cut short: the answer is refused with
// "out of memory" instead, and the rest is not appended.
void AppendText(void*, const char* TextP, std::size_t Length) {
    Answer& A = TheAnswer;
    if (A.Status == kRefused) return;
    if (!TheOutput.Reserve(A.TextLength + Length + 1)) {
        A.Status = kRefused;
        A.TextLength = 0;
        SetReason(A, "out of memory");
        return;
    }
    std::memcpy(TheOutput.DataP + A.TextLength, TextP, Length);
    A.TextLength += static_cast<std::uint32_t>(Length);
    A.Text = TheOutput.DataP;
}

}  // namespace

extern "C" {

// The record every call answers in.
const Answer* picmask_answer() { return &TheAnswer; }

// Where each of its fields lies, for JavaScript (11 offsets).
const std::uint32_t* picmask_answer_layout() { return AnswerLayoutA; }

// Room for Size bytes of input, valid until the next call of picmask_input.
char* picmask_input(std::size_t Size) { return TheInput.Reserve(Size + 1) ? TheInput.DataP : nullptr; }

// Gives back the room of the input and of the texts answered, which grows
// to the longest value seen; the next call takes what it needs again.
void picmask_release_room() {
    for (Buffer* BufferP : {&TheInput, &TheOutput}) {
        delete[] BufferP->DataP;
        *BufferP = Buffer();
    }
}

// Compiles Length bytes. Null when the picture does not compile; the answer
// then holds the byte index at which it failed, the reason, and in Expected
// the whole message ("picture does not compile at column N: REASON").
KPAT_PictureClass* picmask_compile(const char* TextP, std::size_t Length) {
    Answer& A = TheAnswer;
    Clear(A);
    A.Status = kRefused;
    picmask::Diagnosis Why;
    KPAT_PictureClass* PictureP = picmask::CompilePicture(TextP, Length, &Why);
    if (PictureP != nullptr) {
        A.Status = kComplete;
        return PictureP;
    }
    if (Why.Code == picmask::DiagnosisCode::OutOfMemory) {
        SetReason(A, "out of memory");
    } else {
        AnswerDiagnosis(A, Why);
    }
    return nullptr;
}

void picmask_free(KPAT_PictureClass* PictureP) { delete PictureP; }

// Canonical 1: complete only when the value is exactly what typing it stores.
const Answer* picmask_check(KPAT_PictureClass* PictureP, const char* ValueP, std::size_t Length, std::int32_t Canonical) {
    Clear(TheAnswer);
    if (Canonical != 0) TheValueAnswer.CheckCanonical(*PictureP, ValueP, Length);
    else TheValueAnswer.Check(*PictureP, ValueP, Length);
    AnswerComposed(TheAnswer, TheValueAnswer);
    return &TheAnswer;
}

// Strict 1 types as the tester; 0 leaves out separators with no place.
const Answer* picmask_format(KPAT_PictureClass* PictureP, const char* ValueP, std::size_t Length, std::int32_t Strict) {
    Clear(TheAnswer);
    TheValueAnswer.Format(*PictureP, ValueP, Length,
                          Strict != 0 ? picmask::FormatMode::Strict : picmask::FormatMode::Forgiving);
    AnswerComposed(TheAnswer, TheValueAnswer);
    return &TheAnswer;
}

// A field of a form, typed through the picture (kept alive by the caller
// while the field is). Null when there is no memory for it. Every change
// names the field's picture too, for the words of what it expects.
picmask::Field* picmask_field_new(KPAT_PictureClass* PictureP, std::uint32_t Capacity, std::int32_t Strict) {
    picmask::Field* FieldP = new (std::nothrow)
        picmask::Field(*PictureP, Capacity, Strict != 0 ? picmask::FieldMode::Strict : picmask::FieldMode::Forgiving);
    if (FieldP != nullptr && !FieldP->Ready()) {
        delete FieldP;
        return nullptr;
    }
    return FieldP;
}

void picmask_field_free(picmask::Field* FieldP) { delete FieldP; }


// Selects [Anchor, Caret) (byte indexes), then makes one change: Text is the
// key or the text. Answers with the field's whole text, its caret, taken or
// refused and the reason (the refusal's, or what the text lacks), the text's
// check status and position, and what the picture expects after it.
const Answer* picmask_field_edit(KPAT_PictureClass* PictureP, picmask::Field* FieldP, std::int32_t Operation, const char* TextP, std::size_t Length,
                              std::uint32_t Anchor, std::uint32_t Caret) {
    Answer& A = TheAnswer;
    Clear(A);
    picmask::Field& F = *FieldP;
    F.Select(Anchor, Caret);
    picmask::FieldChange Change;
    switch (Operation) {
        case kType: Change = F.Type(TextP, Length); break;
        case kInsert: Change = F.Insert(TextP, Length); break;
        case kDeleteBackward: Change = F.DeleteBackward(); break;
        case kDeleteForward: Change = F.DeleteForward(); break;
        case kSetText: Change = F.SetText(TextP, Length); break;
        default: Change = F.State(); break;
    }
    A.Taken = Change.Taken ? 1 : 0;
    A.Caret = static_cast<std::uint32_t>(F.Caret());
    A.Text = const_cast<char*>(F.Text());
    A.TextLength = static_cast<std::uint32_t>(F.Length());
    A.Position = static_cast<std::uint32_t>(Change.Checked.Position);
    A.Status = Change.Checked.Status == picmask::ValueStatus::Complete     ? kComplete
               : Change.Checked.Status == picmask::ValueStatus::Incomplete ? kIncomplete
                                                                         : kRefused;
    SetReason(A, Change.Reason);
    // What the picture expects where the text stops (at its end, or at the
    // refused character); nothing for a complete text, as check says.
    if (!Change.Taken || A.Status == kComplete) return &A;
    Expect(A, *PictureP, F.Text(), Change.Checked.Position);
    return &A;
}

// What is left to type after the field's text: the fixed shape with Blank
// at each position to fill (Status complete), or the "expected" words
// (Status incomplete).
const Answer* picmask_field_rest(picmask::Field* FieldP, std::int32_t Blank) {
    Answer& A = TheAnswer;
    Clear(A);
    char RestA[picmask::ReasonSize];
    const picmask::FieldRest Rest = FieldP->Rest(static_cast<char>(Blank), RestA, sizeof RestA);
    A.Status = Rest.Fixed ? kComplete : kIncomplete;
    SetReason(A, RestA);
    return &A;
}

// The field's text as the user typed it, without the picture's literals, as Text.
const Answer* picmask_field_raw(picmask::Field* FieldP) {
    Answer& A = TheAnswer;
    Clear(A);
    // What was typed is never longer than the text: one pass writes all of it.
    if (!TheOutput.Reserve(FieldP->Length() + 1)) {
        A.Status = kRefused;
        SetReason(A, "out of memory");
        return &A;
    }
    A.TextLength = static_cast<std::uint32_t>(FieldP->Raw(TheOutput.DataP, FieldP->Length() + 1));
    A.Text = TheOutput.DataP;
    return &A;
}

// The picture's regular expression of a flavor (0 PCRE2, 1 ECMAScript,
// 2 POSIX, 3 JSON Schema), from its Length bytes, which lie in the input buffer with room
// for a NUL after them; refused with the reason when there is none.
const Answer* picmask_regex(char* TextP, std::size_t Length, std::int32_t Flavor) {
    Answer& A = TheAnswer;
    Clear(A);
    static const picmask::RegexFlavor FlavorsA[] = {picmask::RegexFlavor::Pcre2, picmask::RegexFlavor::EcmaScript,
                                                 picmask::RegexFlavor::Posix, picmask::RegexFlavor::JsonSchema};
    A.Status = kRefused;
    if (Flavor < 0 || Flavor > 3) {
        SetReason(A, "no such flavor");
        return &A;
    }
    if (std::memchr(TextP, '\0', Length) != nullptr) {
        SetReason(A, "the picture does not compile");
        return &A;
    }
    if (!TheOutput.Reserve(picmask::RegexLengthLimit + 1)) {
        SetReason(A, "out of memory");
        return &A;
    }
    TextP[Length] = '\0';
    const picmask::RegexResult Result =
        picmask::ExportRegex(TextP, FlavorsA[Flavor], TheOutput.DataP, picmask::RegexLengthLimit + 1);
    if (!Result.Exported) {
        SetReason(A, Result.Reason);
        return &A;
    }
    A.Status = kComplete;
    A.Text = TheOutput.DataP;
    A.TextLength = static_cast<std::uint32_t>(Result.Length);
    return &A;
}

// The compiled tree as text, one element a line.
const Answer* picmask_explain(KPAT_PictureClass* PictureP) {
    Clear(TheAnswer);
    picmask::ExplainPicture(*PictureP, AppendText, nullptr);
    return &TheAnswer;
}

// The compiled checker of the Length bytes of a picture that compiles
// (lying in the input buffer with room for a NUL after them); null without
// memory for it. It answers verdicts only, at the speed of a table lookup,
// the canonical ones too.
picmask::Checker* picmask_checker_new(char* TextP, std::size_t Length) {
    TextP[Length] = '\0';
    picmask::Checker* CheckerP =
        new (std::nothrow) picmask::Checker(TextP, picmask::Checker::DefaultBudget, picmask::Checker::Canonical);
    if (CheckerP != nullptr && !CheckerP->Ready()) {
        delete CheckerP;
        return nullptr;
    }
    return CheckerP;
}

void picmask_checker_free(picmask::Checker* CheckerP) { delete CheckerP; }

// 1 when the value is complete (Canonical: and canonical), else 0: a value
// of a length no complete value has is not read.
std::int32_t picmask_checker_test(picmask::Checker* CheckerP, const char* ValueP, std::size_t Length,
                                  std::int32_t Canonical) {
    return (Canonical != 0 ? CheckerP->IsCanonical(ValueP, Length) : CheckerP->IsComplete(ValueP, Length)) ? 1 : 0;
}

// The statuses of Count values that lie one after the other at ValuesP,
// their lengths at LengthsP, written one byte each to StatusesP.
void picmask_checker_check_all(picmask::Checker* CheckerP, const char* ValuesP, const std::uint32_t* LengthsP,
                            std::uint32_t Count, std::uint8_t* StatusesP, std::int32_t Canonical) {
    for (std::uint32_t Index = 0; Index < Count; ++Index) {
        StatusesP[Index] = static_cast<std::uint8_t>(CheckerP->StatusOf(ValuesP, LengthsP[Index], Canonical != 0));
        ValuesP += LengthsP[Index];
    }
}

}  // extern "C"
