// A table of states known by their snapshots, which grows as they come.
#ifndef PICMASK_SNAPSHOT_TABLE_H
#define PICMASK_SNAPSHOT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "growing_array.h"
#include "tree_snapshot.h"

namespace picmask {

// The states an automaton built from a tree has so far, each a snapshot of
// Words words (the tree's, and whatever else tells its states apart), by
// their hash and their words: the expression export's states and the
// checker's canonical table. At most Limit states.
class SnapshotTable {
public:
    SnapshotTable(std::size_t Words, std::size_t Limit) : dWords(Words), dLimit(Limit) {}

    bool Allocate() { return Rehash(64); }
    // The state with these words, added when new; -1 past the limit, -2
    // without memory.
    int Intern(const std::int32_t* WordsA) {
        // At most half full, so that a search ends soon.
        if (2 * (dCount + 1) > dBuckets.Count() && !Rehash(2 * dBuckets.Count())) return -2;
        std::size_t Bucket = static_cast<std::size_t>(KPAT_HashSnapshot(WordsA, dWords)) & dMask;
        for (; dBuckets[Bucket] >= 0; Bucket = (Bucket + 1) & dMask) {
            const std::int32_t State = dBuckets[Bucket];
            if (std::memcmp(Of(State), WordsA, dWords * sizeof(std::int32_t)) == 0) return State;
        }
        if (dCount == dLimit) return -1;
        if (dWords > 0) {
            for (std::size_t Index = 0; Index < dWords; ++Index) dSnapshots.Append(WordsA[Index]);
            if (dSnapshots.OutOfMemory()) return -2;
        }
        dBuckets[Bucket] = static_cast<std::int32_t>(dCount);
        return static_cast<int>(dCount++);
    }
    const std::int32_t* Of(std::int32_t State) const {
        return dSnapshots.begin() + static_cast<std::size_t>(State) * dWords;
    }
    std::size_t Count() const { return dCount; }

private:
    // Room for Buckets entries, every state placed again.
    bool Rehash(std::size_t Buckets) {
        dBuckets.Clear();
        if (!dBuckets.AppendCopies(Buckets, -1)) return false;
        dMask = Buckets - 1;
        for (std::size_t State = 0; State < dCount; ++State) {
            std::size_t Bucket =
                static_cast<std::size_t>(KPAT_HashSnapshot(Of(static_cast<std::int32_t>(State)), dWords)) & dMask;
            while (dBuckets[Bucket] >= 0) Bucket = (Bucket + 1) & dMask;
            dBuckets[Bucket] = static_cast<std::int32_t>(State);
        }
        return true;
    }

    std::size_t dWords;
    std::size_t dLimit;
    std::size_t dCount = 0;
    std::size_t dMask = 0;
    GrowingArray<std::int32_t> dBuckets;
    GrowingArray<std::int32_t> dSnapshots;
};

}  // namespace picmask

#endif
