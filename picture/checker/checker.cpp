#include <picmask/checker.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <picmask/picture.h>

#include "byte_classes.h"
#include "walk.h"

namespace picmask {

namespace {

// Entries of the transition table: the row offset of the next state, or one
// of these, which lie above every row offset so that one comparison finds them.
constexpr std::uint32_t kUnknown = 0xFFFFFFFEu;  // not computed yet
constexpr std::uint32_t kDead = 0xFFFFFFFFu;     // the byte is not taken
constexpr std::uint32_t kFirstSpecial = kUnknown;

// A value may clear the table once; when it fills the table again having
// checked fewer than kBytesPerState bytes for each state it built since, it
// is finished on the tree: building would cost more than it saves.
constexpr std::size_t kBytesPerState = 10;

// The least number of states a table holds: the start, the current state and
// the one being built.
constexpr std::size_t kLeastStates = 3;

// A picture of at most this many states and byte classes, and of at most
// kEagerSteps steps (states times classes), has them all built when the
// checker is made, and keeps a block of their size rather than the whole
// budget. With more steps most are never taken (a letter where a date has
// its digits): building them all would cost more than the values save.
// (The chain's masks hold one bit a state and a class set one bit a class.)
constexpr std::size_t kEagerStates = 64;
constexpr std::size_t kEagerClasses = 32;
constexpr std::size_t kEagerSteps = 2048;

// A built table whose states form a chain (each state has one next state,
// whatever byte is taken, and none comes back) of at most this many steps
// is checked position by position: a mask per byte of the positions that
// take it, so that the loads do not wait on each other.
constexpr std::size_t kMostChainSteps = 63;

constexpr std::size_t kNoLengthLimit = ~std::size_t{0};

// Entries of the hash index at first; it doubles as states come.
constexpr std::size_t kFirstHashSize = 64;

// Pair rows are kept for pictures of at most this many columns, when this
// many rows fit in half the budget.
constexpr std::size_t kMostPairStride = 8;
constexpr std::size_t kPairStates = 32;

std::size_t RoundUpToPowerOfTwo(std::size_t Value) {
    std::size_t Power = 1;
    while (Power < Value) Power *= 2;
    return Power;
}

std::uint32_t HashWords(const std::int32_t* WordsA, std::size_t Words) {
    std::uint32_t Hash = 2166136261u;
    for (std::size_t Index = 0; Index < Words; ++Index) {
        Hash = (Hash ^ static_cast<std::uint32_t>(WordsA[Index])) * 16777619u;
    }
    return Hash ^ (Hash >> 15);
}


// The pointer as it is: keeps the compiler from folding an offset computed
// beside the chain of table loads into the row, an addition on that chain.
template <class Type>
inline Type* Opaque(Type* PointerP) {
#if defined(__GNUC__)
    asm("" : "+r"(PointerP));
#endif
    return PointerP;
}

// The index of the first byte of a word's bit 7 marks.
std::size_t FirstMarkedByte(std::uint64_t Marks) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<std::size_t>(__builtin_clzll(Marks)) / 8;
#else
    return static_cast<std::size_t>(__builtin_ctzll(Marks)) / 8;
#endif
}

std::size_t AlignUp(std::size_t Size) { return (Size + 7) & ~std::size_t{7}; }

// One element of the tree and where its words lie in a snapshot.
struct StateSlot {
    KPAT_ElementClass* ElementP;
    std::int32_t FirstWord;
};

// Lists the tree's elements with their snapshot words, and the runs of the
// format elements, whose positions decide the byte classes.
class SlotCollector : public KPAT_TreeVisitorClass {
public:
    SlotCollector(StateSlot* SlotsA, const KPAT_FormatClass** FormatsA)
        : dSlotsA(SlotsA), dFormatsA(FormatsA) {}

    void Add(const KPAT_ElementClass& Element) {
        if (dSlotsA != nullptr) {
            // The checker owns this tree and changes its state through the
            // slots; the walk only reads it.
            dSlotsA[dSlots] = {const_cast<KPAT_ElementClass*>(&Element), dWords};
        }
        ++dSlots;
        dWords += Element.StateWords();
        Element.Accept(*this);
    }
    void VisitFormat(const KPAT_FormatClass& Format) override {
        if (dFormatsA != nullptr) dFormatsA[dFormats] = &Format;
        ++dFormats;
    }
    void VisitSequence(const KPAT_SequenceClass&) override {}
    void VisitAlternate(const KPAT_AlternateClass&) override {}
    void VisitOptional(const KPAT_OptionalClass&) override {}
    void VisitRepetition(const KPAT_RepetitionClass&) override {}

