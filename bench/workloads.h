// The pictures the benchmarks measure, each with the anchored regular
// expression that accepts exactly the values the picture completes, and a
// generator of realistic valid values and near misses.
#ifndef PICMASK_BENCH_WORKLOADS_H
#define PICMASK_BENCH_WORKLOADS_H

#include <cstdint>
#include <string>
#include <vector>

namespace picmaskbench {

// A small, fast generator with a fixed sequence for a given seed, so that
// every run and every machine measures the same values.
class Random {
public:
    explicit Random(std::uint64_t Seed) : dState(Seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next();
    // Uniform in 0 .. Bound - 1 (Bound above 0).
    unsigned Below(unsigned Bound) { return static_cast<unsigned>(Next() % Bound); }
    bool Chance(unsigned Percent) { return Below(100) < Percent; }

private:
    std::uint64_t dState;
};

struct Workload {
    const char* Name;
    const char* Picture;
    // Written in the common subset of POSIX extended syntax, ECMAScript, PCRE2
    // and RE2 (no \d, no (?:), no (?i)), so that one string serves std::regex,
    // PCRE2, RE2 and grep -E alike. The engines anchor it at both ends.
    const char* Regex;
    // Appends one valid value.
    void (*MakeValid)(Random&, std::string&);
    // Values are never cut shorter than this (for workloads of long values).
    unsigned MinLength;
};

const std::vector<Workload>& Workloads();
const Workload* FindWorkload(const std::string& Name);

// Count values for the workload: about half valid, the others valid values
// with one mutation (cut short, a character changed, inserted, removed or
// appended), which may or may not still be valid. Printable ASCII only, no
// line breaks. The same seed and workload give the same sequence for any
// count, so a shorter set is a prefix of a longer one.
std::vector<std::string> MakeValues(const Workload& W, std::size_t Count);

// One mutation of Value, as MakeValues makes them (never shorter than MinLength when cut).
void Mutate(Random& R, std::string& Value, unsigned MinLength);

}  // namespace picmaskbench

#endif
