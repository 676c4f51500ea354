// A table that is a chain of positions: found, its masks made, and values
// checked eight bytes a word.
#include "automaton.h"

#if PICMASK_CHECKER_VECTORS
#include <immintrin.h>
#endif

namespace picmask {

// Whether the built table is a chain, and its masks: from the start, each
// state's taken steps all lead to one state never met before, until a
// state that takes nothing, or one whose taken steps all come back to it
// (the run of a repeated position, as the digits of *#). States that
// answer alike for every rest of a value (taking the same bytes, Enter
// alike, leading to states that answer alike) count as one (SameA), so
// that the chain found is the shortest.
bool Checker::Automaton::FindChain(const std::size_t* SameA) {
    bool HasBytesA[256] = {};
    for (int Byte = 0; Byte < 256; ++Byte) HasBytesA[dClassOfA[Byte]] = true;
    std::size_t StateA[kMostChainSteps + 1];
    std::uint32_t ClassSetA[kMostChainSteps + 1];  // the classes taken at each position
    bool MetA[kEagerStates] = {};
    std::size_t Steps = 0;
    std::size_t State = dStartRow >> dShift;
    for (;;) {
        MetA[SameA[State]] = true;
        StateA[Steps] = State;
        std::uint32_t Following = kDead;
        std::uint32_t Classes = 0;
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            const std::uint32_t Next = dTableA[(State << dShift) + Class];
            if (!HasBytesA[Class] || Next >= kFirstSpecial) continue;
            if (Following != kDead && SameA[Next >> dShift] != SameA[Following >> dShift]) return false;
            Following = Next;
            Classes |= std::uint32_t{1} << Class;
        }
        ClassSetA[Steps] = Classes;
        if (Following == kDead) break;
        if (SameA[Following >> dShift] == SameA[State]) {
            dChainLoops = true;
            break;
        }
        if (Steps == kMostChainSteps || MetA[SameA[Following >> dShift]]) return false;
        ++Steps;
        State = Following >> dShift;
    }
    // Bit Steps of the masks: the last state's bytes, for every position
    // from there on when it loops.
    std::uint64_t ClassMaskA[kEagerClasses] = {};
    for (std::size_t Position = 0; Position <= Steps; ++Position) {
        if (dEnterDoneA[StateA[Position]]) dChainDoneMask |= std::uint64_t{1} << Position;
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            if ((ClassSetA[Position] >> Class & 1) != 0) ClassMaskA[Class] |= std::uint64_t{1} << Position;
        }
    }
    for (std::size_t Class = 0; Class < dClasses; ++Class) dChainMaskOfClassA[Class] = ClassMaskA[Class];
    dChainSteps = Steps;
    dIsChain = true;
    FindChainWords(ClassSetA);
    return true;
}

// Up to Most runs of bytes below 0x80, each with its letters folded to
// lower case or not, whose union is exactly the bytes taken (all below
// 0x80); their count, or 0 when there are no such runs.
std::size_t Checker::Automaton::RunsOf(ByteSet Taken, ByteRun* RunsA, std::size_t Most) {
    using Bits = ByteSet;
    auto Count = [](Bits Set) {
        return static_cast<std::size_t>(__builtin_popcountll(static_cast<std::uint64_t>(Set)) +
                                        __builtin_popcountll(static_cast<std::uint64_t>(Set >> 64)));
    };
    auto Span = [](int Low, int High) { return ((Bits{2} << High) - 1) & ~((Bits{1} << Low) - 1); };
    // The bytes a run takes: a folded one, each byte and its upper-case form.
    auto BytesOf = [&](const ByteRun& Run) {
        const Bits Folded = Span(Run.Low, Run.High);
        return Run.Fold == 0 ? Folded : Folded | Folded >> 0x20;
    };
    // The candidates: the longest runs of taken bytes, plain or folded,
    // that take nothing else. Folded, a byte of bit 5 stands for itself and
    // its form without bit 5, both of which must be taken.
    const std::uint64_t kBit5 = 0xFFFFFFFF00000000ull;
    const Bits FoldableBits = (Bits{kBit5} << 64) | kBit5;
    ByteRun CandidateA[8];
    std::size_t Candidates = 0;
    for (const int Fold : {0, 0x20}) {
        Bits Left = Fold == 0 ? Taken : Taken & (Taken << 0x20) & FoldableBits;
        while (Left != 0) {
            // Bytes of many runs are not worth the search.
            if (Candidates == 8) return 0;
            int Low = 0;
            while ((Left >> Low & 1) == 0) ++Low;
            int High = Low;
            while (High + 1 < 0x80 && (Left >> (High + 1) & 1) != 0) ++High;
            CandidateA[Candidates++] = {Fold, Low, High};
            Left &= ~Span(Low, High);
        }
    }
    const std::size_t TakenCount = Count(Taken);
    for (std::size_t First = 0; First < Candidates; ++First) {
        if (Count(BytesOf(CandidateA[First])) != TakenCount) continue;
        RunsA[0] = RunsA[1] = CandidateA[First];
        return 1;
    }
    for (std::size_t First = 0; First < Candidates && Most >= 2; ++First) {
        for (std::size_t Second = First + 1; Second < Candidates; ++Second) {
            if (Count(BytesOf(CandidateA[First]) | BytesOf(CandidateA[Second])) != TakenCount) continue;
            RunsA[0] = CandidateA[First];
            RunsA[1] = CandidateA[Second];
            return 2;
        }
    }
    return 0;
}

