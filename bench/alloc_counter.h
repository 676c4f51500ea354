// Counts every call of the global operator new in this binary, so that a
// benchmark can report how many allocations one letter or one check costs.
#ifndef KPAT_BENCH_ALLOC_COUNTER_H
#define KPAT_BENCH_ALLOC_COUNTER_H

#include <cstdint>

namespace kpatbench {

// Calls of any form of the global operator new since the program started.
std::uint64_t AllocationCount();

}  // namespace kpatbench

#endif
