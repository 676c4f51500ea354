#include "messages.h"

#include <cstring>

#include "exit_status.h"

namespace picmask_command {

namespace {

void AppendToString(void* StringP, const char* TextP, std::size_t Length) {
    static_cast<std::string*>(StringP)->append(TextP, Length);
}

}  // namespace

std::string Escaped(const char* TextP, std::size_t Length) {
    std::string Text;
    picmask::WriteShownText(TextP, Length, AppendToString, &Text);
    return Text;
}

std::string CaretLines(const char* PictureP, std::size_t Column) {
    std::string Lines;
    picmask::WriteCaretLines(PictureP, std::strlen(PictureP), Column, AppendToString, &Lines);
    return Lines;
}

void PrintDiagnosis(std::FILE* OutP, const char* PictureP, const picmask::Diagnosis& Diagnosis) {
    // The strings first, so that running out of memory leaves no half message.
    char MessageA[picmask::ReasonSize];
    picmask::DescribeDiagnosis(Diagnosis, MessageA, sizeof MessageA);
    const std::string Caret = CaretLines(PictureP, Diagnosis.Column);
    std::fprintf(OutP, "picmask: %s\n%s", MessageA, Caret.c_str());
}

int ReportOutOfMemory() {
    std::fputs("picmask: out of memory\n", stderr);
    return kError;
}

}  // namespace picmask_command
