// picmask-bench: our engine's costs (compiling, typing, replay, whole-value
// checks through the tree and through picmask::Checker) beside std::regex, PCRE2
// and RE2 doing the same checks, and tables of the results at the end: the
// median of the repetitions of each benchmark.
//
//   picmask-bench [--picmask_process=FILE] [--picmask_log=FILE] [Google Benchmark flags]
//   picmask-bench --picmask_list                      name, picture, regex per line, tab-separated
//   picmask-bench --picmask_values=NAME --picmask_count=N
//                                               N values of a workload on stdout, one a line;
//                                               "complete C" on stderr
//   picmask-bench --picmask_memory                    the heap held by checkers of the huge pictures
//                                               (run with glibc's thread cache off; the main
//                                               run starts it by itself)
//
// FILE holds whole-process results written by bench/run.sh, one line per
// workload: name, seconds of "picmask check --count", seconds of "grep -cEx",
// bytes, values, and the count each reported. With --picmask_log the output of
// every run goes to that file and only the tables to stdout.
#include <benchmark/benchmark.h>
#include <picmask/picture.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "benchmarks.h"
#include "memory.h"
#include "prepared.h"
#include "report.h"
#include "workloads.h"

namespace {

using namespace picmaskbench;

// Removes the argument "--Name=..." from argv and returns its value.
bool TakeFlag(int* ArgcP, char** Argv, const char* Name, std::string* ValueP) {
    const std::string Prefix = std::string("--") + Name;
    for (int I = 1; I < *ArgcP; ++I) {
        const std::string Arg = Argv[I];
        if (Arg == Prefix || Arg.compare(0, Prefix.size() + 1, Prefix + "=") == 0) {
            *ValueP = Arg.size() > Prefix.size() ? Arg.substr(Prefix.size() + 1) : "";
            for (int J = I; J + 1 < *ArgcP; ++J) Argv[J] = Argv[J + 1];
            --*ArgcP;
            return true;
        }
    }
    return false;
}

int WriteValues(const std::string& Name, const std::string& CountText) {
    const Workload* W = FindWorkload(Name);
    if (W == nullptr) Fail("no workload " + Name);
    const std::size_t Count = std::strtoull(CountText.c_str(), nullptr, 10);
    KPAT_PictureClass Picture(W->Picture);
    std::size_t Complete = 0;
    std::string Out;
    for (const std::string& Value : MakeValues(*W, Count)) {
        Complete += IsComplete(Picture, Value);
        Out += Value;
        Out += '\n';
    }
    std::fwrite(Out.data(), 1, Out.size(), stdout);
    std::fprintf(stderr, "complete %zu\n", Complete);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int Argc, char** Argv) {
    std::string Value, Count, ProcessPath;
    if (TakeFlag(&Argc, Argv, "picmask_list", &Value)) {
        for (const Workload& W : Workloads()) std::printf("%s\t%s\t%s\n", W.Name, W.Picture, W.Regex);
        return 0;
    }
    if (TakeFlag(&Argc, Argv, "picmask_values", &Value)) {
        if (!TakeFlag(&Argc, Argv, "picmask_count", &Count)) Count = "1000000";
        return WriteValues(Value, Count);
    }
    if (TakeFlag(&Argc, Argv, "picmask_memory", &Value)) return MeasureMemory();
    TakeFlag(&Argc, Argv, "picmask_process", &ProcessPath);
    std::string LogPath;
    TakeFlag(&Argc, Argv, "picmask_log", &LogPath);

    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;

    const std::string LoadAtStart = LoadAverage();
    std::vector<Prepared> Set;
    for (const Workload& W : Workloads()) Set.push_back(Prepare(W));
    std::vector<Huge> HugeSet = HugeCases();
    PrepareHuge(HugeSet);
    const std::map<std::string, Memory> MemorySet = ReadMemory();
    std::printf("Every engine agrees with the picture on every value of every workload, and "
                "picmask::Checker with CheckValue on status and position.\n");
    std::fflush(stdout);

    RegisterBenchmarks(Set, HugeSet);
    CollectingReporter Reporter;
    std::ofstream Log;
    if (!LogPath.empty()) {
        Log.open(LogPath);
        if (!Log) Fail("cannot write " + LogPath);
        Reporter.SetOutputStream(&Log);
        Reporter.SetErrorStream(&Log);
        std::printf("Running the benchmarks; each run is written to %s\n", LogPath.c_str());
        std::fflush(stdout);
    }
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.Finish();
    const std::map<std::string, ProcessResult> Process =
        ProcessPath.empty() ? std::map<std::string, ProcessResult>{} : ReadProcessResults(ProcessPath);
    const bool Clean = Report({Reporter, Set, HugeSet, MemorySet, Process, LoadAtStart});
    benchmark::Shutdown();
    return Clean ? 0 : 1;
}
