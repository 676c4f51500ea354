#include "automaton.h"

#include <algorithm>
#include <cstring>

#include <picmask/picture.h>

#include "byte_classes.h"
#include "refine_partition.h"
#include "snapshot_table.h"
#include "tree_snapshot.h"
#include "walk.h"

namespace picmask {
namespace regex_detail {

namespace {

// One character of each length beyond ASCII, as UTF-8: 'é', '€', U+1F600.
const unsigned char kWideBytesA[3][4] = {{0xc3, 0xa9}, {0xe2, 0x82, 0xac}, {0xf0, 0x9f, 0x98, 0x80}};

// Offers the symbol to the tree as replayed bytes; false when one is refused.
bool Feed(KPAT_ElementClass& Root, const Alphabet& Symbols, int Symbol) {
    KPAT_FlagsType Flags = 0;
    if (Symbols.Characters && Symbol >= kWide2) {
        // For symbol 129 Index is 1, so the three bytes of row 1 are fed. A refusal can leave the
        // tree in the middle of a character, which Build undoes by restoring a snapshot before the
        // next trial.
        const int Index = Symbol - kWide2;
        for (int Byte = 0; Byte < Index + 2; ++Byte) {
            if (Root.ProcessLetter(static_cast<char>(kWideBytesA[Index][Byte]), &Flags, False, nullptr, 0) == 0) {
                return false;
            }
        }
        return true;
    }
    return Root.ProcessLetter(static_cast<char>(Symbol), &Flags, False, nullptr, 0) > 0;
}

}  // namespace

// The classes of the symbols: a byte's class is the engine's byte class;
// each length of a character beyond ASCII is a class of its own, and so is
// NUL where no value holds one (it is never taken).
bool Automaton::SetUpClasses(KPAT_ElementClass& Root, const Alphabet& Symbols) {
    unsigned char ByteClassA[256];
    if (KPAT_TreeByteClasses(Root, ByteClassA) == 0) return false;
    std::int32_t NumberA[256 + 4];
    for (std::int32_t& Number : NumberA) Number = -1;
    dClasses = 0;
    for (int Symbol = 0; Symbol < dSymbols; ++Symbol) {
        int Key = ByteClassA[Symbol < 256 ? Symbol : 0];
        if (Symbols.Characters && Symbol >= kWide2) Key = 256 + (Symbol - kWide2);
        if (Symbol == 0 && !Symbols.WithNul) Key = 259;
        if (NumberA[Key] < 0) {
            NumberA[Key] = static_cast<std::int32_t>(dClasses);
            dRepresentativeA[dClasses++] = Symbol;
        }
        dClassOfA[Symbol] = static_cast<std::uint16_t>(NumberA[Key]);
    }
    dClassSymbols.Clear();
    if (!dClassSymbols.AppendCopies(dClasses, SymbolSet())) return false;
    for (int Symbol = 0; Symbol < dSymbols; ++Symbol) dClassSymbols[dClassOfA[Symbol]].Add(Symbol);
    return true;
}

bool Automaton::TakeClasses(const Automaton& From) {
    dClasses = From.dClasses;
    std::memcpy(dClassOfA, From.dClassOfA, sizeof dClassOfA);
    std::memcpy(dRepresentativeA, From.dRepresentativeA, sizeof dRepresentativeA);
    dClassSymbols.Clear();
    for (const SymbolSet& Set : From.dClassSymbols) dClassSymbols.Append(Set);
    return !dClassSymbols.OutOfMemory();
}

Automaton::Outcome Automaton::Build(KPAT_ElementClass& Root, const Alphabet& Symbols, std::size_t StateLimit,
                                    const Automaton* ClassesP) {
    dSymbols = Symbols.Symbols;
    dStart = 0;
    if (ClassesP != nullptr ? !TakeClasses(*ClassesP) : !SetUpClasses(Root, Symbols)) return Outcome::OutOfMemory;
    KPAT_TreeSnapshotClass Snapshot;
    if (!Snapshot.Prepare(Root)) return Outcome::OutOfMemory;
    const std::size_t Words = Snapshot.Words();
    dBuildLimit = std::min(StateLimit, kBuildNumbers / (dClasses + Words + 1));
    SnapshotTable Table(Words, dBuildLimit);
    GrowingArray<std::int32_t> Scratch;
    if (!Table.Allocate() || !Scratch.AppendCopies(Words + 1, 0)) return Outcome::OutOfMemory;

    Root.ResetState();
    // States that answer alike are one state: settled snapshots.
    KPAT_SnapshotSettlerClass Settler;
    if (!Settler.Prepare(Root)) return Outcome::OutOfMemory;
    Snapshot.Save(Scratch.begin());
    if (Table.Intern(Scratch.begin()) < 0) return Outcome::OutOfMemory;
    for (std::size_t State = 0; State < Table.Count(); ++State) {
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            const int Symbol = dRepresentativeA[Class];
            std::int32_t Next = -1;
            Snapshot.Restore(Table.Of(static_cast<std::int32_t>(State)));
            if ((Symbol != 0 || Symbols.WithNul) && Feed(Root, Symbols, Symbol)) {
                Snapshot.Save(Scratch.begin());
                Settler.Settle(Scratch.begin());
                Next = Table.Intern(Scratch.begin());
                if (Next == -1) return Outcome::TooManyStates;
                if (Next == -2) return Outcome::OutOfMemory;
            }
            dNext.Append(Next);
        }
        Snapshot.Restore(Table.Of(static_cast<std::int32_t>(State)));
        KPAT_FlagsType Flags = 0;
        Root.ProcessLetter(KPAT_Enter, &Flags, False, nullptr, 0);
        dAccepts.Append((Flags & KPAT_DoneBit) != 0);
        if (dNext.OutOfMemory() || dAccepts.OutOfMemory()) return Outcome::OutOfMemory;
    }
    return Outcome::Built;
}

// Marks the states from which some value completes; the others become -1.
bool Automaton::Trim() {
    const std::size_t Count = States();
    // The steps by target, then backward from the accepting states.
    GrowingArray<std::int32_t> IntoStart, Into, Pending;
    GrowingArray<bool> Live;
    std::size_t Steps = 0;
    for (const std::int32_t Next : dNext) Steps += Next >= 0 ? 1 : 0;
    if (!IntoStart.AppendCopies(Count + 1, 0) || !Into.AppendCopies(Steps, 0) || !Live.AppendCopies(Count, false)) {
        return false;
    }
    GroupByTarget(
        Count, dNext.Count(), [this](std::size_t Entry) { return dNext[Entry]; },
        [this](std::size_t Entry) { return static_cast<std::int32_t>(Entry / dClasses); }, IntoStart.begin(),
        Into.begin());
    for (std::size_t State = 0; State < Count; ++State) {
        if (dAccepts[State]) {
            Live[State] = true;
            Pending.Append(static_cast<std::int32_t>(State));
        }
    }
    while (Pending.Count() > 0) {
        const std::size_t State = static_cast<std::size_t>(Pending[Pending.Count() - 1]);
        Pending.Pop();
        for (std::int32_t Index = IntoStart[State]; Index < IntoStart[State + 1]; ++Index) {
            const std::size_t From = static_cast<std::size_t>(Into[static_cast<std::size_t>(Index)]);
            if (Live[From]) continue;
            Live[From] = true;
            Pending.Append(static_cast<std::int32_t>(From));
        }
    }
    if (Pending.OutOfMemory()) return false;
    for (std::size_t Entry = 0; Entry < dNext.Count(); ++Entry) {
        if (dNext[Entry] >= 0 && !Live[static_cast<std::size_t>(dNext[Entry])]) dNext[Entry] = -1;
    }
    if (!Live[0]) dStart = -1;
    return true;
}

bool Automaton::Minimise() {
    if (!Trim()) return false;
    if (dStart < 0) return true;
    const std::size_t Count = States();
    const std::size_t Row = dClasses;
    // The states no value tells apart, from the split by whether they accept.
    const auto StepOf = [this](std::size_t State, std::size_t Class) { return Step(State, Class); };
    const std::size_t Steps = StepsTaken(Count, Row, StepOf);
    GrowingArray<std::int32_t> ClassOf, FirstOfClass, Scratch;
    if (!ClassOf.AppendCopies(Count, 0) || !FirstOfClass.AppendCopies(Count, 0) ||
        !Scratch.AppendCopies(RefinePartitionScratch(Count, Steps), 0)) {
        return false;
    }
    for (std::size_t State = 0; State < Count; ++State) ClassOf[State] = dAccepts[State] ? 1 : 0;
    const std::size_t Classes =
        RefinePartition(Count, Row, StepOf, ClassOf.begin(), FirstOfClass.begin(), Steps, Scratch.begin());
    Scratch.Clear();
    auto StepClass = [&](std::size_t State, std::size_t Class) {
        const int Next = Step(State, Class);
        return Next < 0 ? -1 : ClassOf[static_cast<std::size_t>(Next)];
    };
    // One state for each class the start reaches, numbered in the order
    // they are reached, the start 0: the states no value completes from
    // are reached by no step.
    GrowingArray<std::int32_t> Number, Order;
    if (!Number.AppendCopies(Classes, -1)) return false;
    Number[static_cast<std::size_t>(ClassOf[0])] = 0;
    Order.Append(ClassOf[0]);
    for (std::size_t Head = 0; Head < Order.Count(); ++Head) {
        const std::size_t From = static_cast<std::size_t>(FirstOfClass[static_cast<std::size_t>(Order[Head])]);
        for (std::size_t Class = 0; Class < Row; ++Class) {
            const int Next = StepClass(From, Class);
            if (Next < 0 || Number[static_cast<std::size_t>(Next)] >= 0) continue;
            Number[static_cast<std::size_t>(Next)] = static_cast<std::int32_t>(Order.Count());
            Order.Append(Next);
        }
    }
    if (Order.OutOfMemory()) return false;
    const std::size_t Reached = Order.Count();
    GrowingArray<std::int32_t> MinimalNext;
    GrowingArray<bool> MinimalAccepts;
    if (!MinimalNext.AppendCopies(Reached * Row, -1) || !MinimalAccepts.AppendCopies(Reached, false)) return false;
    for (std::size_t Class = 0; Class < Classes; ++Class) {
        if (Number[Class] < 0) continue;
        const std::size_t From = static_cast<std::size_t>(FirstOfClass[Class]);
        const std::size_t To = static_cast<std::size_t>(Number[Class]);
        MinimalAccepts[To] = dAccepts[From];
        for (std::size_t Column = 0; Column < Row; ++Column) {
            const int Next = StepClass(From, Column);
            MinimalNext[To * Row + Column] = Next < 0 ? -1 : Number[static_cast<std::size_t>(Next)];
        }
    }
    dNext.Clear();
    dAccepts.Clear();
    for (const std::int32_t Step : MinimalNext) dNext.Append(Step);
    for (const bool Accept : MinimalAccepts) dAccepts.Append(Accept);
    dStart = 0;
    return !dNext.OutOfMemory() && !dAccepts.OutOfMemory();
}

}  // namespace regex_detail
}  // namespace picmask
