// Of a table with every step built: the shortest and longest complete
// values, and the states that answer alike (the minimisation).
#include "automaton.h"

#include <new>

#include "refine_partition.h"

namespace picmask {

// The shortest and longest complete values of a table with every step
// built: the fewest steps from the start to a state that takes Enter, and
// the most, unless a cycle lies on some way to such a state.
void Checker::Automaton::FindLengthLimits() {
    // The lengths below 64 that some complete value has: the states reached
    // in L steps, a set a word (at most 64 states), hold one taking Enter.
    std::uint64_t NextA[kEagerStates] = {};
    std::uint64_t DoneStates = 0;
    for (std::size_t State = 0; State < dStates; ++State) {
        if (dEnterDoneA[State]) DoneStates |= std::uint64_t{1} << State;
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            const std::uint32_t Next = dTableA[(State << dShift) + Class];
            if (Next < kFirstSpecial) NextA[State] |= std::uint64_t{1} << (Next >> dShift);
        }
    }
    dShortLengthsMask = 0;
    std::uint64_t Reached = std::uint64_t{1} << (dStartRow >> dShift);
    for (std::size_t Length = 0; Length < 64 && Reached != 0; ++Length) {
        if ((Reached & DoneStates) != 0) dShortLengthsMask |= std::uint64_t{1} << Length;
        std::uint64_t Following = 0;
        for (std::size_t State = 0; State < dStates; ++State) {
            if ((Reached >> State & 1) != 0) Following |= NextA[State];
        }
        Reached = Following;
    }
    // No way is 64 steps long: the mask says it all.
    if (Reached == 0) {
        dLeastLength = dShortLengthsMask == 0 ? kNoLengthLimit : static_cast<std::size_t>(__builtin_ctzll(dShortLengthsMask));
        dMostLength = dShortLengthsMask == 0 ? 0 : 63 - static_cast<std::size_t>(__builtin_clzll(dShortLengthsMask));
        return;
    }
    // Fewest steps from the start to each state, breadth first.
    std::size_t DepthA[kEagerStates];
    std::size_t QueueA[kEagerStates];
    for (std::size_t State = 0; State < dStates; ++State) DepthA[State] = kNoLengthLimit;
    std::size_t Head = 0, Tail = 0;
    const std::size_t Start = dStartRow >> dShift;
    DepthA[Start] = 0;
    QueueA[Tail++] = Start;
    std::size_t Least = kNoLengthLimit;
    while (Head < Tail) {
        const std::size_t State = QueueA[Head++];
        if (dEnterDoneA[State] && Least == kNoLengthLimit) Least = DepthA[State];
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            const std::uint32_t Next = dTableA[(State << dShift) + Class];
            if (Next >= kFirstSpecial || DepthA[Next >> dShift] != kNoLengthLimit) continue;
            DepthA[Next >> dShift] = DepthA[State] + 1;
            QueueA[Tail++] = Next >> dShift;
        }
    }
    // kNoLengthLimit when no value is complete: every length is then refused.
    dLeastLength = Least;
    // Most steps from each state to a state that takes Enter (kNoLengthLimit:
    // a cycle on the way), by Bellman-Ford rounds: a longest way without a
    // cycle has fewer steps than there are states.
    std::size_t MostA[kEagerStates];
    constexpr std::size_t kNone = kNoLengthLimit - 1;  // no way to such a state
    for (std::size_t State = 0; State < dStates; ++State) MostA[State] = dEnterDoneA[State] ? 0 : kNone;
    bool Changed = true;
    for (std::size_t Round = 0; Changed && Round <= dStates; ++Round) {
        Changed = false;
        for (std::size_t State = 0; State < dStates; ++State) {
            for (std::size_t Class = 0; Class < dClasses; ++Class) {
                const std::uint32_t Next = dTableA[(State << dShift) + Class];
                if (Next >= kFirstSpecial || MostA[Next >> dShift] == kNone) continue;
                const std::size_t Through = MostA[Next >> dShift] + 1;
                if (MostA[State] == kNone || Through > MostA[State]) {
                    MostA[State] = Through;
                    Changed = true;
                }
            }
        }
    }
    // Still changing after as many rounds as states: a cycle leads to Enter.
    dMostLength = Changed ? kNoLengthLimit : MostA[Start] == kNone ? 0 : MostA[Start];
    if (dLeastLength == kNoLengthLimit) dMostLength = 0;
}

// For every state, the least state that answers as it does for every rest
// of a value: the refinement from the split by Enter. Its scratch is taken
// while the checker is built, and given back; false without it.
bool Checker::Automaton::SameStates(std::size_t* SameA) const {
    const auto Next = [this](std::size_t State, std::size_t Class) -> std::int32_t {
        const std::uint32_t Entry = dTableA[(State << dShift) + Class];
        return Entry >= kFirstSpecial ? -1 : static_cast<std::int32_t>(Entry >> dShift);
    };
    const std::size_t Steps = StepsTaken(dStates, dClasses, Next);
    std::int32_t* const ScratchA = new (std::nothrow) std::int32_t[RefinePartitionScratch(dStates, Steps)];
    if (ScratchA == nullptr) return false;
    std::int32_t BlockA[kEagerStates], FirstA[kEagerStates];
    for (std::size_t State = 0; State < dStates; ++State) BlockA[State] = dEnterDoneA[State] ? 1 : 0;
    RefinePartition(dStates, dClasses, Next, BlockA, FirstA, Steps, ScratchA);
    delete[] ScratchA;
    for (std::size_t State = 0; State < dStates; ++State) {
        SameA[State] = static_cast<std::size_t>(FirstA[BlockA[State]]);
    }
    return true;
}

}  // namespace picmask
