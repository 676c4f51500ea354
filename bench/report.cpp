#include "report.h"

#include <picmask/checker.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "streams.h"

namespace picmaskbench {

namespace {

// R is null when the benchmark has no result. Format must take exactly one double.
std::string Cell(const Result* R, const char* Format = "%.1f") {
    if (R == nullptr) return "-";
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Format, R->NsPerUnit);
    return Buffer;
}

// The ratio is the peer's time over ours: 300 ns against 100 gives "300.0 (3.00x)". When either
// result is missing the whole cell is "-", even if the peer's time is known.
std::string RatioCell(const Result* Peer, const Result* Ours) {
    if (Peer == nullptr || Ours == nullptr) return "-";
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.1f (%.2fx)", Peer->NsPerUnit,
                  Peer->NsPerUnit / Ours->NsPerUnit);
    return Buffer;
}

// Format may carry text around its one double, as in "%.1f KiB"; the result is cut at 63
// characters.
std::string Number(double Value, const char* Format) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Format, Value);
    return Buffer;
}

// Widths must have an entry for each cell. Cells are padded on the right, and one wider than its
// column is printed whole.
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
    // The heading row sets the number of columns, and Widths is indexed by the cells of each later
    // row. A row with more cells than the heading would run past its end, so a column added to a
    // heading must be added to the rows too.
    std::vector<int> Widths(Rows[0].size(), 0);
    for (const auto& Row : Rows) {
        for (std::size_t I = 0; I < Row.size(); ++I) {
            Widths[I] = std::max(Widths[I], static_cast<int>(Row[I].size()));
        }
    }
    PrintRow(Rows[0], Widths);
    // The line of dashes under the heading is printed as a row of its own, each cell as wide as
    // its column, which makes the output a Markdown table.
    std::vector<std::string> Rule;
    for (int W : Widths) Rule.push_back(std::string(W, '-'));
    PrintRow(Rule, Widths);
    for (std::size_t I = 1; I < Rows.size(); ++I) PrintRow(Rows[I], Widths);
}

std::string Bytes(double Count) {
    if (Count >= 1024 * 1024) return Number(Count / (1024 * 1024), "%.2f MiB");
    if (Count >= 1024) return Number(Count / 1024, "%.1f KiB");
    return Number(Count, "%.0f B");
}

// The processor's name, for the report.
std::string CpuModel() {
    std::ifstream In("/proc/cpuinfo");
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.compare(0, 10, "model name") == 0) {
            const std::size_t Colon = Line.find(':');
            // The value starts after the colon and one space. The size test keeps substr within
            // its range, since it throws for a start beyond the end.
            if (Colon != std::string::npos && Colon + 2 <= Line.size()) return Line.substr(Colon + 2);
        }
    }
    return "an unknown processor";
}

using Rows = std::vector<std::vector<std::string>>;

// Allocation cells, and whether every one that must be zero is.
class AllocationCells {
public:
    // Formats the count and, as a side effect, records a nonzero one where zero is required. A
    // benchmark that did not run gives "-" and leaves the outcome alone.
    std::string operator()(const Result* R, bool MustBeZero) {
        if (R == nullptr) return "-";
        if (MustBeZero && R->AllocsPerUnit != 0) dClean = false;
        return Number(R->AllocsPerUnit, "%.3g");
    }
    // For counts that do not come in a Result, such as Huge::CheckAllocations.
    void Fail() { dClean = false; }
    bool Clean() const { return dClean; }

private:
    // Goes from true to false and never back, so one bad count in any table decides the outcome.
    bool dClean = true;
};

// The division needs at least one value; Prepare sees to that by ending the run when no value is
// complete.
double BytesPerValue(const Prepared& P) {
    return static_cast<double>(P.ValueBytes) / static_cast<double>(P.Values.size());
}

std::string StateCounts(const picmask::Checker::Statistics& Stats) {
    return std::to_string(Stats.StatesBuilt) + ", " + std::to_string(Stats.Clears) + ", " +
           std::to_string(Stats.TreeValues);
}

