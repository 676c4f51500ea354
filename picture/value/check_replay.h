// The whole-value answer of a tree, shared by the value API and the lint.
#ifndef PICMASK_CHECK_REPLAY_H
#define PICMASK_CHECK_REPLAY_H

#include <cstddef>

#include <picmask/value.h>

#include "replay.h"

// The whole-value answer of a tree: the text replayed from a reset root,
// then Enter offered, which is accepted only where the input may end.
inline picmask::CheckResult KPAT_CheckReplay(KPAT_ElementClass& Root, const char* TextP, std::size_t Length) {
    const std::size_t Taken = KPAT_Replay(Root, TextP, Length);
    if (Taken < Length) return {picmask::ValueStatus::Refused, Taken};
    KPAT_FlagsType Flags = 0;
    Root.ProcessLetter(KPAT_Enter, &Flags, False, nullptr, 0);
    return {(Flags & KPAT_DoneBit) ? picmask::ValueStatus::Complete : picmask::ValueStatus::Incomplete, Length};
}

#endif
