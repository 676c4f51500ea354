// The one minimisation of the automata built from a tree (the checker's
// table, the expression export's states): the coarsest split of the states
// into blocks such that two states of a block answer alike for every rest
// of a value. A step not taken (a refused byte) is an answer of its own.
//
// Hopcroft's refinement in Valmari's form: the states and the steps are two
// partitions refined against each other, each block split by the smaller
// half, so that a chain of 40,000 states takes a moment rather than 40,000
// rounds (O(m log n) for m steps taken).
#ifndef PICMASK_REFINE_PARTITION_H
#define PICMASK_REFINE_PARTITION_H

#include <cstddef>
#include <cstdint>

namespace picmask {

namespace refine_detail {

// A partition of the numbers below Size into sets, each set a range of
// Elements; a set is split by marking some of its members.
struct Partition {
    std::int32_t* Elements;  // the members, set after set
    std::int32_t* Location;  // where each member stands in Elements
    std::int32_t* SetOf;
    std::int32_t* First;     // each set's range [First, Past) in Elements
    std::int32_t* Past;
    std::int32_t* Marked;    // how many of a set's members are marked (they come first)
    std::int32_t* Touched;   // the sets with a member marked
    std::size_t Sets = 0;
    std::size_t TouchedCount = 0;

    // Takes 7 * Size numbers of Scratch; returns what is left.
    std::int32_t* Start(std::size_t Size, std::int32_t* ScratchA) {
        std::int32_t** const ArraysA[] = {&Elements, &Location, &SetOf, &First, &Past, &Marked, &Touched};
        for (std::int32_t** ArrayP : ArraysA) {
            *ArrayP = ScratchA;
            ScratchA += Size;
        }
        for (std::size_t Index = 0; Index < Size; ++Index) {
            Elements[Index] = Location[Index] = static_cast<std::int32_t>(Index);
            SetOf[Index] = 0;
            Marked[Index] = 0;
        }
        Sets = Size > 0 ? 1 : 0;
        if (Size > 0) {
            First[0] = 0;
            Past[0] = static_cast<std::int32_t>(Size);
        }
        return ScratchA;
    }

    void Mark(std::int32_t Element) {
        const std::int32_t Set = SetOf[Element];
        const std::int32_t At = Location[Element];
        const std::int32_t To = First[Set] + Marked[Set];
        Elements[At] = Elements[To];
        Location[Elements[At]] = At;
        Elements[To] = Element;
        Location[Element] = To;
        if (Marked[Set]++ == 0) Touched[TouchedCount++] = Set;
    }

