// The console on a POSIX terminal, or on plain pipes and files.
#ifndef PICMASK_TESTER_POSIX_CONSOLE_H
#define PICMASK_TESTER_POSIX_CONSOLE_H

#include <cstddef>
#include <string>
#include <vector>

#include "console.h"
#include "input.h"

namespace picmask_tester {

// When InFd is a terminal, keys are read in raw mode without echo and lines
// in canonical mode with echo; whatever ends the program (destruction,
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, or a crash: SIGSEGV, SIGBUS, SIGABRT,
// SIGFPE), the terminal gets back the mode it had and the cursor is left on
// a fresh line. Signals ignored at start are left ignored. A stop (Ctrl-Z at
// the picture prompt, or SIGTSTP) hands the terminal back in the mode it
// had; on resume the mode of the dialogue is set again and, on a terminal
// output, the row being written is written again. When OutFd is a terminal,
// text is written with the VT100 sequences listed in posix_console.cpp and
// every byte outside ' ' to '~' is shown as '?', one column each; otherwise
// no control sequence is written, and the bell comes without its wait.
// Only one PosixConsole may exist at a time: the signal handlers share it.
class PosixConsole final : public Console {
public:
    // Waits the given number of milliseconds; the beep's wait on a screen.
    using PauseFunction = void (*)(int Milliseconds);
    static void Sleep(int Milliseconds);

    PosixConsole(int InFd, int OutFd, PauseFunction Pause = Sleep);
    ~PosixConsole() override;
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    int ReadKey() override;
    LineStatus ReadLine(char* BufferA, std::size_t Size) override;
    void Write(const char* TextP) override;
    void Beep() override;
    int Width() override;
    void ClearRows(int RowsUp) override;

    // Gives the terminal back as it was found, the cursor on a fresh line,
    // and the signals their actions; the destructor does it too. Nothing is
    // read or written afterwards.
    void Close();

    // The errno of the write to the output that failed, or 0 while none has.
    // After a failed write nothing more is written, and reading gives the
    // end of input, so that the dialogue ends.
    int OutputError() const;

private:
    class FdBytes final : public InputBytes {
    public:
        FdBytes(int InFd, PosixConsole& Console) : Fd(InFd), Owner(Console) {}

        // Right after the terminal was put in canonical mode: takes what it
        // holds already, the keys typed ahead in raw mode, which it hands
        // over as one piece without a line end.
        void TakeTypedAhead();

    protected:
        int Fetch(int Milliseconds) override;

    private:
        bool Wait(int Milliseconds);
        int Fd;
        PosixConsole& Owner;
        std::vector<unsigned char> Pending;  // bytes read but not yet fetched
        std::size_t Next = 0;
        bool EndAfterPending = false;        // a line cut short by Ctrl-D: the end of input follows it
    };

    void Send(const std::string& Text);
    void RedrawRow();

    FdBytes Bytes;
    bool OutIsTerminal;
    bool LineEchoOwed = false;  // a line read from a pipe, whose line end no terminal echoed
    PauseFunction Pause;
    bool Closed = false;
    std::string Row;  // what was written since the last line end: the row to write again after a resume
};

}  // namespace picmask_tester

#endif