// The load "at the end" is read here, when the report begins to print; the one at the start comes
// in with the input.
void PrintMachine(const ReportInput& In) {
    const benchmark::CPUInfo& Cpu = benchmark::CPUInfo::Get();
    std::printf("\nMeasured on %s: %d CPUs at %.0f MHz, one thread; load average (1, 5, 15 min) "
                "%s at the start, %s at the end. Times are medians of the repetitions.\n",
                CpuModel().c_str(), Cpu.num_cpus, Cpu.cycles_per_second / 1e6, In.LoadAtStart.c_str(),
                LoadAverage().c_str());
}

// The process columns of a workload: picmask check and grep over the same file.
void AddProcessCells(const ReportInput& In, const std::string& Name, std::vector<std::string>& Row) {
    const auto Found = In.Process.find(Name);
    if (Found == In.Process.end()) {
        Row.insert(Row.end(), {"-", "-", "-"});
        return;
    }
    const ProcessResult& R = Found->second;
    Row.push_back(Number(R.Bytes / R.PicmaskSeconds / 1e6, "%.0f MB/s, ") +
                  Number(R.PicmaskSeconds * 1e9 / R.Values, "%.1f"));
    Row.push_back(Number(R.Bytes / R.GrepSeconds / 1e6, "%.0f MB/s, ") +
                  Number(R.GrepSeconds * 1e9 / R.Values, "%.1f"));
    Row.push_back(Number(R.GrepSeconds / R.PicmaskSeconds, "%.2fx"));
}

void PrintChecks(const ReportInput& In) {
    std::printf("\nWhole-value checks, ns per value (in brackets: that engine's time / picmask::Checker's; "
                "above 1 means the checker is faster).\n");
    std::vector<std::string> Head = {"workload", "picture", "bytes/value", "picmask::Checker", "picmask::CheckValue"};
    for (const Peer& Engine : Peers()) Head.push_back(Engine.Name);
    if (!In.Process.empty()) {
        Head.insert(Head.end(), {"picmask check: MB/s, ns/value", "grep -cEx: MB/s, ns/value",
                                 "grep / picmask check"});
    }
    Rows Table = {Head};
    for (const Prepared& P : In.Set) {
        const std::string Name = P.W->Name;
        const Result* Ours = In.Results.Find("check/checker/" + Name);
        if (Ours == nullptr) continue;
        std::vector<std::string> Row = {Name, std::string("'") + P.W->Picture + "'",
                                        Number(BytesPerValue(P), "%.1f"), Cell(Ours),
                                        RatioCell(In.Results.Find("check/picmask/" + Name), Ours)};
        for (const Peer& Engine : Peers()) {
            Row.push_back(RatioCell(In.Results.Find(std::string("check/") + Engine.Name + "/" + Name), Ours));
        }
        if (!In.Process.empty()) AddProcessCells(In, Name, Row);
        Table.push_back(Row);
    }
    if (Table.size() > 1) PrintTable(Table);
}

void PrintPeerAllocations(const ReportInput& In) {
    std::string PeerAllocs;
    for (const Peer& Engine : Peers()) {
        // Stays -1 when the peer has no result at all, which tells it from a peer that was
        // measured and made no calls: that one is still listed, with 0.
        double Most = -1;
        for (const Prepared& P : In.Set) {
            const Result* R = In.Results.Find(std::string("check/") + Engine.Name + "/" + P.W->Name);
            if (R != nullptr) Most = std::max(Most, R->AllocsPerUnit);
        }
        if (Most >= 0) PeerAllocs += std::string(" ") + Engine.Name + " " + Number(Most, "%.3g") + ",";
    }
    if (PeerAllocs.empty()) return;
    // Drops the comma after the last peer.
    PeerAllocs.pop_back();
    std::printf("operator new calls per check, at most:%s (allocations through malloc are not "
                "counted).\n", PeerAllocs.c_str());
}

