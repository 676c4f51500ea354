// The automaton's memory: one block, carved for the table, its pair rows,
// the snapshots, the hash index and the Enter answers; and the block of a
// built table's own size.
#include "automaton.h"

namespace picmask {

// Moves the built table into a block of its own size (unless that would be
// no smaller), then fills in every pair of taken steps. False when there is
// no memory for the block, as for any other of the checker's allocations.
bool Checker::Automaton::Compact() {
    const bool Pairs = dPairTableA != nullptr;
    const std::size_t States = dStates;
    const std::size_t Limit = States > kLeastStates ? States : kLeastStates;
    const std::size_t Spares = 2 * AlignUp(dWords * sizeof(std::int32_t));
    const std::size_t Bytes = Spares + BytesFor(Limit, Pairs);
    if (Bytes < dBlockBytes) {
        unsigned char* BlockP = new (std::nothrow) unsigned char[Bytes];
        if (BlockP == nullptr) return false;
        unsigned char* const OldBlockP = dBlockA;
        const std::uint32_t* const OldTableA = dTableA;
        const std::uint32_t* const OldPairTableA = dPairTableA;
        const std::int32_t* const OldSnapshotsA = dSnapshotsA;
        const bool* const OldEnterDoneA = dEnterDoneA;
        const std::size_t Stride = std::size_t{1} << dShift;
        std::memcpy(BlockP, dStartWordsA, dWords * sizeof(std::int32_t));
        dBlockA = BlockP;
        dBlockBytes = Bytes;
        dStartWordsA = reinterpret_cast<std::int32_t*>(dBlockA);
        dScratchA = reinterpret_cast<std::int32_t*>(dBlockA + Spares / 2);
        LayOut(Pairs, Limit);
        std::memcpy(dTableA, OldTableA, States * Stride * sizeof(std::uint32_t));
        if (Pairs) std::memcpy(dPairTableA, OldPairTableA, States * Stride * Stride * sizeof(std::uint32_t));
        std::memcpy(dSnapshotsA, OldSnapshotsA, States * dWords * sizeof(std::int32_t));
        std::memcpy(dEnterDoneA, OldEnterDoneA, States * sizeof(bool));
        // The index again, grown as the states come back into it.
        for (dStates = 0; dStates < States;) {
            const std::size_t State = dStates++;
            IndexState(KPAT_HashSnapshot(dSnapshotsA + State * dWords, dWords));
        }
        delete[] OldBlockP;
    }
    if (Pairs) FillPairs();
    return true;
}

// Every pair of steps both taken, so that the walk takes two bytes a load
// wherever the value goes.
void Checker::Automaton::FillPairs() {
    for (std::size_t State = 0; State < dStates; ++State) {
        const std::size_t Row = State << dShift;
        for (std::size_t First = 0; First < dClasses; ++First) {
            const std::uint32_t Middle = dTableA[Row + First];
            if (Middle >= kFirstSpecial) continue;
            for (std::size_t Second = 0; Second < dClasses; ++Second) {
                const std::uint32_t Next = dTableA[Middle + Second];
                if (Next < kFirstSpecial) dPairTableA[(Row << dShift) + ((First << dShift) | Second)] = Next << dShift;
            }
        }
    }
}

// The byte classes of the runs (see byte_classes.h), and the table's
// stride: the classes rounded up to a power of two.
void Checker::Automaton::SetUpClasses(const KPAT_FormatClass* const* FormatsA, std::size_t Formats) {
    // The checker owns the tree and may move a run's cursor to ask it.
    dClasses = KPAT_ByteClasses(const_cast<KPAT_FormatClass* const*>(FormatsA), Formats, dClassOfA);
    dRootP->ResetState();
    for (dShift = 0; (std::size_t{1} << dShift) < dClasses;) ++dShift;
}

// One block for everything, allocated once: two spare snapshots at its
// start, then the table, the pair table, the snapshots, the hash index and
// the Enter answers, laid out for as many states as the block holds.
bool Checker::Automaton::SetUpMemory(std::size_t Budget) {
    const std::size_t Stride = std::size_t{1} << dShift;
    const std::size_t Spares = 2 * AlignUp(dWords * sizeof(std::int32_t));
    const std::size_t Fixed = sizeof(Automaton) + dSlots * sizeof(StateSlot) + Spares;
    // Pair rows for pictures of few classes, when at least kPairStates of
    // them fit in half the budget.
    bool Pairs = Stride <= kMostPairStride &&
                 Stride * Stride * sizeof(std::uint32_t) * kPairStates <= Budget / 2;
    std::size_t StatesBytes = Budget > Fixed ? Budget - Fixed : 0;
    // A budget too small for the least states gets no pair rows, and then
    // the least block.
    if (StateLimitFor(StatesBytes, Pairs) < kLeastStates) Pairs = false;
    if (StateLimitFor(StatesBytes, Pairs) < kLeastStates) StatesBytes = BytesFor(kLeastStates, Pairs);
    dBlockBytes = Spares + StatesBytes;
    dBlockA = new (std::nothrow) unsigned char[dBlockBytes];
    if (dBlockA == nullptr) return false;
    dStartWordsA = reinterpret_cast<std::int32_t*>(dBlockA);
    dScratchA = reinterpret_cast<std::int32_t*>(dBlockA + Spares / 2);
    LayOut(Pairs);
    return true;
}

// The parts of a table of Limit states; the hash index holds two to four
// entries a state, as the power of two falls.
std::size_t Checker::Automaton::BytesFor(std::size_t Limit, bool Pairs) const {
    const std::size_t Stride = std::size_t{1} << dShift;
    return AlignUp(256 * sizeof(const std::uint32_t*)) + AlignUp(Limit * Stride * sizeof(std::uint32_t)) +
           (Pairs ? AlignUp(Limit * Stride * Stride * sizeof(std::uint32_t)) : 0) +
           AlignUp(Limit * dWords * sizeof(std::int32_t)) +
           AlignUp(RoundUpToPowerOfTwo(2 * Limit) * sizeof(std::uint32_t)) + AlignUp(Limit * sizeof(bool));
}

// The most states that Bytes hold, below the row offsets' limit.
std::size_t Checker::Automaton::StateLimitFor(std::size_t Bytes, bool Pairs) const {
    const std::size_t Stride = std::size_t{1} << dShift;
    const std::size_t PerState = (Stride + (Pairs ? Stride * Stride : 0)) * sizeof(std::uint32_t) +
                                 dWords * sizeof(std::int32_t) + sizeof(bool) + 4 * sizeof(std::uint32_t);
    std::size_t Limit = Bytes / PerState;
    const std::size_t MaxLimit = (kFirstSpecial >> (Pairs ? 2 * dShift : dShift)) - 1;
    if (Limit > MaxLimit) Limit = MaxLimit;
    // The estimate takes the hash index at its largest: never more than
    // fits, and for the least block, all the states it was sized for.
    while (Limit > 0 && BytesFor(Limit, Pairs) > Bytes) --Limit;
    while (Limit < kLeastStates && BytesFor(Limit + 1, Pairs) <= Bytes) ++Limit;
    return Limit;
}

// Carves the block after its spares for a table with or without pair rows,
// of Limit states, or of as many as the block holds. Called when the table
// is empty: at construction, at a clear, and for a block of a built table's size.
void Checker::Automaton::LayOut(bool Pairs, std::size_t Limit) {
    const std::size_t Spares = 2 * AlignUp(dWords * sizeof(std::int32_t));
    const std::size_t Bytes = dBlockBytes - Spares;
    if (Limit == 0) Limit = StateLimitFor(Bytes, Pairs);
    const std::size_t Stride = std::size_t{1} << dShift;
    unsigned char* NextP = dBlockA + Spares;
    auto Carve = [&](std::size_t PartBytes) {
        unsigned char* PartP = NextP;
        NextP += AlignUp(PartBytes);
        return PartP;
    };
    dColumnOfA = reinterpret_cast<const std::uint32_t**>(Carve(256 * sizeof(const std::uint32_t*)));
    dTableA = reinterpret_cast<std::uint32_t*>(Carve(Limit * Stride * sizeof(std::uint32_t)));
    dPairTableA = Pairs ? reinterpret_cast<std::uint32_t*>(Carve(Limit * Stride * Stride * sizeof(std::uint32_t)))
                        : nullptr;
    dSnapshotsA = reinterpret_cast<std::int32_t*>(Carve(Limit * dWords * sizeof(std::int32_t)));
    const std::size_t IndexRoom = RoundUpToPowerOfTwo(2 * Limit);
    std::uint32_t* const IndexA = reinterpret_cast<std::uint32_t*>(Carve(IndexRoom * sizeof(std::uint32_t)));
    dEnterDoneA = reinterpret_cast<bool*>(Carve(Limit * sizeof(bool)));
    dStateLimit = Limit;
    for (int Byte = 0; Byte < 256; ++Byte) dColumnOfA[Byte] = dTableA + dClassOfA[Byte];
    dIndex.Attach(IndexA, IndexRoom);
}

}  // namespace picmask
