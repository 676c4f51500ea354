#include "line_reader.h"

#include <cerrno>

namespace kpat_command {

void LineReader::Start(std::FILE* FileP) {
    dFileP = FileP;
    dError = 0;
    dNext = 0;
    dEnd = 0;
}

int LineReader::Get() {
    if (dNext == dEnd && !Fill()) return EOF;
    return static_cast<unsigned char>(dBufferA[dNext++]);
}

int LineReader::Peek() {
    if (dNext == dEnd && !Fill()) return EOF;
    return static_cast<unsigned char>(dBufferA[dNext]);
}

bool LineReader::AtLineEnd(int Byte) {
    if (Byte == '\n') return true;
    if (Byte != '\r') return false;
    const int Next = Peek();
    if (Next == '\n') Get();
    return Next == '\n' || Next == EOF;
}

bool LineReader::Fill() {
    dNext = 0;
    dEnd = std::fread(dBufferA, 1, sizeof dBufferA, dFileP);
    if (dEnd == 0 && std::ferror(dFileP)) dError = errno;
    return dEnd > 0;
}

}  // namespace kpat_command
