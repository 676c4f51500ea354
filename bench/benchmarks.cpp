#include "benchmarks.h"

#include <benchmark/benchmark.h>
#include <kpat/checker.h>
#include <kpat/picture.h>
#include <kpat/value.h>

#include <string>

#include "allocation_watch.h"

namespace kpatbench {

namespace {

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

}  // namespace

void RegisterBenchmarks(std::vector<Prepared>& Set, std::vector<Huge>& HugeSet) {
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
}

}  // namespace kpatbench
