#include "structure.h"

#include <cstring>

#include <picmask/picture.h>

#include "walk.h"

namespace picmask {
namespace regex_detail {

namespace {

using Id = std::int32_t;
constexpr Id kNone = ExpressionStore::kNone;
using Kind = ExpressionStore::Kind;

// The most states of one run's automaton, and how deep the walks below go
// into an expression before they give up (the stack is the limit).
constexpr std::size_t kRunStates = 4096;
constexpr int kMostDepth = 400;

class Speller : public KPAT_TreeVisitorClass {
public:
    Speller(const Automaton& Whole, const Alphabet& Symbols, ExpressionStore& Store)
        : dWhole(Whole), dSymbols(Symbols), dStore(Store) {}

    // The element's expression; kNone, with Failed(), where there is none.
    Id Spell(const KPAT_ElementClass& Element) {
        if (dFailed || ++dDepth > kMostDepth) {
            dFailed = true;
            return kNone;
        }
        Element.Accept(*this);
        --dDepth;
        if (dResult == kNone || dStore.Failed()) dFailed = true;
        return dFailed ? kNone : dResult;
    }
    bool Failed() const { return dFailed; }
    bool OutOfMemory() const { return dOutOfMemory || dStore.OutOfMemory(); }

    void VisitFormat(const KPAT_FormatClass& Run) override {
        // A run spelt before is spelt the same: pictures repeat their runs.
        for (const SpeltRun& Known : dRuns) {
            if (std::strcmp(Known.FormatP, Run.FormatString()) == 0) {
                dResult = Known.Expression;
                return;
            }
        }
        SpellRun(Run);
        if (dResult != kNone) dRuns.Append({Run.FormatString(), dResult});
        if (dRuns.OutOfMemory()) dOutOfMemory = true;
    }
    void SpellRun(const KPAT_FormatClass& Run) {
        // Built alone, so that what the run takes is the engine's own answer.
        Automaton Machine;
        dResult = kNone;
        auto& Driven = const_cast<KPAT_FormatClass&>(Run);
        const Automaton::Outcome Built = Machine.Build(Driven, dSymbols, kRunStates, &dWhole);
        if (Built == Automaton::Outcome::OutOfMemory || (Built == Automaton::Outcome::Built && !Machine.Minimise())) {
            dOutOfMemory = true;
            return;
        }
        if (Built != Automaton::Outcome::Built || Machine.Start() < 0 || Machine.States() > RegexMinimalStateLimit) return;
        Id Whole = kNone;
        if (WriteChain(Machine, dStore, &Whole, &dOutOfMemory)) {
            dResult = Whole;
        } else if (dOutOfMemory) {
            return;
        } else if (EliminateStates(Machine, dStore, &Whole)) {
            dResult = Whole;
        } else if (!dStore.Failed()) {
            dOutOfMemory = true;  // elimination fails but for memory only past the store's limit
        }
    }
    void VisitSequence(const KPAT_SequenceClass& Sequence) override {
        Id Whole = dStore.Empty();
        for (int Index = 0; Index < Sequence.Members().getCount(); ++Index) {
            Whole = dStore.Concat(Whole, Spell(*Sequence.Members().at(Index)));
        }
        dResult = Whole;
    }
    void VisitAlternate(const KPAT_AlternateClass& Alternate) override {
        Id Whole = kNone;
        for (int Index = 0; Index < Alternate.Members().getCount(); ++Index) {
            Whole = dStore.Alt(Whole, Spell(*Alternate.Members().at(Index)));
        }
        dResult = Whole;
    }
    void VisitOptional(const KPAT_OptionalClass& Optional) override {
        const Id Left = Spell(*Optional.Left());
        const Id Right = Optional.Right() == nullptr ? dStore.Empty() : Spell(*Optional.Right());
        dResult = dStore.Concat(dStore.Alt(dStore.Empty(), Left), Right);
    }
    void VisitRepetition(const KPAT_RepetitionClass& Repetition) override {
        const Id Part = Spell(*Repetition.Element());
        if (Repetition.RepeatCount() < 0) {
            dResult = dStore.Star(Part);
            return;
        }
        Id Whole = dStore.Empty();
        for (int Time = 0; Time < Repetition.RepeatCount() && Whole != kNone; ++Time) {
            Whole = dStore.Concat(Part, Whole);
        }
        dResult = Whole;
    }

private:
    struct SpeltRun {
        const char* FormatP;
        Id Expression;
    };
    const Automaton& dWhole;
    const Alphabet& dSymbols;
    ExpressionStore& dStore;
    GrowingArray<SpeltRun> dRuns;
    Id dResult = kNone;
    int dDepth = 0;
    bool dFailed = false;
    bool dOutOfMemory = false;
};

// The automaton's classes split further by every set of symbols the store
// holds, so that one symbol of each class stands for all of its class on
// both sides.
std::size_t JointClasses(const Automaton& Machine, const ExpressionStore& Store, std::uint16_t* ClassOfA,
                         int* RepresentativeA) {
    const int Symbols = Machine.Symbols();
    for (int Symbol = 0; Symbol < Symbols; ++Symbol) ClassOfA[Symbol] = static_cast<std::uint16_t>(Machine.ClassOf(Symbol));
    std::size_t Classes = Machine.Classes();
    for (std::size_t Node = 0; Node < Store.Count(); ++Node) {
        const ExpressionStore::Node& N = Store[static_cast<Id>(Node)];
        if (N.What != Kind::Symbols) continue;
        // Each class in and out of the set: a new number where both occur.
        std::int32_t InsideA[kByteSymbols + 4];
        for (std::size_t Class = 0; Class < Classes; ++Class) InsideA[Class] = -1;
        std::size_t Count = Classes;
        for (int Symbol = 0; Symbol < Symbols; ++Symbol) {
            if (!N.Set.Has(Symbol)) continue;
            std::int32_t& Number = InsideA[ClassOfA[Symbol]];
            if (Number < 0) Number = static_cast<std::int32_t>(Count++);
            ClassOfA[Symbol] = static_cast<std::uint16_t>(Number);
        }
        // Renumbered densely: a class all inside has left its old number.
        std::int32_t DenseA[2 * (kByteSymbols + 4)];
        for (std::size_t Class = 0; Class < Count; ++Class) DenseA[Class] = -1;
        Classes = 0;
        for (int Symbol = 0; Symbol < Symbols; ++Symbol) {
            std::int32_t& Number = DenseA[ClassOfA[Symbol]];
            if (Number < 0) Number = static_cast<std::int32_t>(Classes++);
            ClassOfA[Symbol] = static_cast<std::uint16_t>(Number);
        }
    }
    for (std::size_t Class = 0; Class < Classes; ++Class) RepresentativeA[Class] = -1;
    for (int Symbol = 0; Symbol < Symbols; ++Symbol) {
        if (RepresentativeA[ClassOfA[Symbol]] < 0) RepresentativeA[ClassOfA[Symbol]] = Symbol;
    }
    return Classes;
}

// A map of 64-bit keys to numbers, by open addressing; grows by doubling.
class KeyMap {
public:
    // The value of Key, or -2 when it has none.
    std::int64_t Find(std::uint64_t Key) const {
        if (dKeys.Count() == 0) return -2;
        const std::size_t Mask = dKeys.Count() - 1;
        for (std::size_t Slot = Spread(Key) & Mask; dValues[Slot] != kEmpty; Slot = (Slot + 1) & Mask) {
            if (dKeys[Slot] == Key) return dValues[Slot];
        }
        return -2;
    }
    bool Put(std::uint64_t Key, std::int64_t Value) {
        if (2 * (dCount + 1) > dKeys.Count() && !Grow()) return false;
        const std::size_t Mask = dKeys.Count() - 1;
        std::size_t Slot = Spread(Key) & Mask;
        while (dValues[Slot] != kEmpty && dKeys[Slot] != Key) Slot = (Slot + 1) & Mask;
        if (dValues[Slot] == kEmpty) ++dCount;
        dKeys[Slot] = Key;
        dValues[Slot] = Value;
        return true;
    }
    std::size_t Count() const { return dCount; }

private:
    static constexpr std::int64_t kEmpty = -3;
    static std::size_t Spread(std::uint64_t Key) {
        Key *= 0x9e3779b97f4a7c15ull;
        return static_cast<std::size_t>(Key ^ (Key >> 29));
    }
    bool Grow() {
        const std::size_t Room = dKeys.Count() == 0 ? 64 : 2 * dKeys.Count();
        GrowingArray<std::uint64_t> Keys;
        GrowingArray<std::int64_t> Values;
        if (!Keys.AppendCopies(Room, 0) || !Values.AppendCopies(Room, kEmpty)) return false;
        for (std::size_t Slot = 0; Slot < dKeys.Count(); ++Slot) {
            if (dValues[Slot] == kEmpty) continue;
            std::size_t To = Spread(dKeys[Slot]) & (Room - 1);
            while (Values[To] != kEmpty) To = (To + 1) & (Room - 1);
            Keys[To] = dKeys[Slot];
            Values[To] = dValues[Slot];
        }
        dKeys.Swap(Keys);
        dValues.Swap(Values);
        return true;
    }

