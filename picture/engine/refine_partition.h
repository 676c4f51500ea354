// Moore's refinement: the one minimisation of the automata built from a
// tree (the checker's table, the expression export's states). States start
// in the blocks the caller puts them in (whether they accept), and are split
// by the blocks their steps lead to until nothing splits: then two states
// in one block answer alike for every rest of a value.
#ifndef PICMASK_REFINE_PARTITION_H
#define PICMASK_REFINE_PARTITION_H

#include <cstddef>
#include <cstdint>

namespace picmask {

// Refines the blocks in BlockA (States entries, each block a number below
// States) over Next(State, Column), the state a step leads to or -1 for a
// step not taken, for Columns columns. On return BlockA[State] is its
// block, numbered from 0 in the order of the blocks' least states, and
// FirstA[Block] that least state; returns the number of blocks. The caller
// gives the scratch, so that nothing is allocated here: NewBlockA and FirstA
// of States entries, BucketsA of BucketCount, a power of two of at least
// twice States.
template <class NextFunction>
std::size_t RefinePartition(std::size_t States, std::size_t Columns, NextFunction Next, std::int32_t* BlockA,
                            std::int32_t* NewBlockA, std::int32_t* FirstA, std::int32_t* BucketsA,
                            std::size_t BucketCount) {
    const auto StepBlock = [&](std::size_t State, std::size_t Column) -> std::int32_t {
        const std::int32_t To = Next(State, Column);
        return To < 0 ? -1 : BlockA[static_cast<std::size_t>(To)];
    };
    // Alike: in one block, and each step to one block.
    const auto Alike = [&](std::size_t Left, std::size_t Right) {
        if (BlockA[Left] != BlockA[Right]) return false;
        for (std::size_t Column = 0; Column < Columns; ++Column) {
            if (StepBlock(Left, Column) != StepBlock(Right, Column)) return false;
        }
        return true;
    };
    std::size_t Blocks = 0;
    for (;;) {
        for (std::size_t Bucket = 0; Bucket < BucketCount; ++Bucket) BucketsA[Bucket] = -1;
        std::size_t Count = 0;
        // A state's signature (its block and its steps' blocks) finds the
        // new block of the states alike, by a hash of it.
        for (std::size_t State = 0; State < States; ++State) {
            std::uint64_t Hash = static_cast<std::uint64_t>(BlockA[State]) * 0x9e3779b97f4a7c15ull;
            for (std::size_t Column = 0; Column < Columns; ++Column) {
                Hash = (Hash ^ static_cast<std::uint32_t>(StepBlock(State, Column))) * 0x100000001b3ull;
            }
            std::size_t Bucket = static_cast<std::size_t>(Hash ^ (Hash >> 31)) & (BucketCount - 1);
            for (; BucketsA[Bucket] >= 0; Bucket = (Bucket + 1) & (BucketCount - 1)) {
                if (Alike(static_cast<std::size_t>(FirstA[BucketsA[Bucket]]), State)) break;
            }
            if (BucketsA[Bucket] < 0) {
                BucketsA[Bucket] = static_cast<std::int32_t>(Count);
                FirstA[Count++] = static_cast<std::int32_t>(State);
            }
            NewBlockA[State] = BucketsA[Bucket];
        }
        for (std::size_t State = 0; State < States; ++State) BlockA[State] = NewBlockA[State];
        if (Count == Blocks) return Count;
        Blocks = Count;
    }
}

}  // namespace picmask

#endif
