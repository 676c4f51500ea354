// kpat-bench: our engine's costs (compiling, typing, replay, whole-value
// checks) beside std::regex, PCRE2 and RE2 doing the same checks, and a
// table of the ratios at the end.
//
//   kpat-bench [--kpat_process=FILE] [--kpat_log=FILE] [Google Benchmark flags]
//   kpat-bench --kpat_list                      name, picture, regex per line, tab-separated
//   kpat-bench --kpat_values=NAME --kpat_count=N
//                                               N values of a workload on stdout, one a line;
//                                               "complete C" on stderr
//
// FILE holds whole-process results written by bench/run.sh, one line per
// workload: name, seconds of "kpat check --count", seconds of "grep -cEx",
// bytes, values, and the count each reported. With --kpat_log the output of
// every run goes to that file and only the tables to stdout.
#include <benchmark/benchmark.h>
#include <kpat/picture.h>
#include <kpat/value.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "peers.h"
#include "workloads.h"

namespace {

using namespace kpatbench;

// Values per workload for the in-process benchmarks.
constexpr std::size_t kValueSetSize = 1000;
// What the tester hands ProcessLetter while typing.
constexpr int kTypingMaxLength = 50;

struct Prepared {
    const Workload* W = nullptr;
    std::unique_ptr<KPAT_PictureClass> Picture;
    std::vector<std::string> Values;
    std::size_t CompleteCount = 0;
    std::size_t ValueBytes = 0;
    // The keys a user presses to type each complete value, Enter last: the
    // value's characters less the literals that the picture fills in.
    std::vector<std::string> Keys;
    std::size_t KeyCount = 0;
    std::vector<std::unique_ptr<Matcher>> Matchers;  // parallel to Peers()
};

[[noreturn]] void Fail(const std::string& Message) {
    std::fprintf(stderr, "kpat-bench: %s\n", Message.c_str());
    std::exit(2);
}

std::string Quoted(const std::string& Value) {
    std::string Out = "\"";
    for (char C : Value) {
        if (C == '"' || C == '\\') Out += '\\';
        Out += C;
    }
    return Out + "\"";
}

bool IsComplete(KPAT_PictureClass& Picture, const std::string& Value) {
    return kpat::CheckValue(Picture, Value.data(), Value.size()).Status ==
           kpat::ValueStatus::Complete;
}

// Types Value the way a user would and returns the keys pressed, or an empty
// string when the picture refuses a key or Enter.
std::string KeysFor(KPAT_PictureClass& Picture, const std::string& Value) {
    char TextA[512];
    std::string Keys;
    std::size_t Length = 0;
    KPAT_FlagsType Flags = 0;
    Picture.ResetState();
    while (Length < Value.size()) {
        if (Length + kTypingMaxLength >= sizeof TextA) return "";
        const int Stored =
            Picture.ProcessLetter(Value[Length], &Flags, True, TextA + Length, kTypingMaxLength);
        if (Stored <= 0) return "";
        Keys += Value[Length];
        Length += static_cast<std::size_t>(Stored);
    }
    if (Length != Value.size()) return "";
    Picture.ProcessLetter('\r', &Flags, True, TextA + Length, kTypingMaxLength);
    if (Flags != KPAT_DoneBit) return "";
    return Keys + '\r';
}

// Builds the value set of a workload and makes sure that every engine gives
// the picture's verdict on every value, so that all measure the same work.
Prepared Prepare(const Workload& W) {
    Prepared P;
    P.W = &W;
    P.Picture = std::make_unique<KPAT_PictureClass>(W.Picture);
    if (!P.Picture->valid) Fail(std::string("the picture of ") + W.Name + " does not compile");
    P.Values = MakeValues(W, kValueSetSize);

    std::vector<bool> Complete;
    for (const std::string& Value : P.Values) {
        const bool ValueComplete = IsComplete(*P.Picture, Value);
        // The replay benchmark and the check must judge alike.
        KPAT_FlagsType Flags = 0;
        const bool Replayed = P.Picture->ReprocessString(Value.c_str(), &Flags) == nullptr;
        if (Replayed) P.Picture->ProcessLetter('\r', &Flags, False, nullptr, 0);
        if ((Replayed && Flags == KPAT_DoneBit) != ValueComplete) {
            Fail(std::string(W.Name) + ": CheckValue and a replay with Enter disagree on " +
                 Quoted(Value));
        }
        Complete.push_back(ValueComplete);
        P.CompleteCount += ValueComplete;
        P.ValueBytes += Value.size();
        if (ValueComplete) {
            std::string Keys = KeysFor(*P.Picture, Value);
            if (Keys.empty()) Fail(std::string(W.Name) + ": cannot type " + Quoted(Value));
            P.KeyCount += Keys.size();
            P.Keys.push_back(std::move(Keys));
        }
    }
    if (P.CompleteCount == 0 || P.CompleteCount == P.Values.size()) {
        Fail(std::string(W.Name) + ": the value set must hold valid and invalid values");
    }

    for (const Peer& Engine : Peers()) {
        std::string Error;
        std::unique_ptr<Matcher> M = Engine.Compile(W.Regex, &Error);
        if (!M) Fail(std::string(Engine.Name) + " cannot compile " + Quoted(W.Regex) + ": " + Error);
        for (std::size_t I = 0; I < P.Values.size(); ++I) {
            const std::string& Value = P.Values[I];
            if (M->FullMatch(Value.data(), Value.size()) != Complete[I]) {
                Fail(std::string(W.Name) + ": " + Engine.Name + " with " + Quoted(W.Regex) +
                     (Complete[I] ? " rejects " : " accepts ") + Quoted(Value) +
                     ", which the picture " + Quoted(W.Picture) +
                     (Complete[I] ? " completes" : " does not complete"));
            }
        }
        P.Matchers.push_back(std::move(M));
    }
    return P;
}

// Reports the cost per unit (a value, a letter, a compile) of the benchmark.
void SetUnits(benchmark::State& State, std::size_t UnitsPerIteration, std::uint64_t Allocations) {
    const double Units = static_cast<double>(UnitsPerIteration);
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations()) *
                            static_cast<std::int64_t>(UnitsPerIteration));
    State.counters["units"] = Units;
    State.counters["allocs_per_unit"] =
        static_cast<double>(Allocations) / (static_cast<double>(State.iterations()) * Units);
}

