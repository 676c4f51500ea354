// Watching heap use from tests, fuzzers and benchmarks. A binary that links
// allocation_watch.cpp has its global operator new and delete replaced:
// every allocation is counted, and while an AllocationWatch lives, one of
// them can be made to fail. Allocations on every thread count, in the
// order they take their index.
#ifndef PICMASK_SUPPORT_ALLOCATION_WATCH_H
#define PICMASK_SUPPORT_ALLOCATION_WATCH_H

#include <cstddef>
#include <cstdint>

namespace picmask_support {

class AllocationWatch {
public:
    // With FailAt 0 or above, the allocation with that index (counted from 0
    // within this watch) fails: null from the nothrow forms, std::bad_alloc
    // from the others. Watches do not nest.
    explicit AllocationWatch(long FailAt = -1);
    ~AllocationWatch();

    // Allocations since the watch began.
    std::size_t Count() const;
    bool FailureInjected() const;

    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
};

// Every call of any form of the global operator new since the program started.
std::uint64_t TotalAllocations();

}  // namespace picmask_support

#endif
