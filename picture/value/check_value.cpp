#include <kpat/picture.h>
#include <kpat/value.h>

#include "element.h"
#include "check_replay.h"

namespace kpat {

CheckResult CheckValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length) {
    if (!Picture.valid) return {ValueStatus::Refused, 0};
    return KPAT_CheckReplay(*Picture.thePicture, Value, Length);
}

}  // namespace kpat
