// The console on a POSIX terminal, or on plain pipes and files.
#ifndef KPAT_TESTER_POSIX_CONSOLE_H
#define KPAT_TESTER_POSIX_CONSOLE_H

#include "console.h"
#include "input.h"

namespace kpat_tester {

// When InFd is a terminal, keys are read in raw mode without echo and lines
// in canonical mode with echo; whatever ends the program (destruction,
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, or a crash: SIGSEGV, SIGBUS, SIGABRT,
// SIGFPE), the terminal gets back the mode it had and the cursor is left on
// a fresh line. Signals ignored at start are left ignored. When OutFd is a terminal, text is
// written with plain VT100 sequences and every byte outside ' ' to '~' is
// shown as '?', one column each; otherwise no control sequence is written.
// Only one PosixConsole may exist at a time: the signal handlers share it.
class PosixConsole final : public Console {
public:
    PosixConsole(int InFd, int OutFd);
    ~PosixConsole() override;
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    int ReadKey() override;
    LineStatus ReadLine(char* BufferA, std::size_t Size) override;
    void Write(const char* TextP) override;
    void Print(const char* TextP) override;
    void Beep() override;
    int Width() override;
    void ClearRows(int RowsUp) override;

private:
    class FdBytes final : public InputBytes {
    public:
        explicit FdBytes(int Fd) : Fd(Fd) {}

    protected:
        int Fetch(int Milliseconds) override;

    private:
        int Fd;
    };

    void SendText(const char* TextP);

    FdBytes Bytes;
    bool OutIsTerminal;
};

}  // namespace kpat_tester

#endif
