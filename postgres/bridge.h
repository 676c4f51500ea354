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

// Room for a reason as the picmask command reports it after the column.
constexpr std::size_t kReasonSize = 300;

bool IsComplete(Picture& P, const char* ValueP, std::size_t Length);

struct CheckAnswer {
    Status Answer;
    std::size_t Position;       // 0-based: where the value stops, its length unless Refused
    char ReasonA[kReasonSize];  // when not Complete
};
void CheckDetail(Picture& P, const char* ValueP, std::size_t Length, CheckAnswer& Out);

struct FormatAnswer {
    Status Answer;
    std::size_t Position;  // 0-based: the value's length, or where formatting stopped
    std::size_t Length;    // bytes written to the output
    bool OutputFull;       // the output had no room; nothing else is meaningful
    char ReasonA[kReasonSize];
};
// Output needs OutputSize >= 1 bytes; a NUL ends what is written.
// Strict types as the tester; otherwise separators with no place are left out.
void Format(Picture& P, const char* ValueP, std::size_t Length, char* OutputP,
            std::size_t OutputSize, bool Strict, FormatAnswer& Out);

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