    std::size_t Slots() const { return dSlots; }
    std::size_t Formats() const { return dFormats; }
    std::size_t Words() const { return static_cast<std::size_t>(dWords); }

private:
    StateSlot* dSlotsA;
    const KPAT_FormatClass** dFormatsA;
    std::size_t dSlots = 0;
    std::size_t dFormats = 0;
    std::int32_t dWords = 0;
};

void CollectSlots(const KPAT_ElementClass& Root, SlotCollector& Collector) {
    KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) { Collector.Add(Element); });
}

}  // namespace

class Checker::Automaton {
public:
    static Automaton* Create(const char* Picture, std::size_t Budget);
    ~Automaton();

    CheckResult Check(const unsigned char* ValueP, std::size_t Length);
    bool IsComplete(const unsigned char* ValueP, std::size_t Length);
    KPAT_PictureClass* Picture() const { return dPictureP; }
    Statistics Stats() const;

private:
    Automaton() = default;
    bool Build(const char* Picture, std::size_t Budget);
    void SetUpClasses(const KPAT_FormatClass* const* FormatsA, std::size_t Formats);
    bool SetUpMemory(std::size_t Budget);
    bool BuildEveryStep();
    bool Compact();
    void FillPairs();
    void FindLengthLimits();
    void FindChain();
    bool FindChain(const std::size_t* SameA);
    struct ByteRun {
        int Fold, Low, High;
    };
    void SameStates(std::size_t* SameA) const;
    using ByteSet = unsigned __int128;  // bit B: byte B, for the bytes below 0x80
    static std::size_t RunsOf(ByteSet Taken, ByteRun* RunsA, std::size_t Most);
    void FindChainWords(const std::uint32_t* ClassSetA);
    std::uint64_t WrongInWord(const unsigned char* ValueP, std::size_t Offset) const;
    std::uint64_t WrongInWords(const unsigned char* ValueP, std::size_t Scanned) const;
    std::size_t FirstRefusedInChain(const unsigned char* ValueP, std::size_t Length) const;
    bool ChainDone(std::size_t Length) const;
    // Kept out of Check, so that the walk along the table keeps its own
    // short entry (the chain's code would widen the registers it saves).
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    CheckResult CheckChain(const unsigned char* ValueP, std::size_t Length) const;
    std::size_t BytesFor(std::size_t Limit, bool Pairs) const;
    std::size_t StateLimitFor(std::size_t Bytes, bool Pairs) const;
    void LayOut(bool Pairs, std::size_t Limit = 0);

    void Save(std::int32_t* WordsA) const;
    void Restore(const std::int32_t* WordsA);
    std::uint32_t Intern(const std::int32_t* WordsA);
    std::uint32_t NewState(const std::int32_t* WordsA, std::uint32_t Hash);
    void Clear();
    void ResetHash();
    void InsertHash(std::size_t State, std::uint32_t Hash);
    void GrowHash();

    enum class StepType { Taken, Refused, OnTree };
    StepType BuildStep(std::uint32_t* RowP, unsigned char Byte, std::size_t Position);
    bool Steps(std::uint32_t* RowP, const unsigned char* ValueP, std::size_t From, std::size_t To,
               std::size_t Length, CheckResult* FinalP);
    CheckResult FinishOnTree(const unsigned char* ValueP, std::size_t From, std::size_t Length);

