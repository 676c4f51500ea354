#include "peers.h"

#include <regex>

#ifdef PICMASK_BENCH_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef PICMASK_BENCH_HAVE_RE2
#include <re2/re2.h>
#endif
#ifdef PICMASK_BENCH_HAVE_HYPERSCAN
#include <hs.h>
#endif

namespace picmaskbench {

namespace {

class StdRegexMatcher : public Matcher {
public:
    explicit StdRegexMatcher(const std::string& Regex)
        : dRegex(Regex, std::regex::ECMAScript | std::regex::optimize | std::regex::nosubs) {}
    bool FullMatch(const char* Value, std::size_t Length) override {
        // regex_match succeeds only on the whole range, so the expression needs no anchors.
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

#ifdef PICMASK_BENCH_HAVE_PCRE2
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

#ifdef PICMASK_BENCH_HAVE_RE2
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

#ifdef PICMASK_BENCH_HAVE_HYPERSCAN
// Block mode, the expression anchored at both ends, the scan stopped at the
// first match, with scratch space made once.
class HyperscanMatcher : public Matcher {
public:
    HyperscanMatcher(hs_database_t* Database, hs_scratch_t* Scratch) : dDatabase(Database), dScratch(Scratch) {}
    ~HyperscanMatcher() override {
        hs_free_scratch(dScratch);
        hs_free_database(dDatabase);
    }
    bool FullMatch(const char* Value, std::size_t Length) override {
        bool Matched = false;
        hs_scan(dDatabase, Value, static_cast<unsigned>(Length), 0, dScratch, OnMatch, &Matched);
        return Matched;
    }

private:
    static int OnMatch(unsigned, unsigned long long, unsigned long long, unsigned, void* ContextP) {
        *static_cast<bool*>(ContextP) = true;
        return 1;  // stop: one match answers the question
    }
    hs_database_t* dDatabase;
    hs_scratch_t* dScratch;
};

std::unique_ptr<Matcher> CompileHyperscan(const std::string& Regex, std::string* ErrorP) {
    // The parentheses keep alternatives inside the anchors: for a|b, "^a|b\z" would accept "ax".
    // \z is the very end, where $ would also allow a final newline after the match.
    const std::string Anchored = "^(" + Regex + ")\\z";
    hs_database_t* Database = nullptr;
    hs_compile_error_t* Error = nullptr;
    // ALLOWEMPTY is needed for expressions that can match an empty value, which Hyperscan
    // otherwise refuses to compile.
    if (hs_compile(Anchored.c_str(), HS_FLAG_SINGLEMATCH | HS_FLAG_ALLOWEMPTY, HS_MODE_BLOCK, nullptr,
                   &Database, &Error) != HS_SUCCESS) {
        *ErrorP = Error != nullptr ? Error->message : "cannot compile";
        // The message has been copied into *ErrorP by now, so the error can be freed.
        hs_free_compile_error(Error);
        return nullptr;
    }
    hs_scratch_t* Scratch = nullptr;
    if (hs_alloc_scratch(Database, &Scratch) != HS_SUCCESS) {
        *ErrorP = "no memory for scratch space";
        hs_free_database(Database);
        return nullptr;
    }
    return std::make_unique<HyperscanMatcher>(Database, Scratch);
}
#endif

}  // namespace

const std::vector<Peer>& Peers() {
    static const std::vector<Peer> kPeers = {
        {"std::regex", CompileStdRegex},
#ifdef PICMASK_BENCH_HAVE_PCRE2
        {"PCRE2-JIT", CompilePcre2},
#endif
#ifdef PICMASK_BENCH_HAVE_RE2
        {"RE2", CompileRe2},
#endif
#ifdef PICMASK_BENCH_HAVE_HYPERSCAN
        {"Hyperscan", CompileHyperscan},
#endif
    };
    return kPeers;
}

std::vector<std::string> MissingPeers() {
    std::vector<std::string> Missing;
#ifndef PICMASK_BENCH_HAVE_PCRE2
    Missing.push_back("PCRE2-JIT (libpcre2-dev was not found when this was built)");
#endif
#ifndef PICMASK_BENCH_HAVE_RE2
    Missing.push_back("RE2 (libre2-dev was not found when this was built)");
#endif
#ifndef PICMASK_BENCH_HAVE_HYPERSCAN
    Missing.push_back("Hyperscan (libhyperscan-dev was not found when this was built)");
#endif
    return Missing;
}

}  // namespace picmaskbench
