#include "posix_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

namespace kpat_tester {
namespace {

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
    volatile std::sig_atomic_t OutputBroken = 0;
};

TerminalState State;

// Signals that end the program, crashes among them: each restores the
// terminal first.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
constexpr std::size_t EndingSignalCount = sizeof EndingSignals / sizeof EndingSignals[0];
constexpr int BeepMilliseconds = 200;
constexpr int DefaultWidth = 80;

void SendRaw(const char* DataP, std::size_t Length) {
    while (Length > 0 && State.OutputBroken == 0) {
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
            State.OutputBroken = 1;  // the reader is gone: the dialogue ends at its next read
        }
    }
}

void SetMode(TerminalMode Mode) {
    if (!State.InIsTerminal || State.Mode == Mode) return;
    State.Mode = Mode;
    const termios* ModeP = Mode == LineMode ? &State.Line : Mode == KeyMode ? &State.Keys : &State.Saved;
    ::tcsetattr(State.InFd, TCSADRAIN, ModeP);
}

// Async-signal-safe: the terminal as it was found, and a fresh line.
void RestoreTerminal() {
    if (State.InIsTerminal) ::tcsetattr(State.InFd, TCSANOW, &State.Saved);
    if (State.AtLineStart == 0) {
        ssize_t Ignored = ::write(State.OutFd, "\n", 1);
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

extern "C" void OnContinue(int) {
    int SavedErrno = errno;
    ApplyCurrentMode();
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
    }
}

}  // namespace

PosixConsole::PosixConsole(int InFd, int OutFd) : Bytes(InFd), OutIsTerminal(::isatty(OutFd) == 1) {
    State.InFd = InFd;
    State.OutFd = OutFd;
    State.InIsTerminal = ::isatty(InFd) == 1 && ::tcgetattr(InFd, &State.Saved) == 0;
    State.Mode = SavedMode;
    State.AtLineStart = 1;
    State.OutputBroken = 0;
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

PosixConsole::~PosixConsole() {
    SetMode(SavedMode);
    if (State.AtLineStart == 0) SendRaw("\n", 1);
    RemoveHandlers();
}

int PosixConsole::ReadKey() {
    if (State.OutputBroken != 0) return KeyEnd;
    SetMode(KeyMode);
    return ReadKeyFrom(Bytes, State.InIsTerminal);
}

LineStatus PosixConsole::ReadLine(char* BufferA, std::size_t Size) {
    if (State.OutputBroken != 0) return LineStatus::End;
    SetMode(LineMode);
    LineStatus Status = ReadLineFrom(Bytes, BufferA, Size, State.InIsTerminal);
    if (Status != LineStatus::End && State.InIsTerminal) {
        // The terminal echoed a '\n' typed in canonical mode; a line cut
        // short by Ctrl-D, or ended by a '\r' typed ahead in raw mode, was
        // not followed by one.
        if (Bytes.Last() == '\n') State.AtLineStart = 1;
        SetMode(KeyMode);  // typing follows: no key may be echoed by the terminal meanwhile
    }
    return Status;
}

void PosixConsole::Write(const char* TextP) { SendText(TextP); }

void PosixConsole::Print(const char* TextP) { SendText(TextP); }

void PosixConsole::SendText(const char* TextP) {
    std::size_t Length = std::strlen(TextP);
    if (Length == 0) return;
    if (OutIsTerminal) {
        // Control bytes would move the cursor or switch the terminal's
        // state, and bytes above 127 may merge into one character: the
        // redraw counts one column for each byte.
        std::string Shown(TextP, Length);
        for (char& C : Shown) {
            unsigned char Byte = static_cast<unsigned char>(C);
            if (Byte != '\n' && (Byte < ' ' || Byte > '~')) C = '?';
        }
        SendRaw(Shown.data(), Shown.size());
    } else {
        SendRaw(TextP, Length);
    }
    State.AtLineStart = TextP[Length - 1] == '\n';
}

void PosixConsole::Beep() {
    SendRaw("\a", 1);
    timespec Left{0, BeepMilliseconds * 1000000L};
    while (::nanosleep(&Left, &Left) != 0 && errno == EINTR) {
    }
}

int PosixConsole::Width() {
    if (!OutIsTerminal) return 0;
    winsize Size{};
    if (::ioctl(State.OutFd, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0) return Size.ws_col;
    return DefaultWidth;
}

void PosixConsole::ClearRows(int RowsUp) {
    std::string Sequence = "\r";
    if (RowsUp > 0) Sequence += "\x1b[" + std::to_string(RowsUp) + "A";
    Sequence += "\x1b[J";
    SendRaw(Sequence.data(), Sequence.size());
    State.AtLineStart = 1;  // column 1 of a row cleared to its end
}

int PosixConsole::FdBytes::Fetch(int Milliseconds) {
    if (Milliseconds >= 0) {
        pollfd Poll{Fd, POLLIN, 0};
        int Ready;
        do Ready = ::poll(&Poll, 1, Milliseconds);
        while (Ready < 0 && errno == EINTR);
        if (Ready == 0) return Timeout;
    }
    for (;;) {
        unsigned char Byte;
        ssize_t Count = ::read(Fd, &Byte, 1);
        if (Count == 1) return Byte;
        if (Count < 0 && errno == EINTR) continue;
        if (Count < 0 && errno == EAGAIN) {
            pollfd Poll{Fd, POLLIN, 0};
            ::poll(&Poll, 1, -1);
            continue;
        }
        return End;
    }
}

}  // namespace kpat_tester
