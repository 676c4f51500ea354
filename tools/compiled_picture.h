// The command's picture, compiled, with what to say when it does not compile.
#ifndef PICMASK_TOOLS_COMPILED_PICTURE_H
#define PICMASK_TOOLS_COMPILED_PICTURE_H

#include <cstdio>
#include <memory>

#include <picmask/picture.h>

namespace picmask_command {

// Compiles PictureTextP. When it does not compile, reports why and returns
// null: the diagnosis goes to DiagnosisOutP, but running out of memory (in
// the compile or in the diagnosis) is reported as that on standard error,
// never as a fault of the picture.
std::unique_ptr<KPAT_PictureClass> CompilePicture(const char* PictureTextP,
                                                  std::FILE* DiagnosisOutP);

// Compiles again a picture that has compiled once, so that only memory can
// fail; says so and returns null then.
std::unique_ptr<KPAT_PictureClass> CompileCopy(const char* PictureTextP);

}  // namespace picmask_command

#endif
