// Compiles a picture into picmask::Checker within a budget and checks many
// values with it, comparing every answer with picmask::CheckValue, the
// reference: status and position must be the same. For half the inputs a
// second checker with the least budget answers the same values, so that its
// table clears often.
//
// Input: the picture string up to the first NUL byte (all of the input when
// there is none), then a budget byte (bits 3, 4, 6 and 7 all set: the
// canonical table; bit 5: the second checker), then values until the input ends, each
// a header byte H and its bytes:
//   H < 128    the next H bytes, whatever they are (NUL and '\r' included)
//   H >= 128   a long value: a byte N, then a pattern of (H & 15) + 1 bytes,
//              repeated to (N + 1) * 4 bytes, or (N + 1) * 32 when H & 64,
//              at most 1 KiB
// A value cut short by the end of the input keeps the bytes there are.
//
// The first checker of a sixteenth of the inputs has its canonical table too:
// IsCanonical must answer as the value API does (complete, and
// picmask::IsCanonical).
//
// Besides the answers: Check and IsCanonical allocate nothing; the memory of a checker never
// changes after construction and stays within max(budget, the least
// checker's); the table never holds more states than its limit.
#include <picmask/checker.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "allocation_watch.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

// Budgets: the least the checker accepts (0), a few that hold only a handful
// of states and so force clears, and roomy ones.
constexpr std::size_t kBudgets[] = {0, 0, 512, 1024, 2048, 4096, 64 * 1024, picmask::Checker::DefaultBudget};

// Bytes of values an input may ask for in all, and in one value: long
// values of a slow reference cost time, not coverage (a value of 1 KiB
// already outgrows every table a small budget holds).
constexpr std::size_t kMaxValueBytes = 1024;
// Longer pictures, and more repetitions, add little but building time: the
// compile targets take any.
constexpr std::size_t kMaxPicture = 48;
constexpr std::size_t kMaxRepetitions = 8;

using Input = picmask_fuzz::ByteReader;

// The next value, in a block of exactly its size so that a read past its end
// is caught.
std::string NextValue(Input& In) {
    const std::uint8_t Header = In.Byte();
    if (Header < 128) {
        const std::size_t Length = std::min<std::size_t>(Header, In.Left());
        std::string Value(reinterpret_cast<const char*>(In.Here()), Length);
        In.Skip(Length);
        return Value;
    }
    const std::size_t Repeats = static_cast<std::size_t>(In.Byte()) + 1;
    const std::size_t Length = std::min(Repeats * ((Header & 64) != 0 ? 32 : 4), kMaxValueBytes);
    const std::size_t PatternSize = std::min<std::size_t>((Header & 15) + 1, In.Left());
    const std::string Pattern(reinterpret_cast<const char*>(In.Here()), PatternSize);
    In.Skip(PatternSize);
    if (Pattern.empty()) return std::string(Length, '0');
    std::string Value;
    Value.reserve(Length);
    while (Value.size() < Length) Value.append(Pattern, 0, std::min(Pattern.size(), Length - Value.size()));
    return Value;
}

picmask::CheckResult CheckWithoutAllocating(picmask::Checker& Checker, const char* ValueP, std::size_t Length) {
    picmask_support::AllocationWatch Watch;
    const picmask::CheckResult Result = Checker.Check(ValueP, Length);
    EXPECT(Watch.Count() == 0);
    return Result;
}

bool CanonicalWithoutAllocating(picmask::Checker& Checker, const char* ValueP, std::size_t Length) {
    picmask_support::AllocationWatch Watch;
    const bool Canonical = Checker.IsCanonical(ValueP, Length);
    EXPECT(Watch.Count() == 0);
    return Canonical;
}

void ExpectSameAnswer(const picmask::CheckResult& Got, const picmask::CheckResult& Want) {
    EXPECT(Got.Status == Want.Status);
    EXPECT(Got.Position == Want.Position);
}

