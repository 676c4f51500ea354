/*
 * Judges a value by replaying it through the picture's tree and then trying Enter.
 */
#include <kpat/value.h>

#include "element.h"
#include "replay.h"

namespace kpat {

CheckResult CheckValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length) {
    if (!Picture.valid) return {ValueStatus::Refused, 0};
    const std::size_t Taken = KPAT_Replay(*Picture.thePicture, Value, Length);
    if (Taken < Length) return {ValueStatus::Refused, Taken};
    KPAT_FlagsType Flags = 0;
    // Enter's return value is ignored: only the done bit tells a complete value from an unfinished
    // one.
    Picture.ProcessLetter(KPAT_Enter, &Flags, False, nullptr, 0);
    return {(Flags & KPAT_DoneBit) ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
}

}  // namespace kpat
