#include "posix_console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

namespace picmask_tester {
namespace {

// Every control sequence written to a terminal output, and nothing else
// (a pipe or a file gets only the text, and the bell):
//
//   BEL  "\a"         the bell, for a refused key
//   CR   "\r"         carriage return: the cursor to column 1 of its row
//   LF   "\n"         line feed: the cursor to the row below, scrolling at
//                     the bottom; the terminal's output processing (ONLCR)
//                     sends CR with it, so it starts a fresh line
//   CUU  ESC [ n A    cursor up: n rows up (n >= 1), in the same column,
//                     stopping at the top row
//   ED   ESC [ J      erase in display: from the cursor to the end of the
//                     screen, the cursor staying where it is
//
// A Backspace redraws the text with CR, CUU (when the text had wrapped onto
// more rows) and ED, then the text; after a resume the row being written is
// redrawn with CR and ED.
namespace vt100 {
constexpr char Bell[] = "\a";
constexpr char CarriageReturn[] = "\r";
constexpr char LineFeed[] = "\n";
constexpr char CursorUpStart[] = "\x1b[";  // then the count in decimal, then CursorUpEnd
constexpr char CursorUpEnd[] = "A";
constexpr char EraseBelow[] = "\x1b[J";
}  // namespace vt100

enum TerminalMode : int { SavedMode, LineMode, KeyMode };

// Shared with the signal handlers; the termios values are set before any
// handler is installed and only read afterwards.
struct TerminalState {
    int InFd = -1;
    int OutFd = -1;
    bool InIsTerminal = false;
    termios Saved{};  // the mode found at start
    termios Line{};   // canonical, with echo: for the picture line
    termios Keys{};   // raw, without echo: for typing
    volatile std::sig_atomic_t Mode = SavedMode;
    volatile std::sig_atomic_t AtLineStart = 1;
    volatile std::sig_atomic_t Resumed = 0;  // set on SIGCONT: the row is to be written again
    int OutputError = 0;                     // the errno of the failed write; only the dialogue's side reads it
    bool ContinueBlocked = false;            // SIGCONT is blocked except while waiting for input
    sigset_t WaitMask{};                     // the signal mask while waiting for input
    sigset_t OldMask{};                      // the mask found at start
};

TerminalState State;

// Signals that end the program, crashes among them: each restores the
// terminal first.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
constexpr std::size_t EndingSignalCount = sizeof EndingSignals / sizeof EndingSignals[0];
constexpr int BeepMilliseconds = 200;
constexpr int DefaultWidth = 80;

void SendRaw(const char* DataP, std::size_t Length) {
    while (Length > 0 && State.OutputError == 0) {
        ssize_t Written = ::write(State.OutFd, DataP, Length);
        if (Written > 0) {
            DataP += Written;
            Length -= static_cast<std::size_t>(Written);
        } else if (Written < 0 && errno == EINTR) {
            continue;
        } else if (Written < 0 && errno == EAGAIN) {
            pollfd Poll{State.OutFd, POLLOUT, 0};
            ::poll(&Poll, 1, -1);
        } else {
            // Closed, full or gone: the dialogue ends at its next read.
            State.OutputError = Written < 0 ? errno : EIO;
        }
    }
}

void SendRaw(const char* TextP) { SendRaw(TextP, std::strlen(TextP)); }

// Returns whether the mode changed.
bool SetMode(TerminalMode Mode) {
    if (!State.InIsTerminal || State.Mode == Mode) return false;
    State.Mode = Mode;
    const termios* ModeP = Mode == LineMode ? &State.Line : Mode == KeyMode ? &State.Keys : &State.Saved;
    ::tcsetattr(State.InFd, TCSADRAIN, ModeP);
    return true;
}

// Async-signal-safe: the terminal as it was found, and a fresh line.
void RestoreTerminal() {
    if (State.InIsTerminal) ::tcsetattr(State.InFd, TCSANOW, &State.Saved);
    if (State.AtLineStart == 0) {
        ssize_t Ignored = ::write(State.OutFd, vt100::LineFeed, 1);
        (void)Ignored;
        State.AtLineStart = 1;
    }
}

void ApplyCurrentMode() {
    if (State.Mode == LineMode) ::tcsetattr(State.InFd, TCSANOW, &State.Line);
    if (State.Mode == KeyMode) ::tcsetattr(State.InFd, TCSANOW, &State.Keys);
}

void Install(int Signal, void (*HandlerP)(int), struct sigaction* OldP) {
    struct sigaction Action {};
    Action.sa_handler = HandlerP;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    ::sigaction(Signal, &Action, OldP);
}

// The actions found at start; a signal found ignored is left as it is.
struct sigaction OldEndingActions[EndingSignalCount];
bool EndingInstalled[EndingSignalCount];

extern "C" void OnEndingSignal(int Signal, siginfo_t* InfoP, void*) {
    RestoreTerminal();
    // The action found at start: the default one, or a sanitizer's report.
    for (std::size_t I = 0; I < EndingSignalCount; ++I)
        if (EndingSignals[I] == Signal) ::sigaction(Signal, &OldEndingActions[I], nullptr);
    // A fault comes back by itself when the faulting instruction runs again;
    // any other signal is sent again, and acts once this handler returns.
    bool Fault = (Signal == SIGSEGV || Signal == SIGBUS || Signal == SIGFPE) && InfoP != nullptr && InfoP->si_code > 0;
    if (!Fault) ::raise(Signal);
}

// Ctrl-Z in the picture line, or a stop sent from outside: hand the shell
// its mode, stop, and take the mode of the dialogue back on resume.
extern "C" void OnStop(int) {
    int SavedErrno = errno;
    ::tcsetattr(State.InFd, TCSANOW, &State.Saved);
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    ::sigaction(SIGTSTP, &Default, nullptr);
    sigset_t Stop;
    sigemptyset(&Stop);
    sigaddset(&Stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &Stop, nullptr);
    ::raise(SIGTSTP);
    Install(SIGTSTP, OnStop, nullptr);
    ApplyCurrentMode();
    errno = SavedErrno;
}

// Blocked but while the console waits for input, so that the row is
// written again there, by the dialogue's side, and never in the middle of
// other output.
extern "C" void OnContinue(int) {
    int SavedErrno = errno;
    ApplyCurrentMode();
    State.Resumed = 1;
    errno = SavedErrno;
}

struct sigaction OldPipeAction, OldStopAction, OldContinueAction;
bool StopInstalled = false;

// Whether Signal is ignored, as under nohup. Its action is then never
// touched, not even for a moment: a signal set to be ignored again would
// lose an instance pending meanwhile, and one arriving in between would act.
bool Ignored(int Signal, struct sigaction* OldP) {
    ::sigaction(Signal, nullptr, OldP);
    return (OldP->sa_flags & SA_SIGINFO) == 0 && OldP->sa_handler == SIG_IGN;
}

void InstallHandlers() {
    for (std::size_t I = 0; I < EndingSignalCount; ++I) {
        EndingInstalled[I] = !Ignored(EndingSignals[I], &OldEndingActions[I]);
        if (!EndingInstalled[I]) continue;
        struct sigaction Action {};
        Action.sa_sigaction = OnEndingSignal;
        sigemptyset(&Action.sa_mask);
        Action.sa_flags = SA_RESTART | SA_SIGINFO;
        ::sigaction(EndingSignals[I], &Action, nullptr);
    }
    // A closed output shows as a failed write, not as a death in raw mode.
    Install(SIGPIPE, SIG_IGN, &OldPipeAction);
    if (State.InIsTerminal) {
        StopInstalled = !Ignored(SIGTSTP, &OldStopAction);
        if (StopInstalled) Install(SIGTSTP, OnStop, nullptr);
        sigset_t Continue;
        sigemptyset(&Continue);
        sigaddset(&Continue, SIGCONT);
        ::sigprocmask(SIG_BLOCK, &Continue, &State.OldMask);
        State.WaitMask = State.OldMask;
        sigdelset(&State.WaitMask, SIGCONT);
        State.ContinueBlocked = true;
        Install(SIGCONT, OnContinue, &OldContinueAction);
    }
}

void RemoveHandlers() {
    for (std::size_t I = 0; I < EndingSignalCount; ++I)
        if (EndingInstalled[I]) ::sigaction(EndingSignals[I], &OldEndingActions[I], nullptr);
    ::sigaction(SIGPIPE, &OldPipeAction, nullptr);
    if (State.InIsTerminal) {
        if (StopInstalled) ::sigaction(SIGTSTP, &OldStopAction, nullptr);
        ::sigaction(SIGCONT, &OldContinueAction, nullptr);
        if (State.ContinueBlocked) ::sigprocmask(SIG_SETMASK, &State.OldMask, nullptr);
        State.ContinueBlocked = false;
    }
}

bool IsLineEnd(unsigned char Byte) {
    const cc_t EndOfLine = State.Line.c_cc[VEOL];
    const cc_t EndOfLine2 = State.Line.c_cc[VEOL2];
    return Byte == '\n' || (EndOfLine != _POSIX_VDISABLE && Byte == EndOfLine) ||
           (EndOfLine2 != _POSIX_VDISABLE && Byte == EndOfLine2);
}

// Room for the longest line a terminal hands over in canonical mode (on
// Linux 4095 characters and the line end).
constexpr std::size_t ChunkSize = 4096;

}  // namespace

void PosixConsole::Sleep(int Milliseconds) {
    timespec Left{Milliseconds / 1000, (Milliseconds % 1000) * 1000000L};
    while (::nanosleep(&Left, &Left) != 0 && errno == EINTR) {
    }
}

PosixConsole::PosixConsole(int InFd, int OutFd, PauseFunction PauseP)
    : Bytes(InFd, *this), OutIsTerminal(::isatty(OutFd) == 1), Pause(PauseP) {
    State.InFd = InFd;
    State.OutFd = OutFd;
    State.InIsTerminal = ::isatty(InFd) == 1 && ::tcgetattr(InFd, &State.Saved) == 0;
    State.Mode = SavedMode;
    State.AtLineStart = 1;
    State.Resumed = 0;
    State.OutputError = 0;
    if (State.InIsTerminal) {
        State.Line = State.Saved;
        State.Line.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
        State.Line.c_iflag |= ICRNL;
        State.Line.c_iflag &= ~(INLCR | IGNCR);

        // Every byte is a key: no signals, no flow control, no translation
        // of input. Output processing stays, so '\n' still starts a row.
        State.Keys = State.Saved;
        State.Keys.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        State.Keys.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        State.Keys.c_cflag &= ~(CSIZE | PARENB);
        State.Keys.c_cflag |= CS8;
        State.Keys.c_cc[VMIN] = 1;
        State.Keys.c_cc[VTIME] = 0;
    }
    InstallHandlers();
}

PosixConsole::~PosixConsole() { Close(); }

void PosixConsole::Close() {
    if (Closed) return;
    Closed = true;
    SetMode(SavedMode);
    if (State.AtLineStart == 0) SendRaw(vt100::LineFeed);
    RemoveHandlers();
}

int PosixConsole::OutputError() const { return State.OutputError; }

int PosixConsole::ReadKey() {
    if (State.OutputError != 0 || Closed) return KeyEnd;
    SetMode(KeyMode);
    return ReadKeyFrom(Bytes, State.InIsTerminal);
}

LineStatus PosixConsole::ReadLine(char* BufferA, std::size_t Size) {
    if (State.OutputError != 0 || Closed) return LineStatus::End;
    if (SetMode(LineMode)) Bytes.TakeTypedAhead();
    LineStatus Status = ReadLineFrom(Bytes, BufferA, Size, State.InIsTerminal);
    if (Status != LineStatus::End && State.InIsTerminal) {
        // The terminal echoed a '\n' typed in canonical mode; a line ended
        // by a '\r' typed ahead in raw mode was not followed by one.
        if (Bytes.Last() == '\n') {
            State.AtLineStart = 1;
            Row.clear();
        }
        SetMode(KeyMode);  // typing follows: no key may be echoed by the terminal meanwhile
    }
    // No terminal echoed the line, or its end: what comes next on the same
    // line is put on a line of its own, as after a terminal's echo.
    LineEchoOwed = Status != LineStatus::End && !State.InIsTerminal;
    return Status;
}

void PosixConsole::Write(const char* TextP) {
    std::size_t Length = std::strlen(TextP);
    if (Length == 0 || Closed) return;
    std::string Shown(TextP, Length);
    if (LineEchoOwed && TextP[0] != '\n') Shown.insert(0, 1, '\n');
    LineEchoOwed = false;
    if (OutIsTerminal) {
        // Control bytes would move the cursor or switch the terminal's
        // state, and bytes above 127 may merge into one character: the
        // redraw counts one column for each byte.
        for (char& C : Shown) {
            unsigned char Byte = static_cast<unsigned char>(C);
            if (Byte != '\n' && (Byte < ' ' || Byte > '~')) C = '?';
        }
    }
    Send(Shown);
}

void PosixConsole::Send(const std::string& Text) {
    SendRaw(Text.data(), Text.size());
    std::size_t LastLineEnd = Text.rfind('\n');
    if (LastLineEnd == std::string::npos) Row += Text;
    else Row.assign(Text, LastLineEnd + 1, std::string::npos);
    State.AtLineStart = Text.back() == '\n';
}

void PosixConsole::RedrawRow() {
    if (!OutIsTerminal || Closed) return;
    // The shell has written its own lines meanwhile and left the cursor at
    // the start of a row of its own (or on the row written, when the
    // program went on without a stop).
    std::string Sequence = vt100::CarriageReturn;
    Sequence += vt100::EraseBelow;
    SendRaw(Sequence.data(), Sequence.size());
    const std::string Text = Row;
    Row.clear();
    State.AtLineStart = 1;
    if (!Text.empty()) Send(Text);
}

void PosixConsole::Beep() {
    SendRaw(vt100::Bell);
    // The wait lets a user at a screen notice the refusal; a script need not wait.
    if (OutIsTerminal) Pause(BeepMilliseconds);
}

int PosixConsole::Width() {
    if (!OutIsTerminal) return 0;
    winsize Size{};
    if (::ioctl(State.OutFd, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0) return Size.ws_col;
    return DefaultWidth;
}

void PosixConsole::ClearRows(int RowsUp) {
    std::string Sequence = vt100::CarriageReturn;
    if (RowsUp > 0) Sequence += vt100::CursorUpStart + std::to_string(RowsUp) + vt100::CursorUpEnd;
    Sequence += vt100::EraseBelow;
    SendRaw(Sequence.data(), Sequence.size());
    State.AtLineStart = 1;  // column 1 of a row cleared to its end
    Row.clear();
}

// Waits until a byte can be read, or Milliseconds have passed (below 0:
// without limit). After a resume the row is written again first.
bool PosixConsole::FdBytes::Wait(int Milliseconds) {
    for (;;) {
        if (State.Resumed != 0) {
            State.Resumed = 0;
            Owner.RedrawRow();
        }
        pollfd Poll{Fd, POLLIN, 0};
        timespec Limit{Milliseconds / 1000, (Milliseconds % 1000) * 1000000L};
        int Ready = ::ppoll(&Poll, 1, Milliseconds >= 0 ? &Limit : nullptr,
                            State.ContinueBlocked ? &State.WaitMask : nullptr);
        if (Ready > 0) return true;
        if (Ready == 0) return false;
        if (errno != EINTR) return true;  // the read reports it
    }
}

void PosixConsole::FdBytes::TakeTypedAhead() {
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(Next));
    Next = 0;
    unsigned char ChunkA[ChunkSize];
    while (!EndAfterPending) {
        pollfd Poll{Fd, POLLIN, 0};
        if (::poll(&Poll, 1, 0) != 1) return;
        ssize_t Count = ::read(Fd, ChunkA, sizeof ChunkA);
        if (Count > 0) Pending.insert(Pending.end(), ChunkA, ChunkA + Count);
        else if (Count == 0) EndAfterPending = true;  // Ctrl-D typed at the start of a line before the tester began
        else if (errno != EINTR) return;              // left for Fetch to find
    }
}

int PosixConsole::FdBytes::Fetch(int Milliseconds) {
    if (Next < Pending.size()) return Pending[Next++];
    if (EndAfterPending) return End;
    Pending.clear();
    Next = 0;
    // A line in canonical mode is read in one piece, to see how it ended:
    // without a line end, by Ctrl-D. Anything else is read a byte at a time,
    // so that nothing is taken from a file beyond what is used.
    const bool WholeLine = State.InIsTerminal && State.Mode == LineMode;
    unsigned char ChunkA[ChunkSize];
    for (;;) {
        if (!Wait(Milliseconds)) return Timeout;
        ssize_t Count = ::read(Fd, ChunkA, WholeLine ? sizeof ChunkA : 1);
        if (Count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (Count <= 0) return End;
        if (!WholeLine) return ChunkA[0];
        const std::size_t Taken = static_cast<std::size_t>(Count);
        EndAfterPending = Taken < sizeof ChunkA && !IsLineEnd(ChunkA[Taken - 1]);
        Pending.assign(ChunkA, ChunkA + Taken);
        Next = 1;
        return Pending[0];
    }
}

}  // namespace picmask_tester
