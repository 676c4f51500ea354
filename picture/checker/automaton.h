// The checker's automaton: its table of states built from snapshots of the
// tree, laid out in one block. Internal to the checker, whose jobs live in
// files of their own: checker.cpp (building from the tree and the public
// class), table.cpp (the lazily built table and the walk over it),
// layout.cpp (its memory), chain.cpp (a chain of positions checked eight
// bytes a word), lanes.cpp (a small table walked in a vector's lanes) and
// limits.cpp (length limits and minimisation).
#ifndef PICMASK_CHECKER_AUTOMATON_H
#define PICMASK_CHECKER_AUTOMATON_H

#include <picmask/checker.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <picmask/picture.h>

#include "byte_classes.h"
#include "canonical.h"
#include "state_index.h"
#include "tree_snapshot.h"
#include "walk.h"

namespace picmask {
namespace checker_detail {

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

// A built table of fewer states than this (states that answer alike counted
// as one) is walked in the lanes of a vector, a state a lane, where the
// machine has byte shuffles (SSSE3, asked of the processor when the checker
// is made); elsewhere along the table.
// (Either may be defined 0 by a build, as a test does to take the ways of
// other processors.)
#ifndef PICMASK_CHECKER_LANES
#if defined(__x86_64__) && defined(__GNUC__)
#define PICMASK_CHECKER_LANES 1
#else
#define PICMASK_CHECKER_LANES 0
#endif
#endif
constexpr std::size_t kMostLanes = 16;

// A chain of at most this many steps without a loop is judged in one
// 32-byte vector, where the processor has masked byte loads (AVX-512).
#ifndef PICMASK_CHECKER_VECTORS
#define PICMASK_CHECKER_VECTORS PICMASK_CHECKER_LANES
#endif
constexpr std::size_t kMostVectorSteps = 32;
#if PICMASK_CHECKER_VECTORS
// Whether the processor has the masked byte loads the vector walks use
// (read here, as a checker may be made by a static constructor that runs
// before the library's own).
inline bool HasMaskedByteLoads() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}
#endif

// Otherwise a table whose values lie along at most kMostPaths paths of at
// most kMostPathSteps steps is judged path by path, four paths a 64-byte
// vector (eight, of 8 bytes, when no path has more than 7 steps): per lane,
// the run of bytes of each position (as for a chain in a vector) and the
// done bits (bit Width * lane + L: a value of L bytes that follows the
// lane's path is complete).
constexpr std::size_t kMostPathSteps = 15;
constexpr std::size_t kMostPaths = 32;
struct alignas(64) PathBlock {
    unsigned char FoldA[64];
    unsigned char LowA[64];
    unsigned char SpanA[64];
    std::uint64_t Done = 0;
};
struct alignas(16) LaneRow {
    unsigned char NextA[kMostLanes];  // per lane, the next state's lane
};

// Pair rows are kept for pictures of at most this many columns, when this
// many rows fit in half the budget.
constexpr std::size_t kMostPairStride = 8;
constexpr std::size_t kPairStates = 32;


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
inline std::size_t FirstMarkedByte(std::uint64_t Marks) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<std::size_t>(__builtin_clzll(Marks)) / 8;
#else
    return static_cast<std::size_t>(__builtin_ctzll(Marks)) / 8;
#endif
}

inline std::size_t AlignUp(std::size_t Size) { return (Size + 7) & ~std::size_t{7}; }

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

inline void CollectSlots(const KPAT_ElementClass& Root, SlotCollector& Collector) {
    KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) { Collector.Add(Element); });
}

}  // namespace checker_detail

using namespace checker_detail;

class Checker::Automaton {
public:
    static Automaton* Create(const char* Picture, std::size_t Budget, Options With);
    ~Automaton();

