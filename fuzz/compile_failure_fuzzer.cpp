// Compiles arbitrary bytes as a picture string with each of its allocations
// failing in turn: a compile that runs out of memory yields nothing, says
// so and leaks nothing. (The same input shape as compile_fuzzer.cpp, whose
// seeds it shares.)
#include <cstdint>
#include <cstring>
#include <memory>

#include "allocation_watch.h"
#include "fuzz_check.h"
#include "parser.h"

namespace {

// Pictures with more allocations than this are compiled with a sample of
// them failing rather than each one.
constexpr std::size_t MaxEveryFailure = 6;
constexpr std::size_t SampledFailures = 3;

void CompileFailingAt(const char* PictureP, std::size_t FailAt) {
    KPAT_ParseContextClass Context;
    const char* CursorP = PictureP;
    KPAT_ElementClass* RootCP;
    {
        picmask_support::AllocationWatch Watch(static_cast<long>(FailAt));
        RootCP = KPAT_Parse(CursorP, Context);
        EXPECT(Watch.FailureInjected());
    }
    EXPECT(RootCP == nullptr);
    EXPECT(Context.dAborted);
    EXPECT(Context.dFailure == kpat_fOutOfMemory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    // Exactly the picture and its NUL, so that reading past the end is caught.
    std::unique_ptr<char[]> PictureA(new char[Size + 1]);
    if (Size > 0) std::memcpy(PictureA.get(), DataP, Size);
    PictureA[Size] = '\0';
    const char* PictureP = PictureA.get();

    KPAT_ParseContextClass Context;
    const char* CursorP = PictureP;
    std::size_t Allocations;
    {
        picmask_support::AllocationWatch Watch;
        delete KPAT_Parse(CursorP, Context);
        Allocations = Watch.Count();
    }
    if (Allocations <= MaxEveryFailure) {
        for (std::size_t FailAt = 0; FailAt < Allocations; ++FailAt) CompileFailingAt(PictureP, FailAt);
    } else {
        // The first and the last, and a spread between them that moves with the input.
        const std::size_t Shift = Size > 0 ? DataP[Size - 1] : 0;
        CompileFailingAt(PictureP, 0);
        CompileFailingAt(PictureP, Allocations - 1);
        for (std::size_t Index = 0; Index < SampledFailures; ++Index)
            CompileFailingAt(PictureP, (Index * Allocations / SampledFailures + Shift) % Allocations);
    }
    return 0;
}
