#include "line_reader.h"

#include <cerrno>
#include <cstring>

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

std::size_t LineReader::Read(char* DestP, std::size_t Size) {
    std::size_t Done = dEnd - dNext < Size ? dEnd - dNext : Size;
    std::memcpy(DestP, dBufferA + dNext, Done);
    dNext += Done;
    while (Done < Size) {
        const std::size_t Count = std::fread(DestP + Done, 1, Size - Done, dFileP);
        if (Count == 0) {
            if (std::ferror(dFileP)) dError = errno;
            break;
        }
        Done += Count;
    }
    return Done;
}

bool LineReader::Fill() {
    dNext = 0;
    dEnd = std::fread(dBufferA, 1, sizeof dBufferA, dFileP);
    if (dEnd == 0 && std::ferror(dFileP)) dError = errno;
    return dEnd > 0;
}

}  // namespace kpat_command
