// The kpat command's subcommands. Each returns the program's exit status.
#ifndef KPAT_TOOLS_COMMANDS_H
#define KPAT_TOOLS_COMMANDS_H

#include "command_line.h"

namespace kpat_command {

int RunCheck(const CommandLine& Line);
int RunFormat(const CommandLine& Line);
int RunExplain(const CommandLine& Line);
int RunLint(const CommandLine& Line);
int RunRegex(const CommandLine& Line);
// check and format on the columns of delimited input.
int RunColumnCheck(const CommandLine& Line);
int RunColumnFormat(const CommandLine& Line);

}  // namespace kpat_command

#endif
