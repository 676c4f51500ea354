// What the SQL functions ask of the engine, in types that need neither the
// server's headers nor the engine's: the two cannot meet in one file, as
// both declare a type named Boolean.
#ifndef PICMASK_POSTGRES_BRIDGE_H
#define PICMASK_POSTGRES_BRIDGE_H

#include <cstddef>

#include <picmask/value.h>

// Internal to the module: only the SQL functions are exported.
#pragma GCC visibility push(hidden)

namespace picmask_pg {

struct Picture;  // a compiled picture, owned by the backend's cache

struct Found {
    Picture* PictureP;   // null when the picture does not compile or memory ran out
    bool OutOfMemory;
    // Why it does not compile, in the engine's words: "picture does not
    // compile at column 1: '{' is never closed"; "" when it compiles.
    char MessageA[picmask::ReasonSize];
};

// The compiled picture for the bytes, from the cache or compiled now.
Found FindPicture(const char* TextP, std::size_t Length);

enum class Status { Complete, Incomplete, Refused };
const char* StatusName(Status Answer);

// Canonical: and exactly what typing it stores.
bool IsComplete(Picture& P, const char* ValueP, std::size_t Length, bool Canonical);

// The engine's answers, composed by picmask::ValueAnswer (status, 0-based
// byte position, reason, formatted text), valid until the picture answers
// again. Check goes through the compiled checker. Format: Strict types as
// the tester; otherwise separators with no place are left out; an output
// longer than TextLimit bytes is refused (TooLong()).
const picmask::ValueAnswer& CheckDetail(Picture& P, const char* ValueP, std::size_t Length, bool Canonical);
const picmask::ValueAnswer& Format(Picture& P, const char* ValueP, std::size_t Length, bool Strict,
                                   std::size_t TextLimit);
Status StatusOf(picmask::ValueStatus Answer);

// Writes as much of the explanation as Room allows and returns its full length.
std::size_t Explain(Picture& P, char* OutP, std::size_t Room);

// The lint's warnings in the order given, each malloc'd with its texts
// behind it, so that no engine call is under way when they become rows.
struct LintWarning {
    LintWarning* NextOP;
    std::size_t Column;   // 1-based
    const char* Message;
    const char* Fix;      // "" when there is none
};
struct LintAnswer {
    bool Compiles;
    bool OutOfMemory;  // the engine or the copy ran out: some warnings may be missing
    bool Stopped;      // Stop said so before every question was asked
    LintWarning* FirstOP;
};
// Picture is NUL-terminated. Stop is asked now and then and stops the lint
// when true. FreeLint frees the list from its first warning.
void Lint(const char* PictureP, bool (*StopP)(void*), LintAnswer& Out);
void FreeLint(LintWarning* FirstOP);

// Bytes escaped as the reasons escape them, at most Limit of them and then
// "...", NUL-terminated. Out needs 4 * Limit + 4 bytes.
void ShowBytes(const char* TextP, std::size_t Length, std::size_t Limit, char* OutP);

}  // namespace picmask_pg

#pragma GCC visibility pop

#endif