    // Read for every byte: kept together at the front.
    std::uint32_t* dTableA = nullptr;  // dStateLimit rows of 1 << dShift entries
    unsigned char dClassOfA[256] = {};
    std::uint32_t dStartRow = 0;
    std::uint32_t dShift = 0;
    // Two bytes a step: a row for every pair of classes, so that the walk
    // waits for one load every two bytes. Off (null) when the rows would not
    // fit the budget well. An entry is the pair row after both bytes were
    // taken, or kUnknown: not built, or some byte of the pair not taken.
    std::uint32_t* dPairTableA = nullptr;  // dStateLimit rows of 1 << 2 * dShift entries
    // Per byte, the table's column of its class: the walk loads an entry
    // from it at the row without an addition on its chain of loads.
    const std::uint32_t* dColumnOfA[256] = {};
    bool* dEnterDoneA = nullptr;       // per state: Enter is accepted there
    // A chain of dChainSteps steps (see kMostChainSteps): bit I of a byte's
    // mask is set when the byte is taken at position I, bit L of the done
    // mask when a value of L bytes taken whole is complete.
    bool dIsChain = false;
    bool dChainLoops = false;  // the last state takes its bytes back to itself
    std::size_t dChainSteps = 0;
    std::uint64_t dChainDoneMask = 0;
    std::uint64_t dChainMaskOfA[256] = {};
    // When every position of the chain takes one run of bytes below 0x80,
    // after folding letters to lower case (0x20 set) or not, eight
    // positions are judged at once: per position, the fold and the sums
    // whose carries into bit 7 tell a byte at least the run's low end and
    // above its high end.
    bool dChainInWords = false;
    unsigned char dWordFoldA[kMostChainSteps + 1] = {};
    unsigned char dWordLowA[kMostChainSteps + 1] = {};
    unsigned char dWordHighA[kMostChainSteps + 1] = {};
    // The looping state's bytes as one or two such runs, eight bytes a word.
    bool dLoopInWords = false;
    std::uint64_t dLoopFold[2] = {}, dLoopLow[2] = {}, dLoopHigh[2] = {};
    // The lengths of complete values, once every step is built; a value
    // outside them is not complete, whatever its bytes.
    std::size_t dLeastLength = 0;
    std::size_t dMostLength = kNoLengthLimit;
    // Bit L set when some complete value has L bytes, for L below 64.
    std::uint64_t dShortLengthsMask = ~std::uint64_t{0};

    // Read when a step is built.
    KPAT_PictureClass* dPictureP = nullptr;
    KPAT_ElementClass* dRootP = nullptr;
    StateSlot* dSlotsA = nullptr;
    std::size_t dSlots = 0;
    std::size_t dWords = 0;            // words in a snapshot
    std::size_t dClasses = 0;
    std::int32_t* dSnapshotsA = nullptr;   // dStateLimit snapshots of dWords words
    std::uint32_t* dHashA = nullptr;       // state index + 1, or 0 for an empty entry
    std::size_t dHashMask = 0;             // the part of the index in use, a power of two less one
    std::size_t dHashRoom = 0;             // entries allocated
    std::int32_t* dStartWordsA = nullptr;
    std::int32_t* dScratchA = nullptr;
    unsigned char* dBlockA = nullptr;
    std::size_t dBlockBytes = 0;

    std::size_t dStates = 0;
    std::size_t dStateLimit = 0;
    std::size_t dStatesBuilt = 0;
    std::size_t dClears = 0;
    std::size_t dTreeValues = 0;
    // The value being checked: whether it cleared the table, and where it
    // was then, to tell whether building pays.
    bool dValueCleared = false;
    // The last value that filled the table was finished on the tree.
    bool dGaveUp = false;
    std::size_t dValueBytesAtClear = 0;
    std::size_t dValueStatesAtClear = 0;
};

Checker::Automaton* Checker::Automaton::Create(const char* Picture, std::size_t Budget) {
    Automaton* AutomatonP = new (std::nothrow) Automaton;
    if (AutomatonP != nullptr && !AutomatonP->Build(Picture, Budget)) {
        delete AutomatonP;
        AutomatonP = nullptr;
    }
    return AutomatonP;
}

Checker::Automaton::~Automaton() {
    delete[] dBlockA;
    delete[] dSlotsA;
    delete dPictureP;
}

