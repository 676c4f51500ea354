// The workloads made ready to measure: their values, the keys that type
// them, every peer's matcher, a checker, all cross-checked so that every
// engine measures the same work.
#ifndef PICMASK_BENCH_PREPARED_H
#define PICMASK_BENCH_PREPARED_H

#include <picmask/checker.h>
#include <picmask/picture.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "peers.h"
#include "workloads.h"

namespace picmaskbench {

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
    std::unique_ptr<picmask::Checker> Checker;          // the default budget
};

// Pictures of large state spaces (*40000# outgrows any budget), each with a
// few long values.
struct Huge {
    std::string Name;
    const char* Picture;
    std::vector<std::string> Values;
    std::size_t ValueBytes = 0;
    std::unique_ptr<KPAT_PictureClass> Reference;
    std::unique_ptr<picmask::Checker> Checker;  // the default budget
    std::uint64_t CheckAllocations = 0;      // operator new calls while checking the values
};

// Ends the run with a message and status 2.
[[noreturn]] void Fail(const std::string& Message);

// Builds the value set of a workload and makes sure that every engine gives
// the picture's verdict on every value, so that all measure the same work.
Prepared Prepare(const Workload& W);
std::vector<Huge> HugeCases();
void PrepareHuge(std::vector<Huge>& Set);
bool IsComplete(KPAT_PictureClass& Picture, const std::string& Value);
// "complete", "incomplete", "refused"; and a result as "refused at 3".
const char* StatusName(picmask::ValueStatus Status);
std::string Shown(const picmask::CheckResult& R);

}  // namespace picmaskbench

#endif
