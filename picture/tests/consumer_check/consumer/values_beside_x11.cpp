// Part of the program that also includes a header defining True and False as
// macros, as <X11/Xlib.h> does: <picmask/value.h> and <picmask/checker.h> must
// compile after them.
#define True 1
#define False 0

#include <picmask/checker.h>
#include <picmask/value.h>

#include <cstring>

bool IsComplete(KPAT_PictureClass& Picture, const char* TextP) {
    const picmask::CheckResult Result = picmask::CheckValue(Picture, TextP, std::strlen(TextP));
    return Result.Status == picmask::ValueStatus::Complete && True;
}

bool IsCompleteFast(picmask::Checker& Checker, const char* TextP) {
    return Checker.Check(TextP, std::strlen(TextP)).Status == picmask::ValueStatus::Complete && True;
}
