// The operations the tester's dialogue needs from a console. The POSIX
// terminal implements them for real use; the tests use a scripted fake.
#ifndef KPAT_TESTER_CONSOLE_H
#define KPAT_TESTER_CONSOLE_H

#include <cstddef>

namespace kpat_tester {

// ReadKey results besides the key codes 0 to 255.
constexpr int KeyEnd = -1;      // no more keys: end of input or a read error
constexpr int KeyIgnored = -2;  // a key with no character code (cursor, function keys)

enum class LineStatus {
    Line,      // a line was read into the buffer, NUL-terminated, without its line end
    Rejected,  // the line cannot be a picture string (too long for the buffer, or holds a NUL);
               // it has been read to its end and is discarded
    End        // end of input before any character of a line
};

class Console {
public:
    virtual ~Console() = default;

    // Waits for one key without echo: 0 to 255, KeyEnd or KeyIgnored.
    virtual int ReadKey() = 0;

    // Reads one line with the console's own echo and line editing into a
    // buffer of Size characters.
    virtual LineStatus ReadLine(char* BufferA, std::size_t Size) = 0;

    // Writes text at the cursor, the terminal wrapping it at the right edge.
    virtual void Write(const char* TextP) = 0;

    // Writes a message to standard output, in order with Write.
    virtual void Print(const char* TextP) = 0;

    // The bell and a 200 ms wait.
    virtual void Beep() = 0;

    // Columns of the screen; 0 when the output is not a screen, which then
    // takes no cursor movement.
    virtual int Width() = 0;

    // Moves the cursor to column 1, RowsUp rows up, and clears from there to
    // the end of the screen. Only called when Width() is above 0.
    virtual void ClearRows(int RowsUp) = 0;
};

}  // namespace kpat_tester

#endif
