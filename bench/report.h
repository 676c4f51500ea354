// The tables at the end of a run: the results Google Benchmark reports,
// with the whole-process times of bench/run.sh, side by side with the peers.
#ifndef PICMASK_BENCH_REPORT_H
#define PICMASK_BENCH_REPORT_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "memory.h"
#include "prepared.h"

namespace picmaskbench {

struct Result {
    double NsPerUnit;
    double AllocsPerUnit;
};

// Keeps the result of every run and prints the usual console output as
// well. A benchmark's result is the median of its repetitions; its
// allocations, the most that any repetition made.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs) {
            if (R.run_type != Run::RT_Iteration || R.error_occurred) continue;
            const auto Units = R.counters.find("units");
            const auto Allocs = R.counters.find("allocs_per_unit");
            if (Units == R.counters.end() || Allocs == R.counters.end()) continue;
            const double Ns = R.GetAdjustedRealTime() / Units->second.value;
            dRuns[R.run_name.function_name].push_back(Result{Ns, Allocs->second.value});
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    void Finish() {
        for (auto& Entry : dRuns) {
            std::vector<Result>& Runs = Entry.second;
            std::vector<double> Times;
            double Allocs = 0;
            for (const Result& R : Runs) {
                Times.push_back(R.NsPerUnit);
                Allocs = std::max(Allocs, R.AllocsPerUnit);
            }
            std::sort(Times.begin(), Times.end());
            const std::size_t Half = Times.size() / 2;
            const double Median = Times.size() % 2 ? Times[Half] : (Times[Half - 1] + Times[Half]) / 2;
            dResults[Entry.first] = Result{Median, Allocs};
        }
    }
    const Result* Find(const std::string& Name) const {
        const auto Found = dResults.find(Name);
        return Found == dResults.end() ? nullptr : &Found->second;
    }

private:
    std::map<std::string, std::vector<Result>> dRuns;
    std::map<std::string, Result> dResults;
};

// One workload's line of bench/run.sh's file: "picmask check --count" and
// "grep -cEx" over the same file.
struct ProcessResult {
    double PicmaskSeconds = 0, GrepSeconds = 0, Bytes = 0, Values = 0;
};

std::map<std::string, ProcessResult> ReadProcessResults(const std::string& Path);

// The load average now, as /proc/loadavg gives it.
std::string LoadAverage();

// What the tables are made of.
struct ReportInput {
    const CollectingReporter& Results;
    const std::vector<Prepared>& Set;
    const std::vector<Huge>& HugeSet;
    const std::map<std::string, Memory>& MemorySet;
    const std::map<std::string, ProcessResult>& Process;
    std::string LoadAtStart;
};

// Prints the tables; returns false when our engine allocated after compiling
// or a checker allocated while checking.
bool Report(const ReportInput& In);

}  // namespace picmaskbench

#endif
