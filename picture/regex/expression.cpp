#include "expression.h"

#include <algorithm>
#include <cstring>

namespace picmask {
namespace regex_detail {

namespace {

// More nodes than this and the expression is no sensible expression.
constexpr std::size_t kMaxNodes = std::size_t{1} << 18;

std::uint64_t HashNode(const ExpressionStore::Node& N) {
    std::uint64_t Hash = static_cast<std::uint64_t>(N.What) * 0x9e3779b97f4a7c15ull;
    auto Mix = [&Hash](std::uint64_t Value) {
        Hash = (Hash ^ Value) * 0x100000001b3ull;
        Hash ^= Hash >> 29;
    };
    Mix(static_cast<std::uint32_t>(N.Left));
    Mix(static_cast<std::uint32_t>(N.Right));
    for (const std::uint64_t Word : N.Set.WordsA) Mix(Word);
    return Hash;
}

bool SameNode(const ExpressionStore::Node& A, const ExpressionStore::Node& B) {
    return A.What == B.What && A.Left == B.Left && A.Right == B.Right && A.Set == B.Set;
}

}  // namespace

std::int32_t ExpressionStore::Make(const Node& Wanted) {
    if (Failed()) return kNone;
    if (2 * (dNodes.Count() + 1) > dBuckets.Count()) {
        // Twice the room, everything placed again.
        const std::size_t Room = dBuckets.Count() == 0 ? 64 : 2 * dBuckets.Count();
        dBuckets.Clear();
        if (!dBuckets.AppendCopies(Room, -1)) {
            dOutOfMemory = true;
            return kNone;
        }
        for (std::size_t Id = 0; Id < dNodes.Count(); ++Id) {
            std::size_t Bucket = static_cast<std::size_t>(HashNode(dNodes[Id])) & (Room - 1);
            while (dBuckets[Bucket] >= 0) Bucket = (Bucket + 1) & (Room - 1);
            dBuckets[Bucket] = static_cast<std::int32_t>(Id);
        }
    }
    const std::size_t Mask = dBuckets.Count() - 1;
    std::size_t Bucket = static_cast<std::size_t>(HashNode(Wanted)) & Mask;
    for (; dBuckets[Bucket] >= 0; Bucket = (Bucket + 1) & Mask) {
        if (SameNode(dNodes[static_cast<std::size_t>(dBuckets[Bucket])], Wanted)) return dBuckets[Bucket];
    }
    if (dNodes.Count() == kMaxNodes) {
        dTooLarge = true;
        return kNone;
    }
    dNodes.Append(Wanted);
    if (dNodes.OutOfMemory()) return kNone;
    dBuckets[Bucket] = static_cast<std::int32_t>(dNodes.Count() - 1);
    return dBuckets[Bucket];
}

std::int32_t ExpressionStore::Empty() { return Make({Kind::Empty, kNone, kNone, {}}); }

std::int32_t ExpressionStore::Symbols(const SymbolSet& Set) { return Make({Kind::Symbols, kNone, kNone, Set}); }

// Concatenations lean right, a(b(c)), so that a sequence's every suffix is
// a node of its own and two sequences that end alike share that node.
std::int32_t ExpressionStore::Concat(std::int32_t Left, std::int32_t Right) {
    if (Left == kNone || Right == kNone) return kNone;
    if ((*this)[Left].What == Kind::Empty) return Right;
    if ((*this)[Right].What == Kind::Empty) return Left;
    if ((*this)[Left].What != Kind::Concat) return Make({Kind::Concat, Left, Right, {}});
    // Left's parts, then each put before what follows, from the last.
    dParts.Clear();
    for (std::int32_t Id = Left;; Id = (*this)[Id].Right) {
        if ((*this)[Id].What != Kind::Concat) {
            dParts.Append(Id);
            break;
        }
        dParts.Append((*this)[Id].Left);
    }
    if (dParts.OutOfMemory()) {
        dOutOfMemory = true;
        return kNone;
    }
    std::int32_t Whole = Right;
    for (std::size_t Index = dParts.Count(); Index-- > 0 && Whole != kNone;) {
        Whole = Make({Kind::Concat, dParts[Index], Whole, {}});
    }
    return Whole;
}

// The choice between two expressions, kept in a form that is as short as
// the same language allows cheaply: the empty choice pulled to the front
// (x|ε|y is (x|y)?), and alternatives that begin or end alike factored
// (ab|ac is a(b|c), ac|bc is (a|b)c), which is what a person writes.
std::int32_t ExpressionStore::Alt(std::int32_t Left, std::int32_t Right) {
    if (Left == kNone) return Right;
    if (Right == kNone || Left == Right) return Left;
    // Factoring calls itself on what is left of both; deep down it stops,
    // so that the stack stays small.
    // And each choice asked for from outside tries at most so many
    // factorings: nested choices would otherwise try them again and again.
    if (dFactoringDepth == 0) dFactoringsLeft = kMostFactorings;
    if (dFactoringDepth >= kMostFactoringDepth) return Make({Kind::Alt, Left, Right, {}});
    ++dFactoringDepth;
    const std::int32_t Whole = Choose(Left, Right);
    --dFactoringDepth;
    return Whole;
}

std::int32_t ExpressionStore::Choose(std::int32_t Left, std::int32_t Right) {
    bool Optional = false;
    const std::int32_t A = WithoutEmpty(Left, &Optional);
    const std::int32_t B = WithoutEmpty(Right, &Optional);
    std::int32_t Both = A == kNone ? B : B == kNone ? A : Join(A, B);
    if (!Optional) return Both;
    if (Both == kNone) return Empty();
    const Node& N = (*this)[Both];
    // ε|x* is x*, and ε|xx* is x* too.
    if (N.What == Kind::Star) return Both;
    if (N.What == Kind::Concat && (*this)[N.Right].What == Kind::Star && (*this)[N.Right].Left == N.Left) {
        return N.Right;
    }
    return Make({Kind::Alt, Empty(), Both, {}});
}

// Id without its empty choice (kNone when it is only that); *OptionalP set
// when it had one.
std::int32_t ExpressionStore::WithoutEmpty(std::int32_t Id, bool* OptionalP) {
    const Node& N = (*this)[Id];
    if (N.What == Kind::Empty) {
        *OptionalP = true;
        return kNone;
    }
    if (N.What == Kind::Alt && (*this)[N.Left].What == Kind::Empty) {
        *OptionalP = true;
        return N.Right;
    }
    return Id;
}

// Two choices, neither empty: a new alternative factored with the first
// one already there that begins or ends as it does (sets are joined into
// one set), else added at the end.
std::int32_t ExpressionStore::Join(std::int32_t Left, std::int32_t Right) {
    if ((*this)[Right].What == Kind::Alt) {
        const Node B = (*this)[Right];
        return Join(Join(Left, B.Left), B.Right);
    }
    std::int32_t MembersA[kMemberLimit];
    std::size_t Count = 0;
    std::int32_t Rest = Left;
    for (; (*this)[Rest].What == Kind::Alt && Count + 1 < kMemberLimit; Rest = (*this)[Rest].Right) {
        MembersA[Count++] = (*this)[Rest].Left;
    }
    MembersA[Count++] = Rest;
    std::size_t Into = Count;
    for (std::size_t Index = 0; Index < Count && Into == Count; ++Index) {
        if (MembersA[Index] == Right) return Left;
        const std::int32_t Merged = Factored(MembersA[Index], Right);
        if (Merged != kNone) {
            MembersA[Index] = Merged;
            Into = Index;
        }
    }
    std::int32_t Whole = Into == Count ? Right : MembersA[--Count];
    while (Count-- > 0) Whole = Make({Kind::Alt, MembersA[Count], Whole, {}});
    return Whole;
}

// A|B as one sequence when they begin or end alike, else kNone.
std::int32_t ExpressionStore::Factored(std::int32_t Left, std::int32_t Right) {
    if (Failed() || Left == Right || dFactoringsLeft == 0) return kNone;
    --dFactoringsLeft;
    const std::int32_t Nothing = Empty();  // made first: making moves the nodes
    const Node A = (*this)[Left];
    const Node B = (*this)[Right];
    if (A.What == Kind::Symbols && B.What == Kind::Symbols) {
        SymbolSet Union = A.Set;
        Union.Join(B.Set);
        return Symbols(Union);
    }
    // The same first parts: x(a|b), where x alone is x followed by ε.
    std::int32_t CommonA[kSuffixLimit];
    std::size_t Common = 0;
    std::int32_t RestA = Left, RestB = Right;
    while (Common < kSuffixLimit && RestA != RestB) {
        const Node NA = (*this)[RestA];
        const Node NB = (*this)[RestB];
        const std::int32_t FirstA = NA.What == Kind::Concat ? NA.Left : RestA;
        const std::int32_t FirstB = NB.What == Kind::Concat ? NB.Left : RestB;
        if (FirstA != FirstB) break;
        CommonA[Common++] = FirstA;
        RestA = NA.What == Kind::Concat ? NA.Right : Nothing;
        RestB = NB.What == Kind::Concat ? NB.Right : Nothing;
    }
    if (Common > 0) {
        std::int32_t Whole = Alt(RestA, RestB);
        while (Common-- > 0) Whole = Concat(CommonA[Common], Whole);
        return Whole;
    }
    // The longest same ending: a suffix node of both.
    std::int32_t SuffixesA[kSuffixLimit];
    std::size_t Count = 0;
    for (std::int32_t Id = Left; Count < kSuffixLimit; Id = (*this)[Id].Right) {
        SuffixesA[Count++] = Id;
        if ((*this)[Id].What != Kind::Concat) break;
    }
    std::size_t LengthB = 0;
    for (std::int32_t Id = Right; LengthB < kSuffixLimit; Id = (*this)[Id].Right, ++LengthB) {
        for (std::size_t Index = 1; Index < Count; ++Index) {
            if (SuffixesA[Index] == Id) return Concat(Alt(Prefix(Left, Id), Prefix(Right, Id)), Id);
        }
        if (Id == Left) return Concat(Alt(Nothing, Prefix(Right, Id)), Id);
        if ((*this)[Id].What != Kind::Concat) break;
    }
    return kNone;
}

// The parts of the sequence Id before its suffix node Suffix.
std::int32_t ExpressionStore::Prefix(std::int32_t Id, std::int32_t Suffix) {
    if (Id == Suffix) return Empty();
    const Node N = (*this)[Id];
    return Concat(N.Left, Prefix(N.Right, Suffix));
}

std::int32_t ExpressionStore::Star(std::int32_t Part) {
    if (Part == kNone) return Empty();
    const Node& N = (*this)[Part];
    if (N.What == Kind::Empty || N.What == Kind::Star) return Part;
    // (e|x)* is x*.
    if (N.What == Kind::Alt && (*this)[N.Left].What == Kind::Empty) return Star(N.Right);
    return Make({Kind::Star, Part, kNone, {}});
}

bool WriteChain(const Automaton& Machine, ExpressionStore& Store, std::int32_t* ExpressionP, bool* OutOfMemoryP) {
    *OutOfMemoryP = false;
    using Id = std::int32_t;
    GrowingArray<bool> Seen;
    GrowingArray<int> Path;
    GrowingArray<SymbolSet> Sets;  // the symbols from each state of the path to the next
    if (!Seen.AppendCopies(Machine.States(), false)) return !(*OutOfMemoryP = true);
    SymbolSet Loop;
    bool Loops = false;
    for (int State = Machine.Start();;) {
        Seen[static_cast<std::size_t>(State)] = true;
        Path.Append(State);
        int Target = -1;
        SymbolSet Set;
        for (std::size_t Class = 0; Class < Machine.Classes(); ++Class) {
            const int Next = Machine.NextOfClass(State, Class);
            if (Next < 0) continue;
            if (Target >= 0 && Next != Target) return false;
            Target = Next;
            Set.Join(Machine.SymbolsOfClass(Class));
        }
        if (Target < 0) break;
        if (Target == State) {
            Loops = true;
            Loop = Set;
            break;
        }
        if (Seen[static_cast<std::size_t>(Target)]) return false;
        Sets.Append(Set);
        State = Target;
    }
    if (Path.OutOfMemory() || Sets.OutOfMemory()) return !(*OutOfMemoryP = true);
    if (!Machine.Accepts(Path[Path.Count() - 1])) return false;
    Id Whole = Loops ? Store.Star(Store.Symbols(Loop)) : Store.Empty();
    for (std::size_t Index = Path.Count() - 1; Index-- > 0;) {
        Whole = Store.Concat(Store.Symbols(Sets[Index]), Whole);
        if (Machine.Accepts(Path[Index])) Whole = Store.Alt(Store.Empty(), Whole);
    }
    if (Store.OutOfMemory()) *OutOfMemoryP = true;
    if (Store.Failed() || Whole == ExpressionStore::kNone) return false;
    *ExpressionP = Whole;
    return true;
}

bool EliminateStates(const Automaton& Machine, ExpressionStore& Store, std::int32_t* ExpressionP) {
    using Id = std::int32_t;
    constexpr Id kNone = ExpressionStore::kNone;
    const std::size_t States = Machine.States();
    const std::size_t Init = States;
    const std::size_t Final = States + 1;
    const std::size_t Side = States + 2;
    GrowingArray<Id> Edge;  // Side x Side: the expression from a node to another
    GrowingArray<std::int32_t> In, Out;
    GrowingArray<bool> Gone;
    GrowingArray<SymbolSet> Row;
    if (!Edge.AppendCopies(Side * Side, kNone) || !In.AppendCopies(Side, 0) || !Out.AppendCopies(Side, 0) ||
        !Gone.AppendCopies(Side, false) || !Row.AppendCopies(States, SymbolSet())) {
        return false;
    }
    auto At = [&](std::size_t From, std::size_t To) -> Id& { return Edge[From * Side + To]; };
    auto Connect = [&](std::size_t From, std::size_t To, Id Expression) {
        if (At(From, To) == kNone && From != To) {
            ++Out[From];
            ++In[To];
        }
        At(From, To) = Store.Alt(At(From, To), Expression);
    };
    GrowingArray<std::int32_t> Targets;
    for (std::size_t State = 0; State < States; ++State) {
        // The symbols to each target, by class; the rows used cleared after.
        Targets.Clear();
        for (std::size_t Class = 0; Class < Machine.Classes(); ++Class) {
            const int Next = Machine.NextOfClass(static_cast<int>(State), Class);
            if (Next < 0) continue;
            if (Row[static_cast<std::size_t>(Next)] == SymbolSet()) Targets.Append(Next);
            Row[static_cast<std::size_t>(Next)].Join(Machine.SymbolsOfClass(Class));
        }
        for (const std::int32_t Target : Targets) {
            Connect(State, static_cast<std::size_t>(Target), Store.Symbols(Row[static_cast<std::size_t>(Target)]));
            Row[static_cast<std::size_t>(Target)] = SymbolSet();
        }
        if (Targets.OutOfMemory()) return false;
        if (Machine.Accepts(static_cast<int>(State))) Connect(State, Final, Store.Empty());
    }
    Connect(Init, static_cast<std::size_t>(Machine.Start()), Store.Empty());
    for (std::size_t Round = 0; Round < States; ++Round) {
        // The state with the fewest ways through it.
        std::size_t Pick = Side;
        std::int64_t Least = 0;
        for (std::size_t State = 0; State < States; ++State) {
            if (Gone[State]) continue;
            const std::int64_t Ways = static_cast<std::int64_t>(In[State]) * Out[State];
            if (Pick == Side || Ways < Least) {
                Pick = State;
                Least = Ways;
            }
        }
        const Id Loop = At(Pick, Pick);
        const Id Around = Loop == kNone ? Store.Empty() : Store.Star(Loop);
        for (std::size_t From = 0; From < Side; ++From) {
            if (From == Pick || Gone[From] || At(From, Pick) == kNone) continue;
            const Id Into = Store.Concat(At(From, Pick), Around);
            for (std::size_t To = 0; To < Side; ++To) {
                if (To == Pick || Gone[To] || At(Pick, To) == kNone) continue;
                Connect(From, To, Store.Concat(Into, At(Pick, To)));
            }
        }
        for (std::size_t Other = 0; Other < Side; ++Other) {
            if (Other == Pick) continue;
            if (At(Other, Pick) != kNone) --Out[Other];
            if (At(Pick, Other) != kNone) --In[Other];
            At(Other, Pick) = At(Pick, Other) = kNone;
        }
        Gone[Pick] = true;
        if (Store.Failed()) return false;
    }
    *ExpressionP = At(Init, Final);
    return !Store.Failed();
}

namespace {

// Counts what it is given and keeps what fits; stops past the limit.
class Writer {
public:
    // Counts up to Limit + 1 characters: a trial that measures stops there.
    Writer(char* Out, std::size_t Size, std::size_t Limit = RegexLengthLimit) : dOut(Out), dSize(Size), dLimit(Limit) {
        if (dSize > 0) dOut[0] = '\0';
    }
    void Add(const char* TextP) {
        for (; *TextP != '\0'; ++TextP) AddChar(*TextP);
    }
    void AddChar(char Char) {
        if (dLength > dLimit) return;
        if (dLength + 1 < dSize) {
            dOut[dLength] = Char;
            dOut[dLength + 1] = '\0';
        }
        ++dLength;
    }
    void AddHex(unsigned Value, int Digits) {
        static const char HexA[] = "0123456789abcdef";
        for (int Shift = 4 * (Digits - 1); Shift >= 0; Shift -= 4) AddChar(HexA[(Value >> Shift) & 15]);
    }
    std::size_t Length() const { return dLength; }
    bool Full() const { return dLength > dLimit; }

private:
    char* dOut;
    std::size_t dSize;
    std::size_t dLimit;
    std::size_t dLength = 0;
};

bool IsAlnum(int Byte) {
    return (Byte >= '0' && Byte <= '9') || (Byte >= 'A' && Byte <= 'Z') || (Byte >= 'a' && Byte <= 'z');
}

// The text of each set once written, by node, for the printers of one
// expression in one case mode.
struct SetTexts {
    GrowingArray<std::int64_t> At;  // by node: where its text is in Text << 16 | its length; -1 unwritten
    GrowingArray<char> Text;
};

// Writes an expression in one flavor's syntax.
class Printer {
public:
    // Caseless: every set is written with its lower-case letters only, for
    // an expression that begins (?i) (every set takes both cases of each
    // letter it takes: CaseClosed).
    Printer(const ExpressionStore& Store, const Alphabet& Symbols, RegexFlavor Flavor, Writer& Out, bool Caseless,
            SetTexts& Texts)
        : dStore(Store), dSymbols(Symbols), dFlavor(Flavor), dOut(Out), dCaseless(Caseless), dTexts(Texts) {}

