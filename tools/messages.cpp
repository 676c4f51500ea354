/*
 * Gathers text that the kpat library writes piece by piece through a callback into strings, so
 * that callers need not know its length beforehand. Appending can throw std::bad_alloc, which main
 * turns into ReportOutOfMemory's message and status.
 */
#include "messages.h"

#include <cstring>

#include "exit_status.h"

namespace kpat_command {

namespace {

void AppendToString(void* StringP, const char* TextP, std::size_t Length) {
    static_cast<std::string*>(StringP)->append(TextP, Length);
}

}  // namespace

std::string Escaped(const char* TextP, std::size_t Length) {
    std::string Text;
    kpat::WriteShownText(TextP, Length, AppendToString, &Text);
    return Text;
}

std::string CaretLines(const char* PictureP, std::size_t Column) {
    std::string Lines;
    kpat::WriteCaretLines(PictureP, std::strlen(PictureP), Column, AppendToString, &Lines);
    return Lines;
}

void PrintDiagnosis(std::FILE* OutP, const char* PictureP, const kpat::Diagnosis& Diagnosis) {
    // The strings first, so that running out of memory leaves no half message.
    char MessageA[kpat::ReasonSize];
    kpat::DescribeDiagnosis(Diagnosis, MessageA, sizeof MessageA);
    const std::string Caret = CaretLines(PictureP, Diagnosis.Column);
    std::fprintf(OutP, "kpat: %s\n%s", MessageA, Caret.c_str());
}

int ReportOutOfMemory() {
    // A fixed text needs no string to be built at a time when memory has run out.
    std::fputs("kpat: out of memory\n", stderr);
    return kError;
}

}  // namespace kpat_command