void PrintPerByte(const ReportInput& In) {
    std::printf("\nThe same checks per byte of value (ns per value / mean value length; a refused "
                "value is read only up to the byte refused).\n");
    std::vector<std::string> Head = {"workload", "bytes/value", "picmask::Checker", "picmask::CheckValue"};
    for (const Peer& Engine : Peers()) Head.push_back(Engine.Name);
    Rows Table = {Head};
    for (const Prepared& P : In.Set) {
        const std::string Name = P.W->Name;
        const double PerValue = BytesPerValue(P);
        if (In.Results.Find("check/checker/" + Name) == nullptr) continue;
        auto PerByte = [PerValue](const Result* R) {
            return R == nullptr ? std::string("-") : Number(R->NsPerUnit / PerValue, "%.2f");
        };
        std::vector<std::string> Row = {Name, Number(PerValue, "%.1f"),
                                        PerByte(In.Results.Find("check/checker/" + Name)),
                                        PerByte(In.Results.Find("check/picmask/" + Name))};
        for (const Peer& Engine : Peers()) {
            Row.push_back(PerByte(In.Results.Find(std::string("check/") + Engine.Name + "/" + Name)));
        }
        Table.push_back(Row);
    }
    if (Table.size() > 1) PrintTable(Table);
}

void PrintEngine(const ReportInput& In, AllocationCells& Allocs) {
    std::printf("\nOur engine alone: compiling, typing (per key, Enter and one reset per value "
                "included), replay and check (per value), with operator new calls per unit.\n");
    Rows Table = {{"workload", "values (complete)", "compile ns", "allocs/compile", "ns/letter",
                   "allocs/letter", "replay ns/value", "allocs/replay", "allocs/check"}};
    for (const Prepared& P : In.Set) {
        const std::string Name = P.W->Name;
        const Result* Compile = In.Results.Find("compile/" + Name);
        const Result* Type = In.Results.Find("type/" + Name);
        const Result* Replay = In.Results.Find("replay/" + Name);
        const Result* Check = In.Results.Find("check/picmask/" + Name);
        if (!Compile && !Type && !Replay && !Check) continue;
        Table.push_back({Name, std::to_string(P.Values.size()) + " (" + std::to_string(P.CompleteCount) + ")",
                         Cell(Compile, "%.0f"), Allocs(Compile, false), Cell(Type, "%.2f"), Allocs(Type, true),
                         Cell(Replay), Allocs(Replay, true), Allocs(Check, true)});
    }
    if (Table.size() > 1) PrintTable(Table);
}

void PrintCheckers(const ReportInput& In, AllocationCells& Allocs) {
    std::printf("\npicmask::Checker with the default budget (%s): construction beside compiling the tree, "
                "its memory (Stats().Bytes), a new checker's first pass over the values (construction "
                "included, per value), the table after the whole run, and operator new calls.\n",
                Bytes(static_cast<double>(picmask::Checker::DefaultBudget)).c_str());
    Rows Table = {{"workload", "compile ns", "construct ns (x compile)", "allocs/construct", "Stats().Bytes",
                   "classes", "state limit", "states built, clears, values on tree", "first pass ns/value",
                   "allocs/check"}};
    for (const Prepared& P : In.Set) {
        const std::string Name = P.W->Name;
        const Result* Compile = In.Results.Find("compile/" + Name);
        const Result* Construct = In.Results.Find("construct/" + Name);
        const Result* Check = In.Results.Find("check/checker/" + Name);
        if (!Construct && !Check) continue;
        const picmask::Checker::Statistics Stats = P.Checker->Stats();
        std::string ConstructCell = Cell(Construct, "%.0f");
        if (Construct != nullptr && Compile != nullptr) {
            ConstructCell += Number(Construct->NsPerUnit / Compile->NsPerUnit, " (%.1fx)");
        }
        Table.push_back({Name, Cell(Compile, "%.0f"), ConstructCell, Allocs(Construct, false),
                         Bytes(static_cast<double>(Stats.Bytes)), std::to_string(Stats.Classes),
                         std::to_string(Stats.StateLimit), StateCounts(Stats),
                         Cell(In.Results.Find("first/" + Name)), Allocs(Check, true)});
    }
    if (Table.size() > 1) PrintTable(Table);
}

