// picmask-bench-instructions: checks one value again and again with
// picmask::Checker, for counting the instructions of Check under callgrind
// (bench/instructions.sh). The first check builds the steps the value needs;
// the count of a run with more repetitions less that of a run with fewer is
// the cost of the checks alone.
//
//   picmask-bench-instructions PICTURE VALUE REPETITIONS
#include <picmask/checker.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int Argc, char** Argv) {
    if (Argc != 4) {
        std::fprintf(stderr, "usage: %s PICTURE VALUE REPETITIONS\n", Argv[0]);
        return 2;
    }
    picmask::Checker Checker(Argv[1]);
    if (!Checker.Ready()) {
        std::fprintf(stderr, "%s: the picture does not compile\n", Argv[0]);
        return 2;
    }
    const char* Value = Argv[2];
    const std::size_t Length = std::strlen(Value);
    const long Repetitions = std::strtol(Argv[3], nullptr, 10);
    std::size_t Positions = 0;
    int Complete = 0;
    for (long Index = 0; Index < Repetitions; ++Index) {
        const picmask::CheckResult Result = Checker.Check(Value, Length);
        Positions += Result.Position;
        Complete += Result.Status == picmask::ValueStatus::Complete;
    }
    std::printf("%d complete, %zu positions, %zu states, %zu clears\n", Complete, Positions,
                Checker.Stats().StatesBuilt, Checker.Stats().Clears);
    return 0;
}
