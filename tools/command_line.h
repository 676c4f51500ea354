// What the kpat command is asked to do, read from its arguments.
#ifndef KPAT_TOOLS_COMMAND_LINE_H
#define KPAT_TOOLS_COMMAND_LINE_H

#include <optional>

#include <kpat/regex.h>

namespace kpat_command {

enum class Command { Check, Format, Explain, Lint, Regex };

struct CommandLine {
    Command What;
    const char* PictureTextP;  // the picture to compile
    bool CountOnly;            // check --count
    int Jobs;                  // check --jobs: threads that check lines, 1 or more
    bool Strict;               // format --strict: type as the tester, separators are not left out
    bool KeepUnformatted;      // format --keep: print a line that cannot be formatted as it was
    kpat::RegexFlavor Flavor;  // regex --flavor
    int FileCount;             // the FILE arguments; none means standard input
    char** FileNamesPP;
};

// Reads the options and arguments. Empty when the program is to end at once
// with ExitStatus: after --help or --version, or a usage error, which it has
// reported on standard error.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, int& ExitStatus);

}  // namespace kpat_command

#endif
