// The C ABI that the browser module calls: compile, check, format, the
// field model of a form's input, explain, regex, and the compiled checker
// for verdicts alone (test, checkAll), which answer with a status code and
// no record. Every answer goes through one Answer record that JavaScript
// reads from linear memory; reasons are worded as the picmask command words them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <picmask/checker.h>
#include <picmask/field.h>
#include <picmask/picture.h>
#include <picmask/regex.h>
#include <picmask/value.h>

namespace {

enum AnswerStatus : std::int32_t { kComplete = 0, kIncomplete = 1, kRefused = 2 };

// One answer at a time: the module is single-threaded and JavaScript copies
// out what it needs before the next call. The field order is read by the
// module (src/picmask.js); keep both in step.
struct Answer {
    std::int32_t Status;
    std::uint32_t Position;        // byte index: where a value was refused, else its length
    std::uint32_t TextLength;      // bytes at Text: formatted text, stored characters, explain output
    std::uint32_t ReasonLength;    // bytes at Reason: the message, as the picmask command writes it
    std::uint32_t ExpectedLength;  // bytes at Expected: what the picture expects at Position
    char* Text;
    char Reason[picmask::ReasonSize + 16];
    char Expected[picmask::ReasonSize];
    std::uint32_t Caret;  // a field's caret, a byte index into Text
    std::int32_t Taken;   // a field's change: 1 taken, 0 refused
};

#ifdef __EMSCRIPTEN__
static_assert(sizeof(char*) == 4 && offsetof(Answer, Text) == 20 && offsetof(Answer, Reason) == 24 &&
                  offsetof(Answer, Expected) == 24 + picmask::ReasonSize + 16 &&
                  offsetof(Answer, Caret) == 24 + 2 * picmask::ReasonSize + 16,
              "the module reads the Answer at these offsets");
#endif

Answer TheAnswer;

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
    A.Reason[0] = '\0';
    A.Expected[0] = '\0';
    A.Caret = 0;
    A.Taken = 1;
}

// Copies text into one of the answer's fields, cut to its room.
template <std::size_t Room>
void SetField(char (&FieldA)[Room], std::uint32_t& Length, const char* TextP) {
    std::size_t Copied = std::strlen(TextP);
    if (Copied >= Room) Copied = Room - 1;
    std::memcpy(FieldA, TextP, Copied);
    FieldA[Copied] = '\0';
    Length = static_cast<std::uint32_t>(Copied);
}

void SetReason(Answer& A, const char* TextP) { SetField(A.Reason, A.ReasonLength, TextP); }
void SetExpected(Answer& A, const char* TextP) { SetField(A.Expected, A.ExpectedLength, TextP); }

// "expected ..." after Text, the state in which the next character came.
void Expect(Answer& A, KPAT_PictureClass& Picture, const char* TextP, std::size_t Length) {
    A.ExpectedLength = static_cast<std::uint32_t>(
        picmask::DescribeAfter(Picture, TextP, Length, A.Expected, sizeof A.Expected));
}

// Where and why a picture does not compile, and the message every door gives.
void AnswerDiagnosis(Answer& A, const picmask::Diagnosis& Diagnosis) {
    A.Position = static_cast<std::uint32_t>(Diagnosis.Column - 1);
    SetReason(A, Diagnosis.Reason);
    A.ExpectedLength =
        static_cast<std::uint32_t>(picmask::DescribeDiagnosis(Diagnosis, A.Expected, sizeof A.Expected));
}

void AnswerCheck(Answer& A, KPAT_PictureClass& Picture, const char* ValueP, std::size_t Length) {
    const picmask::CheckResult Result = picmask::CheckValue(Picture, ValueP, Length);
    A.Position = static_cast<std::uint32_t>(Result.Position);
    if (Result.Status == picmask::ValueStatus::Complete) return;
    A.Status = Result.Status == picmask::ValueStatus::Refused ? kRefused : kIncomplete;
    A.ReasonLength = static_cast<std::uint32_t>(
        picmask::DescribeCheck(Picture, ValueP, Length, Result, A.Reason, sizeof A.Reason));
    Expect(A, Picture, ValueP, Result.Position);
}