    GrowingArray<std::uint64_t> dKeys;
    GrowingArray<std::int64_t> dValues;
    std::size_t dCount = 0;
};

// Brzozowski's derivatives: what is left of an expression after a symbol.
// Choices are kept as sorted sets of alternatives, so that the same rest
// is the same node and the walk ends.
class Derivatives {
public:
    Derivatives(ExpressionStore& Store, const int* RepresentativeA) : dStore(Store), dRepresentativeA(RepresentativeA) {}

    bool Failed() const { return dFailed || dStore.Failed(); }
    bool OutOfMemory() const { return dOutOfMemory || dStore.OutOfMemory(); }

    // Whether Expression takes the empty value: along a sequence while its
    // parts do, along a choice until one does. Kept for each node: parts
    // are shared.
    bool Nullable(Id Expression) {
        const std::size_t Node = static_cast<std::size_t>(Expression);
        if (dNullable.Count() <= Node && !dNullable.AppendCopies(dStore.Count() - dNullable.Count(), kUnknown)) {
            dFailed = dOutOfMemory = true;
            return false;
        }
        if (dNullable[Node] != kUnknown) return dNullable[Node] == 1;
        const bool Result = FindNullable(Expression);
        if (!dFailed) dNullable[Node] = Result ? 1 : 0;
        return Result;
    }