    // A list of parts that could not be kept whole: the text is no answer.
    bool OutOfMemory() const { return dOutOfMemory; }

    void Whole(std::int32_t Expression) {
        dOut.Add(dCaseless ? "^(?i)" : "^");
        if (dStore[Expression].What != ExpressionStore::Kind::Empty) Node(Expression, Level::Sequence);
        // The end of the input in every engine the flavor is for.
        dOut.Add(dFlavor == RegexFlavor::Pcre2 ? "\\z" : dFlavor == RegexFlavor::JsonSchema ? "(?![\\s\\S])" : "$");
    }

private:
    using Kind = ExpressionStore::Kind;
    // What a part must be to stand where it is written.
    enum class Level { Choice, Sequence, Atom };

    void Node(std::int32_t Id, Level Needed) {
        // Written out, a shared part is written each time it is used: past
        // the limit the text is no answer, so the walk stops there.
        if (dOut.Full()) return;
        switch (dStore[Id].What) {
            case Kind::Empty: Group([] {}); break;
            case Kind::Symbols: CachedSet(Id); break;
            case Kind::Star:
                Quantified([&] { Node(dStore[Id].Left, Level::Atom); });
                dOut.Add("*");
                break;
            case Kind::Concat: Sequence(Id, Needed); break;
            case Kind::Alt: Choice(Id, Needed); break;
        }
    }

