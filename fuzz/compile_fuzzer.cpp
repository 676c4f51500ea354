// Compiles arbitrary bytes as a picture string. Besides what the sanitizers
// catch, it checks what the compiler promises about its result. Compiling
// with allocations failing has a target of its own, compile_failure_fuzzer.cpp.
#include <picmask/picture.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    // Exactly the picture and its NUL, so that reading past the end is caught.
    std::unique_ptr<char[]> PictureA(new char[Size + 1]);
    if (Size > 0) std::memcpy(PictureA.get(), DataP, Size);
    PictureA[Size] = '\0';
    const char* PictureP = PictureA.get();
    const char* EndP = PictureP + std::strlen(PictureP);

    KPAT_ParseContextClass Context;
    const char* CursorP = PictureP;
    KPAT_ElementClass* RootCP = KPAT_Parse(CursorP, Context);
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

    return 0;
}
