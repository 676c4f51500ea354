// picmask: check, format, explain and lint values and pictures from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "messages.h"

namespace {

int Run(const picmask_command::CommandLine& Line) {
    using picmask_command::Command;
    switch (Line.What) {
        case Command::Check:
            return picmask_command::RunCheck(Line);
        case Command::Format:
            return picmask_command::RunFormat(Line);
        case Command::Explain:
            return picmask_command::RunExplain(Line);
        case Command::Lint:
            return picmask_command::RunLint(Line);
        case Command::Regex:
            return picmask_command::RunRegex(Line);
    }
    return picmask_command::kError;
}

// The exit status of the whole program; output that could not be written is
// an error, not a success.
int Finish(int Status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "picmask: error writing standard output: %s\n", std::strerror(errno));
        return picmask_command::kError;
    }
    return Status;
}

}  // namespace

int main(int argc, char** argv) {
    int Status = picmask_command::kError;
    try {
        const std::optional<picmask_command::CommandLine> Line =
            picmask_command::ParseCommandLine(argc, argv, Status);
        if (Line) Status = Run(*Line);
    } catch (const std::bad_alloc&) {
        // Messages and the reports of picmask check are kept in strings and
        // vectors, which throw; a worker thread's failure is passed on here.
        Status = picmask_command::ReportOutOfMemory();
    }
    return Finish(Status);
}