// The bytes below 0x80 of each class, and the classes of a byte from 0x80
// up (bit C: class C), which have no run.
std::uint32_t Checker::Automaton::ClassBytes(ByteSet* ClassBytesA) const {
    std::uint32_t HighClasses = 0;
    for (int Byte = 0; Byte < 256; ++Byte) {
        if (Byte >= 0x80) HighClasses |= std::uint32_t{1} << dClassOfA[Byte];
        else ClassBytesA[dClassOfA[Byte]] |= ByteSet{1} << Byte;
    }
    return HighClasses;
}

// The words of the chain's positions, if each has one run of bytes, and of
// the run a looping last state repeats, if it has one or two.
void Checker::Automaton::FindChainWords(const std::uint32_t* ClassSetA) {
    ByteSet ClassBytesA[kEagerClasses] = {};
    const std::uint32_t HighClasses = ClassBytes(ClassBytesA);
    auto TakenBy = [&](std::uint32_t Classes) {
        ByteSet Taken = 0;
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            if ((Classes >> Class & 1) != 0) Taken |= ClassBytesA[Class];
        }
        return Taken;
    };
    auto RunsOfClasses = [&](std::uint32_t Classes, ByteRun* RunsA, std::size_t Most) {
        return (Classes & HighClasses) != 0 ? std::size_t{0} : RunsOf(TakenBy(Classes), RunsA, Most);
    };
    ByteRun RunsA[2];
    if (dChainLoops && RunsOfClasses(ClassSetA[dChainSteps], RunsA, 2) != 0) {
        for (int Run = 0; Run < 2; ++Run) {
            dLoopFold[Run] = 0x0101010101010101ull * static_cast<unsigned>(RunsA[Run].Fold);
            dLoopLow[Run] = 0x0101010101010101ull * static_cast<unsigned>(0x80 - RunsA[Run].Low);
            dLoopHigh[Run] = 0x0101010101010101ull * static_cast<unsigned>(0x7F - RunsA[Run].High);
        }
        dLoopInWords = true;
    }
    for (std::size_t Position = 0; Position < dChainSteps; ++Position) {
        // Positions of the same classes (the digits of a phone number) share their run.
        std::size_t Same = 0;
        while (Same < Position && ClassSetA[Same] != ClassSetA[Position]) ++Same;
        if (Same == Position) {
            if (RunsOfClasses(ClassSetA[Position], RunsA, 1) == 0) return;
            dWordFoldA[Position] = static_cast<unsigned char>(RunsA[0].Fold);
            dWordLowA[Position] = static_cast<unsigned char>(0x80 - RunsA[0].Low);
            dWordHighA[Position] = static_cast<unsigned char>(0x7F - RunsA[0].High);
        } else {
            dWordFoldA[Position] = dWordFoldA[Same];
            dWordLowA[Position] = dWordLowA[Same];
            dWordHighA[Position] = dWordHighA[Same];
        }
    }
    dChainInWords = dChainSteps >= 8;
    FindChainVector();
}

// A value shorter than a word is judged in one when the word's lanes are
// in the order of its bytes.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kShortWords = false;
#else
constexpr bool kShortWords = true;
#endif

