// The lazily built table of states and the walk of a value over it: a
// step not built yet is built from the tree, and a table that fills is
// cleared, or the value finished on the tree.
#include "automaton.h"

namespace picmask {

void Checker::Automaton::Save(std::int32_t* WordsA) const {
    for (std::size_t Index = 0; Index < dSlots; ++Index) {
        dSlotsA[Index].ElementP->SaveState(WordsA + dSlotsA[Index].FirstWord);
    }
}

void Checker::Automaton::Restore(const std::int32_t* WordsA) {
    for (std::size_t Index = 0; Index < dSlots; ++Index) {
        dSlotsA[Index].ElementP->RestoreState(WordsA + dSlotsA[Index].FirstWord);
    }
}

// The row of the state with this snapshot, built when it is new; kUnknown
// when the table is full. Leaves the tree in some other state.
std::uint32_t Checker::Automaton::Intern(const std::int32_t* WordsA) {
    const std::size_t SnapshotBytes = dWords * sizeof(std::int32_t);
    const std::uint64_t Hash = KPAT_HashSnapshot(WordsA, dWords);
    const std::int64_t Found = dIndex.Find(Hash, [&](std::size_t State) {
        return std::memcmp(dSnapshotsA + State * dWords, WordsA, SnapshotBytes) == 0;
    });
    if (Found >= 0) return static_cast<std::uint32_t>(static_cast<std::size_t>(Found) << dShift);
    if (dStates == dStateLimit) return kUnknown;
    return NewState(WordsA, Hash);
}

std::uint32_t Checker::Automaton::NewState(const std::int32_t* WordsA, std::uint64_t Hash) {
    const std::size_t State = dStates++;
    ++dStatesBuilt;
    std::memcpy(dSnapshotsA + State * dWords, WordsA, dWords * sizeof(std::int32_t));
    std::uint32_t* RowP = dTableA + (State << dShift);
    for (std::size_t Column = 0; Column < (std::size_t{1} << dShift); ++Column) RowP[Column] = kUnknown;
    if (dPairTableA != nullptr) {
        std::uint32_t* PairRowP = dPairTableA + (State << (2 * dShift));
        for (std::size_t Column = 0; Column < (std::size_t{1} << (2 * dShift)); ++Column) PairRowP[Column] = kUnknown;
    }
    // Whether Enter is accepted here: the picture object's question, asked of this state.
    Restore(WordsA);
    KPAT_FlagsType Flags = 0;
    dRootP->ProcessLetter(KPAT_Enter, &Flags, False, nullptr, 0);
    dEnterDoneA[State] = (Flags & KPAT_DoneBit) != 0;
    IndexState(Hash);
    return static_cast<std::uint32_t>(State << dShift);
}

// Adds the newest state to the index, which may grow and place them all again.
void Checker::Automaton::IndexState(std::uint64_t Hash) {
    dIndex.Add(Hash, [this](std::size_t State) { return KPAT_HashSnapshot(dSnapshotsA + State * dWords, dWords); });
}

// Empties the table but for the start state. A picture that fills its
// table needs states more than it needs pair rows: they go, for the room.
void Checker::Automaton::Clear() {
    ++dClears;
    dStates = 0;
    if (dPairTableA != nullptr) {
        LayOut(false);
    } else {
        dIndex.Clear();
    }
    dStartRow = Intern(dStartWordsA);
}

// Builds the step from the state at *RowP for Byte, the byte at Position
// of the value, and moves *RowP on. OnTree: building no longer pays, and the
// tree holds the state after the byte.
Checker::Automaton::StepType Checker::Automaton::BuildStep(std::uint32_t* RowP, unsigned char Byte,
                                                           std::size_t Position) {
    const std::uint32_t Row = *RowP;
    Restore(dSnapshotsA + (Row >> dShift) * dWords);
    KPAT_FlagsType Flags = 0;
    std::uint32_t* EntryP = dTableA + Row + dClassOfA[Byte];
    if (dRootP->ProcessLetter(static_cast<char>(Byte), &Flags, False, nullptr, 0) == 0) {
        *EntryP = kDead;
        return StepType::Refused;
    }
    Save(dScratchA);
    // States that answer alike are one state (see KPAT_SnapshotSettlerClass).
    dSettler.Settle(dScratchA);
    std::uint32_t Next = Intern(dScratchA);
    if (Next != kUnknown) {
        *EntryP = Next;
        *RowP = Next;
        return StepType::Taken;
    }
    // Full. After a value that gave up, the table was built again from the
    // start for short values: a value that fills it goes to the tree at
    // once. Otherwise a value may clear the table once, and gives up when it
    // fills it again having built states faster than it used them; it then
    // leaves the table cleared, for the next values.
    const std::size_t Built = dStatesBuilt - dValueStatesAtClear;
    const bool Slow = dValueCleared && Position - dValueBytesAtClear < kBytesPerState * Built;
    if (Slow || (dGaveUp && !dValueCleared)) {
        if (Slow) Clear();
        dGaveUp = true;
        Restore(dScratchA);
        return StepType::OnTree;
    }
    Clear();
    dValueCleared = true;
    dValueBytesAtClear = Position;
    dValueStatesAtClear = dStatesBuilt;
    *RowP = Intern(dScratchA);
    return StepType::Taken;
}

CheckResult Checker::Automaton::FinishOnTree(const unsigned char* ValueP, std::size_t From,
                                             std::size_t Length) {
    ++dTreeValues;
    KPAT_FlagsType Flags = 0;
    for (std::size_t Index = From; Index < Length; ++Index) {
        if (dRootP->ProcessLetter(static_cast<char>(ValueP[Index]), &Flags, False, nullptr, 0) == 0) {
            return {ValueStatus::Refused, Index};
        }
    }
    dRootP->ProcessLetter(KPAT_Enter, &Flags, False, nullptr, 0);
    return {(Flags & KPAT_DoneBit) ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
}

// Whether Check would answer Complete, without its position: a value of a
// length no complete value has is not read at all.
bool Checker::Automaton::CompleteAfterLength(const unsigned char* ValueP, std::size_t Length) {
    if (Length < 64 ? (dShortLengthsMask >> Length & 1) == 0 : Length < dLeastLength || Length > dMostLength) {
        return false;
    }
    if (dIsChain) {
        // Within the limits, a chain without a loop has at least Length steps.
        if (!dChainLoops && dChainInWords && Length >= 8) return WrongInWords(ValueP, Length) == 0 && ChainDone(Length);
        // A long run of the looping state is read whole, not up to where it is refused.
        if (dChainLoops && dLoopInWords && Length > dChainSteps + 16) {
            return FirstRefusedInChain(ValueP, dChainSteps) == dChainSteps &&
                   LoopTakesAll(ValueP + dChainSteps, Length - dChainSteps) && ChainDone(Length);
        }
        return FirstRefusedInChain(ValueP, Length) == Length && ChainDone(Length);
    }
#if PICMASK_CHECKER_LANES
    if (dLanesA != nullptr) return CompleteInLanes(ValueP, Length);
#endif
    return Check(ValueP, Length).Status == ValueStatus::Complete;
}

bool Checker::Automaton::CompleteByLength(Automaton& Self, const unsigned char* ValueP, std::size_t Length) {
    return Self.CompleteAfterLength(ValueP, Length);
}

CheckResult Checker::Automaton::WalkOnTable(Automaton& Self, const unsigned char* ValueP, std::size_t Length) {
    return Self.CheckOnTable(ValueP, Length);
}

CheckResult Checker::Automaton::CheckOnTable(const unsigned char* ValueP, std::size_t Length) {
    dValueCleared = false;
    std::uint32_t Row = dStartRow;
    std::size_t Index = 0;
    if (dPairTableA != nullptr) {
        const unsigned char* const ClassOfA = dClassOfA;
        const std::uint32_t* const PairTableA = dPairTableA;
        const std::uint32_t Shift = dShift;
        std::size_t PairRow = std::size_t{Row} << Shift;
        for (; Index + 2 <= Length; Index += 2) {
            const std::uint32_t Pair = (std::uint32_t{ClassOfA[ValueP[Index]]} << Shift) |
                                       ClassOfA[ValueP[Index + 1]];
            const std::uint32_t* const ColumnP = Opaque(PairTableA + Pair);
            const std::uint32_t Next = ColumnP[PairRow];
            if (Next < kFirstSpecial) {
                PairRow = Next;
                continue;
            }
            // One byte at a time, then the pair is known when both were taken.
            Row = static_cast<std::uint32_t>(PairRow >> Shift);
            const std::size_t Clears = dClears;
            CheckResult Final;
            if (!Steps(&Row, ValueP, Index, Index + 2, Length, &Final)) return Final;
            if (dClears == Clears) {
                dPairTableA[PairRow + Pair] = Row << Shift;
            } else if (dPairTableA == nullptr) {
                // The clear gave the pair rows' room to states: on byte by byte.
                Index += 2;
                break;
            }
            PairRow = std::size_t{Row} << Shift;
        }
        if (dPairTableA != nullptr) Row = static_cast<std::uint32_t>(PairRow >> Shift);
    }
    // The bytes left, one at a time: all of them without pair rows, the
    // last one of an odd length with them.
    const std::uint32_t* const* const ColumnOfA = dColumnOfA;
    std::size_t SingleRow = Row;
    for (; Index < Length; ++Index) {
        const std::uint32_t Next = ColumnOfA[ValueP[Index]][SingleRow];
        if (Next >= kFirstSpecial) break;
        SingleRow = Next;
    }
    Row = static_cast<std::uint32_t>(SingleRow);
    if (Index < Length) {
        CheckResult Final;
        if (!Steps(&Row, ValueP, Index, Length, Length, &Final)) return Final;
    }
    // A value that cleared the table and still ended on it: building pays again.
    if (dValueCleared) dGaveUp = false;
    return {dEnterDoneA[Row >> dShift] ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
}

// Moves *RowP over the bytes From to To of the value, a byte a step,
// building the steps not built yet. False, with *FinalP, when the value's
// answer is known before To: a byte was refused, or the value was finished
// on the tree.
bool Checker::Automaton::Steps(std::uint32_t* RowP, const unsigned char* ValueP, std::size_t From,
                               std::size_t To, std::size_t Length, CheckResult* FinalP) {
    const std::uint32_t* const* const ColumnOfA = dColumnOfA;
    std::size_t Row = *RowP;
    for (std::size_t Index = From; Index < To; ++Index) {
        const std::uint32_t Next = ColumnOfA[ValueP[Index]][Row];
        if (Next < kFirstSpecial) {
            Row = Next;
            continue;
        }
        StepType Step = StepType::Refused;
        std::uint32_t Built = static_cast<std::uint32_t>(Row);
        if (Next == kUnknown) Step = BuildStep(&Built, ValueP[Index], Index);
        Row = Built;
        if (Step == StepType::Taken) continue;
        if (Step == StepType::Refused) {
            *FinalP = {ValueStatus::Refused, Index};
        } else {
            *FinalP = FinishOnTree(ValueP, Index + 1, Length);
        }
        return false;
    }
    *RowP = static_cast<std::uint32_t>(Row);
    return true;
}

}  // namespace picmask