bool Checker::Automaton::Build(const char* Picture, std::size_t Budget) {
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
    Save(dStartWordsA);
    dStartRow = Intern(dStartWordsA);
    // A picture of few states has them all built now and keeps a block of
    // their size: the budget is then only the room it was built in.
    if (!BuildEveryStep()) return true;
    if (!Compact()) return false;
    FindLengthLimits();
    FindChain();
    return true;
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
            InsertHash(State, HashWords(dSnapshotsA + State * dWords, dWords));
            GrowHash();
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

// Whether the built table is a chain, and its masks: from the start, each
// state's taken steps all lead to one state never met before, until a
// state that takes nothing, or one whose taken steps all come back to it
// (the run of a repeated position, as the digits of *#).
void Checker::Automaton::FindChain() {
    // First as built; failing that, with states that answer alike for every
    // rest of a value (taking the same bytes, Enter alike, leading to states
    // that answer alike) counted as one, which takes longer to find.
    std::size_t SameA[kEagerStates];
    for (std::size_t State = 0; State < dStates; ++State) SameA[State] = State;
    if (FindChain(SameA)) return;
    SameStates(SameA);
    FindChain(SameA);
}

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
    for (int Byte = 0; Byte < 256; ++Byte) dChainMaskOfA[Byte] = ClassMaskA[dClassOfA[Byte]];
    dChainSteps = Steps;
    dIsChain = true;
    FindChainWords(ClassSetA);
    return true;
}

// For every state, the least state that answers as it does for every rest
// of a value, by rounds of refinement from the split by Enter: two states
// stay together while they take the same bytes to states that are together.
void Checker::Automaton::SameStates(std::size_t* SameA) const {
    constexpr std::size_t kNotTaken = kEagerStates;
    std::size_t Blocks = 0;
    for (std::size_t State = 0; State < dStates; ++State) SameA[State] = dEnterDoneA[State] ? 1 : 0;
    for (;;) {
        // A state's signature: its block, then the block of each step's state.
        std::size_t NextA[kEagerStates];
        std::size_t Count = 0;
        auto Signature = [&](std::size_t State, std::size_t Class) {
            const std::uint32_t Next = dTableA[(State << dShift) + Class];
            return Next >= kFirstSpecial ? kNotTaken : SameA[Next >> dShift];
        };
        for (std::size_t State = 0; State < dStates; ++State) {
            NextA[State] = State;
            for (std::size_t Earlier = 0; Earlier < State; ++Earlier) {
                bool Alike = SameA[Earlier] == SameA[State];
                for (std::size_t Class = 0; Class < dClasses && Alike; ++Class) {
                    Alike = Signature(Earlier, Class) == Signature(State, Class);
                }
                if (Alike) {
                    NextA[State] = NextA[Earlier];
                    break;
                }
            }
            if (NextA[State] == State) ++Count;
        }
        for (std::size_t State = 0; State < dStates; ++State) SameA[State] = NextA[State];
        if (Count == Blocks) return;
        Blocks = Count;
    }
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

// The words of the chain's positions, if each has one run of bytes, and of
// the run a looping last state repeats, if it has one or two.
void Checker::Automaton::FindChainWords(const std::uint32_t* ClassSetA) {
    // The bytes of each class; a class of a byte from 0x80 up has no run.
    ByteSet ClassBytesA[kEagerClasses] = {};
    std::uint32_t HighClasses = 0;
    for (int Byte = 0; Byte < 256; ++Byte) {
        if (Byte >= 0x80) HighClasses |= std::uint32_t{1} << dClassOfA[Byte];
        else ClassBytesA[dClassOfA[Byte]] |= ByteSet{1} << Byte;
    }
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
    if (dChainSteps < 8) return;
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
    dChainInWords = true;
}

// Bit 7 of each byte of Bytes that one of the runs (Fold, Low, High as
// words of the sums that carry into bit 7) does not take. Bytes are lanes,
// so the order of a word's bytes does not matter here.
static inline std::uint64_t NotTaken(std::uint64_t Bytes, std::uint64_t Fold, std::uint64_t Low, std::uint64_t High) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const std::uint64_t Folded = Bytes | Fold;
    const std::uint64_t Seven = Folded & ~kHighBits;
    return ~((Seven + Low) & ~(Seven + High) & ~Folded) & kHighBits;
}

static inline std::uint64_t WordAt(const unsigned char* BytesP) {
    std::uint64_t Word;
    std::memcpy(&Word, BytesP, sizeof Word);
    return Word;
}

// Bit 7 of each byte of the eight at Offset that its position refuses.
inline std::uint64_t Checker::Automaton::WrongInWord(const unsigned char* ValueP, std::size_t Offset) const {
    return NotTaken(WordAt(ValueP + Offset), WordAt(dWordFoldA + Offset), WordAt(dWordLowA + Offset),
                    WordAt(dWordHighA + Offset));
}

