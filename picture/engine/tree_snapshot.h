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

#endif