void BenchCompile(benchmark::State& State, const Workload* W) {
    const std::uint64_t Before = kpat_support::TotalAllocations();
    for (auto _ : State) {
        KPAT_PictureClass Picture(W->Picture);
        benchmark::DoNotOptimize(Picture.thePicture);
    }
    SetUnits(State, 1, kpat_support::TotalAllocations() - Before);
}

void BenchType(benchmark::State& State, Prepared* P) {
    KPAT_PictureClass& Picture = *P->Picture;
    char TextA[512];
    KPAT_FlagsType Flags = 0;
    const std::uint64_t Before = kpat_support::TotalAllocations();
    for (auto _ : State) {
        for (const std::string& Keys : P->Keys) {
            Picture.ResetState();
            char* EndP = TextA;
            for (char Key : Keys) {
                EndP += Picture.ProcessLetter(Key, &Flags, True, EndP, kTypingMaxLength);
            }
            benchmark::DoNotOptimize(Flags);
        }
        benchmark::ClobberMemory();
    }
    SetUnits(State, P->KeyCount, kpat_support::TotalAllocations() - Before);
}

void BenchReplay(benchmark::State& State, Prepared* P) {
    KPAT_PictureClass& Picture = *P->Picture;
    KPAT_FlagsType Flags = 0;
    const std::uint64_t Before = kpat_support::TotalAllocations();
    for (auto _ : State) {
        for (const std::string& Value : P->Values) {
            benchmark::DoNotOptimize(Picture.ReprocessString(Value.c_str(), &Flags));
        }
    }
    SetUnits(State, P->Values.size(), kpat_support::TotalAllocations() - Before);
}

