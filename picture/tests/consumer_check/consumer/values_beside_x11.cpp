// Part of the program that also includes a header defining True and False as
// macros, as <X11/Xlib.h> does: <kpat/value.h> and <kpat/checker.h> must
// compile after them.
#define True 1
#define False 0

#include <kpat/checker.h>
#include <kpat/value.h>

#include <cstring>

bool IsComplete(KPAT_PictureClass& Picture, const char* TextP) {
    const kpat::CheckResult Result = kpat::CheckValue(Picture, TextP, std::strlen(TextP));
    return Result.Status == kpat::ValueStatus::Complete && True;
}

bool IsCompleteFast(kpat::Checker& Checker, const char* TextP) {
    return Checker.Check(TextP, std::strlen(TextP)).Status == kpat::ValueStatus::Complete && True;
}
