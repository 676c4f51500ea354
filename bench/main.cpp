// kpat-bench: our engine's costs (compiling, typing, replay, whole-value
// checks through the tree and through kpat::Checker) beside std::regex, PCRE2
// and RE2 doing the same checks, and tables of the results at the end: the
// median of the repetitions of each benchmark.
//
//   kpat-bench [--kpat_process=FILE] [--kpat_log=FILE] [Google Benchmark flags]
//   kpat-bench --kpat_list                      name, picture, regex per line, tab-separated
//   kpat-bench --kpat_values=NAME --kpat_count=N
//                                               N values of a workload on stdout, one a line;
//                                               "complete C" on stderr
//   kpat-bench --kpat_memory                    the heap held by checkers of the huge pictures
//                                               (run with glibc's thread cache off; the main
//                                               run starts it by itself)
//
// FILE holds whole-process results written by bench/run.sh, one line per
// workload: name, seconds of "kpat check --count", seconds of "grep -cEx",
// bytes, values, and the count each reported. With --kpat_log the output of
// every run goes to that file and only the tables to stdout.
#include <benchmark/benchmark.h>
#include <kpat/checker.h>
#include <kpat/picture.h>
#include <kpat/value.h>
#include <malloc.h>
#include <unistd.h>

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
    std::unique_ptr<kpat::Checker> Checker;          // the default budget
};

// Pictures of large state spaces (*40000# outgrows any budget), each with a
// few long values.
struct Huge {
    std::string Name;
    const char* Picture;
    std::vector<std::string> Values;
    std::size_t ValueBytes = 0;
    std::unique_ptr<KPAT_PictureClass> Reference;
    std::unique_ptr<kpat::Checker> Checker;  // the default budget
    std::uint64_t CheckAllocations = 0;      // operator new calls while checking the values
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

std::string Shown(const kpat::CheckResult& R) {
    static const char* const kStatus[] = {"complete", "incomplete", "refused"};
    return std::string(kStatus[static_cast<int>(R.Status)]) + " at " + std::to_string(R.Position);
}

// The checker must give CheckValue's status and position for every value, with
// the budget it is given and with the least one, or the run stops.
void CrossCheck(const char* Name, const char* Picture, kpat::Checker& Checker,
                KPAT_PictureClass& Reference, const std::vector<std::string>& Values) {
    kpat::Checker Least(Picture, 0);
    if (!Checker.valid() || !Least.valid()) Fail(std::string(Name) + ": no checker for " + Quoted(Picture));
    for (const std::string& Value : Values) {
        const kpat::CheckResult Want = kpat::CheckValue(Reference, Value.data(), Value.size());
        for (kpat::Checker* CheckerP : {&Checker, &Least}) {
            const kpat::CheckResult Got = CheckerP->Check(Value.data(), Value.size());
            if (Got.Status != Want.Status || Got.Position != Want.Position) {
                Fail(std::string(Name) + ": kpat::Checker" + (CheckerP == &Least ? " (least budget)" : "") +
                     " says " + Shown(Got) + " of " + Quoted(Value) + ", CheckValue " + Shown(Want));
            }
        }
    }
}

// Bytes of heap in use: small blocks and mapped ones. Exact only when
// glibc's per-thread cache is off (its blocks count as in use).
std::size_t HeapInUse() {
    const struct mallinfo2 Info = mallinfo2();
    return Info.uordblks + Info.hblkhd;
}

constexpr const char* kNoThreadCache = "GLIBC_TUNABLES=glibc.malloc.tcache_count=0";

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
    P.Checker = std::make_unique<kpat::Checker>(W.Picture);
    CrossCheck(W.Name, W.Picture, *P.Checker, *P.Picture, P.Values);
    return P;
}