// Bit 7 of the bytes that their positions refuse, among the first Scanned
// (at least eight, at most the chain's steps): words of eight bytes, the
// last one overlapping the one before. Only whether it is 0 tells anything.
inline std::uint64_t Checker::Automaton::WrongInWords(const unsigned char* ValueP, std::size_t Scanned) const {
    std::uint64_t Wrong = WrongInWord(ValueP, Scanned - 8);
    for (std::size_t Offset = 0; Offset + 8 < Scanned; Offset += 8) Wrong |= WrongInWord(ValueP, Offset);
    return Wrong;
}

// The first byte of the value that the chain refuses, or Length.
std::size_t Checker::Automaton::FirstRefusedInChain(const unsigned char* ValueP, std::size_t Length) const {
    const std::size_t Steps = dChainSteps;
    const std::size_t Scanned = Length < Steps ? Length : Steps;
    if (dChainInWords && Scanned >= 8) {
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
            Refused |= ~dChainMaskOfA[ValueP[Index]] & (std::uint64_t{1} << Index);
        }
        if (Refused != 0) return static_cast<std::size_t>(__builtin_ctzll(Refused));
    }
    if (Length <= Steps) return Length;
    if (!dChainLoops) return Steps;
    // The looping state's run: eight bytes at a time where it has words.
    std::size_t Index = Steps;
    if (dLoopInWords && Length - Index >= 8) {
        // The last word overlaps the one before, whose bytes were taken.
        for (;; Index += 8) {
            if (Index + 8 > Length) Index = Length - 8;
            const std::uint64_t Bytes = WordAt(ValueP + Index);
            const std::uint64_t Marks = NotTaken(Bytes, dLoopFold[0], dLoopLow[0], dLoopHigh[0]) &
                                        NotTaken(Bytes, dLoopFold[1], dLoopLow[1], dLoopHigh[1]);
            if (Marks != 0) return Index + FirstMarkedByte(Marks);
            if (Index + 8 == Length) return Length;
        }
    }
    const std::uint64_t LoopBit = std::uint64_t{1} << Steps;
    for (; Index < Length; ++Index) {
        if ((dChainMaskOfA[ValueP[Index]] & LoopBit) == 0) return Index;
    }
    return Length;
}

// Whether a value of Length bytes, every one taken, is complete.
inline bool Checker::Automaton::ChainDone(std::size_t Length) const {
    return (dChainDoneMask >> (Length < dChainSteps ? Length : dChainSteps) & 1) != 0;
}

// A chain's answer: the first byte it does not take, else whether the
// value's length is a complete one.
CheckResult Checker::Automaton::CheckChain(const unsigned char* ValueP, std::size_t Length) const {
    // Most values of a chain without a loop have all their bytes taken:
    // the words say so at once.
    const bool AllTaken = !dChainLoops && dChainInWords && Length >= 8 && Length <= dChainSteps &&
                          WrongInWords(ValueP, Length) == 0;
    const std::size_t Refused = AllTaken ? Length : FirstRefusedInChain(ValueP, Length);
    if (Refused < Length) return {ValueStatus::Refused, Refused};
    return {ChainDone(Length) ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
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
    return AlignUp(Limit * Stride * sizeof(std::uint32_t)) +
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
    dTableA = reinterpret_cast<std::uint32_t*>(Carve(Limit * Stride * sizeof(std::uint32_t)));
    dPairTableA = Pairs ? reinterpret_cast<std::uint32_t*>(Carve(Limit * Stride * Stride * sizeof(std::uint32_t)))
                        : nullptr;
    dSnapshotsA = reinterpret_cast<std::int32_t*>(Carve(Limit * dWords * sizeof(std::int32_t)));
    dHashRoom = RoundUpToPowerOfTwo(2 * Limit);
    dHashA = reinterpret_cast<std::uint32_t*>(Carve(dHashRoom * sizeof(std::uint32_t)));
    dEnterDoneA = reinterpret_cast<bool*>(Carve(Limit * sizeof(bool)));
    dStateLimit = Limit;
    for (int Byte = 0; Byte < 256; ++Byte) dColumnOfA[Byte] = dTableA + dClassOfA[Byte];
    ResetHash();
}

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
    const std::uint32_t Hash = HashWords(WordsA, dWords);
    for (std::size_t Probe = Hash & dHashMask;; Probe = (Probe + 1) & dHashMask) {
        const std::uint32_t Entry = dHashA[Probe];
        if (Entry == 0) break;
        const std::size_t State = Entry - 1;
        if (std::memcmp(dSnapshotsA + State * dWords, WordsA, SnapshotBytes) == 0) {
            return static_cast<std::uint32_t>(State << dShift);
        }
    }
    if (dStates == dStateLimit) return kUnknown;
    return NewState(WordsA, Hash);
}