    template <class Body>
    void Group(Body&& Inside) {
        dOut.Add(dFlavor == RegexFlavor::Posix ? "(" : "(?:");
        dMostDepth = std::max(dMostDepth, ++dDepth);
        if (dFlavor != RegexFlavor::Posix) dCost += 6;  // a bracket and its end
        Inside();
        --dDepth;
        dOut.Add(")");
    }

    // ---- What the engine makes of it ----
    // PCRE2 compiles a repeated group as copies of it, in at most 64 KiB of
    // code, and takes groups nested at most 250 deep; PostgreSQL expands
    // every count into states, and past about 43,000 positions (an optional
    // one counts three, a choice three) calls the expression too complex. The
    // cost is PCRE2's code units or PostgreSQL's positions, a little over what
    // they are; past 42,500 the export is refused.

    // Writes Body, an atom, and counts it as the engine's copies of it for
    // Least to Most times. Single: one set, which PCRE2 repeats with one
    // code, not copies.
    template <class Body>
    void Copies(Body&& Atom, bool Single, std::size_t Least, std::size_t Most) {
        const double Before = dCost;
        Atom();
        const double One = dCost - Before;
        const double Least_ = static_cast<double>(Least), Most_ = static_cast<double>(Most);
        if (dFlavor == RegexFlavor::Pcre2) {
            dCost = Before + (Single ? One + 8 : Least_ * One + (Most_ - Least_) * (One + 7));
        } else if (dFlavor == RegexFlavor::Posix) {
            // An optional copy costs PostgreSQL about three times a required one.
            dCost = Before + Most_ * One + 2 * (Most_ - Least_) * One;
        }
    }
    bool IsSingle(std::int32_t Id) const { return dStore[Id].What == Kind::Symbols; }
    // Writes Body, an atom, that ?, * or + follows: one copy of it, and a
    // few codes or states more (neither engine copies it for these).
    template <class Body>
    void Quantified(Body&& Atom) {
        Atom();
        dCost += dFlavor == RegexFlavor::Posix ? 2 : 8;
    }
    // A set as written: a character or an escape of one, \d, or a class.
    void CountSet(const char* TextP, std::size_t Length) {
        if (dFlavor == RegexFlavor::Posix) {
            dCost += 1;
        } else {
            dCost += TextP[0] == '[' ? 33 : Length == 2 && TextP[1] == 'd' ? 1 : 2;
        }
    }

public:
    // Why the engine the flavor is for would not take what was written; null
    // when it would.
    const char* PastEngineLimit() const {
        if (dFlavor == RegexFlavor::Pcre2 && dMostDepth > 250) {
            return "no expression for this picture: its groups would nest deeper than PCRE2 takes (250)";
        }
        if (dFlavor == RegexFlavor::Pcre2 && dCost > 65535 - 512) {
            return "no expression for this picture: PCRE2 would compile it larger than it takes (64 KiB)";
        }
        if (dFlavor == RegexFlavor::Posix && dCost > 42500) {
            return "no expression for this picture: PostgreSQL would find it too complex";
        }
        return nullptr;
    }

private:

