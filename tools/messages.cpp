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

std::string CaretLines(const char* PictureP, std::size_t Column) {
    const std::size_t Length = std::strlen(PictureP);
    const std::size_t Before = Column - 1 < Length ? Column - 1 : Length;
    // The caret goes under the escaped form of the byte at the column.
    const std::size_t CaretAt = Escaped(PictureP, Before).size();
    return "    " + Escaped(PictureP, Length) + "\n    " + std::string(CaretAt, ' ') + "^\n";
}

void PrintDiagnosis(std::FILE* OutP, const char* PictureP, const kpat::Diagnosis& Diagnosis) {
    // The strings first, so that running out of memory leaves no half message.
    const std::string Caret = CaretLines(PictureP, Diagnosis.Column);
    std::fprintf(OutP, "kpat: picture does not compile at column %zu: %s\n%s", Diagnosis.Column,
                 Diagnosis.Reason, Caret.c_str());
}

int ReportOutOfMemory() {
    std::fputs("kpat: out of memory\n", stderr);
    return kError;
}

}  // namespace kpat_command
