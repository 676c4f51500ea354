// Linked, with allocation_watch.cpp, into a test build of a program, this
// makes one allocation of the whole run fail, chosen by the environment, so
// that a test can run the program with each of its allocations failing in
// turn (a preloaded malloc would not combine with AddressSanitizer).
//   PICMASK_FAIL_ALLOCATION=N       allocation N fails, counted from 0 from the
//                                start of the program
//   PICMASK_ALLOCATION_REPORT=FILE  at the end FILE receives "COUNT FAILED": the
//                                allocations made, and 1 when one failed, else 0
#include <cstdio>
#include <cstdlib>

#include "allocation_watch.h"

namespace {

long FailAtFromEnvironment() {
    const char* ValueP = std::getenv("PICMASK_FAIL_ALLOCATION");
    if (ValueP == nullptr || *ValueP == '\0') return -1;
    char* EndP = nullptr;
    const long FailAt = std::strtol(ValueP, &EndP, 10);
    if (*EndP != '\0' || FailAt < 0) {
        std::fprintf(stderr, "PICMASK_FAIL_ALLOCATION must be a whole number, not '%s'\n", ValueP);
        std::abort();
    }
    return FailAt;
}

class WholeRunWatch {
public:
    WholeRunWatch() : dWatch(FailAtFromEnvironment()) {}

    ~WholeRunWatch() {
        const char* ReportP = std::getenv("PICMASK_ALLOCATION_REPORT");
        if (ReportP == nullptr) return;
        std::FILE* FileP = std::fopen(ReportP, "w");
        if (FileP == nullptr) return;
        std::fprintf(FileP, "%zu %d\n", dWatch.Count(), dWatch.FailureInjected() ? 1 : 0);
        std::fclose(FileP);
    }

private:
    picmask_support::AllocationWatch dWatch;
};

// Begins before main and ends after it.
WholeRunWatch gWholeRun;

}  // namespace
