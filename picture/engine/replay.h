// Replay: the whole-text road through a tree, shared by the picture object
// and the layers above it.
#ifndef PICMASK_REPLAY_H
#define PICMASK_REPLAY_H

#include <cstddef>

#include "element.h"

// Resets Root and offers the text as replay calls (nothing stored); returns
// how many characters were taken before the first that was not. A done bit
// always comes with result 0, so it stops the replay too. *FlagsP is left as
// the last call set it.
inline std::size_t KPAT_Replay(KPAT_ElementClass& Root, const char* TextP, std::size_t Length,
                               KPAT_FlagsType* FlagsP) {
    Root.ResetState();
    for (std::size_t Index = 0; Index < Length; ++Index) {
        if (Root.ProcessLetter(TextP[Index], FlagsP, False, nullptr, 0) == 0) return Index;
    }
    return Length;
}

inline std::size_t KPAT_Replay(KPAT_ElementClass& Root, const char* TextP, std::size_t Length) {
    KPAT_FlagsType Flags = 0;
    return KPAT_Replay(Root, TextP, Length, &Flags);
}

#endif
