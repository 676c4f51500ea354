// kpat explain: the compiled tree of a picture, or why it does not compile.
#include <cstdio>
#include <memory>

#include <kpat/picture.h>
#include <kpat/value.h>

#include "commands.h"
#include "compiled_picture.h"
#include "exit_status.h"

namespace kpat_command {

namespace {

void WriteOut(void*, const char* TextP, std::size_t Length) {
    std::fwrite(TextP, 1, Length, stdout);
}

}  // namespace

int RunExplain(const CommandLine& Line) {
    // explain's answer is the diagnosis, so it goes to standard output.
    std::unique_ptr<KPAT_PictureClass> Picture = CompilePicture(Line.PictureTextP, stdout);
    if (!Picture) return kError;
    kpat::ExplainPicture(*Picture, WriteOut, nullptr);
    return kAllComplete;
}

}  // namespace kpat_command