std::vector<Huge> HugeCases() {
    std::vector<Huge> Set;
    {
        Huge H;
        H.Name = "40000 digits";
        H.Picture = "*40000#";
        const std::string Digits(40000, '7');
        H.Values = {Digits, Digits.substr(1), Digits + "7", Digits.substr(0, 20000) + "x" + Digits.substr(20001)};
        Set.push_back(std::move(H));
    }
    {
        Huge H;
        H.Name = "three nested counts";
        H.Picture = "*9{*9{*9#-}:}";
        Random R(12);
        std::string Complete;
        for (int Group = 0; Group < 9; ++Group) {
            for (int Item = 0; Item < 9; ++Item) {
                for (int Digit = 0; Digit < 9; ++Digit) Complete += static_cast<char>('0' + R.Below(10));
                Complete += '-';
            }
            Complete += ':';
        }
        std::string Refused = Complete;
        Refused[700] = 'x';
        H.Values = {Complete, Complete.substr(0, 500), Refused, Complete + "1"};
        Set.push_back(std::move(H));
    }
    for (Huge& H : Set) {
        for (const std::string& Value : H.Values) H.ValueBytes += Value.size();
    }
    return Set;
}

void PrepareHuge(std::vector<Huge>& Set) {
    for (Huge& H : Set) {
        H.Reference = std::make_unique<KPAT_PictureClass>(H.Picture);
        if (!H.Reference->valid) Fail(H.Name + ": the picture does not compile");
        H.Checker = std::make_unique<kpat::Checker>(H.Picture);
        // A checker of its own for the cross-check, so that the one measured
        // starts from its construction.
        kpat::Checker Other(H.Picture);
        CrossCheck(H.Name.c_str(), H.Picture, Other, *H.Reference, H.Values);
    }
}

