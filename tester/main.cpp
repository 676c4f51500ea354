// kpat-tester: type against pictures one key at a time.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "dialogue.h"
#include "posix_console.h"

int main() {
    try {
        kpat_tester::PosixConsole Console(STDIN_FILENO, STDOUT_FILENO);
        const int Status = kpat_tester::RunDialogue(Console);
        Console.Close();  // the terminal is back as it was, and the last write done
        if (Console.OutputError() != 0)
            std::fprintf(stderr, "kpat-tester: cannot write to standard output: %s\n",
                         std::strerror(Console.OutputError()));
        return Status;
    } catch (const std::exception& Error) {
        // The console is destroyed by now, so the terminal is back as it was.
        std::fprintf(stderr, "kpat-tester: %s\n", Error.what());
    } catch (...) {
        std::fprintf(stderr, "kpat-tester: unexpected error\n");
    }
    return 2;
}
