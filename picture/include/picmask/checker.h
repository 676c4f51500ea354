// picmask::Checker: whole-value checking at the speed of a table lookup per byte.
//
//     picmask::Checker Phone("(###) ###-####");            // compiles the picture
//     if (!Phone.Ready()) { /* does not compile, or no memory */ }
//     picmask::CheckResult R = Phone.Check(Value, Length);  // exactly picmask::CheckValue's answer
//     bool Ok = Phone.IsComplete(Value, Length);         // R.Status == Complete, sooner
//
// The answers are those of picmask::CheckValue (<picmask/value.h>), the reference,
// for every picture and every value: the checker runs a deterministic
// automaton whose states are snapshots of the picture's own tree and whose
// steps the tree itself computes, the first time each is needed. Bytes that
// no position of the picture tells apart share one column of the table.
//
// Memory is bounded by the budget given to the constructor, which allocates
// all of it: Check allocates nothing and throws nothing. A picture of few
// states (at most 64, and 2,048 steps) has every step built by the
// constructor, which then keeps a block of the table's own size rather
// than the whole budget; it also knows then the lengths of complete values,
// and whether its states form a chain, whose values it checks a position
// at a time, eight bytes a word where it can: a chain then keeps no table
// at all (the phone picture's checker holds 1.3 KiB). Where the processor
// has masked byte loads (AVX-512), such a chain of at most 32 steps is
// judged in one vector, and a table whose values lie along at most 32 short
// paths (the weekday names) every path at once; another of at most 15
// states is walked with a state in each lane of a vector, where the
// processor has byte shuffles. Neither keeps a table. When the table
// fills, it is cleared and built again from the current state; when a value
// fills it again with little progress (a picture such as *40000# has more
// states than any budget holds), that value is finished on the tree itself.
// The budget changes the speed only, never an answer. The compiled tree is
// not counted in the budget.
//
// Check changes the checker's table, so a checker serves one thread at a
// time; give each thread its own.
#ifndef PICMASK_CHECKER_H
#define PICMASK_CHECKER_H

#include <cstddef>

#include <picmask/value.h>

namespace picmask {

class PICMASK_API Checker {
public:
    static constexpr std::size_t DefaultBudget = 256 * 1024;

    // What the checker builds besides its table. Canonical: a second table,
    // made whole now, for IsCanonical at a lookup per byte.
    enum Options { Plain = 0, Canonical = 1 };

    // Compiles the NUL-terminated picture and sets up an automaton within
    // Budget bytes (raised to the least that holds a few states).
    explicit Checker(const char* Picture, std::size_t Budget = DefaultBudget, Options With = Plain);
    ~Checker();

    // False when the picture does not compile or memory ran out.
    bool Ready() const { return dAutomatonP != nullptr; }

    // Complete, Incomplete or Refused at the first byte not taken; an invalid
    // checker refuses every value at position 0.
    CheckResult Check(const char* Value, std::size_t Length);

    // Check(Value, Length).Status == ValueStatus::Complete, sooner: a value
    // of a length that no complete value has is refused unread, when the
    // constructor built every step (see above) and so knows those lengths.
    bool IsComplete(const char* Value, std::size_t Length);

    // IsComplete, and the value is exactly what typing it stores: the
    // canonical check's verdict (picmask::IsCanonical). With the Canonical
    // option, for a picture whose steps were all built at construction, it
    // is a second lookup per byte; values with bytes above 0x7f, a picture
    // whose typing has more than 256 states, and every other checker ask the
    // tree, which types the value.
    bool IsCanonical(const char* Value, std::size_t Length);

    // Check(Value, Length).Status; Canonically, a complete value that is
    // not what typing stores is Refused, as the canonical check says (the
    // canonical verdict first, so that a value that passes is read once).
    ValueStatus StatusOf(const char* Value, std::size_t Length, bool Canonically);

    // The reason for a result of Check, in picmask::DescribeCheck's words and
    // from the checker's own tree: "expected '(', not '5'"; "" when complete.
    std::size_t Describe(const char* Value, std::size_t Length, const CheckResult& Result, char* Reason,
                         std::size_t ReasonRoom);

    // The checker's own compiled picture, for the value API's other calls
    // (format, explain); null when the checker is not valid. The table is
    // built from snapshots, never from the state the tree was left in, so
    // using the picture between checks changes no answer of Check.
    KPAT_PictureClass* Picture();

    struct Statistics {
        std::size_t States;       // states in the table now
        std::size_t StateLimit;   // states the budget holds
        std::size_t Classes;      // byte classes: columns of the table
        std::size_t StatesBuilt;  // states built since construction
        std::size_t Clears;       // times the full table was cleared
        std::size_t TreeValues;   // values finished on the tree
        std::size_t Bytes;        // memory allocated for the automaton
        // Known when the constructor built every step, else 0 and SIZE_MAX:
        // the lengths of the shortest and longest complete values (SIZE_MAX
        // when there is no longest, and 0 for both when none is complete).
        std::size_t LeastLength;
        std::size_t MostLength;
        // When the states form a chain (each has one next state, whichever
        // byte is taken) of at most 63 steps, maybe ending in a state that
        // takes its bytes back to itself (the digits of *#), the value is
        // checked a position at a time with loads that do not wait on each
        // other: the positions told apart, the steps and one for such a
        // last state; else 0.
        std::size_t ChainPositions;
        // Where the processor has masked byte loads (AVX-512 BW and VL), a
        // chain of at most 32 steps that does not loop is judged in one
        // vector (1), and a table that is no chain, whose values lie along
        // at most 32 paths of at most 15 steps (the weekday names: 7), in a
        // few vectors, every path at once: those paths; else 0.
        std::size_t Paths;
        // Otherwise, when the table has at most 15 states (those that answer
        // alike for every rest of a value counted as one) and the processor
        // has byte shuffles (SSSE3), the value is walked with a state in each
        // lane of a vector, one shuffle a byte: those states; else 0.
        std::size_t LaneStates;
        // The canonical table's states and memory, which the budget does not
        // count (at most 256 states); 0 when there is none.
        std::size_t CanonicalStates;
        std::size_t CanonicalBytes;
    };
    Statistics Stats() const;

    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

private:
    class Automaton;
    Automaton* dAutomatonP;
};

}  // namespace picmask

#endif
