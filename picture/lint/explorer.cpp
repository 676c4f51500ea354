#include "explorer.h"

#include <cstring>
#include <new>

#include "replay.h"

namespace picmask {
namespace lint_detail {

namespace {

constexpr unsigned char kEnter = static_cast<unsigned char>(KPAT_Enter);

// A fingerprint of the matching state of a subtree, from the words each
// element saves of its own state; it also marks the runs that have taken a
// letter, numbered in the order of the picture.
class StateWalk : public KPAT_TreeWalkerClass {
public:
    explicit StateWalk(bool* ReachedP = nullptr) : dReachedP(ReachedP) {}
    std::uint64_t Of(const KPAT_ElementClass& Element) {
        dHash = KPAT_SnapshotHashSeed;
        dFormats = 0;
        Walk(Element);
        return dHash == 0 ? 1 : dHash;
    }
    int Formats() const { return dFormats; }

    void VisitFormat(const KPAT_FormatClass& Format) override {
        if (dReachedP != nullptr && Format.Matched() > 0) dReachedP[dFormats] = true;
        ++dFormats;
    }

protected:
    void Enter(const KPAT_ElementClass& Element, KPAT_ChildRole) override {
        std::int32_t WordsA[KPAT_MaxStateWords];
        const int Words = Element.StateWords();
        if (Words > KPAT_MaxStateWords) return;  // no element has more
        Element.SaveState(WordsA);
        for (int Index = 0; Index < Words; ++Index) KPAT_MixSnapshotWord(dHash, WordsA[Index]);
    }

private:
    bool* dReachedP;
    std::uint64_t dHash = 0;
    int dFormats = 0;
};

// One letter for each way the next letter can be taken: every literal that
// takes it, then one digit, one letter and one other character that only
// classes take. Letters alike in this way lead to the same state.
int Representatives(const KPAT_NextLettersClass& Next, char* OutA) {
    int Count = 0;
    KPAT_LetterSetClass Left = Next.dTaken;
    for (int Byte = (Next.dShown & Left).First(); Byte >= 0; Byte = (Next.dShown & Left).First()) {
        const unsigned char Code = static_cast<unsigned char>(Byte);
        OutA[Count++] = static_cast<char>(Code);
        Left.Remove(Code);
        if (kpat_IsLetter(Code)) {
            Left.Remove(kpat_UpperCase(Code));
            Left.Remove(static_cast<unsigned char>(Code | 0x20));
        }
    }
    struct Preferred {
        KPAT_LetterSetClass Class;
        const char* OrderP;
    };
    static const Preferred PreferredA[] = {
        {KPAT_LetterSetClass::Digits(), "1234567890"},
        {KPAT_LetterSetClass::Letters(), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const Preferred& Prefer : PreferredA) {
        if ((Left & Prefer.Class).Empty()) continue;
        const char* P = Prefer.OrderP;
        while (!Left.Has(static_cast<unsigned char>(*P))) ++P;
        OutA[Count++] = *P;
        Left = Left & ~Prefer.Class;
    }
    const int Other = Left.Has(' ') ? ' ' : Left.First();
    if (Other >= 0) OutA[Count++] = static_cast<char>(Other);
    return Count;
}

}  // namespace

Explorer::~Explorer() {
    delete[] dReachedOP;
    delete[] dSnapshotsOP;
}

// Explores until Wanted completing values are found, or all states (up
// to kMaxNodes) are seen.
void Explorer::Explore(KPAT_ElementClass& Root, int Wanted) {
    dRootP = &Root;
    dCompletions = 0;
    dLimitHit = false;
    dIndex.Attach(dIndexA, kSlots);
    Root.ResetState();
    StateWalk Counter;
    Counter.Of(Root);
    dFormats = Counter.Formats();
    MakeRoomForReached();
    PrepareSnapshots(Root);
    dNodes = 0;
    AddNode(-1, 0, Fingerprint());
    for (int Head = 0; Head < dNodes && !dLimitHit; ++Head) {
        if (dStop.Stopped()) {
            dLimitHit = true;
            break;
        }
        Return(Head);
        KPAT_NextLettersClass Next;
        Root.NextLetters(&Next, False);
        if (Next.dDone.Has(kEnter) && dCompletions < kMaxCompletions) {
            dCompletionsA[dCompletions++] = Head;
            if (dCompletions == Wanted) return;
        }
        char LettersA[260];
        const int Count = Representatives(Next, LettersA);
        for (int Index = 0; Index < Count; ++Index) {
            if (Index > 0) Return(Head);
            KPAT_FlagsType Flags = 0;
            if (Root.ProcessLetter(LettersA[Index], &Flags, False, nullptr, 0) == 0) continue;
            AddNode(Head, LettersA[Index], Fingerprint());
        }
    }
}

// The tree's state hashed, and the runs that took a letter marked: from a
// snapshot when snapshots are kept (a loop instead of a walk), else by a walk.
std::uint64_t Explorer::Fingerprint() {
    if (!dSnapshotsActive) {
        // The words too, for comparing the state with one of the same hash.
        if (dComparable) dSnapshot.Save(dScratch.begin());
        StateWalk Walk(dReachedOP);
        return Walk.Of(*dRootP);
    }
    dSnapshot.Save(dScratch.begin());
    const std::uint64_t Hash = KPAT_HashSnapshot(dScratch.begin(), dWords);
    for (std::size_t Run = 0; Run < dRuns.Count() && dReachedOP != nullptr; ++Run) {
        if (dRuns[Run]->Matched() > 0) dReachedOP[Run] = true;
    }
    return Hash == 0 ? 1 : Hash;
}

// One mark for each run of the element explored, all cleared.
void Explorer::MakeRoomForReached() {
    const std::size_t Needed = static_cast<std::size_t>(dFormats) + 1;
    if (Needed > dReachedRoom) {
        delete[] dReachedOP;
        dReachedOP = new (std::nothrow) bool[Needed];
        dReachedRoom = dReachedOP != nullptr ? Needed : 0;
        if (dReachedOP == nullptr) dOutOfMemory = true;
    }
    if (dReachedOP != nullptr) std::memset(dReachedOP, 0, Needed);
}

// Adds a node for a state not seen before: one of the same hash is the
// same state only when their words are the same.
void Explorer::AddNode(int Parent, char Letter, std::uint64_t Hash) {
    const auto Seen = [&](std::size_t Index) { return dNodeHashA[Index] == Hash && SameState(static_cast<int>(Index)); };
    if (dIndex.Find(Hash, Seen) >= 0) return;
    if (dNodes == kMaxNodes) {
        dLimitHit = true;
        return;
    }
    dNodeHashA[dNodes] = Hash;
    dIndex.Add(Hash, [this](std::size_t Index) { return dNodeHashA[Index]; });
    dNodesA[dNodes] = {Parent, Letter, Parent < 0 ? 0 : dNodesA[Parent].Depth + 1};
    if (dSnapshotsActive) dSnapshot.Save(dSnapshotsOP + static_cast<std::size_t>(dNodes) * dWords);
    ++dNodes;
}

// Whether the state just reached (its words in dScratch) is the node's:
// from the node's snapshot, or by returning to the node (which the caller
// leaves again before it offers the next letter). Without the words, the
// hash alone says so.
bool Explorer::SameState(int NodeIndex) {
    if (!dComparable) return true;
    const std::size_t Bytes = dWords * sizeof(std::int32_t);
    if (dSnapshotsActive) {
        return std::memcmp(dSnapshotsOP + static_cast<std::size_t>(NodeIndex) * dWords, dScratch.begin(), Bytes) == 0;
    }
    Return(NodeIndex);
    dSnapshot.Save(dOther.begin());
    return std::memcmp(dOther.begin(), dScratch.begin(), Bytes) == 0;
}

std::size_t Explorer::Path(int NodeIndex, char* OutA, std::size_t Size) const {
    std::size_t Length = static_cast<std::size_t>(dNodesA[NodeIndex].Depth);
    if (Length > Size - 1) Length = Size - 1;
    OutA[Length] = '\0';
    for (int Index = NodeIndex; Index > 0; Index = dNodesA[Index].Parent) {
        const std::size_t At = static_cast<std::size_t>(dNodesA[Index].Depth) - 1;
        if (At < Length) OutA[At] = dNodesA[Index].Letter;
    }
    return Length;
}

// Puts the tree back into the node's state: from its snapshot, or by
// replaying its path. Either way it is charged as the replay, so that
// what is explored does not depend on which was used.
void Explorer::Return(int NodeIndex) {
    const long Length = dNodesA[NodeIndex].Depth;
    dBudget -= Length + 1;
    if (dBudget < 0) dLimitHit = true;
    if (dSnapshotsActive) {
        dSnapshot.Restore(dSnapshotsOP + static_cast<std::size_t>(NodeIndex) * dWords);
        return;
    }
    const std::size_t PathLength = Path(NodeIndex, dPathA, sizeof dPathA);
    KPAT_Replay(*dRootP, dPathA, PathLength);
}

// Room for a snapshot of every node, when the tree's state is small
// enough; otherwise nodes are returned to by replay.
void Explorer::PrepareSnapshots(KPAT_ElementClass& Root) {
    constexpr std::size_t kMaxSnapshotWords = 256 * 1024;
    dSnapshotsActive = false;
    dComparable = false;
    // Replay still explores the same states, but the caller hears of every
    // allocation that failed.
    if (!dSnapshot.Prepare(Root)) {
        dOutOfMemory = true;
        return;
    }
    dWords = dSnapshot.Words();
    dScratch.Clear();
    dOther.Clear();
    if (!dScratch.AppendCopies(dWords + 1, 0) || !dOther.AppendCopies(dWords + 1, 0)) {
        dOutOfMemory = true;
        return;
    }
    dComparable = true;
    const std::size_t SnapshotWords = dWords * kMaxNodes;
    if (SnapshotWords > kMaxSnapshotWords) return;
    dRuns.Clear();
    KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
        if (const KPAT_FormatClass* RunP = KPAT_ElementAs<KPAT_FormatClass>(Element)) dRuns.Append(RunP);
    });
    if (SnapshotWords > dSnapshotRoom) {
        delete[] dSnapshotsOP;
        dSnapshotsOP = new (std::nothrow) std::int32_t[SnapshotWords > 0 ? SnapshotWords : 1];
        dSnapshotRoom = dSnapshotsOP != nullptr ? SnapshotWords : 0;
    }
    if (dRuns.OutOfMemory() || dSnapshotsOP == nullptr) {
        dOutOfMemory = true;
        return;
    }
    dSnapshotsActive = true;
}

}  // namespace lint_detail
}  // namespace picmask
