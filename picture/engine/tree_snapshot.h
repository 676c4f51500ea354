// Snapshots of a tree's matching state: every element's own state words
// side by side, in the order of the picture. A pass that explores the
// states a picture reaches saves a state this way and returns to it without
// replaying the letters that led there.
#ifndef PICMASK_TREE_SNAPSHOT_H
#define PICMASK_TREE_SNAPSHOT_H

#include <cstddef>
#include <cstdint>

#include "growing_array.h"
#include "walk.h"

// A hash of snapshot words: one multiply and shift a word, for the passes
// that hash every state they meet. Start from KPAT_SnapshotHashSeed.
constexpr std::uint64_t KPAT_SnapshotHashSeed = 1469598103934665603ull;
inline void KPAT_MixSnapshotWord(std::uint64_t& Hash, std::int32_t Word) {
    Hash = (Hash ^ static_cast<std::uint32_t>(Word)) * 0x9e3779b97f4a7c15ull;
    Hash ^= Hash >> 29;
}
inline std::uint64_t KPAT_HashSnapshot(const std::int32_t* WordsA, std::size_t Count) {
    std::uint64_t Hash = KPAT_SnapshotHashSeed;
    for (std::size_t Index = 0; Index < Count; ++Index) KPAT_MixSnapshotWord(Hash, WordsA[Index]);
    return Hash;
}

// Saves Root's whole matching state into WordsA, which has room for Room
// words, without allocating; false (nothing usable written) when the tree
// needs more. KPAT_RestoreTree puts back what a successful save wrote.
inline bool KPAT_SaveTree(const KPAT_ElementClass& Root, std::int32_t* WordsA, std::size_t Room) {
    std::size_t Used = 0;
    bool Fits = true;
    KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
        const std::size_t Words = static_cast<std::size_t>(Element.StateWords());
        if (!Fits || Words > Room - Used) {
            Fits = false;
            return;
        }
        Element.SaveState(WordsA + Used);
        Used += Words;
    });
    return Fits;
}

inline void KPAT_RestoreTree(KPAT_ElementClass& Root, const std::int32_t* WordsA) {
    std::size_t Used = 0;
    KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
        // The walk only reads; restoring is this pass's own change to the tree.
        auto& Changed = const_cast<KPAT_ElementClass&>(Element);
        Changed.RestoreState(WordsA + Used);
        Used += static_cast<std::size_t>(Element.StateWords());
    });
}

class KPAT_TreeSnapshotClass {
public:
    // Lists Root's elements; false when there is no memory for the list.
    bool Prepare(KPAT_ElementClass& Root) {
        dSlots.Clear();
        dWords = 0;
        KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
            // The pass drives this tree's state; the walk itself only reads.
            dSlots.Append({const_cast<KPAT_ElementClass*>(&Element), dWords});
            dWords += static_cast<std::size_t>(Element.StateWords());
        });
        return !dSlots.OutOfMemory();
    }
    // Words in one snapshot.
    std::size_t Words() const { return dWords; }
    void Save(std::int32_t* WordsA) const {
        for (const Slot& One : dSlots) One.ElementP->SaveState(WordsA + One.FirstWord);
    }
    void Restore(const std::int32_t* WordsA) const {
        for (const Slot& One : dSlots) One.ElementP->RestoreState(WordsA + One.FirstWord);
    }

private:
    struct Slot {
        KPAT_ElementClass* ElementP;
        std::size_t FirstWord;
    };
    picmask::GrowingArray<Slot> dSlots;
    std::size_t dWords = 0;
};

// Makes snapshots canonical, so that states that answer alike for every
// rest of a value are one state. Two kinds of subtree answer alike
// whatever their words hold:
// - one no letter can reach any more: a sequence's members before its
//   current one, an alternate's members but the one it chose, an optional
//   element's left part once its right part is active. Its words become
//   those of its initial state.
// - one that is finished: it takes no letter and is done with every one
//   (a repetition's element between passes, an alternate whose choice is
//   complete). Its words become those of the first finished state of that
//   subtree seen, for subtrees of at most kFinishedWords words.
// A settled snapshot restores a tree that answers every letter as the one
// it was saved from, and the passes that intern snapshots (the checker,
// the expression export) then meet fewer states. Nothing allocates after
// Prepare.
class KPAT_SnapshotSettlerClass {
public:
    static constexpr std::size_t kFinishedWords = 64;

