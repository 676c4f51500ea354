// The checker built from the tree: the automaton made, every step of a small
// one built at once, and the public class.
#include "automaton.h"

namespace picmask {

Checker::Automaton* Checker::Automaton::Create(const char* Picture, std::size_t Budget, Options With) {
    Automaton* AutomatonP = new (std::nothrow) Automaton;
    if (AutomatonP != nullptr && !AutomatonP->Build(Picture, Budget, With)) {
        delete AutomatonP;
        AutomatonP = nullptr;
    }
    return AutomatonP;
}

Checker::Automaton::~Automaton() {
    delete dCanonicalP;
    delete[] dLanesA;
    delete[] dPathsA;
    delete[] dBlockA;
    delete[] dSlotsA;
    delete dPictureP;
}

bool Checker::Automaton::Build(const char* Picture, std::size_t Budget, Options With) {
    dPictureP = new (std::nothrow) KPAT_PictureClass(Picture);
    if (dPictureP == nullptr || !dPictureP->valid) return false;

    dRootP = dPictureP->thePicture;
    SlotCollector Counter(nullptr, nullptr);
    CollectSlots(*dRootP, Counter);
    dSlots = Counter.Slots();
    dWords = Counter.Words();
    dSlotsA = new (std::nothrow) StateSlot[dSlots];
    const KPAT_FormatClass** FormatsA = new (std::nothrow) const KPAT_FormatClass*[Counter.Formats()];
    if (dSlotsA == nullptr || FormatsA == nullptr) {
        delete[] FormatsA;
        return false;
    }
    SlotCollector Collector(dSlotsA, FormatsA);
    CollectSlots(*dRootP, Collector);
    SetUpClasses(FormatsA, Collector.Formats());
    delete[] FormatsA;
    if (!SetUpMemory(Budget)) return false;
    dRootP->ResetState();
    if (!dSettler.Prepare(*dRootP)) return false;
    Save(dStartWordsA);
    dStartRow = Intern(dStartWordsA);
    // A picture of few states has them all built now and keeps a block of
    // their size: the budget is then only the room it was built in.
    if (!BuildEveryStep()) return true;
    if (!Compact()) return false;
    FindLengthLimits();
    // With states that answer alike for every rest of a value counted as
    // one: a chain, or else a few short paths, or else a table small enough
    // for lanes.
    std::size_t SameA[kEagerStates];
    if (!SameStates(SameA)) return false;
    if (!FindChain(SameA)) {
        if (!FindPaths(SameA)) return false;
        if (dPathsA == nullptr && !FindLanes(SameA)) return false;
    }
    ChooseWalk();
    // Only for a picture of few states: typing has about as many, and
    // building types each of them every byte.
    if (With & Canonical) {
        bool OutOfMemory = false;
        dCanonicalP = CanonicalTable::Build(*dPictureP, dClassOfA, &OutOfMemory);
        if (OutOfMemory) return false;
    }
    ReleaseBuilding();
    return true;
}

// The walk for a table built whole, in the order its ways were looked for.
void Checker::Automaton::ChooseWalk() {
#if PICMASK_CHECKER_VECTORS
    if (dChainInVector) {
        // IsComplete reads it so too: a test of the length first would
        // cost a branch the vector does not need.
        dCheckP = &WalkBy<&Automaton::CheckChainInVector>;
        dIsCompleteP = &CompleteInVector;
        return;
    }
    if (dPathsA != nullptr) {
        dCheckP = PathsWalk();
        return;
    }
#endif
    if (dIsChain) {
        dCheckP = &WalkBy<&Automaton::CheckChain>;
        return;
    }
#if PICMASK_CHECKER_LANES
    if (dLanesA != nullptr) dCheckP = &WalkBy<&Automaton::CheckInLanes>;
#endif
}

// Built whole, nothing is built again: what building needs goes (the
// slots of the snapshots, the settler), and for a chain, paths or a table
// in lanes the table too, whose masks and words, paths or lanes answer
// every value.
void Checker::Automaton::ReleaseBuilding() {
    delete[] dSlotsA;
    dSlotsA = nullptr;
    dSlots = 0;
    dSettler.Release();
    if (!dIsChain && dLanesA == nullptr && dPathsA == nullptr) return;
    delete[] dBlockA;
    dBlockA = nullptr;
    dBlockBytes = 0;
    dTableA = dPairTableA = nullptr;
    dColumnOfA = nullptr;
    dEnterDoneA = nullptr;
    dSnapshotsA = dStartWordsA = dScratchA = nullptr;
}

// Builds every step of every state, breadth first from the start, for a
// picture of at most kEagerClasses classes while the states stay within
// kEagerStates, their steps within kEagerSteps and the table's room; false
// when they do not.
bool Checker::Automaton::BuildEveryStep() {
    if (dClasses > kEagerClasses) return false;
    unsigned char ByteOfA[256] = {};  // a byte of each class
    bool SeenA[256] = {};
    for (int Byte = 255; Byte >= 0; --Byte) {
        SeenA[dClassOfA[Byte]] = true;
        ByteOfA[dClassOfA[Byte]] = static_cast<unsigned char>(Byte);
    }
    for (std::size_t State = 0; State < dStates; ++State) {
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            std::uint32_t Row = static_cast<std::uint32_t>(State << dShift);
            if (!SeenA[Class] || dTableA[Row + Class] != kUnknown) continue;
            // Room for the state a step may make, so that building never
            // clears. A larger picture keeps what was built, and builds
            // the rest as values need it.
            if (dStates + 1 >= dStateLimit) return false;
            BuildStep(&Row, ByteOfA[Class], 0);
            if (dStates > kEagerStates || dStates * dClasses > kEagerSteps) return false;
        }
    }
    return true;
}

