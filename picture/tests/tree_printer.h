// Test-only: a compiled tree in a compact notation.
//   a format element as the run that compiles to it, quoted:  "(###)"
//   Seq(a, b)  Alt(a, b)  Opt(left; right) with '-' for no right part
//   Rep(count, element), count -1 for no limit
#ifndef PICMASK_TREE_PRINTER_H
#define PICMASK_TREE_PRINTER_H

#include <string>

#include "element.h"

std::string TreeText(const KPAT_ElementClass* ElementP);
// Compiles Picture and prints its tree, or "null".
std::string CompiledTree(const std::string& Picture);

#endif
