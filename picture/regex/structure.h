// A second way to an expression: the picture's own structure spelt out (a
// sequence as parts in a row, {a,b} as a choice, [x] as x?, *3x as x three
// times, *x as x*), each run of positions from its own small automaton.
// The typist does not always take what the structure reads (a choice is
// made by the first letter; an optional part is left out only when the
// letter does not fit it), so the spelt expression is used only once it is
// shown to have the automaton's very language, by walking the two side by
// side. It is what a person writes, \d{1,3}(?:,\d{3})* rather than the
// eliminated states' nested choices.
#ifndef PICMASK_REGEX_STRUCTURE_H
#define PICMASK_REGEX_STRUCTURE_H

#include <cstdint>

#include "automaton.h"
#include "element.h"
#include "expression.h"

namespace picmask {
namespace regex_detail {

// The expression Root's structure spells, into *ExpressionP; false where a
// part spells nothing (no value completes it), past the limits, or without
// memory (*OutOfMemoryP then set). Drives the tree (each run is built
// alone): reset it before using it again.
// Whole is Root's automaton, whose symbol classes serve each run.
bool SpellStructure(KPAT_ElementClass& Root, const Automaton& Whole, const Alphabet& Symbols, ExpressionStore& Store,
                    std::int32_t* ExpressionP, bool* OutOfMemoryP);

// Whether Expression takes exactly the values Machine (minimised) takes:
// the two walked together over every symbol class either tells apart.
// False too when the walk grows past its limits, or without memory
// (*OutOfMemoryP then set).
bool SameLanguage(const Automaton& Machine, ExpressionStore& Store, std::int32_t Expression, bool* OutOfMemoryP);

}  // namespace regex_detail
}  // namespace picmask

#endif