// The first byte of the value that the chain refuses, or Length.
std::size_t Checker::Automaton::FirstRefusedInChain(const unsigned char* ValueP, std::size_t Length) const {
    const std::size_t Steps = dChainSteps;
    const std::size_t Scanned = Length < Steps ? Length : Steps;
    if (kShortWords && dChainInWords && Scanned > 0 && Scanned < 8) {
        const std::uint64_t Marks = WrongInShortWord(ValueP, Scanned);
        if (Marks != 0) return FirstMarkedByte(Marks);
    } else if (dChainInWords && Scanned >= 8) {
        if (WrongInWords(ValueP, Scanned) != 0) {
            for (std::size_t Offset = 0;; Offset += 8) {
                if (Offset + 8 > Scanned) Offset = Scanned - 8;
                const std::uint64_t Marks = WrongInWord(ValueP, Offset);
                if (Marks != 0) return Offset + FirstMarkedByte(Marks);
            }
        }
    } else {
        std::uint64_t Refused = 0;
        for (std::size_t Index = 0; Index < Scanned; ++Index) {
            Refused |= ~dChainMaskOfClassA[dClassOfA[ValueP[Index]]] & (std::uint64_t{1} << Index);
        }
        if (Refused != 0) return static_cast<std::size_t>(__builtin_ctzll(Refused));
    }
    if (Length <= Steps) return Length;
    if (!dChainLoops) return Steps;
    // The looping state's run: eight bytes at a time where it has words,
    // and a run of at most 16 in one or two words without a loop.
    std::size_t Index = Steps;
    const std::size_t Run = Length - Index;
    if (kShortWords && dLoopInWords && Run < 8) {
        const std::uint64_t Marks = LoopRefuses(ShortWordAt(ValueP + Index, Run)) & FirstBytesMarks(Run);
        return Marks != 0 ? Index + FirstMarkedByte(Marks) : Length;
    }
    if (dLoopInWords && Run >= 8 && Run <= 16) {
        const std::uint64_t First = LoopRefuses(WordAt(ValueP + Index));
        const std::uint64_t Last = LoopRefuses(WordAt(ValueP + Length - 8));
        if ((First | Last) == 0) return Length;
        return First != 0 ? Index + FirstMarkedByte(First) : Length - 8 + FirstMarkedByte(Last);
    }
    if (dLoopInWords && Run > 16) {
        // The last word overlaps the one before, whose bytes were taken.
        for (;; Index += 8) {
            if (Index + 8 > Length) Index = Length - 8;
            const std::uint64_t Marks = LoopRefuses(WordAt(ValueP + Index));
            if (Marks != 0) return Index + FirstMarkedByte(Marks);
            if (Index + 8 == Length) return Length;
        }
    }
    const std::uint64_t LoopBit = std::uint64_t{1} << Steps;
    for (; Index < Length; ++Index) {
        if ((dChainMaskOfClassA[dClassOfA[ValueP[Index]]] & LoopBit) == 0) return Index;
    }
    return Length;
}

// Whether the looping state takes all Run bytes at P (more than 16): every
// word at once, the last overlapping the one before, with no branch for
// each, as a value need not be read for where it is refused.
bool Checker::Automaton::LoopTakesAll(const unsigned char* P, std::size_t Run) const {
    std::uint64_t Refused = LoopRefuses(WordAt(P + Run - 8));
    for (std::size_t Offset = 0; Offset + 8 < Run; Offset += 8) Refused |= LoopRefuses(WordAt(P + Offset));
    return Refused == 0;
}

