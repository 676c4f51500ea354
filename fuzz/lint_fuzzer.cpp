// The lint on any picture: its warnings are well formed and the same every
// time, and with one of its allocations failing it says so or gives all it
// gives in full.
//
// Input: the picture string up to the first NUL byte (all of the input when
// there is none), then a control byte C (the rest is not read, so the value
// target's inputs serve as seeds). The second lint, which is compared with
// the first and has allocation C % 64 failing, runs when C & 192 is 192: a
// lint is the costly part, and a quarter of the inputs keep the target fast.
#include <picmask/lint.h>
#include <picmask/picture.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "allocation_watch.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

constexpr std::size_t MaxPicture = 48;  // longer pictures add little but time
constexpr std::size_t MaxRepetitions = 8;

bool Printable(const char* TextP) {
    for (; *TextP != '\0'; ++TextP) {
        if (*TextP < 0x20 || *TextP > 0x7e) return false;
    }
    return true;
}

struct LintCount {
    const char* PictureP;
    std::size_t Warnings = 0;
};

void ExpectWellFormedWarning(void* ContextP, const picmask::LintWarning& Warning) {
    LintCount& Count = *static_cast<LintCount*>(ContextP);
    ++Count.Warnings;
    EXPECT(Warning.Column >= 1 && Warning.Column <= std::strlen(Count.PictureP) + 1);
    EXPECT(Warning.Message != nullptr && Warning.Message[0] != '\0' && Printable(Warning.Message));
    EXPECT(Warning.Fix != nullptr && Printable(Warning.Fix));
}

// Warnings are well formed and the same every time; with an allocation
// failing, the lint tells so or gives all it gives in full. FailAt < 0: one
// lint only.
void CheckLint(const char* PictureP, bool Compiles, long FailAt) {
    LintCount Full{PictureP};
    const picmask::LintSummary Summary = picmask::LintPicture(PictureP, ExpectWellFormedWarning, &Full);
    EXPECT(Summary.Compiles == Compiles);
    EXPECT(Summary.Warnings == Full.Warnings);
    EXPECT(!Summary.OutOfMemory);
    if (!Compiles) EXPECT(Summary.Warnings == 0);
    if (FailAt < 0) return;

    LintCount Again{PictureP};
    picmask::LintSummary Second;
    bool Injected;
    {
        picmask_support::AllocationWatch Watch(FailAt);
        Second = picmask::LintPicture(PictureP, ExpectWellFormedWarning, &Again);
        Injected = Watch.FailureInjected();
    }
    EXPECT(Second.Warnings == Again.Warnings);
    if (!Injected) {
        EXPECT(Second.Compiles == Compiles && Second.Warnings == Full.Warnings && !Second.OutOfMemory);
    } else {
        EXPECT(Second.OutOfMemory || Second.Warnings == Full.Warnings);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    const picmask_fuzz::PictureAndRest Parts = picmask_fuzz::SplitAtNul(DataP, Size);
    if (Parts.Picture.size() > MaxPicture || picmask_fuzz::Repetitions(Parts.Picture) > MaxRepetitions) return 0;
    const unsigned Control = Parts.RestSize > 0 ? Parts.RestP[0] : 0;
    const KPAT_PictureClass Compiled(Parts.Picture.c_str());
    CheckLint(Parts.Picture.c_str(), Compiled.valid == True, (Control & 192) == 192 ? static_cast<long>(Control % 64) : -1);
    return 0;
}
