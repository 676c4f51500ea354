// The hash index of a table of states, the one the automata built from a
// tree share (the checker's table, the snapshot table of the expression
// export and the canonical table, the lint's explorer). The owner keeps the
// states and says when two are the same; the index keeps their numbers, in
// room the owner gives (a checker's lies in its budget), open addressing,
// at most half full. The part in use starts small and doubles as states
// come, so that a table of few states never clears the room a large one
// would need.
#ifndef PICMASK_STATE_INDEX_H
#define PICMASK_STATE_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace picmask {

inline std::size_t RoundUpToPowerOfTwo(std::size_t Value) {
    std::size_t Power = 1;
    while (Power < Value) Power *= 2;
    return Power;
}

class StateIndex {
public:
    static constexpr std::size_t kFirstEntries = 64;

    // Room entries at EntriesA, a power of two; empties the index.
    void Attach(std::uint32_t* EntriesA, std::size_t Room) {
        dEntriesA = EntriesA;
        dRoom = Room;
        Clear();
    }

    void Clear() {
        dMask = (dRoom < kFirstEntries ? dRoom : kFirstEntries) - 1;
        dCount = 0;
        std::memset(dEntriesA, 0, (dMask + 1) * sizeof(std::uint32_t));
    }

    std::size_t Count() const { return dCount; }
    // Whether a state more keeps the index at most half full.
    bool HasRoom() const { return 2 * (dCount + 1) <= dRoom; }

    // The state with Hash that IsIt(State) says is the one looked for, or -1.
    template <class IsItFunction>
    std::int64_t Find(std::uint64_t Hash, IsItFunction IsIt) const {
        for (std::size_t Probe = Spread(Hash) & dMask;; Probe = (Probe + 1) & dMask) {
            const std::uint32_t Entry = dEntriesA[Probe];
            if (Entry == 0) return -1;
            if (IsIt(static_cast<std::size_t>(Entry - 1))) return static_cast<std::int64_t>(Entry - 1);
        }
    }

    // Adds the next state (numbered Count()) with Hash; when the part in use
    // is more than half full and the room allows, it doubles, and
    // HashOf(State) places every state again.
    template <class HashFunction>
    void Add(std::uint64_t Hash, HashFunction HashOf) {
        Place(dCount++, Hash);
        if (2 * dCount <= dMask + 1 || dMask + 1 == dRoom) return;
        dMask = 2 * dMask + 1;
        std::memset(dEntriesA, 0, (dMask + 1) * sizeof(std::uint32_t));
        for (std::size_t State = 0; State < dCount; ++State) Place(State, HashOf(State));
    }

private:
    static std::size_t Spread(std::uint64_t Hash) { return static_cast<std::size_t>(Hash ^ (Hash >> 29)); }

    void Place(std::size_t State, std::uint64_t Hash) {
        std::size_t Probe = Spread(Hash) & dMask;
        while (dEntriesA[Probe] != 0) Probe = (Probe + 1) & dMask;
        dEntriesA[Probe] = static_cast<std::uint32_t>(State + 1);
    }

    std::uint32_t* dEntriesA = nullptr;  // a state's number + 1, or 0 for an empty entry
    std::size_t dRoom = 0;
    std::size_t dMask = 0;  // the part in use, a power of two less one
    std::size_t dCount = 0;
};

}  // namespace picmask

#endif