    // The parts of a chain of one kind, left to right.
    void Collect(std::int32_t Id, Kind What, GrowingArray<std::int32_t>& Parts) {
        // Iterative on the right, recursive on the left: chains are built
        // leaning either way, and depth stays bounded by the automaton.
        while (dStore[Id].What == What) {
            Collect(dStore[Id].Left, What, Parts);
            Id = dStore[Id].Right;
        }
        Parts.Append(Id);
    }

    bool IsOptional(std::int32_t Id) const {
        return dStore[Id].What == Kind::Alt && dStore[dStore[Id].Left].What == Kind::Empty;
    }

    // An optional part that is a chain of one part, x(x(x)?)?, as
    // elimination writes a run of optional positions: the part and how many
    // times at most (1 for any other optional part).
    std::size_t OptionalRun(std::int32_t Id, std::int32_t* PartP) const {
        const std::int32_t Inner = dStore[Id].Right;
        *PartP = Inner;
        if (dStore[Inner].What != Kind::Concat || !IsOptional(dStore[Inner].Right)) return 1;
        std::int32_t Part = ExpressionStore::kNone;
        const std::size_t Rest = OptionalRun(dStore[Inner].Right, &Part);
        if (Part != dStore[Inner].Left) return 1;
        *PartP = Part;
        return Rest + 1;
    }

