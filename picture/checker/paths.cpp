// A table whose values are a few short paths from the start, every path
// judged at once in the lanes of vectors, where the processor has masked
// byte loads (AVX-512 BW and VL).
#include "automaton.h"

#if PICMASK_CHECKER_VECTORS
#include <immintrin.h>
#endif

namespace picmask {

#if PICMASK_CHECKER_VECTORS
namespace {

// Bytes at a position past a path's end: none (a byte with bit 7 set is
// above any run, which ends below 0x80).
constexpr unsigned char kNoneFold = 0x80, kNoneLow = 0, kNoneSpan = 0x7F;

}  // namespace

// The paths from the start to the states that take nothing, walked depth
// first, each step one run of bytes (a step of two runs is two paths);
// false when they are not such paths of at most kMostPathSteps steps, or
// more than kMostPaths of them (a loop makes them longer than any limit).
struct Checker::Automaton::PathFinder {
    const Automaton& Table;
    const std::size_t* SameA;
    const ByteSet* ClassBytesA;
    PathBlock* BlocksA;  // the blocks, or null: only counted
    std::size_t Width;   // the bytes of a path's lane
    std::size_t Paths = 0;
    std::size_t MostSteps = 0;
    std::size_t StateA[kMostPathSteps + 1] = {};
    ByteRun RunA[kMostPathSteps] = {};

    bool Walk(std::size_t State, std::size_t Depth) {
        StateA[Depth] = State;
        bool Leaf = true;
        std::uint32_t Done = 0;  // the classes already followed
        for (std::size_t Class = 0; Class < Table.dClasses; ++Class) {
            const std::uint32_t Next = Table.dTableA[(State << Table.dShift) + Class];
            if ((Done >> Class & 1) != 0 || Next >= kFirstSpecial || ClassBytesA[Class] == 0) continue;
            // Every class that leads where this one does: one step.
            const std::size_t Same = SameA[Next >> Table.dShift];
            ByteSet Taken = 0;
            for (std::size_t Other = Class; Other < Table.dClasses; ++Other) {
                const std::uint32_t OtherNext = Table.dTableA[(State << Table.dShift) + Other];
                if (OtherNext >= kFirstSpecial || SameA[OtherNext >> Table.dShift] != Same) continue;
                Done |= std::uint32_t{1} << Other;
                Taken |= ClassBytesA[Other];
            }
            // Bytes of two runs (the last letters of Jun and Jul) make two paths.
            ByteRun RunsA[2];
            const std::size_t Runs = Depth < kMostPathSteps ? RunsOf(Taken, RunsA, 2) : 0;
            if (Runs == 0) return false;
            Leaf = false;
            for (std::size_t Run = 0; Run < Runs; ++Run) {
                RunA[Depth] = RunsA[Run];
                if (!Walk(Same, Depth + 1)) return false;
            }
        }
        if (Leaf) return AddPath(Depth);
        return true;
    }

    bool AddPath(std::size_t Steps) {
        if (Paths == kMostPaths) return false;
        if (Steps > MostSteps) MostSteps = Steps;
        if (BlocksA != nullptr) {
            PathBlock& Block = BlocksA[Paths / (64 / Width)];
            const std::size_t Lane = Paths % (64 / Width) * Width;
            for (std::size_t Position = 0; Position < Steps; ++Position) {
                Block.FoldA[Lane + Position] = static_cast<unsigned char>(RunA[Position].Fold);
                Block.LowA[Lane + Position] = static_cast<unsigned char>(RunA[Position].Low);
                Block.SpanA[Lane + Position] = static_cast<unsigned char>(RunA[Position].High - RunA[Position].Low);
            }
            for (std::size_t Position = 0; Position <= Steps; ++Position) {
                if (Table.dEnterDoneA[StateA[Position]]) Block.Done |= std::uint64_t{1} << (Lane + Position);
            }
        }
        ++Paths;
        return true;
    }
};
#endif

// Where the processor has masked byte loads, a table built whole whose
// values (states that answer alike counted as one) lie along at most
// kMostPaths paths of at most kMostPathSteps steps, each step one run of
// bytes, keeps those paths for vectors. False only without memory.
bool Checker::Automaton::FindPaths(const std::size_t* SameA) {
#if PICMASK_CHECKER_VECTORS
    if (!HasMaskedByteLoads()) return true;
    // The bytes of each class; a class of a byte from 0x80 up has no run.
    ByteSet ClassBytesA[kEagerClasses] = {};
    const std::uint32_t HighClasses = ClassBytes(ClassBytesA);
    for (std::size_t Class = 0; Class < dClasses; ++Class) {
        if ((HighClasses >> Class & 1) != 0) ClassBytesA[Class] = 0;
    }
    // A byte from 0x80 up is then no step at all; such a byte taken anywhere
    // rules the paths out.
    for (std::size_t State = 0; State < dStates; ++State) {
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            if ((HighClasses >> Class & 1) != 0 && dTableA[(State << dShift) + Class] < kFirstSpecial) return true;
        }
    }
    const std::size_t Start = SameA[dStartRow >> dShift];
    PathFinder Counter{*this, SameA, ClassBytesA, nullptr, 16};
    if (!Counter.Walk(Start, 0)) return true;
    // Lanes of 8 bytes for paths of at most 7 steps, eight paths a block.
    dPathWidth = Counter.MostSteps < 8 ? 8 : 16;
    dPathBlocks = (Counter.Paths + 64 / dPathWidth - 1) / (64 / dPathWidth);
    dPathsA = new (std::nothrow) PathBlock[dPathBlocks];
    if (dPathsA == nullptr) return false;
    for (std::size_t Block = 0; Block < dPathBlocks; ++Block) {
        for (std::size_t Index = 0; Index < 64; ++Index) {
            dPathsA[Block].FoldA[Index] = kNoneFold;
            dPathsA[Block].LowA[Index] = kNoneLow;
            dPathsA[Block].SpanA[Index] = kNoneSpan;
        }
    }
    PathFinder Writer{*this, SameA, ClassBytesA, dPathsA, dPathWidth};
    Writer.Walk(Start, 0);
    dPaths = Writer.Paths;
#else
    (void)SameA;
#endif
    return true;
}

