// picmask lint: pictures that compile but cannot do what they seem to.
//
//     picmask::LintPicture("{Tue,Thu}", Print, nullptr);
//     // column 6: 'Thu' can never be chosen: 'Tue' before it takes 'T' first
//     //   fix: write T{ue,hu}
//
// An alternative is chosen for good by its first letter, an optional part or
// a repetition takes every letter it can, a control byte 1 to 11 reads as a
// special character, and some text is left out by the compiler. Every warning
// comes from the compiler or from asking the compiled tree: what letters
// each part takes next, and which values a copy of the picture accepts.
#ifndef PICMASK_LINT_H
#define PICMASK_LINT_H

#include <cstddef>

#include <picmask/export.h>

namespace picmask {

struct LintWarning {
    std::size_t Column;   // 1-based byte column of the part of the picture the warning is about
    const char* Message;  // one sentence, NUL-terminated
    const char* Fix;      // how to write it instead, or "" when there is no such fix
};

// Receives each warning; the texts live until the call returns.
typedef void (*LintSink)(void* Context, const LintWarning& Warning);

struct LintSummary {
    bool Compiles;         // false: no warnings; DiagnosePicture tells why
    std::size_t Warnings;  // how many were handed to the sink
    bool OutOfMemory;      // some questions could not be asked for want of memory
    bool Stopped;          // the caller's Stop said so: some questions were not asked
};

// Asked now and then while a lint runs; true stops it soon after (a server
// passes its cancel request here). The warnings given so far stay true.
typedef bool (*LintStopAsk)(void* Context);

// Compiles the NUL-terminated picture (its own copies: nothing is shared
// with the caller's pictures) and hands every warning to Sink, grouped by
// kind. Values tried are searched for in a
// bounded number of states: a picture too large to explore gets no warnings
// that would need it.
// The time taken grows about linearly with the picture's length.
PICMASK_API LintSummary LintPicture(const char* Picture, LintSink Sink, void* Context);
PICMASK_API LintSummary LintPicture(const char* Picture, LintSink Sink, void* Context, LintStopAsk Stop,
                                 void* StopContext);

}  // namespace picmask

#endif