    void Sequence(std::int32_t Id, Level Needed) {
        GrowingArray<std::int32_t> Parts;
        Collect(Id, Kind::Concat, Parts);
        if (Parts.OutOfMemory()) dOutOfMemory = true;
        auto Body = [&] { WriteParts(Parts, 0, Parts.Count()); };
        if (Needed == Level::Atom) {
            Group(Body);
        } else {
            Body();
        }
    }

    // The parts [From, To) of a sequence, one after the other.
    void WriteParts(const GrowingArray<std::int32_t>& Parts, std::size_t From, std::size_t To) {
        for (std::size_t Index = From; Index < To && !dOut.Full();) {
            // x x* is x+.
            const std::int32_t Next = Index + 1 < To ? Parts[Index + 1] : ExpressionStore::kNone;
            if (Next != ExpressionStore::kNone && dStore[Next].What == Kind::Star && dStore[Next].Left == Parts[Index]) {
                Quantified([&] { Node(Parts[Index], Level::Atom); });
                dOut.Add("+");
                Index += 2;
                continue;
            }
            std::size_t Run = 1;
            while (Index + Run < To && Parts[Index + Run] == Parts[Index]) ++Run;
            // A block of parts repeated, as a repeated group writes them: (?:\d-){600}.
            std::size_t Width = 0;
            const std::size_t Times = dBlocks ? RepeatedBlock(Parts, Index, To, &Width) : 1;
            if (Times > 1 && Width * Times > Run && GroupIsShorter(Parts, Index, To, Width, Times)) {
                Copies([&] { Group([&] { WriteParts(Parts, Index, Index + Width); }); }, false, Times, Times);
                dOut.Add("{");
                AddNumber(Times);
                dOut.Add("}");
                Index += Width * Times;
                continue;
            }
            // x{n} then up to m more of x, in one optional run or several: x{n,n+m}.
            std::size_t Optional = 0;
            std::size_t After = Index + Run;
            for (; After < To && IsOptional(Parts[After]); ++After) {
                std::int32_t More = ExpressionStore::kNone;
                const std::size_t Most = OptionalRun(Parts[After], &More);
                if (More != Parts[Index]) break;
                Optional += Most;
            }
            if (Optional > 0 && dStore[Parts[Index]].What != Kind::Star) {
                Counted(Parts[Index], Run, Run + Optional);
                Index = After;
                continue;
            }
            Repeated(Parts[Index], Run);
            Index += Run;
        }
    }

    // Whether (?:block){Times} and a few parts after it are shorter than the
    // same parts written one by one, whose runs may then join across the
    // block's ends (\d{4} \d{6}, not (?:\d{4} \d\d){2}). Both trials write
    // no other blocks, so that the measure stays near this one.
    // (Not inlined, nor are the other trials: their printers would take room
    // on the stack at every level of a deep expression.)
    [[gnu::noinline]] bool GroupIsShorter(const GrowingArray<std::int32_t>& Parts, std::size_t Index, std::size_t To,
                        std::size_t Width, std::size_t Times) {
        const std::size_t After = Index + Width * Times;
        const std::size_t End = std::min(To, After + 8);
        Writer Grouped(nullptr, 0);
        Printer GroupedTrial(dStore, dSymbols, dFlavor, Grouped, dCaseless, dTexts);
        GroupedTrial.dBlocks = false;
        GroupedTrial.Group([&] { GroupedTrial.WriteParts(Parts, Index, Index + Width); });
        GroupedTrial.dOut.Add("{");
        GroupedTrial.AddNumber(Times);
        GroupedTrial.dOut.Add("}");
        GroupedTrial.WriteParts(Parts, After, End);
        // Written out, measured only as far as the group's length.
        Writer Plain(nullptr, 0, Grouped.Length());
        Printer PlainTrial(dStore, dSymbols, dFlavor, Plain, dCaseless, dTexts);
        PlainTrial.dBlocks = false;
        PlainTrial.WriteParts(Parts, Index, End);
        if (GroupedTrial.OutOfMemory() || PlainTrial.OutOfMemory()) dOutOfMemory = true;
        return Grouped.Length() < Plain.Length();
    }
    // The block of 2 to kMostBlockWidth parts at Index that repeats the most parts in a
    // row before To: how many times (1 when none repeats), and its *WidthP.
    // At most the flavor's count limit of times: the rest follows.
    std::size_t RepeatedBlock(const GrowingArray<std::int32_t>& Parts, std::size_t Index, std::size_t To,
                              std::size_t* WidthP) const {
        std::size_t BestTimes = 1;
        for (std::size_t Width = 2; Width <= kMostBlockWidth && Index + 2 * Width <= To; ++Width) {
            std::size_t Times = 1;
            while (Times < CountLimit() && Index + (Times + 1) * Width <= To &&
                   std::equal(&Parts[Index], &Parts[Index] + Width, &Parts[Index + Times * Width])) {
                ++Times;
            }
            if (Times > 1 && Width * Times > *WidthP * BestTimes) {
                *WidthP = Width;
                BestTimes = Times;
            }
        }
        return BestTimes;
    }

    // A part written Count times in a row: once, x{n}, or for an optional
    // part x{0,n}; a star repeated is the star itself.
    void Repeated(std::int32_t Id, std::size_t Count) {
        if (Count == 1 || dStore[Id].What == Kind::Star) {
            Node(Id, Level::Sequence);
            return;
        }
        if (IsOptional(Id)) {
            std::int32_t Part = ExpressionStore::kNone;
            const std::size_t Most = OptionalRun(Id, &Part);
            Counted(Part, 0, Count * Most);
            return;
        }
        Counted(Id, Count, Count);
    }

