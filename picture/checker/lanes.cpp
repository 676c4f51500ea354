// A small built table walked in the lanes of a vector: one byte shuffle a
// byte of value, on machines that have it.
#include "automaton.h"

#if PICMASK_CHECKER_LANES
#include <tmmintrin.h>
#endif

namespace picmask {

// With states that answer alike counted as one, a table of at most
// kMostLanes - 1 states has, for each class, the next state of every state
// as the bytes of one vector (the last lane the dead state, which stays
// dead). A shuffle by the current state, held in every lane, gives the next
// one: the walk waits one instruction a byte instead of a load, and has no
// branch on the bytes. False only without memory.
bool Checker::Automaton::FindLanes(const std::size_t* SameA) {
#if PICMASK_CHECKER_LANES
    // (The processor's features are read again here, as a checker may be
    // made by a static constructor that runs before the library's own.)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("ssse3")) return true;
    unsigned char LaneOfA[kEagerStates];
    std::size_t RepresentativeA[kMostLanes];
    std::size_t Lanes = 0;
    for (std::size_t State = 0; State < dStates; ++State) {
        if (SameA[State] != State) continue;
        if (Lanes == kMostLanes - 1) return true;
        LaneOfA[State] = static_cast<unsigned char>(Lanes);
        RepresentativeA[Lanes++] = State;
    }
    dLanesA = new (std::nothrow) LaneRow[dClasses];
    if (dLanesA == nullptr) return false;
    const unsigned char Dead = kMostLanes - 1;
    for (std::size_t Class = 0; Class < dClasses; ++Class) {
        for (std::size_t Lane = 0; Lane < kMostLanes; ++Lane) {
            std::uint32_t Next = kDead;
            if (Lane < Lanes) Next = dTableA[(RepresentativeA[Lane] << dShift) + Class];
            dLanesA[Class].NextA[Lane] = Next >= kFirstSpecial ? Dead : LaneOfA[SameA[Next >> dShift]];
        }
    }
    for (std::size_t Lane = 0; Lane < Lanes; ++Lane) {
        if (dEnterDoneA[RepresentativeA[Lane]]) dLaneDoneMask |= 1u << Lane;
    }
    dStartLane = LaneOfA[SameA[dStartRow >> dShift]];
    dLaneStates = Lanes;
#else
    (void)SameA;
#endif
    return true;
}

#if PICMASK_CHECKER_LANES
namespace {

#define PICMASK_SSSE3 __attribute__((target("ssse3")))

struct Walk {
    __m128i State;      // the current state's lane, in every lane
    __m128i DeadSteps;  // in the low 64 bits: the bytes stepped over dead
};

// One step by a row: the next state of every lane's state, and a dead step
// counted (every lane is the same state, so the 64-bit lane is -1 when it
// is dead).
template <bool Counting>
PICMASK_SSSE3 inline void StepLanes(Walk& W, const __m128i* RowA, unsigned Row) {
    W.State = _mm_shuffle_epi8(_mm_loadu_si128(RowA + Row), W.State);
    if (Counting) W.DeadSteps = _mm_sub_epi64(W.DeadSteps, _mm_cmpeq_epi8(W.State, _mm_set1_epi8(kMostLanes - 1)));
}

PICMASK_SSSE3 inline unsigned LaneOf(const Walk& W) { return static_cast<unsigned>(_mm_cvtsi128_si32(W.State)) & 0xFF; }

// The value's answer, and when Counting its first refused byte: how many
// bytes were stepped, less those stepped dead. Eight bytes between looks
// at whether the value died, so that a long refused value stops early.
template <bool Counting>
PICMASK_SSSE3 CheckResult WalkLanes(const LaneRow* RowsP, const unsigned char* ClassOfA, unsigned char Start,
                                    unsigned DoneMask, const unsigned char* ValueP, std::size_t Length) {
    const __m128i* const RowA = reinterpret_cast<const __m128i*>(RowsP);
    constexpr unsigned kDeadLane = kMostLanes - 1;
    Walk W{_mm_set1_epi8(static_cast<char>(Start)), _mm_setzero_si128()};
    std::size_t Index = 0;
    for (; Index + 8 <= Length && LaneOf(W) != kDeadLane; Index += 8) {
        for (std::size_t Offset = 0; Offset < 8; ++Offset) StepLanes<Counting>(W, RowA, ClassOfA[ValueP[Index + Offset]]);
    }
    if (LaneOf(W) != kDeadLane) {
        for (; Index < Length; ++Index) StepLanes<Counting>(W, RowA, ClassOfA[ValueP[Index]]);
    }
    const unsigned Final = LaneOf(W);
    if (Final == kDeadLane) {
        return {ValueStatus::Refused, Index - static_cast<std::size_t>(_mm_cvtsi128_si64(W.DeadSteps))};
    }
    return {(DoneMask >> Final & 1) != 0 ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
}

#undef PICMASK_SSSE3

}  // namespace

CheckResult Checker::Automaton::CheckInLanes(const unsigned char* ValueP, std::size_t Length) const {
    return WalkLanes<true>(dLanesA, dClassOfA, dStartLane, dLaneDoneMask, ValueP, Length);
}

bool Checker::Automaton::CompleteInLanes(const unsigned char* ValueP, std::size_t Length) const {
    return WalkLanes<false>(dLanesA, dClassOfA, dStartLane, dLaneDoneMask, ValueP, Length).Status ==
           ValueStatus::Complete;
}
#endif

}  // namespace picmask