std::uint32_t Checker::Automaton::NewState(const std::int32_t* WordsA, std::uint32_t Hash) {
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
    InsertHash(State, Hash);
    GrowHash();
    return static_cast<std::uint32_t>(State << dShift);
}

// The index starts small and doubles as states come, so that a picture with
// few states never clears the room a large one would need.
void Checker::Automaton::ResetHash() {
    dHashMask = (dHashRoom < kFirstHashSize ? dHashRoom : kFirstHashSize) - 1;
    std::memset(dHashA, 0, (dHashMask + 1) * sizeof(std::uint32_t));
}

void Checker::Automaton::InsertHash(std::size_t State, std::uint32_t Hash) {
    std::size_t Probe = Hash & dHashMask;
    while (dHashA[Probe] != 0) Probe = (Probe + 1) & dHashMask;
    dHashA[Probe] = static_cast<std::uint32_t>(State + 1);
}

// Doubles the part of the index in use when it is half full.
void Checker::Automaton::GrowHash() {
    if (2 * dStates <= dHashMask + 1 || dHashMask + 1 == dHashRoom) return;
    dHashMask = 2 * dHashMask + 1;
    std::memset(dHashA, 0, (dHashMask + 1) * sizeof(std::uint32_t));
    for (std::size_t State = 0; State < dStates; ++State) {
        InsertHash(State, HashWords(dSnapshotsA + State * dWords, dWords));
    }
}

// Empties the table but for the start state. A picture that fills its
// table needs states more than it needs pair rows: they go, for the room.
void Checker::Automaton::Clear() {
    ++dClears;
    dStates = 0;
    if (dPairTableA != nullptr) {
        LayOut(false);
    } else {
        ResetHash();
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
bool Checker::Automaton::IsComplete(const unsigned char* ValueP, std::size_t Length) {
    if (Length < 64 ? (dShortLengthsMask >> Length & 1) == 0 : Length < dLeastLength || Length > dMostLength) {
        return false;
    }
    if (dIsChain) {
        // Within the limits, a chain without a loop has at least Length steps.
        if (!dChainLoops && dChainInWords && Length >= 8) return WrongInWords(ValueP, Length) == 0 && ChainDone(Length);
        return FirstRefusedInChain(ValueP, Length) == Length && ChainDone(Length);
    }
    return Check(ValueP, Length).Status == ValueStatus::Complete;
}

CheckResult Checker::Automaton::Check(const unsigned char* ValueP, std::size_t Length) {
    if (dIsChain) return CheckChain(ValueP, Length);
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

Checker::Statistics Checker::Automaton::Stats() const {
    Statistics Result;
    Result.States = dStates;
    Result.StateLimit = dStateLimit;
    Result.Classes = dClasses;
    Result.StatesBuilt = dStatesBuilt;
    Result.Clears = dClears;
    Result.TreeValues = dTreeValues;
    Result.Bytes = sizeof(Automaton) + dSlots * sizeof(StateSlot) + dBlockBytes;
    Result.LeastLength = dLeastLength == kNoLengthLimit ? 0 : dLeastLength;
    Result.MostLength = dMostLength;
    Result.ChainPositions = dIsChain ? dChainSteps + (dChainLoops ? 1 : 0) : 0;
    return Result;
}

Checker::Checker(const char* Picture, std::size_t Budget)
    : dAutomatonP(Picture != nullptr ? Automaton::Create(Picture, Budget) : nullptr) {}

Checker::~Checker() { delete dAutomatonP; }

CheckResult Checker::Check(const char* Value, std::size_t Length) {
    if (dAutomatonP == nullptr) return {ValueStatus::Refused, 0};
    return dAutomatonP->Check(reinterpret_cast<const unsigned char*>(Value), Length);
}

bool Checker::IsComplete(const char* Value, std::size_t Length) {
    return dAutomatonP != nullptr &&
           dAutomatonP->IsComplete(reinterpret_cast<const unsigned char*>(Value), Length);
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