    bool FindNullable(Id Expression) {
        if (++dDepth > kMostDepth) dFailed = true;
        bool Result = false;
        for (Id At = Expression; !dFailed;) {
            const ExpressionStore::Node N = dStore[At];
            if (N.What == Kind::Empty || N.What == Kind::Star) {
                Result = true;
            } else if (N.What == Kind::Concat) {
                if (!Nullable(N.Left)) break;
                At = N.Right;
                continue;
            } else if (N.What == Kind::Alt) {
                if (Nullable(N.Left)) {
                    Result = true;
                    break;
                }
                At = N.Right;
                continue;
            }
            break;
        }
        --dDepth;
        return Result;
    }

    // The rest of Expression after a symbol of Class; kNone when none.
    Id After(Id Expression, std::size_t Class) {
        const std::uint64_t Key = (static_cast<std::uint64_t>(Expression) << 16) | Class;
        const std::int64_t Known = dMemo.Find(Key);
        if (Known != -2) return static_cast<Id>(Known);
        if (Failed() || ++dDepth > kMostDepth) {
            dFailed = true;
            return kNone;
        }
        const Id Result = Compute(Expression, Class);
        --dDepth;
        if (!dMemo.Put(Key, Result)) dFailed = dOutOfMemory = true;
        return Result;
    }

private:
    Id Compute(Id Expression, std::size_t Class) {
        const ExpressionStore::Node N = dStore[Expression];
        switch (N.What) {
            case Kind::Empty: return kNone;
            case Kind::Symbols: return N.Set.Has(dRepresentativeA[Class]) ? dStore.Empty() : kNone;
            case Kind::Star: return Then(After(N.Left, Class), Expression);
            case Kind::Alt: return Union(After(N.Left, Class), After(N.Right, Class));
            case Kind::Concat: {
                // Along the sequence while the parts before may be empty.
                Id Result = kNone;
                for (Id At = Expression;;) {
                    const ExpressionStore::Node Part = dStore[At];
                    const bool Last = Part.What != Kind::Concat;
                    const Id First = Last ? At : Part.Left;
                    Result = Union(Result, Then(After(First, Class), Last ? dStore.Empty() : Part.Right));
                    if (Last || !Nullable(First) || Failed()) break;
                    At = Part.Right;
                }
                return Result;
            }
        }
        return kNone;
    }

    Id Then(Id Left, Id Right) { return Left == kNone ? kNone : dStore.Concat(Left, Right); }

