// The one composer of whole-value answers: every door's status, position,
// reason and expected words come from here.
#include <cstring>
#include <new>

#include <picmask/value.h>

#include "element.h"
#include "typist.h"

namespace picmask {

namespace {

const char kEmpty[] = "";

bool HasLetterOrSpace(const char* Value, std::size_t Length) {
    for (std::size_t Index = 0; Index < Length; ++Index) {
        const unsigned char Byte = static_cast<unsigned char>(Value[Index]);
        if (Byte == ' ' || kpat_IsLetter(Byte)) return true;
    }
    return false;
}

// Room to try first for a reason; a description that fills it may have been
// cut, and is written again in twice the room.
constexpr std::size_t kFirstRoom = ReasonSize;

}  // namespace

bool ValueAnswer::OwnedText::Reserve(std::size_t Wanted) {
    if (Wanted <= Size) return true;
    const std::size_t NewSize = Wanted > 2 * Size ? Wanted : 2 * Size;
    char* NewP = new (std::nothrow) char[NewSize];
    if (NewP == nullptr) return false;
    // Kept, for text written a piece at a time.
    if (Size > 0) std::memcpy(NewP, DataP, Size);
    delete[] DataP;
    DataP = NewP;
    Size = NewSize;
    return true;
}

ValueAnswer::ValueAnswer() { Clear(); }

ValueAnswer::~ValueAnswer() {
    delete[] dText.DataP;
    delete[] dReason.DataP;
    delete[] dExpected.DataP;
}

const char* ValueAnswer::Text() const { return dTextLength == 0 ? kEmpty : dText.DataP; }
const char* ValueAnswer::Reason() const { return dReasonLength == 0 ? kEmpty : dReason.DataP; }
const char* ValueAnswer::Expected() const { return dExpectedLength == 0 ? kEmpty : dExpected.DataP; }

void ValueAnswer::Clear() {
    dStatus = ValueStatus::Complete;
    dPosition = 0;
    dTextLength = 0;
    dReasonLength = 0;
    dExpectedLength = 0;
    dPositionInText = false;
    dOutOfMemory = false;
    dTooLong = false;
}

// Refused with static words, for which room is always found.
void ValueAnswer::Refuse(const char* Words) {
    dStatus = ValueStatus::Refused;
    dTextLength = 0;
    dExpectedLength = 0;
    dReasonLength = 0;
    const std::size_t Length = std::strlen(Words);
    if (!dReason.Reserve(Length + 1)) return;
    std::memcpy(dReason.DataP, Words, Length + 1);
    dReasonLength = Length;
}

// "formatted text longer than N bytes".
void ValueAnswer::RefuseTooLong(std::size_t TextLimit) {
    char WordsA[64] = "formatted text longer than ";
    char DigitsA[24];
    std::size_t Count = 0;
    do {
        DigitsA[Count++] = static_cast<char>('0' + TextLimit % 10);
        TextLimit /= 10;
    } while (TextLimit != 0);
    std::size_t Length = std::strlen(WordsA);
    while (Count > 0) WordsA[Length++] = DigitsA[--Count];
    std::memcpy(WordsA + Length, " bytes", sizeof " bytes");
    Refuse(WordsA);
    dTooLong = true;
}

// Writes a description with Write(Out, Room), in more room while it fills
// what it was given; false without memory (the answer is then refused).
template <typename Describer>
bool ValueAnswer::Describe(OwnedText& Into, std::size_t& Length, Describer Write) {
    for (std::size_t Room = kFirstRoom;; Room *= 2) {
        if (!Into.Reserve(Room)) {
            dOutOfMemory = true;
            Refuse("out of memory");
            return false;
        }
        Length = Write(Into.DataP, Into.Size);
        if (Length + 1 < Into.Size) return true;
        Room = Into.Size;
    }
}

void ValueAnswer::Check(KPAT_PictureClass& Picture, const char* Value, std::size_t Length) {
    Checked(Picture, Value, Length, CheckValue(Picture, Value, Length));
}

void ValueAnswer::Checked(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                          const CheckResult& Result) {
    Clear();
    dStatus = Result.Status;
    dPosition = Result.Position;
    if (Result.Status == ValueStatus::Complete) return;
    if (!Describe(dReason, dReasonLength, [&](char* Out, std::size_t Room) {
            return DescribeCheck(Picture, Value, Length, Result, Out, Room);
        })) {
        return;
    }
    Describe(dExpected, dExpectedLength, [&](char* Out, std::size_t Room) {
        return DescribeAfter(Picture, Value, Result.Position, Out, Room);
    });
}

void ValueAnswer::Format(KPAT_PictureClass& Picture, const char* Value, std::size_t Length, FormatMode Mode,
                         std::size_t TextLimit) {
    Clear();
    // The output room starts at twice the value and doubles until the text fits.
    FormatResult Result;
    for (std::size_t Room = 2 * Length + 64;; Room *= 2) {
        if (TextLimit != 0 && Room > TextLimit + 1) Room = TextLimit + 1;
        if (!dText.Reserve(Room)) {
            dOutOfMemory = true;
            Refuse("out of memory");
            return;
        }
        Result = FormatValue(Picture, Value, Length, dText.DataP, TextLimit != 0 ? Room : dText.Size, Mode);
        if (!Result.OutputFull || Result.CheckDisagrees) break;
        if (TextLimit != 0 && Room == TextLimit + 1) {
            RefuseTooLong(TextLimit);
            dPosition = Result.Position;
            return;
        }
        Room = dText.Size;
    }
    dTextLength = Result.Length;
    dStatus = Result.Status;
    dPosition = Result.Position;
    if (Result.Status == ValueStatus::Complete && !Result.CheckDisagrees) return;
    const std::size_t Expected = std::strlen(Result.Expected);
    if (!dExpected.Reserve(Expected + 1)) {
        dOutOfMemory = true;
        Refuse("out of memory");
        return;
    }
    std::memcpy(dExpected.DataP, Result.Expected, Expected + 1);
    dExpectedLength = Expected;
    std::size_t Column = 0;
    if (!Describe(dReason, dReasonLength, [&](char* Out, std::size_t Room) {
            return DescribeFormat(Picture, Value, dText.DataP, Result, Out, Room, &Column);
        })) {
        return;
    }
    if (Result.CheckDisagrees) {
        // Not the picture's form of the value: refused where check parts from the output.
        dStatus = ValueStatus::Refused;
        dPosition = Column - 1;
        dPositionInText = true;
    }
}

// Types the value as the tester does (strict formatting) into the text
// room: true when that stores the value itself. Else *DifferenceP is the
// first byte typing stores otherwise, and the text holds what it stored
// (TextLength(); 0 when typing did not come out complete).
bool ValueAnswer::StoredForm(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                             std::size_t* DifferenceP) {
    // A canonical value is its own stored form: one byte more of room tells a longer one.
    if (!dText.Reserve(Length + 2)) {
        dOutOfMemory = true;
        return false;
    }
    const FormatResult Typed = FormatValue(Picture, Value, Length, dText.DataP, Length + 2, FormatMode::Strict);
    std::size_t Same = 0;
    while (Same < Typed.Length && Same < Length && dText.DataP[Same] == Value[Same]) ++Same;
    const bool Whole = Typed.Status == ValueStatus::Complete && !Typed.CheckDisagrees && !Typed.OutputFull;
    dTextLength = Whole ? Typed.Length : 0;
    if (Whole && Same == Length && Typed.Length == Length) return true;
    *DifferenceP = Whole || Same < Typed.Position ? Same : Typed.Position;
    return false;
}

bool IsCanonical(KPAT_PictureClass& Picture, const char* Value, std::size_t Length) {
    // Typing stores a byte otherwise than check replays it only for a
    // letter (its case) or a space (which may stand for a literal): a
    // complete value without either is its own stored form.
    if (!HasLetterOrSpace(Value, Length)) return true;
    // Compare mode writes nothing to the text it compares with.
    return TypesToItself(Picture, const_cast<char*>(Value), Length, StrictFormatRules);
}

void ValueAnswer::CheckCanonical(KPAT_PictureClass& Picture, const char* Value, std::size_t Length) {
    Check(Picture, Value, Length);
    if (dStatus != ValueStatus::Complete || IsCanonical(Picture, Value, Length)) return;
    // Not canonical: what typing stores instead, for the words.
    std::size_t Difference = 0;
    const bool Stored = StoredForm(Picture, Value, Length, &Difference);
    const std::size_t Typed = dTextLength;
    dTextLength = 0;
    if (dOutOfMemory) {
        Refuse("out of memory");
        return;
    }
    if (Stored) return;
    dStatus = ValueStatus::Refused;
    dPosition = Difference;
    // "complete, but stored as '...'": the stored form shown as values are.
    struct Words {
        OwnedText* IntoP;
        std::size_t Length;
        bool Failed;
        void Add(const char* TextP, std::size_t Count) {
            if (Failed || !IntoP->Reserve(Length + Count + 1)) {
                Failed = true;
                return;
            }
            std::memcpy(IntoP->DataP + Length, TextP, Count);
            Length += Count;
            IntoP->DataP[Length] = '\0';
        }
    } Out{&dReason, 0, false};
    if (Typed == 0) {
        Out.Add("complete, but not in the form typing stores", 43);
    } else {
        Out.Add("complete, but stored as '", 25);
        WriteShownText(dText.DataP, Typed, [](void* ContextP, const char* TextP, std::size_t Count) {
            static_cast<Words*>(ContextP)->Add(TextP, Count);
        }, &Out);
        Out.Add("'", 1);
    }
    if (Out.Failed) {
        dOutOfMemory = true;
        Refuse("out of memory");
        return;
    }
    dReasonLength = Out.Length;
}

}  // namespace picmask