    // The value walked the way chosen when the checker was made, by one
    // call through a pointer.
    CheckResult Check(const unsigned char* ValueP, std::size_t Length) { return dCheckP(*this, ValueP, Length); }
    bool IsComplete(const unsigned char* ValueP, std::size_t Length) { return dIsCompleteP(*this, ValueP, Length); }
    bool IsCanonical(const unsigned char* ValueP, std::size_t Length);
    KPAT_PictureClass* Picture() const { return dPictureP; }
    Statistics Stats() const;

private:
    Automaton() = default;
    bool Build(const char* Picture, std::size_t Budget, Options With);
    void SetUpClasses(const KPAT_FormatClass* const* FormatsA, std::size_t Formats);
    bool SetUpMemory(std::size_t Budget);
    bool BuildEveryStep();
    bool Compact();
    void ReleaseBuilding();
    void FillPairs();
    void FindLengthLimits();
    bool FindChain(const std::size_t* SameA);
    struct ByteRun {
        int Fold, Low, High;
    };
    bool SameStates(std::size_t* SameA) const;
    using ByteSet = unsigned __int128;  // bit B: byte B, for the bytes below 0x80
    static std::size_t RunsOf(ByteSet Taken, ByteRun* RunsA, std::size_t Most);
    std::uint32_t ClassBytes(ByteSet* ClassBytesA) const;
    void FindChainWords(const std::uint32_t* ClassSetA);
    void FindChainVector();
    CheckResult CheckChainInVector(const unsigned char* ValueP, std::size_t Length) const;
    bool CompleteChainInVector(const unsigned char* ValueP, std::size_t Length) const;
    std::uint64_t WrongInWord(const unsigned char* ValueP, std::size_t Offset) const;
    std::uint64_t WrongInWords(const unsigned char* ValueP, std::size_t Scanned) const;
    std::uint64_t WrongInShortWord(const unsigned char* ValueP, std::size_t Length) const;
    std::size_t FirstRefusedInChain(const unsigned char* ValueP, std::size_t Length) const;
    std::uint64_t LoopRefuses(std::uint64_t Bytes) const;
    bool LoopTakesAll(const unsigned char* P, std::size_t Run) const;
    bool ChainDone(std::size_t Length) const;
    bool FindLanes(const std::size_t* SameA);
    struct PathFinder;
    bool FindPaths(const std::size_t* SameA);
    template <std::size_t Width, bool OneBlock>
    CheckResult CheckPathsInVectors(const unsigned char* ValueP, std::size_t Length) const;
    CheckResult CheckInLanes(const unsigned char* ValueP, std::size_t Length) const;
    bool CompleteInLanes(const unsigned char* ValueP, std::size_t Length) const;
    CheckResult CheckOnTable(const unsigned char* ValueP, std::size_t Length);
    CheckResult CheckChain(const unsigned char* ValueP, std::size_t Length) const;
    std::size_t BytesFor(std::size_t Limit, bool Pairs) const;
    std::size_t StateLimitFor(std::size_t Bytes, bool Pairs) const;
    void LayOut(bool Pairs, std::size_t Limit = 0);

    void Save(std::int32_t* WordsA) const;
    void Restore(const std::int32_t* WordsA);
    std::uint32_t Intern(const std::int32_t* WordsA);
    std::uint32_t NewState(const std::int32_t* WordsA, std::uint64_t Hash);
    void IndexState(std::uint64_t Hash);
    void Clear();

    enum class StepType { Taken, Refused, OnTree };
    StepType BuildStep(std::uint32_t* RowP, unsigned char Byte, std::size_t Position);
    bool Steps(std::uint32_t* RowP, const unsigned char* ValueP, std::size_t From, std::size_t To,
               std::size_t Length, CheckResult* FinalP);
    CheckResult FinishOnTree(const unsigned char* ValueP, std::size_t From, std::size_t Length);