// The heap a checker of each huge picture holds, in a process of its own
// with glibc's thread cache off so that the figures are exact: the tree
// alone, the checker after construction, and the most it held after any
// check of its values (twice over). One line each: picture, tree, held, peak.
int MeasureMemory() {
    for (const Huge& H : HugeCases()) {
        std::size_t Before = HeapInUse();
        auto* TreeP = new KPAT_PictureClass(H.Picture);
        const std::size_t Tree = HeapInUse() - Before;
        delete TreeP;
        Before = HeapInUse();
        auto* CheckerP = new kpat::Checker(H.Picture);
        const std::size_t Held = HeapInUse() - Before;
        std::size_t Peak = Held;
        for (int Round = 0; Round < 2; ++Round) {
            for (const std::string& Value : H.Values) {
                benchmark::DoNotOptimize(CheckerP->Check(Value.data(), Value.size()));
                Peak = std::max(Peak, HeapInUse() - Before);
            }
        }
        delete CheckerP;
        std::printf("%s\t%zu\t%zu\t%zu\n", H.Picture, Tree, Held, Peak);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

struct Memory {
    std::size_t Tree = 0, Held = 0, Peak = 0;
};

// Runs this program again to measure memory (see MeasureMemory).
std::map<std::string, Memory> ReadMemory() {
    std::map<std::string, Memory> Results;
    char PathA[4096];
    const ssize_t Length = readlink("/proc/self/exe", PathA, sizeof PathA - 1);
    if (Length <= 0) return Results;
    PathA[Length] = '\0';
    const std::string Command = std::string(kNoThreadCache) + " '" + PathA + "' --kpat_memory";
    FILE* PipeP = popen(Command.c_str(), "r");
    if (PipeP == nullptr) return Results;
    char LineA[512];
    while (std::fgets(LineA, sizeof LineA, PipeP) != nullptr) {
        char* TabP = std::strchr(LineA, '\t');
        if (TabP == nullptr) continue;
        Memory M;
        if (std::sscanf(TabP + 1, "%zu %zu %zu", &M.Tree, &M.Held, &M.Peak) == 3) {
            Results[std::string(LineA, TabP)] = M;
        }
    }
    pclose(PipeP);
    return Results;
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

void BenchCheckChecker(benchmark::State& State, Prepared* P) {
    kpat::Checker& Checker = *P->Checker;
    std::size_t Complete = 0;
    const std::uint64_t Before = kpat_support::TotalAllocations();
    for (auto _ : State) {
        Complete = 0;
        for (const std::string& Value : P->Values) {
            Complete += Checker.Check(Value.data(), Value.size()).Status == kpat::ValueStatus::Complete;
        }
        benchmark::DoNotOptimize(Complete);
    }
    SetUnits(State, P->Values.size(), kpat_support::TotalAllocations() - Before);
    if (Complete != P->CompleteCount) State.SkipWithError("verdicts changed during the run");
}

void BenchConstruct(benchmark::State& State, const Workload* W) {
    const std::uint64_t Before = kpat_support::TotalAllocations();
    for (auto _ : State) {
        kpat::Checker Checker(W->Picture);
        benchmark::DoNotOptimize(Checker.valid());
    }
    SetUnits(State, 1, kpat_support::TotalAllocations() - Before);
}

// A new checker and one pass over the values: the steps are built as the
// values need them. Per value, the construction included.
void BenchFirstPass(benchmark::State& State, Prepared* P) {
    std::size_t Complete = 0;
    for (auto _ : State) {
        kpat::Checker Checker(P->W->Picture);
        Complete = 0;
        for (const std::string& Value : P->Values) {
            Complete += Checker.Check(Value.data(), Value.size()).Status == kpat::ValueStatus::Complete;
        }
        benchmark::DoNotOptimize(Complete);
    }
    SetUnits(State, P->Values.size(), 0);
    if (Complete != P->CompleteCount) State.SkipWithError("verdicts changed during the run");
}

// The long values of a huge picture, per byte, on one checker that keeps its
// table between values, or on the tree.
void BenchHuge(benchmark::State& State, Huge* H, bool OnChecker) {
    std::size_t Positions = 0;
    const std::uint64_t Before = kpat_support::TotalAllocations();
    for (auto _ : State) {
        Positions = 0;
        for (const std::string& Value : H->Values) {
            Positions += OnChecker ? H->Checker->Check(Value.data(), Value.size()).Position
                                   : kpat::CheckValue(*H->Reference, Value.data(), Value.size()).Position;
        }
        benchmark::DoNotOptimize(Positions);
    }
    const std::uint64_t Allocations = kpat_support::TotalAllocations() - Before;
    if (OnChecker) H->CheckAllocations += Allocations;
    SetUnits(State, H->ValueBytes, Allocations);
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

std::string LoadAverage() {
    std::ifstream In("/proc/loadavg");
    std::string One, Five, Fifteen;
    if (!(In >> One >> Five >> Fifteen)) return "unknown";
    return One + " " + Five + " " + Fifteen;
}

std::string Bytes(double Count) {
    if (Count >= 1024 * 1024) return Number(Count / (1024 * 1024), "%.2f MiB");
    if (Count >= 1024) return Number(Count / 1024, "%.1f KiB");
    return Number(Count, "%.0f B");
}

// Prints the tables; returns false when our engine allocated after compiling
// or a checker allocated while checking.
bool Report(const CollectingReporter& Results, const std::vector<Prepared>& Set,
            const std::vector<Huge>& HugeSet, const std::map<std::string, Memory>& MemorySet,
            const std::map<std::string, ProcessResult>& Process, const std::string& LoadAtStart) {
    bool Clean = true;
    auto Allocs = [&Clean](const Result* R, bool MustBeZero) -> std::string {
        if (R == nullptr) return "-";
        if (MustBeZero && R->AllocsPerUnit != 0) Clean = false;
        return Number(R->AllocsPerUnit, "%.3g");
    };
    const benchmark::CPUInfo& Cpu = benchmark::CPUInfo::Get();
    std::printf("\nMeasured on %s: %d CPUs at %.0f MHz, one thread; load average (1, 5, 15 min) "
                "%s at the start, %s at the end. Times are medians of the repetitions.\n",
                CpuModel().c_str(), Cpu.num_cpus, Cpu.cycles_per_second / 1e6, LoadAtStart.c_str(),
                LoadAverage().c_str());
    std::printf("\nWhole-value checks, ns per value (in brackets: that engine's time / kpat::Checker's; "
                "above 1 means the checker is faster).\n");
    std::vector<std::string> Head = {"workload", "picture", "bytes/value", "kpat::Checker", "kpat::CheckValue"};
    for (const Peer& Engine : Peers()) Head.push_back(Engine.Name);
    if (!Process.empty()) {
        Head.insert(Head.end(), {"kpat check: MB/s, ns/value", "grep -cEx: MB/s, ns/value",
                                 "grep / kpat check"});
    }
    std::vector<std::vector<std::string>> Rows = {Head};
    for (const Prepared& P : Set) {
        const std::string Name = P.W->Name;
        const Result* Ours = Results.Find("check/checker/" + Name);
        if (Ours == nullptr) continue;
        const double PerValue = static_cast<double>(P.ValueBytes) / static_cast<double>(P.Values.size());
        std::vector<std::string> Row = {Name, std::string("'") + P.W->Picture + "'", Number(PerValue, "%.1f"),
                                        Cell(Ours), RatioCell(Results.Find("check/kpat/" + Name), Ours)};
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

    std::printf("\nThe same checks per byte of value (ns per value / mean value length; a refused "
                "value is read only up to the byte refused).\n");
    Head = {"workload", "bytes/value", "kpat::Checker", "kpat::CheckValue"};
    for (const Peer& Engine : Peers()) Head.push_back(Engine.Name);
    Rows = {Head};
    for (const Prepared& P : Set) {
        const std::string Name = P.W->Name;
        const double PerValue = static_cast<double>(P.ValueBytes) / static_cast<double>(P.Values.size());
        if (Results.Find("check/checker/" + Name) == nullptr) continue;
        auto PerByte = [PerValue](const Result* R) {
            return R == nullptr ? std::string("-") : Number(R->NsPerUnit / PerValue, "%.2f");
        };
        std::vector<std::string> Row = {Name, Number(PerValue, "%.1f"), PerByte(Results.Find("check/checker/" + Name)),
                                        PerByte(Results.Find("check/kpat/" + Name))};
        for (const Peer& Engine : Peers()) {
            Row.push_back(PerByte(Results.Find(std::string("check/") + Engine.Name + "/" + Name)));
        }
        Rows.push_back(Row);
    }
    if (Rows.size() > 1) PrintTable(Rows);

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
        Rows.push_back({Name,
                        std::to_string(P.Values.size()) + " (" + std::to_string(P.CompleteCount) + ")",
                        Cell(Compile, "%.0f"), Allocs(Compile, false), Cell(Type, "%.2f"),
                        Allocs(Type, true), Cell(Replay), Allocs(Replay, true), Allocs(Check, true)});
    }
    if (Rows.size() > 1) PrintTable(Rows);

    std::printf("\nkpat::Checker with the default budget (%s): construction beside compiling the tree, "
                "its memory (Stats().Bytes), a new checker's first pass over the values (construction "
                "included, per value), the table after the whole run, and operator new calls.\n",
                Bytes(static_cast<double>(kpat::Checker::DefaultBudget)).c_str());
    Rows = {{"workload", "compile ns", "construct ns (x compile)", "allocs/construct", "Stats().Bytes",
             "classes", "state limit", "states built, clears, values on tree", "first pass ns/value",
             "allocs/check"}};
    for (const Prepared& P : Set) {
        const std::string Name = P.W->Name;
        const Result* Compile = Results.Find("compile/" + Name);
        const Result* Construct = Results.Find("construct/" + Name);
        const Result* Check = Results.Find("check/checker/" + Name);
        if (!Construct && !Check) continue;
        const kpat::Checker::Statistics Stats = P.Checker->Stats();
        std::string ConstructCell = Cell(Construct, "%.0f");
        if (Construct != nullptr && Compile != nullptr) {
            ConstructCell += Number(Construct->NsPerUnit / Compile->NsPerUnit, " (%.1fx)");
        }
        Rows.push_back({Name, Cell(Compile, "%.0f"), ConstructCell, Allocs(Construct, false),
                        Bytes(static_cast<double>(Stats.Bytes)), std::to_string(Stats.Classes),
                        std::to_string(Stats.StateLimit),
                        std::to_string(Stats.StatesBuilt) + ", " + std::to_string(Stats.Clears) + ", " +
                            std::to_string(Stats.TreeValues),
                        Cell(Results.Find("first/" + Name)), Allocs(Check, true)});
    }
    if (Rows.size() > 1) PrintTable(Rows);

    std::printf("\nPictures of large state spaces, with the default budget: memory and the cost per "
                "byte of a few long values checked again and again on one checker. Heap: what the checker "
                "holds after construction (its tree included; the tree alone in brackets) and the "
                "most after any check, measured apart with glibc's thread cache off.\n");
    Rows = {{"picture", "values (bytes)", "Stats().Bytes", "heap held (tree)", "heap peak", "state limit",
             "states built, clears, values on tree", "kpat::Checker ns/byte", "kpat::CheckValue ns/byte",
             "allocs in Check"}};
    for (const Huge& H : HugeSet) {
        const Result* Ours = Results.Find("huge/checker/" + H.Name);
        const Result* Tree = Results.Find("huge/kpat/" + H.Name);
        if (Ours == nullptr && Tree == nullptr) continue;
        const kpat::Checker::Statistics Stats = H.Checker->Stats();
        if (H.CheckAllocations != 0) Clean = false;
        const auto Found = MemorySet.find(H.Picture);
        std::string Held = "-", Peak = "-";
        if (Found != MemorySet.end()) {
            Held = Bytes(static_cast<double>(Found->second.Held)) + " (" +
                   Bytes(static_cast<double>(Found->second.Tree)) + ")";
            Peak = Bytes(static_cast<double>(Found->second.Peak));
        }
        Rows.push_back({std::string("'") + H.Picture + "'",
                        std::to_string(H.Values.size()) + " (" + std::to_string(H.ValueBytes) + ")",
                        Bytes(static_cast<double>(Stats.Bytes)), Held, Peak,
                        std::to_string(Stats.StateLimit),
                        std::to_string(Stats.StatesBuilt) + ", " + std::to_string(Stats.Clears) + ", " +
                            std::to_string(Stats.TreeValues),
                        Cell(Ours, "%.2f"), Cell(Tree, "%.2f"), std::to_string(H.CheckAllocations)});
    }
    if (Rows.size() > 1) PrintTable(Rows);

    for (const std::string& Missing : MissingPeers()) std::printf("Skipped: %s\n", Missing.c_str());
    if (!Clean) std::printf("FAIL: our engine allocated after compiling, or a checker while checking\n");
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
    if (TakeFlag(&Argc, Argv, "kpat_memory", &Value)) return MeasureMemory();
    TakeFlag(&Argc, Argv, "kpat_process", &ProcessPath);
    std::string LogPath;
    TakeFlag(&Argc, Argv, "kpat_log", &LogPath);

    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;

    const std::string LoadAtStart = LoadAverage();
    std::vector<Prepared> Set;
    for (const Workload& W : Workloads()) Set.push_back(Prepare(W));
    std::vector<Huge> HugeSet = HugeCases();
    PrepareHuge(HugeSet);
    const std::map<std::string, Memory> MemorySet = ReadMemory();
    std::printf("Every engine agrees with the picture on every value of every workload, and "
                "kpat::Checker with CheckValue on status and position.\n");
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
        benchmark::RegisterBenchmark(("construct/" + Name).c_str(), BenchConstruct, P.W)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("check/checker/" + Name).c_str(), BenchCheckChecker, &P)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("first/" + Name).c_str(), BenchFirstPass, &P)
            ->Unit(benchmark::kNanosecond);
        for (std::size_t I = 0; I < Peers().size(); ++I) {
            benchmark::RegisterBenchmark(
                (std::string("check/") + Peers()[I].Name + "/" + Name).c_str(), BenchCheckPeer, &P, I)
                ->Unit(benchmark::kNanosecond);
        }
    }
    for (Huge& H : HugeSet) {
        benchmark::RegisterBenchmark(("huge/checker/" + H.Name).c_str(), BenchHuge, &H, true)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("huge/kpat/" + H.Name).c_str(), BenchHuge, &H, false)
            ->Unit(benchmark::kNanosecond);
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
    Reporter.Finish();
    const std::map<std::string, ProcessResult> Process =
        ProcessPath.empty() ? std::map<std::string, ProcessResult>{} : ReadProcessResults(ProcessPath);
    const bool Clean = Report(Reporter, Set, HugeSet, MemorySet, Process, LoadAtStart);
    benchmark::Shutdown();
    return Clean ? 0 : 1;
}
