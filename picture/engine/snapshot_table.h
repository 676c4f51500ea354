// A table of states known by their snapshots, which grows as they come.
#ifndef PICMASK_SNAPSHOT_TABLE_H
#define PICMASK_SNAPSHOT_TABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "growing_array.h"
#include "state_index.h"
#include "tree_snapshot.h"

namespace picmask {

// The states an automaton built from a tree has so far, each a snapshot of
// Words words (the tree's, and whatever else tells its states apart), by
// their hash and their words: the expression export's states and the
// checker's canonical table. At most Limit states.
class SnapshotTable {
public:
    SnapshotTable(std::size_t Words, std::size_t Limit) : dWords(Words), dLimit(Limit) {}
    ~SnapshotTable() { delete[] dEntriesA; }
    SnapshotTable(const SnapshotTable&) = delete;
    SnapshotTable& operator=(const SnapshotTable&) = delete;

    // The index's first room; false without memory. It grows with the
    // states, up to the room of Limit states, so that a table of few
    // states takes little whatever its limit.
    bool Allocate() { return Reserve(std::min(RoundUpToPowerOfTwo(2 * dLimit), kFirstRoom)); }
    // The state with these words, added when new; -1 past the limit, -2
    // without memory.
    int Intern(const std::int32_t* WordsA) {
        const std::uint64_t Hash = KPAT_HashSnapshot(WordsA, dWords);
        const std::int64_t Found = dIndex.Find(Hash, [&](std::size_t State) {
            return dWords == 0 || std::memcmp(Of(static_cast<std::int32_t>(State)), WordsA,
                                              dWords * sizeof(std::int32_t)) == 0;
        });
        if (Found >= 0) return static_cast<int>(Found);
        if (Count() == dLimit) return -1;
        if (!dIndex.HasRoom() && !Reserve(2 * dRoom)) return -2;
        if (dWords > 0) {
            for (std::size_t Index = 0; Index < dWords; ++Index) dSnapshots.Append(WordsA[Index]);
            if (dSnapshots.OutOfMemory()) return -2;
        }
        dIndex.Add(Hash, [this](std::size_t State) {
            return KPAT_HashSnapshot(Of(static_cast<std::int32_t>(State)), dWords);
        });
        return static_cast<int>(Count() - 1);
    }
    const std::int32_t* Of(std::int32_t State) const {
        return dSnapshots.begin() + static_cast<std::size_t>(State) * dWords;
    }
    std::size_t Count() const { return dIndex.Count(); }

private:
    static constexpr std::size_t kFirstRoom = 1024;

    // Room entries for the index, every state placed in it again.
    bool Reserve(std::size_t Room) {
        std::uint32_t* const EntriesA = new (std::nothrow) std::uint32_t[Room];
        if (EntriesA == nullptr) return false;
        const std::size_t States = Count();
        delete[] dEntriesA;
        dEntriesA = EntriesA;
        dRoom = Room;
        dIndex.Attach(dEntriesA, Room);
        const auto HashOf = [this](std::size_t State) {
            return KPAT_HashSnapshot(Of(static_cast<std::int32_t>(State)), dWords);
        };
        for (std::size_t State = 0; State < States; ++State) dIndex.Add(HashOf(State), HashOf);
        return true;
    }

    std::size_t dWords;
    std::size_t dLimit;
    std::uint32_t* dEntriesA = nullptr;  // the index's room
    std::size_t dRoom = 0;
    StateIndex dIndex;
    GrowingArray<std::int32_t> dSnapshots;
};

}  // namespace picmask

#endif
