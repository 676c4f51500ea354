/*
 * Replaces the global operator new and delete with forms over malloc and free, counting
 * allocations while a watch is alive. The counters are file globals: the watch's constructor
 * resets them, Allocate updates them and the accessors read them.
 */
#include "alloc_watch.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

bool Watching = false;
std::size_t Allocations = 0;
long FailIndex = -1;
bool Injected = false;

// Null when the watched allocation is the one that is to fail.
void* Allocate(std::size_t Size) {
    if (Watching) {
        // Allocations is still the number counted before this one, so it is this request's index:
        // with FailIndex 2 the third fails, and later ones succeed because the count has moved on.
        if (FailIndex >= 0 && Allocations == static_cast<std::size_t>(FailIndex)) {
            ++Allocations;
            Injected = true;
            return nullptr;
        }
        ++Allocations;
    }
    // malloc(0) may return null, which callers would take for a failure.
    return std::malloc(Size == 0 ? 1 : Size);
}

void* AllocateOrThrow(std::size_t Size) {
    void* BlockP = Allocate(Size);
    if (BlockP == nullptr) throw std::bad_alloc();
    return BlockP;
}

}  // namespace

namespace kpat_fuzz {

AllocationWatch::AllocationWatch(long FailAt) {
    // A second watch would reset the counters the first is still using.
    if (Watching) {
        std::fprintf(stderr, "AllocationWatch: watches do not nest\n");
        std::abort();
    }
    Allocations = 0;
    FailIndex = FailAt;
    Injected = false;
    Watching = true;
}

AllocationWatch::~AllocationWatch() { Watching = false; }

std::size_t AllocationWatch::Count() const { return Allocations; }

bool AllocationWatch::FailureInjected() const { return Injected; }

}  // namespace kpat_fuzz

void* operator new(std::size_t Size) { return AllocateOrThrow(Size); }
void* operator new[](std::size_t Size) { return AllocateOrThrow(Size); }
// The nothrow forms pass the null on.
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }

void operator delete(void* BlockP) noexcept { std::free(BlockP); }
void operator delete[](void* BlockP) noexcept { std::free(BlockP); }
void operator delete(void* BlockP, std::size_t) noexcept { std::free(BlockP); }
void operator delete[](void* BlockP, std::size_t) noexcept { std::free(BlockP); }
void operator delete(void* BlockP, const std::nothrow_t&) noexcept { std::free(BlockP); }
void operator delete[](void* BlockP, const std::nothrow_t&) noexcept { std::free(BlockP); }