void PrintHuge(const ReportInput& In, AllocationCells& Allocs) {
    std::printf("\nPictures of large state spaces, with the default budget: memory and the cost per "
                "byte of a few long values checked again and again on one checker. Heap: what the checker "
                "holds after construction (its tree included; the tree alone in brackets) and the "
                "most after any check, measured apart with glibc's thread cache off.\n");
    Rows Table = {{"picture", "values (bytes)", "Stats().Bytes", "heap held (tree)", "heap peak", "state limit",
                   "states built, clears, values on tree", "picmask::Checker ns/byte", "picmask::CheckValue ns/byte",
                   "allocs in Check"}};
    for (const Huge& H : In.HugeSet) {
        const Result* Ours = In.Results.Find("huge/checker/" + H.Name);
        const Result* Tree = In.Results.Find("huge/picmask/" + H.Name);
        if (Ours == nullptr && Tree == nullptr) continue;
        const picmask::Checker::Statistics Stats = H.Checker->Stats();
        if (H.CheckAllocations != 0) Allocs.Fail();
        const auto Found = In.MemorySet.find(H.Picture);
        std::string Held = "-", Peak = "-";
        if (Found != In.MemorySet.end()) {
            Held = Bytes(static_cast<double>(Found->second.Held)) + " (" +
                   Bytes(static_cast<double>(Found->second.Tree)) + ")";
            Peak = Bytes(static_cast<double>(Found->second.Peak));
        }
        Table.push_back({std::string("'") + H.Picture + "'",
                         std::to_string(H.Values.size()) + " (" + std::to_string(H.ValueBytes) + ")",
                         Bytes(static_cast<double>(Stats.Bytes)), Held, Peak, std::to_string(Stats.StateLimit),
                         StateCounts(Stats), Cell(Ours, "%.2f"), Cell(Tree, "%.2f"),
                         std::to_string(H.CheckAllocations)});
    }
    if (Table.size() > 1) PrintTable(Table);
}

// A time and, in brackets, its ratio to another (below 1: the first is faster).
std::string AgainstCell(const Result* Ours, double Other) {
    // Ours is divided by the other time, the reverse of RatioCell: 50 ns against 100 gives "50.0
    // (0.50)". An Other of 0 means there is nothing to compare with, and the time stands alone.
    if (Ours == nullptr) return "-";
    if (Other <= 0) return Cell(Ours);
    return Number(Ours->NsPerUnit, "%.1f") + Number(Ours->NsPerUnit / Other, " (%.2f)");
}

