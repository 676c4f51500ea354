#include "streams.h"

#include <picmask/value.h>

#include <memory>

namespace picmaskbench {

namespace {

// Gives up on finding more distinct values of a verdict after this many
// candidates in a row that were not new ones of it.
constexpr std::size_t kMostMisses = 200000;

std::uint64_t HashOf(const std::string& Value) {
    std::uint64_t Hash = 14695981039346656037ull;
    for (const char C : Value) Hash = (Hash ^ static_cast<unsigned char>(C)) * 1099511628211ull;
    return Hash | 1;  // never 0, the empty slot
}

// The hashes of the values taken, open addressing; two values of one hash
// count as one, which only loses a value.
class SeenSet {
public:
    explicit SeenSet(std::size_t Most) {
        std::size_t Size = 1;
        while (Size < 2 * Most) Size *= 2;
        dSlots.assign(Size, 0);
    }
    bool Insert(std::uint64_t Hash) {
        const std::size_t Mask = dSlots.size() - 1;
        for (std::size_t Slot = Hash & Mask;; Slot = (Slot + 1) & Mask) {
            if (dSlots[Slot] == Hash) return false;
            if (dSlots[Slot] == 0) {
                dSlots[Slot] = Hash;
                return true;
            }
        }
    }

private:
    std::vector<std::uint64_t> dSlots;
};

void Append(Stream& S, const char* Value, std::size_t Length) {
    S.Bytes.append(Value, Length);
    S.Ends.push_back(static_cast<std::uint32_t>(S.Bytes.size()));
}

// A candidate for the verdict: a valid value, cut short for the
// incomplete ones, with one to three characters changed, inserted, removed
// or appended for the refused ones.
std::string Candidate(const Workload& W, Verdict V, Random& R) {
    std::string Value;
    W.MakeValid(R, Value);
    if (V == Verdict::Incomplete && !Value.empty()) Value.resize(R.Below(static_cast<unsigned>(Value.size())));
    if (V == Verdict::Refused) {
        for (unsigned Count = 1 + R.Below(3); Count > 0; --Count) Mutate(R, Value, W.MinLength);
    }
    return Value;
}

Stream MakeStream(const Workload& W, KPAT_PictureClass& Reference, Verdict V) {
    Random R(0x73747265616D + 7 * static_cast<std::uint64_t>(V) + HashOf(W.Name));
    Stream S;
    SeenSet Seen(kStreamSize);
    for (std::size_t Misses = 0; S.Size() < kStreamSize && Misses < kMostMisses;) {
        const std::string Value = Candidate(W, V, R);
        if (picmask::CheckValue(Reference, Value.data(), Value.size()).Status != V ||
            !Seen.Insert(HashOf(Value))) {
            ++Misses;
            continue;
        }
        Misses = 0;
        Append(S, Value.data(), Value.size());
    }
    S.Distinct = S.Size();
    // A picture of few such values: they come again, in random order.
    while (S.Distinct > 0 && S.Size() < kStreamSize) {
        const std::size_t Index = R.Below(static_cast<unsigned>(S.Distinct));
        const std::uint32_t Begin = Index == 0 ? 0 : S.Ends[Index - 1];
        const std::string Value = S.Bytes.substr(Begin, S.Ends[Index] - Begin);
        Append(S, Value.data(), Value.size());
    }
    return S;
}

// Every engine must give the reference's verdict on every value.
void CrossCheck(Prepared& P, const Stream& S) {
    S.ForEach([&](const char* Value, std::size_t Length) {
        const std::string Text(Value, Length);
        const picmask::CheckResult Want = picmask::CheckValue(*P.Picture, Value, Length);
        const bool Complete = Want.Status == picmask::ValueStatus::Complete;
        const picmask::CheckResult Got = P.Checker->Check(Value, Length);
        if (Got.Status != Want.Status || Got.Position != Want.Position) {
            Fail(std::string(P.W->Name) + ": picmask::Checker says " + Shown(Got) + " of \"" + Text +
                 "\", CheckValue " + Shown(Want));
        }
        if (P.Checker->IsComplete(Value, Length) != Complete) {
            Fail(std::string(P.W->Name) + ": picmask::Checker::IsComplete disagrees with CheckValue on \"" + Text + "\"");
        }
        for (std::size_t Index = 0; Index < Peers().size(); ++Index) {
            if (P.Matchers[Index]->FullMatch(Value, Length) != Complete) {
                Fail(std::string(P.W->Name) + ": " + Peers()[Index].Name + " disagrees with CheckValue on \"" +
                     Text + "\"");
            }
        }
    });
}

struct Current {
    const Workload* W = nullptr;
    Stream ByVerdict[3];
};

std::map<std::string, StreamFacts>& Facts() {
    static std::map<std::string, StreamFacts> Made;
    return Made;
}

}  // namespace

const std::map<std::string, StreamFacts>& StreamsMade() { return Facts(); }

const Stream& StreamFor(Prepared& P, Verdict V) {
    static Current Made;
    if (Made.W != P.W) {
        Made.W = nullptr;
        for (const Verdict Each : kVerdicts) {
            Stream& S = Made.ByVerdict[static_cast<int>(Each)];
            S = MakeStream(*P.W, *P.Picture, Each);
            CrossCheck(P, S);
            Facts()[std::string(P.W->Name) + "/" + VerdictName(Each)] = {S.Size(), S.Distinct, S.Bytes.size()};
        }
        Made.W = P.W;
    }
    return Made.ByVerdict[static_cast<int>(V)];
}

}  // namespace picmaskbench
