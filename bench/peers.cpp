#include "peers.h"

#include <regex>

#ifdef KPAT_BENCH_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef KPAT_BENCH_HAVE_RE2
#include <re2/re2.h>
#endif

namespace kpatbench {

namespace {

class StdRegexMatcher : public Matcher {
public:
    explicit StdRegexMatcher(const std::string& Regex)
        : dRegex(Regex, std::regex::ECMAScript | std::regex::optimize | std::regex::nosubs) {}
    bool FullMatch(const char* Value, std::size_t Length) override {
        return std::regex_match(Value, Value + Length, dRegex);
    }

private:
    std::regex dRegex;
};

std::unique_ptr<Matcher> CompileStdRegex(const std::string& Regex, std::string* ErrorP) {
    try {
        return std::make_unique<StdRegexMatcher>(Regex);
    } catch (const std::regex_error& Error) {
        *ErrorP = Error.what();
        return nullptr;
    }
}

#ifdef KPAT_BENCH_HAVE_PCRE2
// Anchored at both ends by compile options, matched through the JIT with
// match data made once, so that a match allocates nothing.
class Pcre2Matcher : public Matcher {
public:
    Pcre2Matcher(pcre2_code* Code, pcre2_match_data* Data) : dCode(Code), dData(Data) {}
    ~Pcre2Matcher() override {
        pcre2_match_data_free(dData);
        pcre2_code_free(dCode);
    }
    bool FullMatch(const char* Value, std::size_t Length) override {
        return pcre2_jit_match(dCode, reinterpret_cast<PCRE2_SPTR>(Value), Length, 0, 0, dData,
                               nullptr) >= 0;
    }

private:
    pcre2_code* dCode;
    pcre2_match_data* dData;
};

std::unique_ptr<Matcher> CompilePcre2(const std::string& Regex, std::string* ErrorP) {
    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    pcre2_code* Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Regex.data()), Regex.size(),
                                     PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_NO_AUTO_CAPTURE,
                                     &ErrorCode, &ErrorOffset, nullptr);
    if (Code == nullptr) {
        PCRE2_UCHAR Message[256];
        pcre2_get_error_message(ErrorCode, Message, sizeof Message);
        *ErrorP = reinterpret_cast<const char*>(Message);
        return nullptr;
    }
    const int JitError = pcre2_jit_compile(Code, PCRE2_JIT_COMPLETE);
    if (JitError != 0) {
        PCRE2_UCHAR Message[256];
        pcre2_get_error_message(JitError, Message, sizeof Message);
        *ErrorP = std::string("JIT: ") + reinterpret_cast<const char*>(Message);
        pcre2_code_free(Code);
        return nullptr;
    }
    pcre2_match_data* Data = pcre2_match_data_create_from_pattern(Code, nullptr);
    if (Data == nullptr) {
        *ErrorP = "no memory for match data";
        pcre2_code_free(Code);
        return nullptr;
    }
    return std::make_unique<Pcre2Matcher>(Code, Data);
}
#endif

#ifdef KPAT_BENCH_HAVE_RE2
class Re2Matcher : public Matcher {
public:
    Re2Matcher(const std::string& Regex, const RE2::Options& Options) : dRegex(Regex, Options) {}
    bool Ok() const { return dRegex.ok(); }
    const std::string& Error() const { return dRegex.error(); }
    bool FullMatch(const char* Value, std::size_t Length) override {
        return RE2::FullMatch(re2::StringPiece(Value, Length), dRegex);
    }

private:
    RE2 dRegex;
};

std::unique_ptr<Matcher> CompileRe2(const std::string& Regex, std::string* ErrorP) {
    RE2::Options Options;
    Options.set_encoding(RE2::Options::EncodingLatin1);  // bytes, like the other engines
    Options.set_never_capture(true);
    Options.set_log_errors(false);
    auto M = std::make_unique<Re2Matcher>(Regex, Options);
    if (!M->Ok()) {
        *ErrorP = M->Error();
        return nullptr;
    }
    return M;
}
#endif

}  // namespace

const std::vector<Peer>& Peers() {
    static const std::vector<Peer> kPeers = {
        {"std::regex", CompileStdRegex},
#ifdef KPAT_BENCH_HAVE_PCRE2
        {"PCRE2-JIT", CompilePcre2},
#endif
#ifdef KPAT_BENCH_HAVE_RE2
        {"RE2", CompileRe2},
#endif
    };
    return kPeers;
}

std::vector<std::string> MissingPeers() {
    std::vector<std::string> Missing;
#ifndef KPAT_BENCH_HAVE_PCRE2
    Missing.push_back("PCRE2-JIT (libpcre2-dev was not found when this was built)");
#endif
#ifndef KPAT_BENCH_HAVE_RE2
    Missing.push_back("RE2 (libre2-dev was not found when this was built)");
#endif
    return Missing;
}

}  // namespace kpatbench
