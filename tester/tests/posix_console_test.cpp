#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "posix_console.h"

namespace kpat_tester {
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

}  // namespace
}  // namespace kpat_tester