    // The walk Check takes: along the table unless ChooseWalk finds a
    // shorter way for a table built whole.
    using WalkFunction = CheckResult (*)(Automaton&, const unsigned char*, std::size_t);
    template <CheckResult (Automaton::*Method)(const unsigned char*, std::size_t) const>
    static CheckResult WalkBy(Automaton& Self, const unsigned char* ValueP, std::size_t Length) {
        return (Self.*Method)(ValueP, Length);
    }
    static CheckResult WalkOnTable(Automaton& Self, const unsigned char* ValueP, std::size_t Length);
    // And the same for IsComplete: by the lengths, then the walk, unless a
    // chain in a vector reads the value at once.
    using CompleteFunction = bool (*)(Automaton&, const unsigned char*, std::size_t);
    static bool CompleteByLength(Automaton& Self, const unsigned char* ValueP, std::size_t Length);
    bool CompleteAfterLength(const unsigned char* ValueP, std::size_t Length);
    static bool CompleteInVector(Automaton& Self, const unsigned char* ValueP, std::size_t Length) {
        return Self.CompleteChainInVector(ValueP, Length);
    }
    void ChooseWalk();
    WalkFunction PathsWalk() const;
    WalkFunction dCheckP = &WalkOnTable;
    CompleteFunction dIsCompleteP = &CompleteByLength;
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
    // from it at the row without an addition on its chain of loads. 256
    // entries, in the block.
    const std::uint32_t** dColumnOfA = nullptr;
    bool* dEnterDoneA = nullptr;       // per state: Enter is accepted there
    // A chain of dChainSteps steps (see kMostChainSteps): bit I of a byte's
    // class's mask is set when its bytes are taken at position I, bit L of the done
    // mask when a value of L bytes taken whole is complete.
    bool dIsChain = false;
    bool dChainLoops = false;  // the last state takes its bytes back to itself
    std::size_t dChainSteps = 0;
    std::uint64_t dChainDoneMask = 0;
    std::uint64_t dChainMaskOfClassA[kEagerClasses] = {};
    // When every position of the chain takes one run of bytes below 0x80,
    // after folding letters to lower case (0x20 set) or not, eight
    // positions are judged at once: per position, the fold and the sums
    // whose carries into bit 7 tell a byte at least the run's low end and
    // above its high end.
    bool dChainInWords = false;
    unsigned char dWordFoldA[kMostChainSteps + 1] = {};
    unsigned char dWordLowA[kMostChainSteps + 1] = {};
    unsigned char dWordHighA[kMostChainSteps + 1] = {};
    // The same runs for a vector of kMostVectorSteps positions: the fold,
    // the low end and the span above it.
    bool dChainInVector = false;
    alignas(32) unsigned char dVectorFoldA[kMostVectorSteps] = {};
    alignas(32) unsigned char dVectorLowA[kMostVectorSteps] = {};
    alignas(32) unsigned char dVectorSpanA[kMostVectorSteps] = {};
    // The looping state's bytes as one or two such runs, eight bytes a word.
    bool dLoopInWords = false;
    std::uint64_t dLoopFold[2] = {}, dLoopLow[2] = {}, dLoopHigh[2] = {};
    // The paths (see kMostPaths), four a block; null when they are not.
    PathBlock* dPathsA = nullptr;
    std::size_t dPathBlocks = 0;
    std::size_t dPathWidth = 16;  // the bytes of a path's lane: 8 or 16
    std::size_t dPaths = 0;
    // The table in lanes (see kMostLanes), per class; null when it is not.
    LaneRow* dLanesA = nullptr;
    std::size_t dLaneStates = 0;
    unsigned char dStartLane = 0;
    unsigned dLaneDoneMask = 0;  // bit L: Enter is accepted at lane L
    // The lengths of complete values, once every step is built; a value
    // outside them is not complete, whatever its bytes.
    std::size_t dLeastLength = 0;
    std::size_t dMostLength = kNoLengthLimit;
    // Bit L set when some complete value has L bytes, for L below 64.
    std::uint64_t dShortLengthsMask = ~std::uint64_t{0};

    CanonicalTable* dCanonicalP = nullptr;  // with the Canonical option, unless beyond its limits

