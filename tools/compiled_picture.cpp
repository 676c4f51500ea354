#include "compiled_picture.h"

#include <cstring>
#include <new>

#include <picmask/value.h>

#include "messages.h"

namespace picmask_command {

std::unique_ptr<KPAT_PictureClass> CompilePicture(const char* PictureTextP,
                                                  std::FILE* DiagnosisOutP) {
    picmask::Diagnosis Why;
    std::unique_ptr<KPAT_PictureClass> Picture(
        picmask::CompilePicture(PictureTextP, std::strlen(PictureTextP), &Why));
    if (Picture) return Picture;
    if (Why.Code == picmask::DiagnosisCode::OutOfMemory) {
        ReportOutOfMemory();
    } else {
        PrintDiagnosis(DiagnosisOutP, PictureTextP, Why);
    }
    return nullptr;
}

std::unique_ptr<KPAT_PictureClass> CompileCopy(const char* PictureTextP) {
    std::unique_ptr<KPAT_PictureClass> Picture(new (std::nothrow) KPAT_PictureClass(PictureTextP));
    if (!Picture || Picture->valid != True) {
        ReportOutOfMemory();
        return nullptr;
    }
    return Picture;
}

}  // namespace picmask_command
