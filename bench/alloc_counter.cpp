/*
 * Replaces the program's global operator new and delete with versions that rest on malloc and
 * free, and counts each request on the way. The plain forms go through one helper and the
 * over-aligned forms through another, and both add to the same counter. Deletes leave the counter
 * alone, so it only grows, and a caller learns the cost of a stretch of code from the difference
 * of two readings.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {

// The benchmarks run on one thread; a relaxed counter is exact there and
// still well defined should a library start a thread of its own.
std::uint64_t gAllocations = 0;

// Counts before it asks malloc, so a failed request counts too. Zero becomes one byte because
// malloc(0) may return null, which the throwing forms would take for failure.
void* Allocate(std::size_t Size) {
    __atomic_add_fetch(&gAllocations, 1, __ATOMIC_RELAXED);
    return std::malloc(Size == 0 ? 1 : Size);
}

}  // namespace

std::uint64_t kpatbench::AllocationCount() {
    return __atomic_load_n(&gAllocations, __ATOMIC_RELAXED);
}

void* operator new(std::size_t Size) {
    if (void* P = Allocate(Size)) return P;
    throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
    if (void* P = Allocate(Size)) return P;
    throw std::bad_alloc();
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }

// The over-aligned forms, so that no allocation escapes the count.
namespace {
void* AllocateAligned(std::size_t Size, std::align_val_t Alignment) {
    __atomic_add_fetch(&gAllocations, 1, __ATOMIC_RELAXED);
    const std::size_t Align = static_cast<std::size_t>(Alignment);
    // aligned_alloc wants a size that is a multiple of the alignment. With Align 16, a Size of 20
    // gives 35 / 16 * 16 = 32, and a Size of 0 counts as 1 and gives 16.
    const std::size_t Rounded = ((Size == 0 ? 1 : Size) + Align - 1) / Align * Align;
    return std::aligned_alloc(Align, Rounded);
}
}  // namespace

void* operator new(std::size_t Size, std::align_val_t Alignment) {
    if (void* P = AllocateAligned(Size, Alignment)) return P;
    throw std::bad_alloc();
}
void* operator new[](std::size_t Size, std::align_val_t Alignment) {
    if (void* P = AllocateAligned(Size, Alignment)) return P;
    throw std::bad_alloc();
}
void* operator new(std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(Size, Alignment);
}
void* operator new[](std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(Size, Alignment);
}
// Memory from aligned_alloc goes back through free like any other, so the alignment is not needed
// here.
void operator delete(void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
void operator delete(void* P, std::align_val_t, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, std::align_val_t, const std::nothrow_t&) noexcept { std::free(P); }
