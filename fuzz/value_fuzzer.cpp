// The value API on any picture and value, checked against its documented
// contracts and against the tree itself; formatting in both modes, whose
// output must keep what the value says (meaning_kept.h).
//
// Input: the picture string up to the first NUL byte (all of the input when
// there is none), then one control byte and the value (the rest, any bytes).
// The control byte picks the output room given to FormatValue (small rooms
// make it stop for want of room), the room for reasons, how many bytes of
// the value are replayed before the tree is asked what comes next. (The lint
// has a target of its own, lint_fuzzer.cpp.)
#include <picmask/picture.h>
#include <picmask/value.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "allocation_watch.h"
#include "element.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "meaning_kept.h"

namespace {

constexpr std::size_t MaxPicture = 120;  // longer pictures add little but time
constexpr std::size_t MaxRepetitions = 8;  // and so do more repetitions, as for the checker
constexpr std::size_t MaxValue = 300;

// No value call allocates.
class ValueCall {
public:
    ~ValueCall() { EXPECT(Watch.Count() == 0); }

private:
    picmask_support::AllocationWatch Watch;
};

bool Printable(const char* TextP) {
    for (; *TextP != '\0'; ++TextP) {
        if (*TextP < 0x20 || *TextP > 0x7e) return false;
    }
    return true;
}

// A reason is printable text of the length returned, cut to the room given,
// and says what is expected.
void ExpectWellFormedReason(const char* ReasonP, std::size_t Length, std::size_t Room) {
    EXPECT(Length == std::strlen(ReasonP));
    EXPECT(Length < Room);
    EXPECT(Printable(ReasonP));
    static const char* const StartsA[] = {"expected ", "nothing fits here", "the picture does not compile"};
    bool Known = false;
    for (const char* StartP : StartsA) {
        const std::size_t Size = std::strlen(StartP);
        const std::size_t Compared = Length < Size ? Length : Size;
        if (std::strncmp(ReasonP, StartP, Compared) == 0) Known = true;
    }
    EXPECT(Known);
}

// The check as replaying and Enter define it, one letter at a time.
picmask::CheckResult CheckByHand(KPAT_PictureClass& Picture, const std::string& Value) {
    if (!Picture.valid) return {picmask::ValueStatus::Refused, 0};
    Picture.ResetState();
    KPAT_FlagsType Flags = 0;
    for (std::size_t Index = 0; Index < Value.size(); ++Index) {
        if (Picture.ProcessLetter(Value[Index], &Flags, False, nullptr, 0) == 0) {
            return {picmask::ValueStatus::Refused, Index};
        }
    }
    Picture.ProcessLetter(KPAT_Enter, &Flags, False, nullptr, 0);
    return {Flags == KPAT_DoneBit ? picmask::ValueStatus::Complete : picmask::ValueStatus::Incomplete, Value.size()};
}

void CheckCheckValue(KPAT_PictureClass& Picture, KPAT_PictureClass& Other, const std::string& Value) {
    picmask::CheckResult Result;
    {
        ValueCall Guard;
        Result = picmask::CheckValue(Picture, Value.data(), Value.size());
    }
    const picmask::CheckResult Expected = CheckByHand(Other, Value);
    EXPECT(Result.Status == Expected.Status);
    EXPECT(Result.Position == Expected.Position);
}

void CheckFormatValue(KPAT_PictureClass& Picture, KPAT_PictureClass& Other, const std::string& Value,
                      std::size_t Room, picmask::FormatMode Mode) {
    std::string Output(Room + 8, '\x5a');
    picmask::FormatResult Result;
    {
        ValueCall Guard;
        Result = picmask::FormatValue(Picture, Value.data(), Value.size(), &Output[0], Room, Mode);
    }
    if (Mode == picmask::FormatMode::Strict) EXPECT(Result.Dropped == 0);
    EXPECT(Result.Length < Room);
    EXPECT(Output[Result.Length] == '\0');
    for (std::size_t Index = Room; Index < Output.size(); ++Index) EXPECT(Output[Index] == '\x5a');
    EXPECT(Result.Position <= Value.size());
    if (Result.Status != picmask::ValueStatus::Refused) EXPECT(Result.Position == Value.size());
    if (Result.OutputFull) EXPECT(Result.Status == picmask::ValueStatus::Refused);
    if (!Picture.valid) {
        EXPECT(Result.Status == picmask::ValueStatus::Refused && Result.Length == 0);
        return;
    }
    // The verdict on the output is check's, and the flag says when it differs.
    const std::string Formatted(Output.data(), Result.Length);
    const picmask::CheckResult Checked = CheckByHand(Other, Formatted);
    EXPECT(Result.Checked.Status == Checked.Status);
    EXPECT(Result.Checked.Position == Checked.Position);
    if (!Result.CheckDisagrees) {
        EXPECT(Checked.Status != picmask::ValueStatus::Refused);
        if (Result.Status != picmask::ValueStatus::Refused) EXPECT(Checked.Status == Result.Status);
    }
    // What is placed keeps the value's meaning.
    if (Result.Status != picmask::ValueStatus::Refused && !Result.CheckDisagrees) {
        EXPECT(picmask_support::MeaningKept(Other, Value.data(), Value.size(), Formatted.data(), Formatted.size()));
    }
    // A complete output that checks complete formats to itself.
    if (Result.Status == picmask::ValueStatus::Complete && !Result.CheckDisagrees) {
        std::string Again(Formatted.size() + 1, '\0');
        const picmask::FormatResult Second =
            picmask::FormatValue(Other, Formatted.data(), Formatted.size(), &Again[0], Again.size(), Mode);
        EXPECT(Second.Status == picmask::ValueStatus::Complete);
        EXPECT(!Second.CheckDisagrees);
        EXPECT(Again.compare(0, Second.Length, Formatted) == 0 && Second.Length == Formatted.size());
    }
    // A complete value with no letter or space is its own stored form: the
    // canonical check takes it so without typing it.
    if (Mode == picmask::FormatMode::Strict && !Result.OutputFull &&
        Value.find_first_of(" abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos &&
        CheckByHand(Other, Value).Status == picmask::ValueStatus::Complete) {
        EXPECT(Result.Status == picmask::ValueStatus::Complete && Formatted == Value);
    }
    // Where the typing stopped, the result says what the picture expected.
    if (Result.Status != picmask::ValueStatus::Complete && !Result.OutputFull) {
        ExpectWellFormedReason(Result.Expected, std::strlen(Result.Expected), sizeof Result.Expected);
    }
}

void CheckDescribeAfter(KPAT_PictureClass& Picture, const std::string& Value, std::size_t Room) {
    std::string ReasonA(Room + 8, '\x5a');
    std::size_t Length;
    {
        ValueCall Guard;
        Length = picmask::DescribeAfter(Picture, Value.data(), Value.size(), &ReasonA[0], Room);
    }
    ExpectWellFormedReason(ReasonA.c_str(), Length, Room);
    for (std::size_t Index = Room; Index < ReasonA.size(); ++Index) EXPECT(ReasonA[Index] == '\x5a');
}

// After any letters, raw as given (refused ones too), the next-letters
// answer tells how the tree answers every byte, now and from the start.
void CheckNextLetters(KPAT_PictureClass& Picture, const std::string& History) {
    if (!Picture.valid) return;
    KPAT_ElementClass& Root = *Picture.thePicture;
    auto Rebuild = [&]() {
        Root.ResetState();
        KPAT_FlagsType Flags = 0;
        for (const char Letter : History) Root.ProcessLetter(Letter, &Flags, False, nullptr, 0);
    };
    Rebuild();
    KPAT_NextLettersClass Now;
    KPAT_NextLettersClass FromStart;
    {
        ValueCall Guard;
        Root.NextLetters(&Now, False);
        Root.NextLetters(&FromStart, True);
    }
    auto Answer = [&](char Letter) {
        KPAT_FlagsType Flags = 0;
        if (Root.ProcessLetter(Letter, &Flags, False, nullptr, 0) > 0) return 0;
        return (Flags & KPAT_DoneBit) ? 1 : 2;
    };
    auto Predicted = [](const KPAT_NextLettersClass& Next, unsigned char Byte) {
        EXPECT(!(Next.dTaken.Has(Byte) && Next.dDone.Has(Byte)));
        return Next.dTaken.Has(Byte) ? 0 : Next.dDone.Has(Byte) ? 1 : 2;
    };
    for (int Byte = 0; Byte < 256; ++Byte) {
        const unsigned char Code = static_cast<unsigned char>(Byte);
        Rebuild();
        EXPECT(Answer(static_cast<char>(Code)) == Predicted(Now, Code));
        Root.ResetState();
        EXPECT(Answer(static_cast<char>(Code)) == Predicted(FromStart, Code));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    const char* BytesP = reinterpret_cast<const char*>(DataP);
    const std::size_t PictureLength = ::strnlen(BytesP, Size);
    if (PictureLength > MaxPicture) return 0;
    const std::string Picture(BytesP, PictureLength);
    if (picmask_fuzz::Repetitions(Picture) > MaxRepetitions) return 0;
    std::size_t Next = PictureLength + 1;
    const unsigned Control = Next < Size ? DataP[Next++] : 0;
    const std::string Value = Next < Size ? std::string(BytesP + Next, Size - Next) : std::string();
    if (Value.size() > MaxValue) return 0;

    KPAT_PictureClass Compiled(Picture.c_str());
    KPAT_PictureClass Other(Picture.c_str());
    CheckCheckValue(Compiled, Other, Value);
    static const std::size_t RoomsA[] = {1, 2, 5, 16, 4096};
    CheckFormatValue(Compiled, Other, Value, RoomsA[Control % 5], picmask::FormatMode::Strict);
    CheckFormatValue(Compiled, Other, Value, RoomsA[Control % 5], picmask::FormatMode::Forgiving);
    static const std::size_t ReasonRoomsA[] = {1, 9, 20, picmask::ReasonSize};
    CheckDescribeAfter(Compiled, Value, ReasonRoomsA[(Control / 5) % 4]);
    const std::size_t HistoryLength = Value.size() < 24 ? Value.size() : 24;
    CheckNextLetters(Compiled, Value.substr(0, (Control / 20) % (HistoryLength + 1)));
    return 0;
}