// A chain's answer: the first byte it does not take, else whether the
// value's length is a complete one.
CheckResult Checker::Automaton::CheckChain(const unsigned char* ValueP, std::size_t Length) const {
    // A chain of at most 24 steps without a loop, and a value of a word or
    // more: the first byte refused is in one of three words (the last
    // overlapping the others), found with few branches whatever the value.
    if (!dChainLoops && dChainInWords && dChainSteps <= 24 && Length >= 8) {
        const std::size_t Scanned = Length < dChainSteps ? Length : dChainSteps;
        // The middle word only past 16 bytes.
        const std::size_t Middle = 8;
        const std::uint64_t First = WrongInWord(ValueP, 0);
        const std::uint64_t Between = Scanned > 16 ? WrongInWord(ValueP, Middle) : 0;
        const std::uint64_t Last = WrongInWord(ValueP, Scanned - 8);
        if ((First | Between | Last) != 0 || Length > dChainSteps) {
            // A bit a byte, the refused ones set, and one past the bytes scanned.
            const auto Bits = [](std::uint64_t Marks) { return ((Marks >> 7) * 0x0102040810204080ull) >> 56; };
            const std::uint64_t Refused = Bits(First) | Bits(Between) << Middle | Bits(Last) << (Scanned - 8) |
                                          std::uint64_t{1} << Scanned;
            return {ValueStatus::Refused, static_cast<std::size_t>(__builtin_ctzll(Refused))};
        }
        return {ChainDone(Length) ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
    }
    // Most values of a chain without a loop have all their bytes taken:
    // the words say so at once.
    const bool AllTaken = !dChainLoops && dChainInWords && Length <= dChainSteps &&
                          (Length >= 8 ? WrongInWords(ValueP, Length) == 0
                                       : kShortWords && (Length == 0 || WrongInShortWord(ValueP, Length) == 0));
    const std::size_t Refused = AllTaken ? Length : FirstRefusedInChain(ValueP, Length);
    if (Refused < Length) return {ValueStatus::Refused, Refused};
    return {ChainDone(Length) ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
}

// A chain without a loop of at most kMostVectorSteps steps, each one run
// of bytes, is judged in one vector where the processor has masked byte
// loads (AVX-512 BW and VL), which read no byte past the value's end: no
// branch on the value's length.
void Checker::Automaton::FindChainVector() {
#if PICMASK_CHECKER_VECTORS
    if (dChainLoops || dChainSteps > kMostVectorSteps) return;
    if (!HasMaskedByteLoads()) return;
    for (std::size_t Position = 0; Position < dChainSteps; ++Position) {
        const unsigned Low = 0x80u - dWordLowA[Position];
        const unsigned High = 0x7Fu - dWordHighA[Position];
        dVectorFoldA[Position] = dWordFoldA[Position];
        dVectorLowA[Position] = static_cast<unsigned char>(Low);
        dVectorSpanA[Position] = static_cast<unsigned char>(High - Low);
    }
    dChainInVector = true;
#endif
}

#if PICMASK_CHECKER_VECTORS
#define PICMASK_AVX512 __attribute__((target("avx512bw,avx512vl")))

// Bit I: the value's byte I is taken at its position, for the first
// Scanned bytes; no byte after them is read.
PICMASK_AVX512 inline std::uint64_t TakenInVector(const unsigned char* FoldA, const unsigned char* LowA,
                                                  const unsigned char* SpanA, const unsigned char* ValueP,
                                                  std::uint64_t Present) {
    const __m256i Bytes = _mm256_maskz_loadu_epi8(static_cast<__mmask32>(Present), ValueP);
    const __m256i Folded = _mm256_or_si256(Bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(FoldA)));
    const __m256i Offset = _mm256_sub_epi8(Folded, _mm256_load_si256(reinterpret_cast<const __m256i*>(LowA)));
    return _mm256_cmple_epu8_mask(Offset, _mm256_load_si256(reinterpret_cast<const __m256i*>(SpanA)));
}

PICMASK_AVX512 CheckResult Checker::Automaton::CheckChainInVector(const unsigned char* ValueP,
                                                                   std::size_t Length) const {
    const std::size_t Steps = dChainSteps;
    const std::size_t Scanned = Length < Steps ? Length : Steps;
    const std::uint64_t Present = (std::uint64_t{1} << Scanned) - 1;
    const std::uint64_t Wrong = ~TakenInVector(dVectorFoldA, dVectorLowA, dVectorSpanA, ValueP, Present) & Present;
    // The first refused byte, or one past the bytes scanned when the value
    // goes on past the chain's end. One branch, so that a stream of values
    // of one verdict is foreseen whatever their lengths.
    if ((Wrong | static_cast<std::uint64_t>(Length > Steps)) != 0) {
        return {ValueStatus::Refused, static_cast<std::size_t>(__builtin_ctzll(Wrong | std::uint64_t{1} << Scanned))};
    }
    return {(dChainDoneMask >> Length & 1) != 0 ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
}

// The same without a branch: every byte taken, the chain not past its end,
// and the length a complete one.
PICMASK_AVX512 bool Checker::Automaton::CompleteChainInVector(const unsigned char* ValueP, std::size_t Length) const {
    const std::size_t Steps = dChainSteps;
    const std::size_t Scanned = Length < Steps ? Length : Steps;
    const std::uint64_t Present = (std::uint64_t{1} << Scanned) - 1;
    const std::uint64_t Wrong = ~TakenInVector(dVectorFoldA, dVectorLowA, dVectorSpanA, ValueP, Present) & Present;
    return ((Wrong | static_cast<std::uint64_t>(Length > Steps)) == 0) & ((dChainDoneMask >> Scanned & 1) != 0);
}
#undef PICMASK_AVX512
#endif

}  // namespace picmask
