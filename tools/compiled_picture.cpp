#include "compiled_picture.h"

#include <cstring>
#include <new>

#include <picmask/value.h>

#include "messages.h"

namespace picmask_command {

namespace {

// The reason the diagnosis gives when its own compile runs out of memory.
const char kOutOfMemoryReason[] = "out of memory";

// A compile failed for lack of memory when compiling again succeeds, or when
// the diagnosis ran out of memory itself.
bool RanOutOfMemory(const picmask::Diagnosis& Diagnosis) {
    return Diagnosis.Compiles || std::strcmp(Diagnosis.Reason, kOutOfMemoryReason) == 0;
}

}  // namespace

std::unique_ptr<KPAT_PictureClass> CompilePicture(const char* PictureTextP,
                                                  std::FILE* DiagnosisOutP) {
    std::unique_ptr<KPAT_PictureClass> Picture(new (std::nothrow) KPAT_PictureClass(PictureTextP));
    if (!Picture) {
        ReportOutOfMemory();
        return nullptr;
    }
    if (Picture->valid == True) return Picture;
    const picmask::Diagnosis Diagnosis = picmask::DiagnosePicture(PictureTextP);
    if (RanOutOfMemory(Diagnosis)) {
        ReportOutOfMemory();
    } else {
        PrintDiagnosis(DiagnosisOutP, PictureTextP, Diagnosis);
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
