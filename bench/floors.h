// The hand-written floor for the workloads of one fixed shape (a length, and
// at each position a digit, a letter or one byte): the fastest plain C++ for
// that one shape, which knows nothing of pictures, to measure the checker's
// distance from what a program written for the shape alone would cost.
#ifndef PICMASK_BENCH_FLOORS_H
#define PICMASK_BENCH_FLOORS_H

#include <cstddef>

namespace picmaskbench {

// True when the whole value has the shape.
using FloorFunction = bool (*)(const char* Value, std::size_t Length);

// The floor of the workload, or null when its values have no one shape.
FloorFunction FloorFor(const char* WorkloadName);

}  // namespace picmaskbench

#endif
