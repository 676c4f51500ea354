// The regular-expression engines measured beside ours, behind one interface:
// compile an expression once, then ask whether a whole value matches it.
#ifndef PICMASK_BENCH_PEERS_H
#define PICMASK_BENCH_PEERS_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace picmaskbench {

class Matcher {
public:
    virtual ~Matcher() = default;
    // True when the whole value, from its first byte to its last, matches.
    virtual bool FullMatch(const char* Value, std::size_t Length) = 0;
};

struct Peer {
    const char* Name;
    // Compiles Regex for whole-value matching; null with *ErrorP set when it cannot.
    std::unique_ptr<Matcher> (*Compile)(const std::string& Regex, std::string* ErrorP);
};

// The peers built into this binary, in table order.
const std::vector<Peer>& Peers();
// Peers that were left out of this build, with the reason, for the report.
std::vector<std::string> MissingPeers();

}  // namespace picmaskbench

#endif
