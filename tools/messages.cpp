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
    // A long picture is shown around the column only, so that a message
    // stays one screen line and many messages cost no more than their count.
    constexpr std::size_t kAround = 30;
    constexpr std::size_t kWhole = 2 * kAround + 20;
    const std::size_t Length = std::strlen(PictureP);
    const std::size_t At = Column - 1 < Length ? Column - 1 : Length;
    std::size_t Begin = 0;
    std::size_t End = Length;
    if (Length > kWhole) {
        Begin = At > kAround ? At - kAround : 0;
        End = Length - At > kAround + 1 ? At + kAround + 1 : Length;
    }
    const std::string Before = (Begin > 0 ? "..." : "") + Escaped(PictureP + Begin, At - Begin);
    const std::string Shown = Before + Escaped(PictureP + At, End - At) + (End < Length ? "..." : "");
    // The caret goes under the escaped form of the byte at the column.
    return "    " + Shown + "\n    " + std::string(Before.size(), ' ') + "^\n";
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