    // Read when a step is built.
    KPAT_PictureClass* dPictureP = nullptr;
    KPAT_ElementClass* dRootP = nullptr;
    StateSlot* dSlotsA = nullptr;
    KPAT_SnapshotSettlerClass dSettler;  // states that answer alike made one
    std::size_t dSlots = 0;
    std::size_t dWords = 0;            // words in a snapshot
    std::size_t dClasses = 0;
    std::int32_t* dSnapshotsA = nullptr;   // dStateLimit snapshots of dWords words
    StateIndex dIndex;                     // the states by their snapshots, in the block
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

// Bit 7 of each byte of Bytes that one of the runs (Fold, Low, High as
// words of the sums that carry into bit 7) does not take. Bytes are lanes,
// so the order of a word's bytes does not matter here.
inline std::uint64_t NotTaken(std::uint64_t Bytes, std::uint64_t Fold, std::uint64_t Low, std::uint64_t High) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const std::uint64_t Folded = Bytes | Fold;
    const std::uint64_t Seven = Folded & ~kHighBits;
    return ~((Seven + Low) & ~(Seven + High) & ~Folded) & kHighBits;
}

// Bit 7 of each byte of Bytes that the looping state's runs do not take.
inline std::uint64_t Checker::Automaton::LoopRefuses(std::uint64_t Bytes) const {
    return NotTaken(Bytes, dLoopFold[0], dLoopLow[0], dLoopHigh[0]) &
           NotTaken(Bytes, dLoopFold[1], dLoopLow[1], dLoopHigh[1]);
}

inline std::uint64_t WordAt(const unsigned char* BytesP) {
    std::uint64_t Word;
    std::memcpy(&Word, BytesP, sizeof Word);
    return Word;
}

// Bit 7 of each byte of the eight at Offset that its position refuses.
inline std::uint64_t Checker::Automaton::WrongInWord(const unsigned char* ValueP, std::size_t Offset) const {
    return NotTaken(WordAt(ValueP + Offset), WordAt(dWordFoldA + Offset), WordAt(dWordLowA + Offset),
                    WordAt(dWordHighA + Offset));
}

// The Length bytes at P (1 to 7) as the low bytes of a word, the rest 0,
// from loads that stay within them; a value's first bytes, in the order
// of a word's lanes on a little-endian machine.
inline std::uint64_t ShortWordAt(const unsigned char* P, std::size_t Length) {
    if (Length >= 4) {
        std::uint32_t Low, High;
        std::memcpy(&Low, P, sizeof Low);
        std::memcpy(&High, P + Length - 4, sizeof High);
        return Low | std::uint64_t{High} << (8 * (Length - 4));
    }
    return P[0] | std::uint64_t{P[Length / 2]} << (8 * (Length / 2)) | std::uint64_t{P[Length - 1]} << (8 * (Length - 1));
}

// Bit 7 of each of a word's first Length bytes (1 to 7).
inline std::uint64_t FirstBytesMarks(std::size_t Length) { return 0x8080808080808080ull >> (8 * (8 - Length)); }

// Bit 7 of each of the first Length bytes (1 to 7) that its position
// refuses: a value shorter than a word, judged at once.
inline std::uint64_t Checker::Automaton::WrongInShortWord(const unsigned char* ValueP, std::size_t Length) const {
    const std::uint64_t Marks = NotTaken(ShortWordAt(ValueP, Length), WordAt(dWordFoldA), WordAt(dWordLowA),
                                         WordAt(dWordHighA));
    return Marks & FirstBytesMarks(Length);
}

// Bit 7 of the bytes that their positions refuse, among the first Scanned
// (at least eight, at most the chain's steps): words of eight bytes, the
// last one overlapping the one before. Only whether it is 0 tells anything.
inline std::uint64_t Checker::Automaton::WrongInWords(const unsigned char* ValueP, std::size_t Scanned) const {
    std::uint64_t Wrong = WrongInWord(ValueP, Scanned - 8);
    for (std::size_t Offset = 0; Offset + 8 < Scanned; Offset += 8) Wrong |= WrongInWord(ValueP, Offset);
    return Wrong;
}

// Whether a value of Length bytes, every one taken, is complete.
inline bool Checker::Automaton::ChainDone(std::size_t Length) const {
    return (dChainDoneMask >> (Length < dChainSteps ? Length : dChainSteps) & 1) != 0;
}

}  // namespace picmask

#endif
