// picmask regex: the picture as an anchored regular expression of a flavor.
#include <cstdio>
#include <memory>
#include <new>

#include <picmask/picture.h>
#include <picmask/regex.h>

#include "commands.h"
#include "compiled_picture.h"
#include "exit_status.h"
#include "messages.h"

namespace picmask_command {

int RunRegex(const CommandLine& Line) {
    // A picture that does not compile is diagnosed as everywhere else.
    if (!CompilePicture(Line.PictureTextP, stderr)) return kError;
    std::unique_ptr<char[]> ExpressionA(new (std::nothrow) char[picmask::RegexLengthLimit + 1]);
    if (!ExpressionA) return ReportOutOfMemory();
    const picmask::RegexResult Result =
        picmask::ExportRegex(Line.PictureTextP, Line.Flavor, ExpressionA.get(), picmask::RegexLengthLimit + 1);
    if (!Result.Exported) {
        if (Result.Refusal == picmask::RegexRefusal::OutOfMemory) return ReportOutOfMemory();
        if (Result.Refusal == picmask::RegexRefusal::TooManyStates && Result.BuildStopped) {
            std::fprintf(stderr, "picmask: %s (more than %zu states)\n", Result.Reason, Result.States - 1);
        } else if (Result.Refusal == picmask::RegexRefusal::TooManyStates) {
            std::fprintf(stderr, "picmask: %s (%zu states once minimised, more than %zu)\n", Result.Reason,
                         Result.States, picmask::RegexMinimalStateLimit);
        } else {
            std::fprintf(stderr, "picmask: %s\n", Result.Reason);
        }
        return kError;
    }
    std::printf("%s\n", ExpressionA.get());
    return kAllComplete;
}

}  // namespace picmask_command