// Every use of FormatValue's result is here. The output buffer starts at
// twice the value's length and doubles until the formatted text fits.
void AnswerFormat(Answer& A, KPAT_PictureClass& Picture, const char* ValueP, std::size_t Length,
                  picmask::FormatMode Mode) {
    std::size_t Size = 2 * Length + 64;
    for (;;) {
        if (!TheOutput.Reserve(Size)) {
            A.Status = kRefused;
            SetReason(A, "out of memory");
            return;
        }
        const picmask::FormatResult Result =
            picmask::FormatValue(Picture, ValueP, Length, TheOutput.DataP, TheOutput.Size, Mode);
        if (Result.OutputFull) {
            Size *= 2;
            continue;
        }
        A.Text = TheOutput.DataP;
        A.TextLength = static_cast<std::uint32_t>(Result.Length);
        A.Position = static_cast<std::uint32_t>(Result.Position);
        if (Result.Status == picmask::ValueStatus::Complete && !Result.CheckDisagrees) return;
        // What the picture expected where the typing stopped, then the
        // engine's words for the whole result.
        SetExpected(A, Result.Expected);
        std::size_t Column = 0;
        A.ReasonLength = static_cast<std::uint32_t>(picmask::DescribeFormat(
            Picture, ValueP, TheOutput.DataP, Result, A.Reason, sizeof A.Reason, &Column));
        if (Result.CheckDisagrees) {
            // An output check reads otherwise is not the picture's form of
            // the value: refused, at the column of the output where check parts.
            A.Status = kRefused;
            A.Position = static_cast<std::uint32_t>(Column - 1);
        } else {
            A.Status = Result.Status == picmask::ValueStatus::Refused ? kRefused : kIncomplete;
        }
        return;
    }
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

// Room for Size bytes of input, valid until the next call of picmask_input.
char* picmask_input(std::size_t Size) { return TheInput.Reserve(Size + 1) ? TheInput.DataP : nullptr; }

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

const Answer* picmask_check(KPAT_PictureClass* PictureP, const char* ValueP, std::size_t Length) {
    Clear(TheAnswer);
    AnswerCheck(TheAnswer, *PictureP, ValueP, Length);
    return &TheAnswer;
}

// Strict 1 types as the tester; 0 leaves out separators with no place.
const Answer* picmask_format(KPAT_PictureClass* PictureP, const char* ValueP, std::size_t Length, std::int32_t Strict) {
    Clear(TheAnswer);
    AnswerFormat(TheAnswer, *PictureP, ValueP, Length,
                 Strict != 0 ? picmask::FormatMode::Strict : picmask::FormatMode::Forgiving);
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

enum FieldOperation : std::int32_t { kType, kInsert, kDeleteBackward, kDeleteForward, kSetText, kState };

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
// 2 POSIX), from its Length bytes, which lie in the input buffer with room
// for a NUL after them; refused with the reason when there is none.
const Answer* picmask_regex(char* TextP, std::size_t Length, std::int32_t Flavor) {
    Answer& A = TheAnswer;
    Clear(A);
    static const picmask::RegexFlavor FlavorsA[] = {picmask::RegexFlavor::Pcre2, picmask::RegexFlavor::EcmaScript,
                                                 picmask::RegexFlavor::Posix};
    A.Status = kRefused;
    if (Flavor < 0 || Flavor > 2) {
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
// memory for it. It answers verdicts only, at the speed of a table lookup.
picmask::Checker* picmask_checker_new(char* TextP, std::size_t Length) {
    TextP[Length] = '\0';
    picmask::Checker* CheckerP = new (std::nothrow) picmask::Checker(TextP);
    if (CheckerP != nullptr && !CheckerP->valid()) {
        delete CheckerP;
        return nullptr;
    }
    return CheckerP;
}

void picmask_checker_free(picmask::Checker* CheckerP) { delete CheckerP; }

// 1 when the value is complete, else 0: a value of a length no complete
// value has is not read.
std::int32_t picmask_checker_test(picmask::Checker* CheckerP, const char* ValueP, std::size_t Length) {
    return CheckerP->IsComplete(ValueP, Length) ? 1 : 0;
}

// The statuses of Count values that lie one after the other at ValuesP,
// their lengths at LengthsP, written one byte each to StatusesP.
void picmask_checker_check_all(picmask::Checker* CheckerP, const char* ValuesP, const std::uint32_t* LengthsP,
                            std::uint32_t Count, std::uint8_t* StatusesP) {
    for (std::uint32_t Index = 0; Index < Count; ++Index) {
        StatusesP[Index] = static_cast<std::uint8_t>(CheckerP->Check(ValuesP, LengthsP[Index]).Status);
        ValuesP += LengthsP[Index];
    }
}

}  // extern "C"
