// The states a compiled tree can reach, explored breadth first: the
// shortest values that complete it and the runs some value reaches.
#ifndef PICMASK_LINT_EXPLORER_H
#define PICMASK_LINT_EXPLORER_H

#include <cstddef>
#include <cstdint>

#include <picmask/lint.h>

#include "growing_array.h"
#include "state_index.h"
#include "tree_snapshot.h"
#include "walk.h"

namespace picmask {
namespace lint_detail {

// Asks the caller now and then whether to stop; once told to, stays stopped.
class StopSignal {
public:
    StopSignal(LintStopAsk Ask, void* Context) : dAsk(Ask), dContext(Context) {}
    bool Stopped() {
        if (dStopped || dAsk == nullptr) return dStopped;
        // Asking costs a call; a lint's steps are short, so every 64th asks.
        if (++dCalls % 64 == 0) dStopped = dAsk(dContext);
        return dStopped;
    }
    bool WasStopped() const { return dStopped; }

private:
    LintStopAsk dAsk;
    void* dContext;
    unsigned dCalls = 0;
    bool dStopped = false;
};

// Explores the states an element reaches from its initial state, breadth
// first, offering the letters as replays. Finds the shortest values that
// complete it and the runs that some value reaches. Every exploration of one
// lint draws on one budget of letters offered, which bounds its time.
class Explorer {
public:
    static constexpr int kMaxNodes = 512;
    static constexpr long kLetterBudget = 300000;

    explicit Explorer(StopSignal& Stop) : dStop(Stop) {}
    ~Explorer();
    Explorer(const Explorer&) = delete;
    Explorer& operator=(const Explorer&) = delete;

    // Explores until Wanted completing values are found, or all states (up
    // to kMaxNodes) are seen.
    void Explore(KPAT_ElementClass& Root, int Wanted);

    // Every state was seen: what was not found does not exist.
    bool Exhausted() const { return !dLimitHit; }
    int Completions() const { return dCompletions; }
    // The letters of a completing value, at most Size - 1 and a NUL.
    std::size_t Completion(int Index, char* OutA, std::size_t Size) const {
        return Path(dCompletionsA[Index], OutA, Size);
    }
    // Whether the runs reached are known: false when there was no memory
    // to note them.
    bool KnowsReached() const { return dReachedOP != nullptr; }
    // Whether the Index-th run, in the order of the picture, took a letter.
    bool Reached(int FormatIndex) const { return dReachedOP[FormatIndex]; }
    bool OutOfMemory() const { return dOutOfMemory; }

private:
    static constexpr int kMaxCompletions = 8;
    static constexpr int kSlots = 4 * kMaxNodes;
    struct Node {
        int Parent;
        char Letter;
        int Depth;
    };

    std::uint64_t Fingerprint();
    void MakeRoomForReached();
    void AddNode(int Parent, char Letter, std::uint64_t Hash);
    bool SameState(int NodeIndex);
    std::size_t Path(int NodeIndex, char* OutA, std::size_t Size) const;
    void Return(int NodeIndex);
    void PrepareSnapshots(KPAT_ElementClass& Root);

    KPAT_ElementClass* dRootP = nullptr;
    KPAT_TreeSnapshotClass dSnapshot;              // the explored tree's state as words
    GrowingArray<const KPAT_FormatClass*> dRuns;  // its runs, in the order of the picture
    GrowingArray<std::int32_t> dScratch;           // the state just reached, as words
    GrowingArray<std::int32_t> dOther;             // a node's state, to compare with it
    std::size_t dWords = 0;
    bool dComparable = false;  // states are saved as words and compared, not known by their hash alone
    std::int32_t* dSnapshotsOP = nullptr;  // kMaxNodes snapshots of dWords words
    std::size_t dSnapshotRoom = 0;
    bool dSnapshotsActive = false;
    Node dNodesA[kMaxNodes];
    int dNodes = 0;
    StopSignal& dStop;
    StateIndex dIndex;                  // the states seen, by their hash
    std::uint32_t dIndexA[kSlots];      // its room
    std::uint64_t dNodeHashA[kMaxNodes];  // each node's hash
    bool* dReachedOP = nullptr;
    std::size_t dReachedRoom = 0;
    bool dOutOfMemory = false;
    int dFormats = 0;
    int dCompletionsA[kMaxCompletions];
    int dCompletions = 0;
    bool dLimitHit = false;
    long dBudget = kLetterBudget;
    char dPathA[kMaxNodes + 1];
};

}  // namespace lint_detail
}  // namespace picmask

#endif
