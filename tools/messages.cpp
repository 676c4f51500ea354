#include "messages.h"

#include <cstring>

#include "exit_status.h"

namespace kpat_command {

std::string Escaped(const char* TextP, std::size_t Length) {
    std::string Text;
    char EscapedA[5];
    for (std::size_t Index = 0; Index < Length; ++Index) {
        const unsigned char Byte = static_cast<unsigned char>(TextP[Index]);
        if (Byte == '\'') {
            Text += '\'';
        } else {
            Text.append(EscapedA, kpat::EscapeByte(Byte, EscapedA));
        }
    }
    return Text;
}

std::string Quoted(char Byte) {
    char EscapedA[5];
    const std::size_t Length = kpat::EscapeByte(static_cast<unsigned char>(Byte), EscapedA);
    return "'" + std::string(EscapedA, Length) + "'";
}

void PrintDiagnosis(std::FILE* OutP, const char* PictureP, const kpat::Diagnosis& Diagnosis) {
    const std::size_t Length = std::strlen(PictureP);
    const std::size_t Before = Diagnosis.Column - 1 < Length ? Diagnosis.Column - 1 : Length;
    // Both strings first, so that running out of memory leaves no half message.
    const std::string Shown = Escaped(PictureP, Length);
    // The caret goes under the escaped form of the byte at the column.
    const std::size_t CaretAt = Escaped(PictureP, Before).size();
    std::fprintf(OutP, "kpat: picture does not compile at column %zu: %s\n", Diagnosis.Column,
                 Diagnosis.Reason);
    std::fprintf(OutP, "    %s\n    %*s^\n", Shown.c_str(), static_cast<int>(CaretAt), "");
}

int ReportOutOfMemory() {
    std::fputs("kpat: out of memory\n", stderr);
    return kError;
}

}  // namespace kpat_command
