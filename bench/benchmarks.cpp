#include "benchmarks.h"

#include <benchmark/benchmark.h>
#include <picmask/checker.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include <string>

#include "allocation_watch.h"
#include "floors.h"
#include "streams.h"

namespace picmaskbench {

namespace {

// Reports the cost per unit (a value, a letter, a compile) of the benchmark.
void SetUnits(benchmark::State& State, std::size_t UnitsPerIteration, std::uint64_t Allocations) {
    const double Units = static_cast<double>(UnitsPerIteration);
    // Call this after the timed loop, when iterations() is the number of passes made. The product
    // is the total over the run, from which the library works out a rate.
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations()) *
                            static_cast<std::int64_t>(UnitsPerIteration));
    // Units of one iteration, by which a reader of the results can divide the time of an iteration
    // to get the time per unit.
    State.counters["units"] = Units;
    // 5000 allocations in 100 iterations of 50 values give 5000 / (100 * 50) = 1 per value.
    // UnitsPerIteration must not be zero.
    State.counters["allocs_per_unit"] =
        static_cast<double>(Allocations) / (static_cast<double>(State.iterations()) * Units);
}

void BenchCompile(benchmark::State& State, const Workload* W) {
    const std::uint64_t Before = picmask_support::TotalAllocations();
    for (auto _ : State) {
        KPAT_PictureClass Picture(W->Picture);
        benchmark::DoNotOptimize(Picture.thePicture);
    }
    SetUnits(State, 1, picmask_support::TotalAllocations() - Before);
}

void BenchType(benchmark::State& State, Prepared* P) {
    KPAT_PictureClass& Picture = *P->Picture;
    char TextA[512];
    KPAT_FlagsType Flags = 0;
    const std::uint64_t Before = picmask_support::TotalAllocations();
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
    SetUnits(State, P->KeyCount, picmask_support::TotalAllocations() - Before);
}

void BenchReplay(benchmark::State& State, Prepared* P) {
    KPAT_PictureClass& Picture = *P->Picture;
    KPAT_FlagsType Flags = 0;
    const std::uint64_t Before = picmask_support::TotalAllocations();
    for (auto _ : State) {
        for (const std::string& Value : P->Values) {
            benchmark::DoNotOptimize(Picture.ReprocessString(Value.c_str(), &Flags));
        }
    }
    SetUnits(State, P->Values.size(), picmask_support::TotalAllocations() - Before);
}

void BenchCheckPicmask(benchmark::State& State, Prepared* P) {
    KPAT_PictureClass& Picture = *P->Picture;
    std::size_t Complete = 0;
    const std::uint64_t Before = picmask_support::TotalAllocations();
    for (auto _ : State) {
        Complete = 0;
        for (const std::string& Value : P->Values) Complete += IsComplete(Picture, Value);
        benchmark::DoNotOptimize(Complete);
    }
    SetUnits(State, P->Values.size(), picmask_support::TotalAllocations() - Before);
    if (Complete != P->CompleteCount) State.SkipWithError("verdicts changed during the run");
}

void BenchCheckChecker(benchmark::State& State, Prepared* P) {
    picmask::Checker& Checker = *P->Checker;
    std::size_t Complete = 0;
    const std::uint64_t Before = picmask_support::TotalAllocations();
    for (auto _ : State) {
        Complete = 0;
        for (const std::string& Value : P->Values) {
            Complete += Checker.Check(Value.data(), Value.size()).Status == picmask::ValueStatus::Complete;
        }
        benchmark::DoNotOptimize(Complete);
    }
    SetUnits(State, P->Values.size(), picmask_support::TotalAllocations() - Before);
    if (Complete != P->CompleteCount) State.SkipWithError("verdicts changed during the run");
}

void BenchConstruct(benchmark::State& State, const Workload* W) {
    const std::uint64_t Before = picmask_support::TotalAllocations();
    for (auto _ : State) {
        picmask::Checker Checker(W->Picture);
        benchmark::DoNotOptimize(Checker.Ready());
    }
    SetUnits(State, 1, picmask_support::TotalAllocations() - Before);
}

