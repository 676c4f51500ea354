// Watching the engine's heap use from a fuzzer. The fuzzers that link
// alloc_watch.cpp replace the global operator new and delete; while an
// AllocationWatch lives, every allocation made through them is counted, and
// one of them can be made to fail.
#ifndef KPAT_FUZZ_ALLOC_WATCH_H
#define KPAT_FUZZ_ALLOC_WATCH_H

#include <cstddef>

namespace kpat_fuzz {

class AllocationWatch {
public:
    // With FailAt 0 or above, the allocation with that index (counted from 0
    // within this watch) fails: null from the nothrow forms, std::bad_alloc
    // from the others. Watches do not nest.
    explicit AllocationWatch(long FailAt = -1);
    ~AllocationWatch();

    std::size_t Count() const;
    bool FailureInjected() const;

    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
};

}  // namespace kpat_fuzz

#endif