#if PICMASK_CHECKER_VECTORS
#define PICMASK_AVX512 __attribute__((target("avx512bw,avx512vl")))

namespace {

// The value's answer from every path at once, Width bytes a path: per
// lane, the path against the value's first bytes. In each lane the bits
// below and at its first byte refused (or at the bytes scanned, when it
// takes them all) are set; their union over the paths is the furthest any
// path goes, which is where the table refuses, as the value's walk follows
// one of them. A lane that takes every byte scanned tells with its done bit
// whether the value is complete (all such lanes end in one state).
template <std::size_t Width>
PICMASK_AVX512 inline CheckResult WalkPaths(const PathBlock* BlocksA, std::size_t Blocks,
                                            const unsigned char* ValueP, std::size_t Length) {
    constexpr std::uint64_t kEveryLane = Width == 8 ? 0x0101010101010101ull : 0x0001000100010001ull;
    const std::size_t Scanned = Length < Width - 1 ? Length : Width - 1;
    const std::uint64_t Present = (std::uint64_t{1} << Scanned) - 1;
    const std::uint64_t Stop = kEveryLane << Scanned;
    // The value's bytes in every lane (the broadcasts in their masked form,
    // as the plain ones read an undefined register).
    const __m128i Loaded = _mm_maskz_loadu_epi8(static_cast<__mmask16>(Present), ValueP);
    const __m512i Bytes = Width == 8 ? _mm512_maskz_broadcastq_epi64(0xFF, Loaded)
                                     : _mm512_maskz_broadcast_i32x4(0xFFFF, Loaded);
    std::uint64_t Reached = 0, DoneReached = 0;
    for (const PathBlock* BlockP = BlocksA; BlockP != BlocksA + Blocks; ++BlockP) {
        const __m512i Folded = _mm512_or_si512(Bytes, _mm512_load_si512(BlockP->FoldA));
        const __m512i Offset = _mm512_sub_epi8(Folded, _mm512_load_si512(BlockP->LowA));
        const std::uint64_t Taken = _mm512_cmple_epu8_mask(Offset, _mm512_load_si512(BlockP->SpanA));
        // The lowest bit of each lane's refused bytes and stop, and every bit below it.
        const std::uint64_t Ends = (~Taken & Present * kEveryLane) | Stop;
        const std::uint64_t Below = Ends ^ (Ends - kEveryLane);
        Reached |= Below;
        DoneReached |= Below & BlockP->Done;
    }
    // One branch: a stream of values of one verdict is foreseen whatever their lengths.
    const std::uint64_t GoesOn = Reached & Stop & (std::uint64_t{0} - static_cast<std::uint64_t>(Length <= Scanned));
    if (GoesOn == 0) {
        std::uint64_t Furthest = Reached | Reached >> 32;
        Furthest |= Furthest >> 16;
        if (Width == 8) Furthest |= Furthest >> 8;
        Furthest &= (std::uint64_t{1} << Width) - 1;
        return {ValueStatus::Refused, static_cast<std::size_t>(63 - __builtin_clzll(Furthest))};
    }
    return {(DoneReached & Stop) != 0 ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
}

}  // namespace

// The walk for the paths' lane width, and for a single block (a loop less).
template <std::size_t Width, bool OneBlock>
PICMASK_AVX512 CheckResult Checker::Automaton::CheckPathsInVectors(const unsigned char* ValueP,
                                                                    std::size_t Length) const {
    return WalkPaths<Width>(dPathsA, OneBlock ? 1 : dPathBlocks, ValueP, Length);
}

Checker::Automaton::WalkFunction Checker::Automaton::PathsWalk() const {
    if (dPathWidth == 8) {
        return dPathBlocks == 1 ? &WalkBy<&Automaton::CheckPathsInVectors<8, true>>
                                : &WalkBy<&Automaton::CheckPathsInVectors<8, false>>;
    }
    return dPathBlocks == 1 ? &WalkBy<&Automaton::CheckPathsInVectors<16, true>>
                            : &WalkBy<&Automaton::CheckPathsInVectors<16, false>>;
}

#undef PICMASK_AVX512
#endif

}  // namespace picmask