void BenchCheckKpat(benchmark::State& State, Prepared* P) {
    KPAT_PictureClass& Picture = *P->Picture;
    std::size_t Complete = 0;
    const std::uint64_t Before = kpat_support::TotalAllocations();
    for (auto _ : State) {
        Complete = 0;
        for (const std::string& Value : P->Values) Complete += IsComplete(Picture, Value);
        benchmark::DoNotOptimize(Complete);
    }
    SetUnits(State, P->Values.size(), kpat_support::TotalAllocations() - Before);
    if (Complete != P->CompleteCount) State.SkipWithError("verdicts changed during the run");
}

void BenchCheckPeer(benchmark::State& State, Prepared* P, std::size_t PeerIndex) {
    Matcher& M = *P->Matchers[PeerIndex];
    std::size_t Complete = 0;
    const std::uint64_t Before = kpat_support::TotalAllocations();
    for (auto _ : State) {
        Complete = 0;
        for (const std::string& Value : P->Values) Complete += M.FullMatch(Value.data(), Value.size());
        benchmark::DoNotOptimize(Complete);
    }
    SetUnits(State, P->Values.size(), kpat_support::TotalAllocations() - Before);
    if (Complete != P->CompleteCount) State.SkipWithError("verdicts changed during the run");
}

// ---- Results and the table ------------------------------------------------

struct Result {
    double NsPerUnit;
    double AllocsPerUnit;
};

// Keeps the result of every run (the fastest, when a benchmark is repeated)
// and prints the usual console output as well.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs) {
            if (R.run_type != Run::RT_Iteration || R.error_occurred) continue;
            const auto Units = R.counters.find("units");
            const auto Allocs = R.counters.find("allocs_per_unit");
            if (Units == R.counters.end() || Allocs == R.counters.end()) continue;
            const double Ns = R.GetAdjustedRealTime() / Units->second.value;
            const std::string Name = R.run_name.function_name;
            auto Found = dResults.find(Name);
            if (Found == dResults.end() || Ns < Found->second.NsPerUnit) {
                dResults[Name] = Result{Ns, Allocs->second.value};
            }
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    const Result* Find(const std::string& Name) const {
        const auto Found = dResults.find(Name);
        return Found == dResults.end() ? nullptr : &Found->second;
    }

private:
    std::map<std::string, Result> dResults;
};

std::string CpuModel();

struct ProcessResult {
    double KpatSeconds = 0, GrepSeconds = 0, Bytes = 0, Values = 0;
};

std::map<std::string, ProcessResult> ReadProcessResults(const std::string& Path) {
    std::map<std::string, ProcessResult> Results;
    std::ifstream In(Path);
    if (!In) Fail("cannot read " + Path);
    std::string Line;
    while (std::getline(In, Line)) {
        std::istringstream Fields(Line);
        std::string Name;
        ProcessResult R;
        if (Fields >> Name >> R.KpatSeconds >> R.GrepSeconds >> R.Bytes >> R.Values) {
            Results[Name] = R;
        }
    }
    return Results;
}

std::string Cell(const Result* R, const char* Format = "%.1f") {
    if (R == nullptr) return "-";
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Format, R->NsPerUnit);
    return Buffer;
}

std::string RatioCell(const Result* Peer, const Result* Ours) {
    if (Peer == nullptr || Ours == nullptr) return "-";
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.1f (%.2fx)", Peer->NsPerUnit,
                  Peer->NsPerUnit / Ours->NsPerUnit);
    return Buffer;
}

std::string Number(double Value, const char* Format) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Format, Value);
    return Buffer;
}

void PrintRow(const std::vector<std::string>& Cells, const std::vector<int>& Widths) {
    std::string Line = "|";
    for (std::size_t I = 0; I < Cells.size(); ++I) {
        std::string C = Cells[I];
        if (static_cast<int>(C.size()) < Widths[I]) C.append(Widths[I] - C.size(), ' ');
        Line += " " + C + " |";
    }
    std::printf("%s\n", Line.c_str());
}

