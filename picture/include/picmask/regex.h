// picmask regex: a picture as an exactly equivalent regular expression, for the
// places that take a pattern and nothing else (an HTML pattern attribute,
// JSON Schema, a CHECK (v ~ '...') in PostgreSQL, a log filter).
//
//     char Expression[4096];
//     picmask::RegexResult R = picmask::ExportRegex("(###) ###-####", picmask::RegexFlavor::Pcre2,
//                                             Expression, sizeof Expression);
//     // Expression: "^\(\d{3}\) \d{3}-\d{4}\z"
//
// The expression accepts exactly the values picmask::CheckValue calls
// complete. It is derived from the picture's own automaton, never from its
// text: the states are snapshots of the compiled tree, every one is built,
// the automaton is minimised and its states are eliminated into an
// expression. So the traps of the syntax carry over as they are: {Tue,Thu}
// exports as ^[Tt][Uu][Ee]$, since it never takes Thu.
//
// Values are matched as the flavor reads them:
//   Pcre2       bytes (PCRE2 without UTF), anchored with ^ and \z.
//   EcmaScript  characters, for RegExp with the 'v' or 'u' flag and for the
//               pattern attribute (which adds the flag itself); the value's
//               UTF-8 bytes are what picmask checks, so a character of two
//               bytes fills two positions of '@'.
//   JsonSchema  characters, for a JSON Schema "pattern" whatever the
//               validator's engine: ECMAScript with the 'u' flag (ajv),
//               Python's re (jsonschema), Java's java.util.regex. [0-9] for
//               a digit (\d takes any Unicode digit in Python and Java), an
//               end that is the end in all three ((?![\s\S]): '$' matches
//               before a final newline in Python and Java), and characters
//               beyond ASCII written as themselves, since their escapes
//               differ (JSON may escape them again as \uHHHH).
//   Posix       characters, as PostgreSQL's ~ reads them in a UTF8
//               database: POSIX extended syntax, with control characters
//               and the ranges beyond ASCII written as \uHHHH escapes.
// A '\r' in a value is Enter to picmask, so it is refused wherever it stands,
// and the expressions refuse it too. The Posix flavor leaves NUL aside (no
// PostgreSQL text holds one).
#ifndef PICMASK_REGEX_H
#define PICMASK_REGEX_H

#include <cstddef>

#include <picmask/export.h>

namespace picmask {

enum class RegexFlavor { Pcre2, EcmaScript, Posix, JsonSchema };

// Why there is no expression.
// PastEngineLimit: the expression would be one the flavor's engine does not
// take: PCRE2's groups nested more than 250 deep or its compiled code past
// 64 KiB, or one PostgreSQL calls too complex (past about 42,000 positions,
// counts expanded, an optional one counting three); Reason says which.
enum class RegexRefusal { None, DoesNotCompile, NoValue, TooManyStates, TooLong, OutOfMemory, PastEngineLimit };

struct RegexResult {
    bool Exported;       // false: no expression; Refusal and Reason say why
    // States of the minimal automaton; when BuildStopped, one more than the
    // states building made before it stopped.
    std::size_t States;
    std::size_t Length;  // length of the expression (when Exported), not counting the NUL
    bool OutputFull;     // Exported, but Expression had no room for all of it
    // When not Exported, the message, static text: "no expression for this
    // picture: no value completes it", "the picture does not compile", ...;
    // else "".
    const char* Reason;
    RegexRefusal Refusal;
    // TooManyStates because building stopped: at RegexStateLimit states, or
    // sooner for a picture whose states are large (many byte classes, a
    // large tree), so that a build takes at most about 16 MiB.
    bool BuildStopped;
};

// The most states the automaton may be built with, and have once minimised
// (its states are eliminated on a square table of them) unless it is a
// chain, which is written with no table, for an export.
constexpr std::size_t RegexStateLimit = 1 << 17;
constexpr std::size_t RegexMinimalStateLimit = 1500;
// The longest expression an export writes.
constexpr std::size_t RegexLengthLimit = 64 * 1024;

// Compiles the NUL-terminated picture and writes its expression, NUL
// terminated, to Expression (cut to ExpressionSize, which OutputFull then
// says). Not exported: a picture that does not compile, one no value
// completes, one whose automaton has more than RegexStateLimit states, an
// expression longer than RegexLengthLimit, or memory that ran out.
PICMASK_API RegexResult ExportRegex(const char* Picture, RegexFlavor Flavor, char* Expression,
                                 std::size_t ExpressionSize);

}  // namespace picmask

#endif
