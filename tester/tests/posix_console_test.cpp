#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "posix_console.h"

namespace picmask_tester {
namespace {

bool Pending(int Signal) {
    sigset_t Set;
    sigemptyset(&Set);
    sigpending(&Set);
    return sigismember(&Set, Signal) == 1;
}

// A signal ignored at start (as under nohup) keeps its action throughout.
// Setting any action and then SIG_IGN again would discard an instance that
// is pending meanwhile, which a blocked signal makes visible.
TEST(PosixConsole, LeavesIgnoredSignalsAlone) {
    for (int Signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGABRT}) {
        SCOPED_TRACE(Signal);
        sigset_t Block, OldMask;
        sigemptyset(&Block);
        sigaddset(&Block, Signal);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &Block, &OldMask), 0);
        struct sigaction Ignore {}, Old {};
        Ignore.sa_handler = SIG_IGN;
        sigemptyset(&Ignore.sa_mask);
        ASSERT_EQ(sigaction(Signal, &Ignore, &Old), 0);
        raise(Signal);
        ASSERT_TRUE(Pending(Signal));

        int InA[2], OutA[2];
        ASSERT_EQ(pipe(InA), 0);
        ASSERT_EQ(pipe(OutA), 0);
        {
            PosixConsole Console(InA[0], OutA[1]);
            EXPECT_TRUE(Pending(Signal));
        }
        EXPECT_TRUE(Pending(Signal));
        struct sigaction Now {};
        sigaction(Signal, nullptr, &Now);
        EXPECT_EQ(Now.sa_handler, SIG_IGN);

        // Setting SIG_IGN discards the pending instance, then all is as before.
        sigaction(Signal, &Ignore, nullptr);
        sigaction(Signal, &Old, nullptr);
        pthread_sigmask(SIG_SETMASK, &OldMask, nullptr);
        for (int Fd : {InA[0], InA[1], OutA[0], OutA[1]}) close(Fd);
    }
}

// Two pipes: the console's input and output, and the test's ends of them.
struct Pipes {
    Pipes() {
        int InA[2], OutA[2];
        if (pipe(InA) != 0 || pipe(OutA) != 0) ADD_FAILURE() << "no pipes";
        InRead = InA[0];
        InWrite = InA[1];
        OutRead = OutA[0];
        OutWrite = OutA[1];
    }
    ~Pipes() {
        for (int Fd : {InRead, InWrite, OutRead, OutWrite})
            if (Fd >= 0) close(Fd);
    }
    void CloseOutRead() {
        close(OutRead);
        OutRead = -1;
    }
    int InRead, InWrite, OutRead, OutWrite;
};

TEST(PosixConsole, AWriteThatFailsIsKeptAndEndsTheInput) {
    Pipes P;
    ASSERT_EQ(write(P.InWrite, "#\n1", 4), 4);
    P.CloseOutRead();
    PosixConsole Console(P.InRead, P.OutWrite);
    EXPECT_EQ(Console.OutputError(), 0);
    Console.Write("\nEnter picture >");
    EXPECT_EQ(Console.OutputError(), EPIPE);
    char BufferA[100];
    EXPECT_EQ(Console.ReadLine(BufferA, sizeof BufferA), LineStatus::End);
    EXPECT_EQ(Console.ReadKey(), KeyEnd);
    Console.Close();
    EXPECT_EQ(Console.OutputError(), EPIPE);
}

// The pauses the console asked for, in milliseconds.
std::vector<int> Pauses;
void RecordPause(int Milliseconds) { Pauses.push_back(Milliseconds); }

TEST(PosixConsole, WritesTextAsItIsAndTheBellWithoutWaitingWhenNotATerminal) {
    Pipes P;
    Pauses.clear();
    {
        PosixConsole Console(P.InRead, P.OutWrite, RecordPause);
        EXPECT_EQ(Console.Width(), 0);
        Console.Write("\n:\x1b\x7f");
        for (int I = 0; I < 10; ++I) Console.Beep();
        EXPECT_EQ(Console.OutputError(), 0);
    }
    EXPECT_TRUE(Pauses.empty());
    close(P.OutWrite);
    P.OutWrite = -1;
    std::string Written;
    char ChunkA[64];
    for (ssize_t Count; (Count = read(P.OutRead, ChunkA, sizeof ChunkA)) > 0;) Written.append(ChunkA, Count);
    // Not at the start of a line when it ended: a line end is added.
    EXPECT_EQ(Written, "\n:\x1b\x7f" + std::string(10, '\a') + "\n");
}

TEST(PosixConsole, TheBellWaitsOnAScreen) {
    const int Master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Master, 0);
    ASSERT_EQ(grantpt(Master), 0);
    ASSERT_EQ(unlockpt(Master), 0);
    const int Screen = open(ptsname(Master), O_RDWR | O_NOCTTY);
    ASSERT_GE(Screen, 0);
    Pipes P;
    Pauses.clear();
    {
        PosixConsole Console(P.InRead, Screen, RecordPause);
        Console.Beep();
        Console.Beep();
    }
    EXPECT_EQ(Pauses, (std::vector<int>{200, 200}));
    close(Screen);
    close(Master);
}

}  // namespace
}  // namespace picmask_tester