void PrintTable(const std::vector<std::vector<std::string>>& Rows) {
    std::vector<int> Widths(Rows[0].size(), 0);
    for (const auto& Row : Rows) {
        for (std::size_t I = 0; I < Row.size(); ++I) {
            Widths[I] = std::max(Widths[I], static_cast<int>(Row[I].size()));
        }
    }
    PrintRow(Rows[0], Widths);
    std::vector<std::string> Rule;
    for (int W : Widths) Rule.push_back(std::string(W, '-'));
    PrintRow(Rule, Widths);
    for (std::size_t I = 1; I < Rows.size(); ++I) PrintRow(Rows[I], Widths);
}

// Prints the tables; returns false when our engine allocated after compiling.
bool Report(const CollectingReporter& Results, const std::vector<Prepared>& Set,
            const std::map<std::string, ProcessResult>& Process) {
    bool Clean = true;
    const benchmark::CPUInfo& Cpu = benchmark::CPUInfo::Get();
    std::printf("\nMeasured on %s: %d CPUs at %.0f MHz, one thread.\n", CpuModel().c_str(),
                Cpu.num_cpus, Cpu.cycles_per_second / 1e6);
    std::printf("\nWhole-value checks, ns per value (in brackets: the peer's time / ours; above 1 "
                "means kpat is faster).\n");
    std::vector<std::string> Head = {"workload", "picture", "kpat::CheckValue"};
    for (const Peer& Engine : Peers()) Head.push_back(Engine.Name);
    if (!Process.empty()) {
        Head.insert(Head.end(), {"kpat check: MB/s, ns/value", "grep -cEx: MB/s, ns/value",
                                 "grep / kpat check"});
    }
    std::vector<std::vector<std::string>> Rows = {Head};
    for (const Prepared& P : Set) {
        const std::string Name = P.W->Name;
        const Result* Ours = Results.Find("check/kpat/" + Name);
        if (Ours == nullptr) continue;
        std::vector<std::string> Row = {Name, std::string("'") + P.W->Picture + "'", Cell(Ours)};
        for (const Peer& Engine : Peers()) {
            Row.push_back(RatioCell(Results.Find(std::string("check/") + Engine.Name + "/" + Name), Ours));
        }
        if (!Process.empty()) {
            const auto Found = Process.find(Name);
            if (Found == Process.end()) {
                Row.insert(Row.end(), {"-", "-", "-"});
            } else {
                const ProcessResult& R = Found->second;
                Row.push_back(Number(R.Bytes / R.KpatSeconds / 1e6, "%.0f MB/s, ") +
                              Number(R.KpatSeconds * 1e9 / R.Values, "%.1f"));
                Row.push_back(Number(R.Bytes / R.GrepSeconds / 1e6, "%.0f MB/s, ") +
                              Number(R.GrepSeconds * 1e9 / R.Values, "%.1f"));
                Row.push_back(Number(R.GrepSeconds / R.KpatSeconds, "%.2fx"));
            }
        }
        Rows.push_back(Row);
    }
    if (Rows.size() > 1) PrintTable(Rows);
    std::string PeerAllocs;
    for (const Peer& Engine : Peers()) {
        double Most = -1;
        for (const Prepared& P : Set) {
            const Result* R = Results.Find(std::string("check/") + Engine.Name + "/" + P.W->Name);
            if (R != nullptr) Most = std::max(Most, R->AllocsPerUnit);
        }
        if (Most >= 0) PeerAllocs += std::string(" ") + Engine.Name + " " + Number(Most, "%.3g") + ",";
    }
    if (!PeerAllocs.empty()) {
        PeerAllocs.pop_back();
        std::printf("operator new calls per check, at most:%s (allocations through malloc are not "
                    "counted).\n", PeerAllocs.c_str());
    }

    std::printf("\nOur engine alone: compiling, typing (per key, Enter and one reset per value "
                "included), replay and check (per value), with operator new calls per unit.\n");
    Rows = {{"workload", "values (complete)", "compile ns", "allocs/compile", "ns/letter",
             "allocs/letter", "replay ns/value", "allocs/replay", "allocs/check"}};
    for (const Prepared& P : Set) {
        const std::string Name = P.W->Name;
        const Result* Compile = Results.Find("compile/" + Name);
        const Result* Type = Results.Find("type/" + Name);
        const Result* Replay = Results.Find("replay/" + Name);
        const Result* Check = Results.Find("check/kpat/" + Name);
        if (!Compile && !Type && !Replay && !Check) continue;
        auto Allocs = [&Clean](const Result* R, bool MustBeZero) -> std::string {
            if (R == nullptr) return "-";
            if (MustBeZero && R->AllocsPerUnit != 0) Clean = false;
            return Number(R->AllocsPerUnit, "%.3g");
        };
        Rows.push_back({Name,
                        std::to_string(P.Values.size()) + " (" + std::to_string(P.CompleteCount) + ")",
                        Cell(Compile, "%.0f"), Allocs(Compile, false), Cell(Type, "%.2f"),
                        Allocs(Type, true), Cell(Replay), Allocs(Replay, true), Allocs(Check, true)});
    }
    if (Rows.size() > 1) PrintTable(Rows);
    for (const std::string& Missing : MissingPeers()) std::printf("Skipped: %s\n", Missing.c_str());
    if (!Clean) std::printf("FAIL: our engine allocated after compiling\n");
    return Clean;
}