void PrintStreams(const ReportInput& In) {
    const std::map<std::string, StreamFacts>& Made = StreamsMade();
    if (Made.empty()) return;
    std::printf("\nValues never seen before: for each workload and verdict a stream of %zu values, distinct "
                "unless the picture has fewer, checked once a pass; ns per value. Check answers the status and "
                "the position, IsComplete (like the peers) only whether the value is complete. In brackets: "
                "the time over the best peer's (below 1: ours is faster), and for the floor, hand-written for "
                "the one shape (bench/floors.cpp), ours over the floor's. Stats().Bytes: the checker's "
                "memory after every stream.\n", kStreamSize);
    std::vector<std::string> Head = {"workload", "verdict", "values (distinct)", "bytes/value", "Check",
                                     "IsComplete"};
    // The first peer has no column in this table. The two loops over the peers below start at 1 as
    // well, which keeps their cells under the right headings.
    for (std::size_t Index = 1; Index < Peers().size(); ++Index) Head.push_back(Peers()[Index].Name);
    Head.insert(Head.end(), {"floor", "Check, IsComplete / floor", "Stats().Bytes"});
    Rows Table = {Head};
    for (const Prepared& P : In.Set) {
        for (const Verdict V : kVerdicts) {
            // Both the map of streams and the benchmark names use this workload/verdict key.
            const std::string Key = std::string(P.W->Name) + "/" + VerdictName(V);
            const auto Found = Made.find(Key);
            if (Found == Made.end()) continue;
            const StreamFacts& Facts = Found->second;
            std::vector<std::string> Row = {P.W->Name, VerdictName(V)};
            // A verdict for which no values were made still gets a row, filled to the full number
            // of columns. Leaving here also keeps the mean length below from dividing by zero.
            if (Facts.Values == 0) {
                Row.insert(Row.end(), {"none", "-", "-", "-"});
                for (std::size_t Index = 1; Index < Peers().size(); ++Index) Row.push_back("-");
                Row.insert(Row.end(), {"-", "-", Bytes(static_cast<double>(P.Checker->Stats().Bytes))});
                Table.push_back(Row);
                continue;
            }
            // 0 stands for no peer time so far. It ends as the smallest time among the peers
            // shown, or stays 0, and then AgainstCell leaves out the ratio.
            double Best = 0;
            std::vector<std::string> PeerCells;
            for (std::size_t Index = 1; Index < Peers().size(); ++Index) {
                const Result* R = In.Results.Find("stream/" + std::string(Peers()[Index].Name) + "/" + Key);
                PeerCells.push_back(Cell(R));
                if (R != nullptr && (Best == 0 || R->NsPerUnit < Best)) Best = R->NsPerUnit;
            }
            const Result* Check = In.Results.Find("stream/checker/" + Key);
            const Result* Complete = In.Results.Find("stream/iscomplete/" + Key);
            const Result* Floor = In.Results.Find("stream/floor/" + Key);
            Row.push_back(std::to_string(Facts.Values) + " (" + std::to_string(Facts.Distinct) + ")");
            Row.push_back(Number(static_cast<double>(Facts.Bytes) / static_cast<double>(Facts.Values), "%.1f"));
            Row.push_back(AgainstCell(Check, Best));
            Row.push_back(AgainstCell(Complete, Best));
            Row.insert(Row.end(), PeerCells.begin(), PeerCells.end());
            Row.push_back(Cell(Floor));
            // Needs all three results. Check at 30 ns and IsComplete at 20 over a floor of 10 give
            // "3.00, 2.00".
            Row.push_back(Floor == nullptr || Check == nullptr || Complete == nullptr
                              ? "-"
                              : Number(Check->NsPerUnit / Floor->NsPerUnit, "%.2f, ") +
                                    Number(Complete->NsPerUnit / Floor->NsPerUnit, "%.2f"));
            Row.push_back(Bytes(static_cast<double>(P.Checker->Stats().Bytes)));
            Table.push_back(Row);
        }
    }
    PrintTable(Table);
}

}  // namespace

std::map<std::string, ProcessResult> ReadProcessResults(const std::string& Path) {
    std::map<std::string, ProcessResult> Results;
    std::ifstream In(Path);
    if (!In) Fail("cannot read " + Path);
    std::string Line;
    while (std::getline(In, Line)) {
        std::istringstream Fields(Line);
        std::string Name;
        ProcessResult R;
        if (Fields >> Name >> R.PicmaskSeconds >> R.GrepSeconds >> R.Bytes >> R.Values) {
            Results[Name] = R;
        }
    }
    return Results;
}

std::string LoadAverage() {
    std::ifstream In("/proc/loadavg");
    std::string One, Five, Fifteen;
    // The first three fields are the averages over 1, 5 and 15 minutes; the rest of the line is
    // not read. They are kept as text because they are only printed.
    if (!(In >> One >> Five >> Fifteen)) return "unknown";
    return One + " " + Five + " " + Fifteen;
}

bool Report(const ReportInput& In) {
    AllocationCells Allocs;
    PrintMachine(In);
    PrintChecks(In);
    PrintPeerAllocations(In);
    PrintStreams(In);
    PrintPerByte(In);
    PrintEngine(In, Allocs);
    PrintCheckers(In, Allocs);
    PrintHuge(In, Allocs);
    for (const std::string& Missing : MissingPeers()) std::printf("Skipped: %s\n", Missing.c_str());
    if (!Allocs.Clean()) std::printf("FAIL: our engine allocated after compiling, or a checker while checking\n");
    // The answer holds only once the three tables that take Allocs have been printed, because
    // building their rows is what records the counts.
    return Allocs.Clean();
}

}  // namespace picmaskbench
