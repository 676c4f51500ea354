// Values never seen before: for every workload a stream of a million
// distinct values of each verdict (complete, incomplete, refused), so that
// neither the caches nor the branch predictors have met a value before it
// is checked. A workload's streams are made when its first stream benchmark
// asks for them, and dropped for the next workload's.
#ifndef PICMASK_BENCH_STREAMS_H
#define PICMASK_BENCH_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <picmask/value.h>

#include "prepared.h"

namespace picmaskbench {

constexpr std::size_t kStreamSize = 1000000;

// A stream's verdict is the status CheckValue gives its every value.
using Verdict = picmask::ValueStatus;
constexpr Verdict kVerdicts[] = {Verdict::Complete, Verdict::Incomplete, Verdict::Refused};
inline const char* VerdictName(Verdict V) { return StatusName(V); }

// Values end to end: value I is Bytes[Ends[I - 1], Ends[I]).
struct Stream {
    std::string Bytes;
    std::vector<std::uint32_t> Ends;
    // Distinct values in the stream: all of them, unless the picture has
    // fewer values of the verdict (seven weekdays), which then repeat in
    // random order; none when it has none (every digit string is complete).
    std::size_t Distinct = 0;

    std::size_t Size() const { return Ends.size(); }
    // Calls Visit(Value, Length) for every value, in order.
    template <class Visitor>
    void ForEach(Visitor&& Visit) const {
        const char* const BaseP = Bytes.data();
        std::uint32_t Begin = 0;
        for (const std::uint32_t End : Ends) {
            Visit(BaseP + Begin, static_cast<std::size_t>(End - Begin));
            Begin = End;
        }
    }
};

// The three streams of P's workload, made unless they were the last made.
// Every peer's verdict and the checker's status and position (Check and
// IsComplete) are compared with picmask::CheckValue's on every value, or the
// run stops.
const Stream& StreamFor(Prepared& P, Verdict V);

// What the streams made so far held, by "workload/verdict", for the report.
struct StreamFacts {
    std::size_t Values = 0;
    std::size_t Distinct = 0;
    std::size_t Bytes = 0;
};
const std::map<std::string, StreamFacts>& StreamsMade();

}  // namespace picmaskbench

#endif
