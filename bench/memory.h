// The heap held by checkers of the huge pictures, measured in a process of
// its own with glibc's thread cache off, so that the figures are exact.
#ifndef PICMASK_BENCH_MEMORY_H
#define PICMASK_BENCH_MEMORY_H

#include <cstddef>
#include <map>
#include <string>

namespace picmaskbench {

// Bytes of one huge picture: its tree alone, its checker after construction,
// and the most the checker held after any check of its values.
struct Memory {
    std::size_t Tree = 0, Held = 0, Peak = 0;
};

// The measuring process's side: one line a huge picture (picture, tree,
// held, peak) on standard output; the exit status.
int MeasureMemory();

// Runs this program again with --picmask_memory and reads its lines, by picture.
std::map<std::string, Memory> ReadMemory();

}  // namespace picmaskbench

#endif
