// The picmask command's subcommands. Each returns the program's exit status.
#ifndef PICMASK_TOOLS_COMMANDS_H
#define PICMASK_TOOLS_COMMANDS_H

#include "command_line.h"

namespace picmask_command {

int RunCheck(const CommandLine& Line);
int RunFormat(const CommandLine& Line);
int RunExplain(const CommandLine& Line);
int RunLint(const CommandLine& Line);
int RunRegex(const CommandLine& Line);
// check and format on the columns of delimited input.
int RunColumnCheck(const CommandLine& Line);
int RunColumnFormat(const CommandLine& Line);

}  // namespace picmask_command

#endif