Checker::Statistics Checker::Automaton::Stats() const {
    Statistics Result;
    Result.States = dStates;
    Result.StateLimit = dStateLimit;
    Result.Classes = dClasses;
    Result.StatesBuilt = dStatesBuilt;
    Result.Clears = dClears;
    Result.TreeValues = dTreeValues;
    Result.Bytes = sizeof(Automaton) + dSlots * sizeof(StateSlot) + dBlockBytes +
                   (dLanesA != nullptr ? dClasses * sizeof(LaneRow) : 0) + dPathBlocks * sizeof(PathBlock);
    Result.CanonicalStates = dCanonicalP != nullptr ? dCanonicalP->States() : 0;
    Result.CanonicalBytes = dCanonicalP != nullptr ? dCanonicalP->Bytes() : 0;
    Result.LeastLength = dLeastLength == kNoLengthLimit ? 0 : dLeastLength;
    Result.MostLength = dMostLength;
    Result.ChainPositions = dIsChain ? dChainSteps + (dChainLoops ? 1 : 0) : 0;
    Result.LaneStates = dLaneStates;
    Result.Paths = dChainInVector ? 1 : dPaths;
    return Result;
}

bool Checker::Automaton::IsCanonical(const unsigned char* ValueP, std::size_t Length) {
    if (!IsComplete(ValueP, Length)) return false;
    if (dCanonicalP != nullptr) {
        const CanonicalTable::Verdict Judged = dCanonicalP->Judge(ValueP, Length);
        if (Judged != CanonicalTable::Verdict::AskTheTree) return Judged == CanonicalTable::Verdict::Canonical;
    }
    return picmask::IsCanonical(*dPictureP, reinterpret_cast<const char*>(ValueP), Length);
}

Checker::Checker(const char* Picture, std::size_t Budget, Options With)
    : dAutomatonP(Picture != nullptr ? Automaton::Create(Picture, Budget, With) : nullptr) {}

Checker::~Checker() { delete dAutomatonP; }

CheckResult Checker::Check(const char* Value, std::size_t Length) {
    if (dAutomatonP == nullptr) return {ValueStatus::Refused, 0};
    return dAutomatonP->Check(reinterpret_cast<const unsigned char*>(Value), Length);
}

bool Checker::IsComplete(const char* Value, std::size_t Length) {
    return dAutomatonP != nullptr &&
           dAutomatonP->IsComplete(reinterpret_cast<const unsigned char*>(Value), Length);
}

bool Checker::IsCanonical(const char* Value, std::size_t Length) {
    return dAutomatonP != nullptr &&
           dAutomatonP->IsCanonical(reinterpret_cast<const unsigned char*>(Value), Length);
}

ValueStatus Checker::StatusOf(const char* Value, std::size_t Length, bool Canonically) {
    if (!Canonically) return Check(Value, Length).Status;
    if (IsCanonical(Value, Length)) return ValueStatus::Complete;
    const ValueStatus Status = Check(Value, Length).Status;
    return Status == ValueStatus::Complete ? ValueStatus::Refused : Status;
}

std::size_t Checker::Describe(const char* Value, std::size_t Length, const CheckResult& Result, char* Reason,
                              std::size_t ReasonRoom) {
    KPAT_PictureClass* PictureP = Picture();
    if (PictureP == nullptr) {
        if (ReasonRoom > 0) Reason[0] = '\0';
        return 0;
    }
    return DescribeCheck(*PictureP, Value, Length, Result, Reason, ReasonRoom);
}

KPAT_PictureClass* Checker::Picture() { return dAutomatonP != nullptr ? dAutomatonP->Picture() : nullptr; }

Checker::Statistics Checker::Stats() const {
    if (dAutomatonP == nullptr) return Statistics{};
    return dAutomatonP->Stats();
}

}  // namespace picmask
