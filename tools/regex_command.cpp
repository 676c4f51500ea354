// kpat regex: the picture as an anchored regular expression of a flavor.
#include <cstdio>
#include <memory>
#include <new>

#include <kpat/picture.h>
#include <kpat/regex.h>

#include "commands.h"
#include "compiled_picture.h"
#include "exit_status.h"
#include "messages.h"

namespace kpat_command {

// Compiles the picture only to diagnose it, then exports from its text. Only the finished
// expression goes to standard output; a failure prints its message to standard error and returns
// before that.
int RunRegex(const CommandLine& Line) {
    // A picture that does not compile is diagnosed as everywhere else.
    if (!CompilePicture(Line.PictureTextP, stderr)) return kError;
    // One byte beyond the limit holds the NUL that printing with %s relies on.
    std::unique_ptr<char[]> ExpressionA(new (std::nothrow) char[kpat::RegexLengthLimit + 1]);
    if (!ExpressionA) return ReportOutOfMemory();
    const kpat::RegexResult Result =
        kpat::ExportRegex(Line.PictureTextP, Line.Flavor, ExpressionA.get(), kpat::RegexLengthLimit + 1);
    if (!Result.Exported) {
        if (Result.Refusal == kpat::RegexRefusal::OutOfMemory) return ReportOutOfMemory();
        // Two limits share this refusal, and States tells them apart: above RegexStateLimit only
        // the bound is printed, otherwise the exact count after minimising.
        if (Result.Refusal == kpat::RegexRefusal::TooManyStates && Result.States > kpat::RegexStateLimit) {
            std::fprintf(stderr, "kpat: %s (more than %zu states)\n", Result.Reason, kpat::RegexStateLimit);
        } else if (Result.Refusal == kpat::RegexRefusal::TooManyStates) {
            std::fprintf(stderr, "kpat: %s (%zu states once minimised, more than %zu)\n", Result.Reason,
                         Result.States, kpat::RegexMinimalStateLimit);
        } else {
            std::fprintf(stderr, "kpat: %s\n", Result.Reason);
        }
        return kError;
    }
    std::printf("%s\n", ExpressionA.get());
    return kAllComplete;
}

}  // namespace kpat_command
