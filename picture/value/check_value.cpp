#include <picmask/picture.h>
#include <picmask/value.h>

#include "element.h"
#include "check_replay.h"

namespace picmask {

CheckResult CheckValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length) {
    if (!Picture.valid) return {ValueStatus::Refused, 0};
    return KPAT_CheckReplay(*Picture.thePicture, Value, Length);
}

std::size_t ReplayText(KPAT_PictureClass& Picture, const char* Text, std::size_t Length) {
    if (!Picture.valid) return 0;
    return KPAT_Replay(*Picture.thePicture, Text, Length);
}

}  // namespace picmask