    // The part from Least to Most times. Counts past what the flavor's
    // engine takes (PostgreSQL: 255) are written as groups of counts that
    // it does: x{300} as x{255}x{45}, x{0,600} as (x{0,255}){2}x{0,90}.
    void Counted(std::int32_t Part, std::size_t Least, std::size_t Most) {
        const std::size_t Limit = CountLimit();
        if (Least > Limit) {
            GroupedCount(Part, Least, false);
            Counted(Part, 0, Most - Least);
            return;
        }
        if (Most - Least > Limit) {
            if (Least > 0) Counted(Part, Least, Least);
            GroupedCount(Part, Most - Least, true);
            return;
        }
        if (Most == 0) return;
        if (Least == 0 && Most == 1) {
            Quantified([&] { Node(Part, Level::Atom); });
            dOut.Add("?");
            return;
        }
        if (Least == 1 && Most == 1) {
            Node(Part, Level::Sequence);
            return;
        }
        // A short atom written out where that is no longer: \d\d, not \d{2}.
        if (Least == Most && Most <= 4) {
            const std::size_t One = AtomLength(Part);
            if (Most * One <= One + 3) {
                for (std::size_t Time = 0; Time < Most; ++Time) Node(Part, Level::Atom);
                return;
            }
        }
        Copies([&] { Node(Part, Level::Atom); }, IsSingle(Part), Least, Most);
        dOut.Add("{");
        if (Least != Most) {
            AddNumber(Least);
            dOut.Add(",");
        }
        AddNumber(Most);
        dOut.Add("}");
    }
    // The length of the part written as an atom, counted up to 5.
    [[gnu::noinline]] std::size_t AtomLength(std::int32_t Part) {
        Writer Measure(nullptr, 0, 4);
        Printer Trial(dStore, dSymbols, dFlavor, Measure, dCaseless, dTexts);
        Trial.Node(Part, Level::Atom);
        if (Trial.OutOfMemory()) dOutOfMemory = true;
        return Measure.Length();
    }
    // Count times the part (UpTo: at most), as counts the engine takes: the
    // count in base Limit, each digit a count of a group of Limit to a power
    // (PostgreSQL: *99999# is ([0-9]{255}){255}([0-9]{255}){137}[0-9]{39}).
    void GroupedCount(std::int32_t Part, std::size_t Count, bool UpTo) {
        const std::size_t Limit = CountLimit();
        std::size_t Power = 0, Scale = 1;
        while (Count / Scale >= Limit) {
            Scale *= Limit;
            ++Power;
        }
        for (; Power > 0; --Power, Scale /= Limit) {
            const std::size_t Digit = Count / Scale % Limit;
            if (Digit == 0) continue;
            if (Digit == 1) {
                PowerBody(Part, Power, UpTo);
                continue;
            }
            Copies([&] { Group([&] { PowerBody(Part, Power, UpTo); }); }, false, Digit, Digit);
            dOut.Add("{");
            AddNumber(Digit);
            dOut.Add("}");
        }
        if (Count % Limit > 0) Counted(Part, UpTo ? 0 : Count % Limit, Count % Limit);
    }
    // The part Limit^Power times (UpTo: at most), Power >= 1.
    void PowerBody(std::int32_t Part, std::size_t Power, bool UpTo) {
        const std::size_t Limit = CountLimit();
        if (Power == 1) {
            Counted(Part, UpTo ? 0 : Limit, Limit);
            return;
        }
        Copies([&] { Group([&] { PowerBody(Part, Power - 1, UpTo); }); }, false, Limit, Limit);
        dOut.Add("{");
        AddNumber(Limit);
        dOut.Add("}");
    }
    // The largest count of a repetition the flavor's engine takes.
    std::size_t CountLimit() const { return dFlavor == RegexFlavor::Posix ? 255 : 65535; }
    void AddNumber(std::size_t Number) {
        char DigitsA[24];
        int Length = 0;
        do {
            DigitsA[Length++] = static_cast<char>('0' + Number % 10);
            Number /= 10;
        } while (Number > 0);
        while (Length > 0) dOut.AddChar(DigitsA[--Length]);
    }

    void Choice(std::int32_t Id, Level Needed) {
        if (IsOptional(Id)) {
            std::int32_t Part = ExpressionStore::kNone;
            const std::size_t Most = OptionalRun(Id, &Part);
            if (Needed == Level::Atom && Most > 1) {
                Group([&] { Counted(Part, 0, Most); });
            } else {
                Counted(Part, 0, Most);
            }
            return;
        }
        GrowingArray<std::int32_t> Parts;
        Collect(Id, Kind::Alt, Parts);
        if (Parts.OutOfMemory()) dOutOfMemory = true;
        auto Body = [&] {
            for (std::size_t Index = 0; Index < Parts.Count(); ++Index) {
                if (Index > 0) {
                    dOut.Add("|");
                    dCost += 3;  // PCRE2: a code and its link; PostgreSQL: about three positions
                }
                Node(Parts[Index], Level::Sequence);
            }
        };
        if (Needed == Level::Choice) {
            Body();
        } else {
            Group(Body);
        }
    }

    // ---- Sets of symbols ----

    // A set is written once and its text kept: a shared part is written
    // each time it is used, and a class takes many steps to write.
    [[gnu::noinline]] void CachedSet(std::int32_t Id) {
        const std::size_t Node = static_cast<std::size_t>(Id);
        if (dTexts.At.Count() <= Node && !dTexts.At.AppendCopies(dStore.Count() - dTexts.At.Count(), -1)) {
            dOutOfMemory = true;
            return;
        }
        if (dTexts.At[Node] < 0) {
            char TextA[kCachedSetText];
            Writer Into(TextA, sizeof TextA);
            Printer Trial(dStore, dSymbols, dFlavor, Into, dCaseless, dTexts);
            Trial.Set(dStore[Id].Set);
            if (Trial.OutOfMemory()) dOutOfMemory = true;
            if (Into.Length() >= sizeof TextA) {
                Set(dStore[Id].Set);
                CountSet("[", 1);
                return;
            }
            dTexts.At[Node] = static_cast<std::int64_t>(dTexts.Text.Count()) << 16 | static_cast<std::int64_t>(Into.Length());
            for (std::size_t Index = 0; Index < Into.Length(); ++Index) dTexts.Text.Append(TextA[Index]);
            if (dTexts.Text.OutOfMemory()) dOutOfMemory = true;
        }
        const std::size_t From = static_cast<std::size_t>(dTexts.At[Node] >> 16);
        const std::size_t Length = static_cast<std::size_t>(dTexts.At[Node] & 0xffff);
        if (Length > 0 && From + Length <= dTexts.Text.Count()) CountSet(&dTexts.Text[From], Length);
        for (std::size_t Index = 0; Index < Length && From + Index < dTexts.Text.Count(); ++Index) {
            dOut.AddChar(dTexts.Text[From + Index]);
        }
    }

