#include "line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace picmask_command {

void LineReader::Start(std::FILE* FileP) {
    dFileP = FileP;
    dInteractive = isatty(fileno(FileP)) != 0;
    dMarkPending = dSkipMark;
    dAtEnd = false;
    dReadFailed = false;
    dError = 0;
    dNext = 0;
    dEnd = 0;
}

// One read of the terminal: what it has (a line), or 0 at its end. The end
// is kept, so that nothing waits for more after the first Ctrl-D.
std::size_t LineReader::ReadTerminal(char* DestP, std::size_t Size) {
    if (dAtEnd) return 0;
    for (;;) {
        const ssize_t Count = ::read(fileno(dFileP), DestP, Size);
        if (Count > 0) return static_cast<std::size_t>(Count);
        // A signal can interrupt the wait before a byte arrives; that is neither the end nor an
        // error.
        if (Count < 0 && errno == EINTR) continue;
        if (Count < 0) {
            dReadFailed = true;
            dError = errno;
        }
        dAtEnd = true;
        return 0;
    }
}

int LineReader::Get() {
    if (dNext == dEnd && !Fill()) return EOF;
    // Without the cast, byte 0xFF would equal EOF where char is signed.
    return static_cast<unsigned char>(dBufferA[dNext++]);
}

int LineReader::Peek() {
    if (dNext == dEnd && !Fill()) return EOF;
    return static_cast<unsigned char>(dBufferA[dNext]);
}

bool LineReader::AtLineEnd(int Byte) {
    if (Byte == '\n') {
        dLineEndingP = "\n";
        return true;
    }
    if (Byte != '\r') return false;
    const int Next = Peek();
    if (Next == '\n') Get();
    dLineEndingP = Next == '\n' ? "\r\n" : "\r";
    return Next == '\n' || Next == EOF;
}

std::size_t LineReader::ByteOrderMarkLength(const char* TextP, std::size_t Length) {
    return Length >= 3 && std::memcmp(TextP, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
}

std::size_t LineReader::Read(char* DestP, std::size_t Size) {
    // The first read goes through the buffer, where a byte-order mark is left behind.
    if (dMarkPending && Size > 0 && dNext == dEnd) Fill();
    std::size_t Done = dEnd - dNext < Size ? dEnd - dNext : Size;
    std::memcpy(DestP, dBufferA + dNext, Done);
    dNext += Done;
    if (dInteractive) return Done > 0 || Size == 0 ? Done : ReadTerminal(DestP, Size);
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
    if (dInteractive) {
        dEnd = ReadTerminal(dBufferA, sizeof dBufferA);
    } else {
        dEnd = std::fread(dBufferA, 1, sizeof dBufferA, dFileP);
        if (dEnd == 0 && std::ferror(dFileP)) dError = errno;
        if (dEnd == 0) dAtEnd = true;
    }
    if (dMarkPending) {
        dMarkPending = false;
        dNext = ByteOrderMarkLength(dBufferA, dEnd);
        if (dNext == dEnd && dNext > 0) return Fill();
    }
    return dNext < dEnd;
}

}  // namespace picmask_command
