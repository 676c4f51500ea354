// The measured loops: compiling, typing, replay, whole-value checks on the
// tree, on picmask::Checker and on each peer, and the huge pictures.
#ifndef PICMASK_BENCH_BENCHMARKS_H
#define PICMASK_BENCH_BENCHMARKS_H

#include <vector>

#include "prepared.h"

namespace picmaskbench {

// Registers every benchmark of the sets with Google Benchmark; their names
// ("check/checker/phone", ...) are what the report looks up.
void RegisterBenchmarks(std::vector<Prepared>& Set, std::vector<Huge>& HugeSet);

}  // namespace picmaskbench

#endif
