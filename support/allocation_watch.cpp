#include "allocation_watch.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// The replaced operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// The total is atomic so that it stays well defined should a library start
// a thread of its own; a watch belongs to the thread that opened it.
std::uint64_t gTotal = 0;
bool gWatching = false;
std::size_t gWatched = 0;
long gFailIndex = -1;
bool gInjected = false;

// Counts the allocation; true when it is the one that is to fail.
bool CountAndFail() {
    __atomic_add_fetch(&gTotal, 1, __ATOMIC_RELAXED);
    if (!gWatching) return false;
    const bool Fail = gFailIndex >= 0 && gWatched == static_cast<std::size_t>(gFailIndex);
    ++gWatched;
    if (Fail) gInjected = true;
    return Fail;
}

void* Allocate(std::size_t Size) {
    if (CountAndFail()) return nullptr;
    return std::malloc(Size == 0 ? 1 : Size);
}

void* AllocateAligned(std::size_t Size, std::align_val_t Alignment) {
    if (CountAndFail()) return nullptr;
    const std::size_t Align = static_cast<std::size_t>(Alignment);
    const std::size_t Rounded = ((Size == 0 ? 1 : Size) + Align - 1) / Align * Align;
    return std::aligned_alloc(Align, Rounded);
}

void* OrThrow(void* BlockP) {
    if (BlockP == nullptr) throw std::bad_alloc();
    return BlockP;
}

}  // namespace

namespace kpat_support {

AllocationWatch::AllocationWatch(long FailAt) {
    if (gWatching) {
        std::fprintf(stderr, "AllocationWatch: watches do not nest\n");
        std::abort();
    }
    gWatched = 0;
    gFailIndex = FailAt;
    gInjected = false;
    gWatching = true;
}

AllocationWatch::~AllocationWatch() { gWatching = false; }

std::size_t AllocationWatch::Count() const { return gWatched; }

bool AllocationWatch::FailureInjected() const { return gInjected; }

std::uint64_t TotalAllocations() { return __atomic_load_n(&gTotal, __ATOMIC_RELAXED); }

}  // namespace kpat_support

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
