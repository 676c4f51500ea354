// From a minimal automaton to a regular expression: its states are
// eliminated one at a time (the one with the fewest ways through it first),
// each leaving the expressions of the paths through it on the edges around
// it; then the expression is written in a flavor's syntax.
#ifndef PICMASK_REGEX_EXPRESSION_H
#define PICMASK_REGEX_EXPRESSION_H

#include <cstddef>
#include <cstdint>

#include <picmask/regex.h>

#include "automaton.h"
#include "growing_array.h"

namespace picmask {
namespace regex_detail {

// The expressions, each made once (equal expressions are the same node),
// so that a repeated part is seen as repeated.
class ExpressionStore {
public:
    enum class Kind : std::uint8_t { Empty, Symbols, Concat, Alt, Star };
    struct Node {
        Kind What;
        std::int32_t Left;   // Concat, Alt: the two parts; Star: the part repeated
        std::int32_t Right;
        SymbolSet Set;       // Symbols
    };
    static constexpr std::int32_t kNone = -1;  // no path at all

    std::int32_t Empty();
    std::int32_t Symbols(const SymbolSet& Set);
    std::int32_t Concat(std::int32_t Left, std::int32_t Right);
    std::int32_t Alt(std::int32_t Left, std::int32_t Right);
    std::int32_t Star(std::int32_t Part);

    // A choice made as it stands, for a caller that keeps its own order.
    std::int32_t MakeChoice(std::int32_t Left, std::int32_t Right) { return Make({Kind::Alt, Left, Right, {}}); }

    const Node& operator[](std::int32_t Id) const { return dNodes[static_cast<std::size_t>(Id)]; }
    std::size_t Count() const { return dNodes.Count(); }
    // Memory ran out, or more nodes were made than any sensible expression holds.
    bool Failed() const { return OutOfMemory() || dTooLarge; }
    bool OutOfMemory() const { return dOutOfMemory || dNodes.OutOfMemory() || dBuckets.OutOfMemory(); }

private:
    // How far into two sequences a common ending is looked for.
    static constexpr std::size_t kSuffixLimit = 32;
    // How many alternatives a new one is tried against for factoring.
    static constexpr std::size_t kMemberLimit = 32;

    std::int32_t Make(const Node& Wanted);
    static constexpr int kMostFactoringDepth = 48;
    static constexpr std::size_t kMostFactorings = 2048;

    std::int32_t Choose(std::int32_t Left, std::int32_t Right);
    std::int32_t WithoutEmpty(std::int32_t Id, bool* OptionalP);
    std::int32_t Join(std::int32_t Left, std::int32_t Right);
    std::int32_t Factored(std::int32_t Left, std::int32_t Right);
    std::int32_t Prefix(std::int32_t Id, std::int32_t Suffix);

    GrowingArray<Node> dNodes;
    GrowingArray<std::int32_t> dBuckets;
    GrowingArray<std::int32_t> dParts;  // Concat's scratch
    int dFactoringDepth = 0;
    std::size_t dFactoringsLeft = 0;
    bool dOutOfMemory = false;
    bool dTooLarge = false;
};

// The expression of the automaton's language; kNone when it has none.
// False without memory or past the limits.
bool EliminateStates(const Automaton& Machine, ExpressionStore& Store, std::int32_t* ExpressionP);

// The expression of an automaton that is a chain (each state leads to one
// next state, none met before, the last maybe to itself), written from its
// end with no table of states: as long as its answer, however many states
// (*1500# is \d{1500}). False when the automaton is no chain, or without
// memory (*OutOfMemoryP then set).
bool WriteChain(const Automaton& Machine, ExpressionStore& Store, std::int32_t* ExpressionP, bool* OutOfMemoryP);

// Writes the anchored expression in Flavor's syntax; returns its length,
// RegexLengthLimit + 1 when it would be longer than that, or kNoMemory.
// *PastLimitP: why the flavor's engine would not take it (groups nested
// too deep, code too large, too complex), or null.
constexpr std::size_t kNoMemory = ~std::size_t{0};
std::size_t WriteExpression(const ExpressionStore& Store, std::int32_t Expression, const Alphabet& Symbols,
                            RegexFlavor Flavor, char* Out, std::size_t OutSize, const char** PastLimitP);

}  // namespace regex_detail
}  // namespace picmask

#endif