    // The set of alternatives of both, sorted, each once.
    Id Union(Id Left, Id Right) {
        if (Left == kNone) return Right;
        if (Right == kNone || Left == Right) return Left;
        // The scratch is the object's: a choice is made in the deepest of
        // calls, and the stack is small in some hosts (a browser's module).
        constexpr std::size_t kMost = 256;
        if (dMembers.Count() < 2 * kMost && !dMembers.AppendCopies(2 * kMost - dMembers.Count(), kNone)) {
            dFailed = dOutOfMemory = true;
            return kNone;
        }
        Id* const MembersA = dMembers.begin();
        std::size_t Count = Members(Left, MembersA, 0, kMost);
        Count = Members(Right, MembersA, Count, 2 * kMost);
        if (Failed()) return kNone;
        // Insertion sort: the sets are small.
        for (std::size_t Index = 1; Index < Count; ++Index) {
            const Id Member = MembersA[Index];
            std::size_t To = Index;
            for (; To > 0 && MembersA[To - 1] > Member; --To) MembersA[To] = MembersA[To - 1];
            MembersA[To] = Member;
        }
        std::size_t Unique = 0;
        for (std::size_t Index = 0; Index < Count; ++Index) {
            if (Unique == 0 || MembersA[Unique - 1] != MembersA[Index]) MembersA[Unique++] = MembersA[Index];
        }
        Id Whole = MembersA[--Unique];
        while (Unique-- > 0) Whole = dStore.MakeChoice(MembersA[Unique], Whole);
        return Whole;
    }
    std::size_t Members(Id Expression, Id* MembersA, std::size_t Count, std::size_t Most) {
        for (;;) {
            if (Count == Most) {
                dFailed = true;
                return Count;
            }
            const ExpressionStore::Node N = dStore[Expression];
            if (N.What != Kind::Alt) {
                MembersA[Count++] = Expression;
                return Count;
            }
            Count = Members(N.Left, MembersA, Count, Most);
            Expression = N.Right;
        }
    }

    ExpressionStore& dStore;
    const int* dRepresentativeA;
    static constexpr std::int8_t kUnknown = -1;
    KeyMap dMemo;
    GrowingArray<std::int8_t> dNullable;  // by node: 1, 0 or kUnknown
    GrowingArray<Id> dMembers;            // Union's scratch
    int dDepth = 0;
    bool dFailed = false;
    bool dOutOfMemory = false;
};

// The pairs of a state and an expression met, walked from the start:
// both accept or neither, both step or neither.
bool WalkTogether(const Automaton& Machine, Derivatives& Rest, std::size_t Classes, const int* RepresentativeA,
                  Id Expression, bool* OutOfMemoryP) {
    const std::size_t MostPairs = 8 * Machine.States() + 256;
    KeyMap Met;
    GrowingArray<std::uint64_t> Pending;
    const auto Pair = [](int State, Id Part) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(State)) << 32) | static_cast<std::uint32_t>(Part);
    };
    const auto Meet = [&](int State, Id Part) {
        if (!Met.Put(Pair(State, Part), 0)) return !(*OutOfMemoryP = true);
        Pending.Append(Pair(State, Part));
        if (Pending.OutOfMemory()) *OutOfMemoryP = true;
        return !*OutOfMemoryP;
    };
    if (!Meet(Machine.Start(), Expression)) return false;
    while (Pending.Count() > 0) {
        const std::uint64_t Both = Pending[Pending.Count() - 1];
        Pending.Pop();
        const int State = static_cast<int>(Both >> 32);
        const Id Part = static_cast<Id>(Both & 0xffffffffu);
        if (Machine.Accepts(State) != Rest.Nullable(Part)) return false;
        for (std::size_t Class = 0; Class < Classes; ++Class) {
            const int Next = Machine.Next(State, RepresentativeA[Class]);
            const Id After = Rest.After(Part, Class);
            if (Rest.Failed() || (Next < 0) != (After == kNone)) return false;
            if (Next < 0 || Met.Find(Pair(Next, After)) != -2) continue;
            if (Met.Count() == MostPairs || !Meet(Next, After)) return false;
        }
    }
    return !Rest.Failed();
}

}  // namespace

bool SpellStructure(KPAT_ElementClass& Root, const Automaton& Whole, const Alphabet& Symbols, ExpressionStore& Store,
                    Id* ExpressionP, bool* OutOfMemoryP) {
    Speller Spelling(Whole, Symbols, Store);
    const Id Spelt = Spelling.Spell(Root);
    *OutOfMemoryP = Spelling.OutOfMemory();
    if (Spelling.Failed() || Spelt == kNone || *OutOfMemoryP) return false;
    *ExpressionP = Spelt;
    return true;
}

bool SameLanguage(const Automaton& Machine, ExpressionStore& Store, Id Expression, bool* OutOfMemoryP) {
    if (Machine.Start() < 0) return false;
    std::uint16_t ClassOfA[kByteSymbols];
    int RepresentativeA[kByteSymbols];
    const std::size_t Classes = JointClasses(Machine, Store, ClassOfA, RepresentativeA);
    Derivatives Rest(Store, RepresentativeA);
    const bool Same = WalkTogether(Machine, Rest, Classes, RepresentativeA, Expression, OutOfMemoryP);
    if (Rest.OutOfMemory()) *OutOfMemoryP = true;
    return Same && !*OutOfMemoryP;
}

}  // namespace regex_detail
}  // namespace picmask
