// Compiles arbitrary bytes as a picture string. Besides what the sanitizers
// catch, it checks what the compiler promises about its result, and compiles
// the picture again with each of its allocations failing in turn: a compile
// that runs out of memory yields nothing and leaks nothing.
#include <kpat/picture.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "allocation_watch.h"
#include "fuzz_check.h"
#include "parser.h"

namespace {

// Pictures with more allocations than this are compiled with a sample of
// them failing rather than each one.
constexpr std::size_t MaxEveryFailure = 48;
constexpr std::size_t SampledFailures = 12;

void CompileFailingAt(const char* PictureP, std::size_t FailAt) {
    KPAT_ParseContextClass Context;
    const char* CursorP = PictureP;
    KPAT_ElementClass* RootCP;
    {
        kpat_support::AllocationWatch Watch(static_cast<long>(FailAt));
        RootCP = KPAT_Parse(CursorP, Context);
        EXPECT(Watch.FailureInjected());
    }
    EXPECT(RootCP == nullptr);
    EXPECT(Context.dAborted);
    EXPECT(Context.dFailure == kpat_fOutOfMemory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    kpat_fuzz::CurrentInput Remembered(DataP, Size);
    // Exactly the picture and its NUL, so that reading past the end is caught.
    std::unique_ptr<char[]> PictureA(new char[Size + 1]);
    if (Size > 0) std::memcpy(PictureA.get(), DataP, Size);
    PictureA[Size] = '\0';
    const char* PictureP = PictureA.get();
    const char* EndP = PictureP + std::strlen(PictureP);

    KPAT_ParseContextClass Context;
    const char* CursorP = PictureP;
    KPAT_ElementClass* RootCP;
    std::size_t Allocations;
    {
        kpat_support::AllocationWatch Watch;
        RootCP = KPAT_Parse(CursorP, Context);
        Allocations = Watch.Count();
    }
    EXPECT(CursorP >= PictureP && CursorP <= EndP);
    EXPECT(Context.dDepth == 0);
    if (RootCP != nullptr) {
        // The expression ends at the end of the picture, a ']' or a '}'.
        EXPECT(!Context.dAborted);
        const char* EndTokenP = CursorP;
        const signed char EndToken = kpat_NextChar(EndTokenP);
        EXPECT(EndToken == kpat_TokenEnd || EndToken == kpat_TokenCloseOptional ||
               EndToken == kpat_TokenCloseGroup);
    } else {
        // Every failure has a reason and a place.
        EXPECT(Context.dFailure != kpat_fCompiled);
        EXPECT(Context.dFailureP != nullptr && Context.dFailureP >= PictureP &&
               Context.dFailureP <= EndP);
    }
    delete RootCP;

    // The picture object compiles the same way and keeps no other state.
    {
        KPAT_PictureClass Picture(PictureP);
        EXPECT(Picture.valid == (RootCP != nullptr ? True : False));
        EXPECT((Picture.thePicture != nullptr) == (Picture.valid == True));
        if (Picture.valid == True) {
            KPAT_FlagsType Flags = 0xFF;
            EXPECT(Picture.ProcessLetter('\r', &Flags, True, nullptr, 50) == 0);
            EXPECT(Flags == 0 || Flags == KPAT_DoneBit);
        }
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
