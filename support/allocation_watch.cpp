#include "allocation_watch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

// The replaced operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations may come from any thread (picmask check -j N has workers), so
// the counters are atomic and each allocation takes its index in the watch
// with one fetch_add: exactly one allocation gets the index that fails.
std::atomic<std::uint64_t> gTotal{0};
// Like the other counters, initialized at compile time, so allocations made by static constructors
// before main find it ready.
std::atomic<bool> gWatching{false};
std::atomic<std::size_t> gWatched{0};
std::atomic<long> gFailIndex{-1};
std::atomic<bool> gInjected{false};

// Counts the allocation; true when it is the one that is to fail.
bool CountAndFail() {
    gTotal.fetch_add(1, std::memory_order_relaxed);
    // Pairs with the release store in the constructor: a thread that sees true here also sees the
    // reset count and the new fail index.
    if (!gWatching.load(std::memory_order_acquire)) return false;
    const std::size_t Index = gWatched.fetch_add(1, std::memory_order_relaxed);
    const long FailIndex = gFailIndex.load(std::memory_order_relaxed);
    // The sign is tested first, so -1 is not cast to a huge index. With 2, indexes 0 and 1 pass,
    // the third allocation fails and later ones pass.
    const bool Fail = FailIndex >= 0 && Index == static_cast<std::size_t>(FailIndex);
    if (Fail) gInjected.store(true, std::memory_order_relaxed);
    return Fail;
}

void* Allocate(std::size_t Size) {
    if (CountAndFail()) return nullptr;
    // malloc(0) may return null, which OrThrow would take for a failure, so at least one byte is
    // asked for.
    return std::malloc(Size == 0 ? 1 : Size);
}

void* AllocateAligned(std::size_t Size, std::align_val_t Alignment) {
    if (CountAndFail()) return nullptr;
    const std::size_t Align = static_cast<std::size_t>(Alignment);
    // Rounded up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at 16 give 35
    // / 16 * 16 = 32, and 0 bytes give 16.
    const std::size_t Rounded = ((Size == 0 ? 1 : Size) + Align - 1) / Align * Align;
    return std::aligned_alloc(Align, Rounded);
}

void* OrThrow(void* BlockP) {
    if (BlockP == nullptr) throw std::bad_alloc();
    return BlockP;
}

}  // namespace

namespace picmask_support {

AllocationWatch::AllocationWatch(long FailAt) {
    if (gWatching.load()) {
        std::fprintf(stderr, "AllocationWatch: watches do not nest\n");
        std::abort();
    }
    gWatched.store(0);
    gFailIndex.store(FailAt);
    gInjected.store(false);
    // Must be stored last, so that no allocation is counted against the values of an earlier
    // watch.
    gWatching.store(true, std::memory_order_release);
}

AllocationWatch::~AllocationWatch() { gWatching.store(false, std::memory_order_release); }

std::size_t AllocationWatch::Count() const { return gWatched.load(); }

bool AllocationWatch::FailureInjected() const { return gInjected.load(); }

std::uint64_t TotalAllocations() { return gTotal.load(std::memory_order_relaxed); }

}  // namespace picmask_support

void* operator new(std::size_t Size) { return OrThrow(Allocate(Size)); }
void* operator new[](std::size_t Size) { return OrThrow(Allocate(Size)); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
void* operator new(std::size_t Size, std::align_val_t Alignment) {
    return OrThrow(AllocateAligned(Size, Alignment));
}
void* operator new[](std::size_t Size, std::align_val_t Alignment) {
    return OrThrow(AllocateAligned(Size, Alignment));
}
void* operator new(std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(Size, Alignment);
}
void* operator new[](std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(Size, Alignment);
}

// Memory from malloc and from aligned_alloc is both released with free, so the sized, aligned and
// nothrow forms can ignore their extra arguments.
void operator delete(void* BlockP) noexcept { std::free(BlockP); }
void operator delete[](void* BlockP) noexcept { std::free(BlockP); }
void operator delete(void* BlockP, std::size_t) noexcept { std::free(BlockP); }
void operator delete[](void* BlockP, std::size_t) noexcept { std::free(BlockP); }
void operator delete(void* BlockP, const std::nothrow_t&) noexcept { std::free(BlockP); }
void operator delete[](void* BlockP, const std::nothrow_t&) noexcept { std::free(BlockP); }
void operator delete(void* BlockP, std::align_val_t) noexcept { std::free(BlockP); }
void operator delete[](void* BlockP, std::align_val_t) noexcept { std::free(BlockP); }
void operator delete(void* BlockP, std::size_t, std::align_val_t) noexcept { std::free(BlockP); }
void operator delete[](void* BlockP, std::size_t, std::align_val_t) noexcept { std::free(BlockP); }
void operator delete(void* BlockP, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(BlockP);
}
void operator delete[](void* BlockP, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(BlockP);
}