    // Root must be in its initial state. Snapshots are laid out as
    // KPAT_SaveTree and KPAT_TreeSnapshotClass lay them out.
    bool Prepare(const KPAT_ElementClass& Root) {
        dNodes.Clear();
        dInitial.Clear();
        dFinished.Clear();
        std::size_t Word = 0;
        picmask::GrowingArray<std::size_t> Open;  // the nodes whose subtree is not closed yet, by depth
        bool Failed = false;
        KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int Depth) {
            if (Failed) return;
            while (Open.Count() > static_cast<std::size_t>(Depth)) {
                dNodes[Open[Open.Count() - 1]].End = Word;
                dNodes[Open[Open.Count() - 1]].Next = dNodes.Count();
                Open.Pop();
            }
            Open.Append(dNodes.Count());
            dNodes.Append({&Element, Word, Word, 0, kNone, false});
            Failed = Open.OutOfMemory() || dNodes.OutOfMemory();
            Word += static_cast<std::size_t>(Element.StateWords());
        });
        if (Failed) return false;
        while (Open.Count() > 0) {
            dNodes[Open[Open.Count() - 1]].End = Word;
            dNodes[Open[Open.Count() - 1]].Next = dNodes.Count();
            Open.Pop();
        }
        if (!dInitial.AppendCopies(Word + 1, 0) || !KPAT_SaveTree(Root, dInitial.begin(), Word + 1)) return false;
        std::size_t Room = 0;
        for (Node& One : dNodes) {
            if (One.End - One.First > kFinishedWords) continue;
            One.FinishedAt = Room;
            Room += One.End - One.First;
        }
        if (!dFinished.AppendCopies(Room + 1, 0) || !dClosed.AppendCopies(dNodes.Count() + 1, false)) return false;
        return true;
    }

    // Gives back what Prepare took, when no snapshot is settled any more.
    void Release() {
        dNodes.Release();
        dInitial.Release();
        dFinished.Release();
        dClosed.Release();
    }

    // Settles WordsA, just saved from Root (which is in the state it holds).
    void Settle(std::int32_t* WordsA) {
        for (std::size_t Index = 0; Index < dNodes.Count(); ++Index) dClosed[Index] = false;
        for (std::size_t Index = 0; Index < dNodes.Count();) {
            Node& One = dNodes[Index];
            if (dClosed[Index]) {
                Copy(dInitial.begin() + One.First, WordsA + One.First, One.End - One.First);
                Index = One.Next;
                continue;
            }
            if (One.FinishedAt != kNone && One.End > One.First && Finished(*One.ElementP)) {
                std::int32_t* CanonicalP = dFinished.begin() + One.FinishedAt;
                if (!One.FinishedSeen) {
                    Copy(WordsA + One.First, CanonicalP, One.End - One.First);
                    One.FinishedSeen = true;
                }
                Copy(CanonicalP, WordsA + One.First, One.End - One.First);
                Index = One.Next;
                continue;
            }
            CloseChildren(Index);
            ++Index;
        }
    }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    struct Node {
        const KPAT_ElementClass* ElementP;
        std::size_t First;  // its words and its subtree's: [First, End)
        std::size_t End;
        std::size_t Next;        // the node after its subtree
        std::size_t FinishedAt;  // its canonical finished words in dFinished, or kNone
        bool FinishedSeen;
    };

    static void Copy(const std::int32_t* FromP, std::int32_t* ToP, std::size_t Words) {
        for (std::size_t Index = 0; Index < Words; ++Index) ToP[Index] = FromP[Index];
    }

    static bool Finished(const KPAT_ElementClass& Element) {
        KPAT_NextLettersClass Next;
        Element.NextLetters(&Next, False);
        return Next.dTaken.Empty() && Next.dDone.Contains(KPAT_LetterSetClass::All());
    }

    // Marks the children of the node that no letter reaches any more.
    void CloseChildren(std::size_t Index) {
        const KPAT_ElementClass& Element = *dNodes[Index].ElementP;
        int Open = -1;  // the one child a letter may still reach, or -1 for all
        int ClosedBelow = 0;  // children before this one are closed
        if (const KPAT_SequenceClass* SequenceP = KPAT_ElementAs<KPAT_SequenceClass>(Element)) {
            ClosedBelow = SequenceP->CurrentEl();
        } else if (const KPAT_AlternateClass* AlternateP = KPAT_ElementAs<KPAT_AlternateClass>(Element)) {
            Open = AlternateP->SelectedEl();
            if (Open < 0) return;
        } else if (const KPAT_OptionalClass* OptionalP = KPAT_ElementAs<KPAT_OptionalClass>(Element)) {
            if (OptionalP->State() != KPAT_OptionalClass::KPAT_fRightActive) return;
            ClosedBelow = 1;
        } else {
            return;
        }
        int Child = 0;
        for (std::size_t At = Index + 1; At < dNodes[Index].Next; At = dNodes[At].Next, ++Child) {
            if (Child < ClosedBelow || (Open >= 0 && Child != Open)) dClosed[At] = true;
        }
    }

    picmask::GrowingArray<Node> dNodes;  // in the order of the walk
    picmask::GrowingArray<std::int32_t> dInitial;
    picmask::GrowingArray<std::int32_t> dFinished;
    picmask::GrowingArray<bool> dClosed;
};

#endif
