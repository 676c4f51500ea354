// What the picmask command is asked to do, read from its arguments.
#ifndef PICMASK_TOOLS_COMMAND_LINE_H
#define PICMASK_TOOLS_COMMAND_LINE_H

#include <optional>
#include <string>
#include <vector>

#include <picmask/regex.h>

namespace picmask_command {

enum class Command { Check, Format, Explain, Lint, Regex };

// A column of delimited input and the picture its values are checked against.
struct ColumnPicture {
    std::string Name;     // a name of the header, or a field number from 1
    std::string Picture;  // as given, or the cookbook's entry's
};

struct CommandLine {
    Command What;
    const char* PictureTextP;  // the picture to compile
    bool CountOnly;            // check --count
    int Jobs;                  // check --jobs: threads that check lines, 1 or more
    bool Strict;               // format --strict: type as the tester, separators are not left out
    bool KeepUnformatted;      // format --keep: print a line that cannot be formatted as it was
    picmask::RegexFlavor Flavor;  // regex --flavor
    // Delimited input: --csv ',', --tsv '\t', --delimiter C; 0 for one value a line.
    char Delimiter;
    bool Header;               // the first record names the columns (no --no-header)
    bool AllowEmpty;           // --allow-empty: an empty field passes
    bool Canonical;            // check --canonical: complete and exactly as typing stores it
    bool Json;                 // check --json: JSON Lines
    std::vector<ColumnPicture> Columns;  // -f NAME=PICTURE, -P NAME=ENTRY, in order
    int FileCount;             // the FILE arguments; none means standard input
    char** FileNamesPP;
};

// Reads the options and arguments. Empty when the program is to end at once
// with ExitStatus: after --help or --version, or a usage error, which it has
// reported on standard error.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, int& ExitStatus);

}  // namespace picmask_command

#endif