void ExpectSound(const picmask::Checker& Checker, std::size_t Bytes, std::size_t Values) {
    const picmask::Checker::Statistics Stats = Checker.Stats();
    EXPECT(Stats.Bytes == Bytes);
    EXPECT(Stats.States <= Stats.StateLimit);
    EXPECT(Stats.States <= Stats.StatesBuilt);
    EXPECT(Stats.TreeValues <= Values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    const picmask_fuzz::PictureAndRest Parts = picmask_fuzz::SplitAtNul(DataP, Size);
    const std::string& Picture = Parts.Picture;
    if (Picture.size() > kMaxPicture || picmask_fuzz::Repetitions(Picture) > kMaxRepetitions) return 0;
    Input In(Parts.RestP, Parts.RestSize);
    const std::uint8_t Choice = In.Byte();
    const std::size_t Budget = kBudgets[Choice % (sizeof kBudgets / sizeof kBudgets[0])];
    // Building is most of an input's time: a sixteenth of the inputs build the
    // canonical table, whose building types every state (the others ask the
    // tree, which is the reference's own answer), and half the checker with
    // the least budget.
    const bool WithCanonical = (Choice & 0xD8) == 0xD8;
    const bool WithLeast = (Choice & 32) != 0;

    KPAT_PictureClass Reference(Picture.c_str());
    picmask::Checker Checker(Picture.c_str(), Budget,
                             WithCanonical ? picmask::Checker::Canonical : picmask::Checker::Plain);
    // With the least budget: the second checker, or the first one's when
    // its budget is that already.
    std::unique_ptr<picmask::Checker> SecondP(WithLeast && Budget > 0 ? new picmask::Checker(Picture.c_str(), 0)
                                                                       : nullptr);
    picmask::Checker& Least = SecondP ? *SecondP : Checker;
    const bool Valid = Reference.valid == True;
    EXPECT(Checker.Ready() == Valid);
    EXPECT(Least.Ready() == Valid);
    const std::size_t Bytes = Checker.Stats().Bytes;
    const std::size_t LeastBytes = Least.Stats().Bytes;
    if (Valid && (SecondP || Budget == 0)) {
        // (A roomier budget may hold less: a table built whole keeps only
        // what it checks with, a chain's masks and not its table.)
        EXPECT(Bytes <= std::max(Budget, LeastBytes));
        EXPECT(Least.Stats().StateLimit >= 3);
        EXPECT(Checker.Stats().StateLimit >= Least.Stats().StateLimit);
        if (Budget == 0) EXPECT(Bytes == LeastBytes);
    } else if (!Valid) {
        EXPECT(Bytes == 0);
    }

    std::string First;
    std::size_t Values = 0;
    std::size_t ValueBytes = 0;
    while (!In.AtEnd() && ValueBytes <= kMaxValueBytes) {
        const std::string Value = NextValue(In);
        ValueBytes += Value.size();
        if (Values == 0) First = Value;
        ++Values;
        const std::unique_ptr<char[]> ExactA(new char[Value.size()]);
        if (!Value.empty()) std::memcpy(ExactA.get(), Value.data(), Value.size());
        const picmask::CheckResult Want = picmask::CheckValue(Reference, ExactA.get(), Value.size());
        ExpectSameAnswer(CheckWithoutAllocating(Checker, ExactA.get(), Value.size()), Want);
        if (SecondP) ExpectSameAnswer(CheckWithoutAllocating(*SecondP, ExactA.get(), Value.size()), Want);
        const bool Complete = Want.Status == picmask::ValueStatus::Complete;
        EXPECT(Checker.IsComplete(ExactA.get(), Value.size()) == Complete);
        if (WithCanonical) {
            const bool Canonical = Complete && picmask::IsCanonical(Reference, ExactA.get(), Value.size());
            EXPECT(CanonicalWithoutAllocating(Checker, ExactA.get(), Value.size()) == Canonical);
        }
        if (!Valid) EXPECT(Want.Status == picmask::ValueStatus::Refused && Want.Position == 0);
    }
    // The first value again, now that the tables hold what the others built.
    if (Values > 1) {
        const picmask::CheckResult Want = picmask::CheckValue(Reference, First.data(), First.size());
        ExpectSameAnswer(CheckWithoutAllocating(Checker, First.data(), First.size()), Want);
        if (SecondP) ExpectSameAnswer(CheckWithoutAllocating(*SecondP, First.data(), First.size()), Want);
        ++Values;
    }
    if (Valid) {
        // IsComplete checks each value a second time, and IsCanonical a third.
        ExpectSound(Checker, Bytes, (WithCanonical ? 3 : 2) * Values);
        if (SecondP) ExpectSound(*SecondP, LeastBytes, Values);
    }
    return 0;
}
