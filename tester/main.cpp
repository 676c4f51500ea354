// picmask-tester: type against pictures one key at a time.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "dialogue.h"
#include "posix_console.h"

#ifndef PICMASK_VERSION
#define PICMASK_VERSION "unknown"
#endif

namespace {

const char kUsageText[] =
    "Usage: picmask-tester\n"
    "       picmask-tester --help | --version\n"
    "\n"
    "Type against input-mask pictures one key at a time. Type a picture after\n"
    "'Enter picture >', then type against it behind ':'; Backspace removes the\n"
    "last character, Enter ends the value when it is complete, Escape ends the\n"
    "program. Standard input may be a pipe: it is then read byte by byte.\n"
    "\n"
    "Exit status: 1 after Escape or the end of input; 2 when the program cannot\n"
    "run; a signal that ends it (SIGTERM, or Ctrl-C at the picture prompt;\n"
    "while typing against a picture Ctrl-C is a key) ends it as that signal,\n"
    "after the terminal is put back (a shell shows 130 for SIGINT, 143 for\n"
    "SIGTERM).\n";

// The options a program is asked for; any other argument is a usage error.
// Returns -1 to go on with the dialogue, else the exit status.
int ReadArguments(int argc, char** argv) {
    if (argc == 1) return -1;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsageText, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("picmask-tester %s\n", PICMASK_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
    std::fprintf(stderr, "picmask-tester: unknown argument %s\nTry 'picmask-tester --help'.\n", argv[1]);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int ArgumentStatus = ReadArguments(argc, argv);
    if (ArgumentStatus >= 0) return ArgumentStatus;
    try {
        picmask_tester::PosixConsole Console(STDIN_FILENO, STDOUT_FILENO);
        const int Status = picmask_tester::RunDialogue(Console);
        Console.Close();  // the terminal is back as it was, and the last write done
        if (Console.OutputError() != 0)
            std::fprintf(stderr, "picmask-tester: cannot write to standard output: %s\n",
                         std::strerror(Console.OutputError()));
        return Status;
    } catch (const std::exception& Error) {
        // The console is destroyed by now, so the terminal is back as it was.
        std::fprintf(stderr, "picmask-tester: %s\n", Error.what());
    } catch (...) {
        std::fprintf(stderr, "picmask-tester: unexpected error\n");
    }
    return 2;
}
