// Values one a line from a stream, read a buffer at a time so that memory
// stays the same for a stream of any size.
#ifndef PICMASK_TOOLS_LINE_READER_H
#define PICMASK_TOOLS_LINE_READER_H

#include <cstddef>
#include <cstdio>

namespace picmask_command {

// A terminal is read as it answers: a line at a time, and the first end of
// input (Ctrl-D) ends it, so that reports come as lines are typed.
class LineReader {
public:
    // Starts reading FileP from its current position.
    void Start(std::FILE* FileP);

    // The stream, for a reader that maps a regular file instead.
    std::FILE* File() const { return dFileP; }

    // Whether the stream is a terminal, read a line at a time.
    bool Interactive() const { return dInteractive; }
    // Whether the end of the stream was read.
    bool AtEnd() const { return dAtEnd; }

    // The next byte (0 to 255), or EOF.
    int Get();
    int Peek();

    // Reads the rest of a line end that begins with Byte: true for LF, CRLF,
    // or a CR at the end of the stream. A CR anywhere else is a character of
    // the value.
    bool AtLineEnd(int Byte);
    // The bytes of the line end AtLineEnd last found: "\n", "\r\n" or "\r".
    const char* LineEnding() const { return dLineEndingP; }

    // In line mode a UTF-8 byte-order mark at the start of a stream is no
    // part of its first value: a reader told so skips it, and so must a
    // reader of the mapped file while nothing was read (MarkPending). (The
    // CSV reader keeps it itself, to write it back.)
    void SkipByteOrderMark() { dSkipMark = true; }
    bool MarkPending() const { return dMarkPending; }
    static std::size_t ByteOrderMarkLength(const char* TextP, std::size_t Length);

    // Reads up to Size bytes into DestP, the buffered ones first; fewer only
    // at the end of the stream or on an error, or from a terminal, what it
    // answered (a line).
    std::size_t Read(char* DestP, std::size_t Size);

    bool Failed() const { return dReadFailed || std::ferror(dFileP) != 0; }
    // The error of the failed read, kept before anything else can change errno.
    int Error() const { return dError; }

private:
    bool Fill();
    std::size_t ReadTerminal(char* DestP, std::size_t Size);

    std::FILE* dFileP = nullptr;
    bool dInteractive = false;
    bool dSkipMark = false;
    bool dMarkPending = false;
    const char* dLineEndingP = "\n";
    bool dAtEnd = false;
    bool dReadFailed = false;
    int dError = 0;
    char dBufferA[64 * 1024];
    std::size_t dNext = 0;
    std::size_t dEnd = 0;
};

}  // namespace picmask_command

#endif