    // A NUL where no value holds one may be in a class or not. (A '\r' can
    // be in a value, and is always refused: it is Enter.)
    bool DontCare(int Symbol) const { return Symbol == 0 && !dSymbols.WithNul; }

    void Set(const SymbolSet& Taken) {
        // Caseless, the upper-case letters go: (?i) puts them back.
        SymbolSet Symbols = Taken;
        if (dCaseless) {
            for (int Letter = 'A'; Letter <= 'Z'; ++Letter) {
                Symbols.WordsA[Letter >> 6] &= ~(std::uint64_t{1} << (Letter & 63));
            }
        }
        int Count = 0;
        int Only = -1;
        for (int Word = 0; Word < 5; ++Word) {
            const std::uint64_t Bits = Symbols.WordsA[Word];
            if (Bits == 0) continue;
            Count += __builtin_popcountll(Bits);
            Only = 64 * Word + 63 - __builtin_clzll(Bits);
        }
        if (Count == 1 && !IsWide(Only)) {
            Literal(Only);
            return;
        }
        if ((dFlavor == RegexFlavor::Pcre2 || dFlavor == RegexFlavor::EcmaScript) && IsDigits(Symbols)) {
            dOut.Add("\\d");
            return;
        }
        // A class of what is in the set, or of what is not, whichever is shorter.
        SymbolSet Outside;
        for (int Symbol = 0; Symbol < dSymbols.Symbols; ++Symbol) {
            const bool Upper = dCaseless && Symbol >= 'A' && Symbol <= 'Z';
            if (!Taken.Has(Symbol) && !DontCare(Symbol) && !Upper) Outside.Add(Symbol);
        }
        Writer Measure(nullptr, 0);
        Printer Trial(dStore, dSymbols, dFlavor, Measure, dCaseless, dTexts);
        Trial.Members(Symbols);
        const std::size_t Positive = Measure.Length();
        Writer MeasureNegative(nullptr, 0);
        Printer TrialNegative(dStore, dSymbols, dFlavor, MeasureNegative, dCaseless, dTexts);
        TrialNegative.Members(Outside);
        // An empty negated class reads otherwise in every flavor.
        const bool Negate = !(Outside == SymbolSet()) && MeasureNegative.Length() + 1 < Positive;
        dOut.Add(Negate ? "[^" : "[");
        Members(Negate ? Outside : Symbols);
        dOut.Add("]");
    }

    bool IsDigits(const SymbolSet& Symbols) const {
        constexpr std::uint64_t kDigits = std::uint64_t{0x3ff} << '0';
        const std::uint64_t Low = dSymbols.WithNul ? Symbols.WordsA[0] : Symbols.WordsA[0] & ~std::uint64_t{1};
        return Low == kDigits && (Symbols.WordsA[1] | Symbols.WordsA[2] | Symbols.WordsA[3] | Symbols.WordsA[4]) == 0;
    }

    bool IsWide(int Symbol) const { return dSymbols.Characters && Symbol >= kWide2; }

    // The members of a class: runs of three or more as ranges.
    void Members(const SymbolSet& Symbols) {
        const int Narrow = dSymbols.Characters ? kWide2 : dSymbols.Symbols;
        for (int Symbol = 0; Symbol < Narrow;) {
            if (!Symbols.Has(Symbol)) {
                ++Symbol;
                continue;
            }
            int Last = Symbol;
            while (Last + 1 < Narrow && (Symbols.Has(Last + 1) || DontCareInside(Last + 1, Symbols, Narrow))) ++Last;
            while (Last > Symbol && !Symbols.Has(Last)) --Last;
            if (Last - Symbol >= 2) {
                InClass(Symbol);
                dOut.Add("-");
                InClass(Last);
            } else {
                for (int One = Symbol; One <= Last; ++One) {
                    if (Symbols.Has(One)) InClass(One);
                }
            }
            Symbol = Last + 1;
        }
        if (!dSymbols.Characters) return;
        // The characters beyond ASCII, by the lengths of their UTF-8 forms.
        static const unsigned long FirstA[] = {0x80, 0x800, 0x10000};
        static const unsigned long LastA[] = {0x7ff, 0xffff, 0x10ffff};
        for (int Wide = 0; Wide < 3;) {
            if (!Symbols.Has(kWide2 + Wide)) {
                ++Wide;
                continue;
            }
            int End = Wide;
            while (End + 1 < 3 && Symbols.Has(kWide2 + End + 1)) ++End;
            CodePoint(FirstA[Wide]);
            dOut.Add("-");
            CodePoint(LastA[End]);
            Wide = End + 1;
        }
    }
    // A symbol that may join a range, standing for itself or not (NUL where
    // no value holds one), when the range goes on after it.
    bool DontCareInside(int Symbol, const SymbolSet& Symbols, int Narrow) const {
        return DontCare(Symbol) && Symbol + 1 < Narrow && Symbols.Has(Symbol + 1);
    }

    void CodePoint(unsigned long Value) {
        if (dFlavor == RegexFlavor::JsonSchema) {
            Utf8(Value);
        } else if (dFlavor == RegexFlavor::EcmaScript) {
            if (Value > 0xffff) {
                dOut.Add("\\u{");
                dOut.AddHex(static_cast<unsigned>(Value), 5 + (Value > 0xfffff ? 1 : 0));
                dOut.Add("}");
            } else {
                dOut.Add("\\u");
                dOut.AddHex(static_cast<unsigned>(Value), 4);
            }
        } else if (Value > 0xffff) {
            dOut.Add("\\U");
            dOut.AddHex(static_cast<unsigned>(Value), 8);
        } else {
            dOut.Add("\\u");
            dOut.AddHex(static_cast<unsigned>(Value), 4);
        }
    }