    // Every set with members marked and unmarked becomes two: the smaller
    // part is the new set.
    void Split() {
        while (TouchedCount > 0) {
            const std::int32_t Set = Touched[--TouchedCount];
            const std::int32_t Middle = First[Set] + Marked[Set];
            if (Middle == Past[Set]) {
                Marked[Set] = 0;
                continue;
            }
            const std::int32_t New = static_cast<std::int32_t>(Sets++);
            if (Marked[Set] <= Past[Set] - Middle) {
                First[New] = First[Set];
                Past[New] = First[Set] = Middle;
            } else {
                Past[New] = Past[Set];
                First[New] = Past[Set] = Middle;
            }
            for (std::int32_t Index = First[New]; Index < Past[New]; ++Index) SetOf[Elements[Index]] = New;
            Marked[Set] = Marked[New] = 0;
        }
    }
};

}  // namespace refine_detail

// Items grouped by the state they lead to, by a counting sort: the items
// into State are ItemsA[StartA[State]] up to ItemsA[StartA[State + 1]].
// TargetOf(Item) is the state, or -1 to leave the item out; ValueOf(Item)
// is what is kept of it. StartA has States + 1 entries, ItemsA one for each
// item kept.
template <class TargetFunction, class ValueFunction>
void GroupByTarget(std::size_t States, std::size_t Items, TargetFunction TargetOf, ValueFunction ValueOf,
                   std::int32_t* StartA, std::int32_t* ItemsA) {
    for (std::size_t State = 0; State <= States; ++State) StartA[State] = 0;
    for (std::size_t Item = 0; Item < Items; ++Item) {
        const std::int32_t Target = TargetOf(Item);
        if (Target >= 0) ++StartA[Target + 1];
    }
    for (std::size_t State = 0; State < States; ++State) StartA[State + 1] += StartA[State];
    for (std::size_t Item = 0; Item < Items; ++Item) {
        const std::int32_t Target = TargetOf(Item);
        if (Target >= 0) ItemsA[StartA[Target]++] = ValueOf(Item);
    }
    for (std::size_t State = States; State > 0; --State) StartA[State] = StartA[State - 1];
    StartA[0] = 0;
}

// The steps Next takes (not -1) from States states over Columns columns.
template <class NextFunction>
std::size_t StepsTaken(std::size_t States, std::size_t Columns, NextFunction Next) {
    std::size_t Steps = 0;
    for (std::size_t State = 0; State < States; ++State) {
        for (std::size_t Column = 0; Column < Columns; ++Column) Steps += Next(State, Column) >= 0 ? 1 : 0;
    }
    return Steps;
}

// The scratch RefinePartition needs, in numbers, for that many steps.
inline std::size_t RefinePartitionScratch(std::size_t States, std::size_t Steps) {
    return 8 * States + 11 * Steps + 1;
}

// Refines the blocks in BlockA (States entries, each a number below States:
// the caller's first split, such as whether a state accepts) over
// Next(State, Column), the state a step leads to or -1, for Columns columns.
// Steps is StepsTaken(States, Columns, Next), ScratchA has
// RefinePartitionScratch(States, Steps) numbers: nothing is allocated here.
// On return BlockA[State] is its block, numbered from 0 in the order of the
// blocks' least states, and FirstA[Block] that least state; returns the
// number of blocks.
template <class NextFunction>
std::size_t RefinePartition(std::size_t States, std::size_t Columns, NextFunction Next, std::int32_t* BlockA,
                            std::int32_t* FirstA, std::size_t Steps, std::int32_t* ScratchA) {
    if (States == 0) return 0;
    refine_detail::Partition Blocks, Cords;  // cords: the steps alike so far
    ScratchA = Blocks.Start(States, ScratchA);
    // The caller's split, one block number at a time.
    std::int32_t MostBlock = 0;
    for (std::size_t State = 0; State < States; ++State) MostBlock = BlockA[State] > MostBlock ? BlockA[State] : MostBlock;
    for (std::int32_t Block = 1; Block <= MostBlock; ++Block) {
        for (std::size_t State = 0; State < States; ++State) {
            if (BlockA[State] == Block) Blocks.Mark(static_cast<std::int32_t>(State));
        }
        Blocks.Split();
    }
    // The steps, column after column: each step's state, target and column.
    std::int32_t* const FromA = ScratchA;
    std::int32_t* const ToA = FromA + Steps;
    std::int32_t* const ColumnA = ToA + Steps;
    std::int32_t* const IntoA = ColumnA + Steps;   // the steps by target
    std::int32_t* const IntoStartA = IntoA + Steps;  // States + 1 entries
    ScratchA = IntoStartA + States + 1;
    std::size_t Step = 0;
    for (std::size_t Column = 0; Column < Columns; ++Column) {
        for (std::size_t State = 0; State < States; ++State) {
            const std::int32_t To = Next(State, Column);
            if (To < 0) continue;
            FromA[Step] = static_cast<std::int32_t>(State);
            ToA[Step] = To;
            ColumnA[Step++] = static_cast<std::int32_t>(Column);
        }
    }
    GroupByTarget(
        States, Steps, [ToA](std::size_t Index) { return ToA[Index]; },
        [](std::size_t Index) { return static_cast<std::int32_t>(Index); }, IntoStartA, IntoA);
    // The first cords: the steps of one column each.
    Cords.Start(Steps, ScratchA);
    if (Steps > 0) {
        Cords.Sets = 0;
        for (std::size_t Index = 0; Index < Steps; ++Index) {
            if (Index > 0 && ColumnA[Index] != ColumnA[Index - 1]) {
                Cords.Past[Cords.Sets++] = static_cast<std::int32_t>(Index);
                Cords.First[Cords.Sets] = static_cast<std::int32_t>(Index);
            }
            Cords.SetOf[Index] = static_cast<std::int32_t>(Cords.Sets);
        }
        Cords.Past[Cords.Sets++] = static_cast<std::int32_t>(Steps);
    }
    // Each cord splits the blocks by which states take one of its steps;
    // each new block splits the cords by which steps lead into it.
    std::size_t Block = 1;
    for (std::size_t Cord = 0; Cord < Cords.Sets; ++Cord) {
        for (std::int32_t Index = Cords.First[Cord]; Index < Cords.Past[Cord]; ++Index) {
            Blocks.Mark(FromA[Cords.Elements[Index]]);
        }
        Blocks.Split();
        for (; Block < Blocks.Sets; ++Block) {
            for (std::int32_t Index = Blocks.First[Block]; Index < Blocks.Past[Block]; ++Index) {
                const std::int32_t State = Blocks.Elements[Index];
                for (std::int32_t Into = IntoStartA[State]; Into < IntoStartA[State + 1]; ++Into) {
                    Cords.Mark(IntoA[Into]);
                }
            }
            Cords.Split();
        }
    }
    // Blocks numbered by their least states.
    std::int32_t* const NumberA = Blocks.Touched;
    for (std::size_t Set = 0; Set < Blocks.Sets; ++Set) NumberA[Set] = -1;
    std::size_t Count = 0;
    for (std::size_t State = 0; State < States; ++State) {
        std::int32_t& Number = NumberA[Blocks.SetOf[State]];
        if (Number < 0) {
            Number = static_cast<std::int32_t>(Count);
            FirstA[Count++] = static_cast<std::int32_t>(State);
        }
        BlockA[State] = Number;
    }
    return Count;
}

}  // namespace picmask

#endif