// The processor's name, for the report.
std::string CpuModel() {
    std::ifstream In("/proc/cpuinfo");
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.compare(0, 10, "model name") == 0) {
            const std::size_t Colon = Line.find(':');
            if (Colon != std::string::npos && Colon + 2 <= Line.size()) return Line.substr(Colon + 2);
        }
    }
    return "an unknown processor";
}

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
    if (TakeFlag(&Argc, Argv, "kpat_list", &Value)) {
        for (const Workload& W : Workloads()) std::printf("%s\t%s\t%s\n", W.Name, W.Picture, W.Regex);
        return 0;
    }
    if (TakeFlag(&Argc, Argv, "kpat_values", &Value)) {
        if (!TakeFlag(&Argc, Argv, "kpat_count", &Count)) Count = "1000000";
        return WriteValues(Value, Count);
    }
    TakeFlag(&Argc, Argv, "kpat_process", &ProcessPath);
    std::string LogPath;
    TakeFlag(&Argc, Argv, "kpat_log", &LogPath);

    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;

    std::vector<Prepared> Set;
    for (const Workload& W : Workloads()) Set.push_back(Prepare(W));
    std::printf("Every engine agrees with the picture on every value of every workload.\n");
    std::fflush(stdout);

    for (Prepared& P : Set) {
        const std::string Name = P.W->Name;
        benchmark::RegisterBenchmark(("compile/" + Name).c_str(), BenchCompile, P.W)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("type/" + Name).c_str(), BenchType, &P)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("replay/" + Name).c_str(), BenchReplay, &P)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("check/kpat/" + Name).c_str(), BenchCheckKpat, &P)
            ->Unit(benchmark::kNanosecond);
        for (std::size_t I = 0; I < Peers().size(); ++I) {
            benchmark::RegisterBenchmark(
                (std::string("check/") + Peers()[I].Name + "/" + Name).c_str(), BenchCheckPeer, &P, I)
                ->Unit(benchmark::kNanosecond);
        }
    }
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
    const std::map<std::string, ProcessResult> Process =
        ProcessPath.empty() ? std::map<std::string, ProcessResult>{} : ReadProcessResults(ProcessPath);
    const bool Clean = Report(Reporter, Set, Process);
    benchmark::Shutdown();
    return Clean ? 0 : 1;
}