    // A code point as its UTF-8 bytes.
    void Utf8(unsigned long Value) {
        if (Value < 0x800) {
            dOut.AddChar(static_cast<char>(0xc0 | (Value >> 6)));
        } else if (Value < 0x10000) {
            dOut.AddChar(static_cast<char>(0xe0 | (Value >> 12)));
            dOut.AddChar(static_cast<char>(0x80 | ((Value >> 6) & 0x3f)));
        } else {
            dOut.AddChar(static_cast<char>(0xf0 | (Value >> 18)));
            dOut.AddChar(static_cast<char>(0x80 | ((Value >> 12) & 0x3f)));
            dOut.AddChar(static_cast<char>(0x80 | ((Value >> 6) & 0x3f)));
        }
        dOut.AddChar(static_cast<char>(0x80 | (Value & 0x3f)));
    }

    // A byte or ASCII character inside a class: letters and digits as they
    // are, every other as a hexadecimal escape, which every flavor reads
    // alike (ECMAScript's 'v' and 'u' modes disagree on other escapes).
    void InClass(int Symbol) {
        if (IsAlnum(Symbol)) {
            dOut.AddChar(static_cast<char>(Symbol));
        } else {
            Escape(Symbol);
        }
    }
    void Escape(int Symbol) {
        if (dFlavor == RegexFlavor::Posix) {
            // \x reads as many hexadecimal digits as follow: \u takes four.
            dOut.Add("\\u");
            dOut.AddHex(static_cast<unsigned>(Symbol), 4);
        } else {
            dOut.Add("\\x");
            dOut.AddHex(static_cast<unsigned>(Symbol), 2);
        }
    }

    // One byte or ASCII character outside a class.
    void Literal(int Symbol) {
        if (IsAlnum(Symbol) || Symbol == ' ') {
            dOut.AddChar(static_cast<char>(Symbol));
            return;
        }
        const bool Printable = Symbol > ' ' && Symbol < 0x7f;
        if (!Printable) {
            Escape(Symbol);
            return;
        }
        // Only the syntax characters are escaped: ECMAScript's 'u' and 'v'
        // modes allow no other escape, and the rest read as themselves.
        const char* const SyntaxP = dFlavor == RegexFlavor::EcmaScript || dFlavor == RegexFlavor::JsonSchema
                                        ? "^$\\.*+?()[]{}|/"
                                        : "^$\\.*+?()[]{}|";
        if (std::strchr(SyntaxP, Symbol) == nullptr) {
            dOut.AddChar(static_cast<char>(Symbol));
            return;
        }
        dOut.AddChar('\\');
        dOut.AddChar(static_cast<char>(Symbol));
    }

    const ExpressionStore& dStore;
    const Alphabet& dSymbols;
    RegexFlavor dFlavor;
    Writer& dOut;
    bool dCaseless;
    static constexpr std::size_t kMostBlockWidth = 24;
    bool dBlocks = true;  // repeated blocks of parts written as groups
    double dCost = 0;     // PCRE2's code units or PostgreSQL's positions
    int dDepth = 0;       // groups open
    int dMostDepth = 0;
    bool dOutOfMemory = false;
    static constexpr std::size_t kCachedSetText = 4096;
    SetTexts& dTexts;
};

}  // namespace

// Whether every set the expression holds takes both cases of each ASCII
// letter it takes, or none: then (?i) says the same in fewer characters.
// (PCRE2 without UTF folds ASCII letters only, so a set beyond ASCII is
// what it is either way.)
bool CaseClosed(const ExpressionStore& Store, std::int32_t Expression, bool* OutOfMemoryP) {
    GrowingArray<bool> Seen;
    GrowingArray<std::int32_t> Pending;
    if (!Seen.AppendCopies(Store.Count(), false)) return !(*OutOfMemoryP = true);
    Pending.Append(Expression);
    while (Pending.Count() > 0) {
        const ExpressionStore::Node& N = Store[Pending[Pending.Count() - 1]];
        Pending.Pop();
        if (N.What == ExpressionStore::Kind::Symbols) {
            for (int Letter = 'A'; Letter <= 'Z'; ++Letter) {
                if (N.Set.Has(Letter) != N.Set.Has(Letter + 32)) return false;
            }
        }
        for (const std::int32_t Part : {N.Left, N.Right}) {
            if (N.What == ExpressionStore::Kind::Symbols || Part < 0 || Seen[static_cast<std::size_t>(Part)]) continue;
            Seen[static_cast<std::size_t>(Part)] = true;
            Pending.Append(Part);
        }
        if (Pending.OutOfMemory()) return !(*OutOfMemoryP = true);
    }
    return true;
}

std::size_t WriteExpression(const ExpressionStore& Store, std::int32_t Expression, const Alphabet& Symbols,
                            RegexFlavor Flavor, char* Out, std::size_t OutSize, const char** PastLimitP) {
    bool OutOfMemory = false;
    bool Caseless = Flavor == RegexFlavor::Pcre2 && CaseClosed(Store, Expression, &OutOfMemory);
    if (OutOfMemory) return kNoMemory;
    // Caseless only where it is shorter: (?i) costs four characters. The
    // folded one is written, the plain one measured, and written instead
    // when it is no longer.
    SetTexts PlainTexts, FoldedTexts;
    if (Caseless) {
        Writer Plain(nullptr, 0), Folded(Out, OutSize);
        Printer PlainTrial(Store, Symbols, Flavor, Plain, false, PlainTexts);
        Printer FoldedWriting(Store, Symbols, Flavor, Folded, true, FoldedTexts);
        FoldedWriting.Whole(Expression);
        PlainTrial.Whole(Expression);
        if (PlainTrial.OutOfMemory() || FoldedWriting.OutOfMemory()) return kNoMemory;
        if (Folded.Length() < Plain.Length()) {
            *PastLimitP = FoldedWriting.PastEngineLimit();
            return Folded.Length();
        }
    }
    Writer Into(Out, OutSize);
    Printer Writing(Store, Symbols, Flavor, Into, false, PlainTexts);
    Writing.Whole(Expression);
    *PastLimitP = Writing.PastEngineLimit();
    return Writing.OutOfMemory() ? kNoMemory : Into.Length();
}

}  // namespace regex_detail
}  // namespace picmask