// A new checker and one pass over the values: the steps are built as the
// values need them. Per value, the construction included.
void BenchFirstPass(benchmark::State& State, Prepared* P) {
    std::size_t Complete = 0;
    for (auto _ : State) {
        picmask::Checker Checker(P->W->Picture);
        Complete = 0;
        for (const std::string& Value : P->Values) {
            Complete += Checker.Check(Value.data(), Value.size()).Status == picmask::ValueStatus::Complete;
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
    const std::uint64_t Before = picmask_support::TotalAllocations();
    for (auto _ : State) {
        Positions = 0;
        for (const std::string& Value : H->Values) {
            Positions += OnChecker ? H->Checker->Check(Value.data(), Value.size()).Position
                                   : picmask::CheckValue(*H->Reference, Value.data(), Value.size()).Position;
        }
        benchmark::DoNotOptimize(Positions);
    }
    const std::uint64_t Allocations = picmask_support::TotalAllocations() - Before;
    if (OnChecker) H->CheckAllocations += Allocations;
    SetUnits(State, H->ValueBytes, Allocations);
}

void BenchCheckPeer(benchmark::State& State, Prepared* P, std::size_t PeerIndex) {
    Matcher& M = *P->Matchers[PeerIndex];
    std::size_t Complete = 0;
    const std::uint64_t Before = picmask_support::TotalAllocations();
    for (auto _ : State) {
        Complete = 0;
        for (const std::string& Value : P->Values) Complete += M.FullMatch(Value.data(), Value.size());
        benchmark::DoNotOptimize(Complete);
    }
    SetUnits(State, P->Values.size(), picmask_support::TotalAllocations() - Before);
    if (Complete != P->CompleteCount) State.SkipWithError("verdicts changed during the run");
}

// One pass over a stream of values never seen before, each engine asked
// whether each value is complete; every answer must be the stream's verdict.
template <class Engine>
void BenchStream(benchmark::State& State, Prepared* P, Verdict V, Engine IsCompleteFor) {
    const Stream& S = StreamFor(*P, V);
    if (S.Size() == 0) {
        State.SkipWithError("the picture has no value of this verdict");
        for (auto _ : State) {
        }
        return;
    }
    std::size_t Complete = 0;
    const std::uint64_t Before = picmask_support::TotalAllocations();
    for (auto _ : State) {
        Complete = 0;
        S.ForEach([&](const char* Value, std::size_t Length) { Complete += IsCompleteFor(Value, Length); });
        benchmark::DoNotOptimize(Complete);
    }
    SetUnits(State, S.Size(), picmask_support::TotalAllocations() - Before);
    if (Complete != (V == Verdict::Complete ? S.Size() : 0)) State.SkipWithError("a verdict changed during the run");
}

// Registers stream/ENGINE/WORKLOAD/VERDICT, which measures Bench(State, P, V, Extra...).
template <class Bench, class... Extra>
void RegisterStream(const std::string& Engine, Prepared& P, Verdict V, Bench Function, Extra... Arguments) {
    // For the workload "phone" on the checker the name starts with "stream/checker/phone/" and
    // ends with the verdict's name.
    const std::string Name = "stream/" + Engine + "/" + P.W->Name + "/" + VerdictName(V);
    // An iteration is a million values: a few of them make a good median.
    benchmark::RegisterBenchmark(Name.c_str(), Function, &P, V, Arguments...)
        ->Unit(benchmark::kNanosecond)
        ->MinTime(0.2);
}

void RegisterStreams(std::vector<Prepared>& Set) {
    for (Prepared& P : Set) {
        const FloorFunction Floor = FloorFor(P.W->Name);
        for (const Verdict V : kVerdicts) {
            RegisterStream("checker", P, V, [](benchmark::State& State, Prepared* PP, Verdict VV) {
                picmask::Checker& C = *PP->Checker;
                BenchStream(State, PP, VV, [&C](const char* Value, std::size_t Length) {
                    return C.Check(Value, Length).Status == picmask::ValueStatus::Complete;
                });
            });
            RegisterStream("iscomplete", P, V, [](benchmark::State& State, Prepared* PP, Verdict VV) {
                picmask::Checker& C = *PP->Checker;
                BenchStream(State, PP, VV, [&C](const char* Value, std::size_t Length) {
                    return C.IsComplete(Value, Length);
                });
            });
            // The regular-expression peers but std::regex (the first), which is far behind.
            for (std::size_t Index = 1; Index < Peers().size(); ++Index) {
                RegisterStream(
                    Peers()[Index].Name, P, V,
                    [](benchmark::State& State, Prepared* PP, Verdict VV, std::size_t PeerIndex) {
                        Matcher& M = *PP->Matchers[PeerIndex];
                        BenchStream(State, PP, VV, [&M](const char* Value, std::size_t Length) {
                            return M.FullMatch(Value, Length);
                        });
                    },
                    Index);
            }
            if (Floor != nullptr) {
                RegisterStream(
                    "floor", P, V,
                    [](benchmark::State& State, Prepared* PP, Verdict VV, FloorFunction F) {
                        BenchStream(State, PP, VV, F);
                    },
                    Floor);
            }
        }
    }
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
        benchmark::RegisterBenchmark(("check/picmask/" + Name).c_str(), BenchCheckPicmask, &P)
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
        benchmark::RegisterBenchmark(("huge/picmask/" + H.Name).c_str(), BenchHuge, &H, false)
            ->Unit(benchmark::kNanosecond);
    }
    RegisterStreams(Set);
}

}  // namespace picmaskbench
