// picmask explain: the compiled tree of a picture and the lint's warnings under
// it, or why it does not compile; picmask lint: the warnings alone.
#include <cstdio>
#include <memory>
#include <string>

#include <picmask/lint.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include "commands.h"
#include "compiled_picture.h"
#include "exit_status.h"
#include "messages.h"

namespace picmask_command {

namespace {

void WriteOut(void*, const char* TextP, std::size_t Length) {
    std::fwrite(TextP, 1, Length, stdout);
}

// One warning: its column and sentence, the picture with a caret, the fix.
void PrintWarning(void* PictureP, const picmask::LintWarning& Warning) {
    const std::string Caret = CaretLines(static_cast<const char*>(PictureP), Warning.Column);
    std::printf("warning at column %zu: %s\n%s", Warning.Column, Warning.Message, Caret.c_str());
    if (Warning.Fix[0] != '\0') std::printf("    fix: %s\n", Warning.Fix);
}

// Warns about a picture that compiles: kAllComplete without warnings,
// kSomeNotComplete with some, kError when memory ran out before every
// question was asked (the warnings given are still true).
int LintCompiledPicture(const char* PictureTextP) {
    const picmask::LintSummary Summary =
        picmask::LintPicture(PictureTextP, PrintWarning, const_cast<char*>(PictureTextP));
    std::fflush(stdout);
    if (Summary.OutOfMemory) return ReportOutOfMemory();
    return Summary.Warnings > 0 ? kSomeNotComplete : kAllComplete;
}

}  // namespace

int RunExplain(const CommandLine& Line) {
    // explain's answer is the diagnosis, so it goes to standard output.
    std::unique_ptr<KPAT_PictureClass> Picture = CompilePicture(Line.PictureTextP, stdout);
    if (!Picture) return kError;
    picmask::ExplainPicture(*Picture, WriteOut, nullptr);
    std::fflush(stdout);
    // The warnings are part of the explanation, not a verdict on the picture.
    return LintCompiledPicture(Line.PictureTextP) == kError ? kError : kAllComplete;
}

int RunLint(const CommandLine& Line) {
    std::unique_ptr<KPAT_PictureClass> Picture = CompilePicture(Line.PictureTextP, stdout);
    if (!Picture) return kError;
    return LintCompiledPicture(Line.PictureTextP);
}

}  // namespace picmask_command
