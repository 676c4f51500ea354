// The operations the tester's dialogue needs from a console. The POSIX
// terminal implements them for real use; the tests use a scripted fake.
#ifndef PICMASK_TESTER_CONSOLE_H
#define PICMASK_TESTER_CONSOLE_H

#include <cstddef>

namespace picmask_tester {

// Every key code the tester knows by name. A key is a byte, 0 to 255, or one
// of the two codes below 0 that ReadKey gives besides the bytes. The bytes
// named here have a meaning of their own to the dialogue or the key decoder;
// every other byte is a letter for the picture.
enum KeyCode : int {
    KeyIgnored = -2,   // a key with no character code (cursor, function keys)
    KeyEnd = -1,       // no more keys: end of input or a read error
    KeyNul = 0,        // refused: the text ends at a NUL, so it cannot hold one
    KeyBackspace = 8,  // Ctrl-H, and the Backspace key of some terminals
    KeyLineFeed = 10,  // Enter from a pipe, or Ctrl-J
    KeyEnter = 13,     // Enter on a terminal in raw mode
    KeyEscape = 27,    // ends the program; also begins the sequences of cursor and function keys
    KeyDelete = 127,   // what the Backspace key of most terminals sends
};

enum class LineStatus {
    Line,      // a line was read into the buffer, NUL-terminated, without its line end
    TooLong,   // the line does not fit in the buffer
    HoldsNul,  // the line holds a NUL, so it cannot be a picture string
    End        // end of input before a line was complete
};
// After TooLong or HoldsNul the line has been read to its end, and the
// buffer holds as much of its beginning as fits, NUL-terminated: never a
// picture, but its first character is the line's.

class Console {
public:
    virtual ~Console() = default;

    // Waits for one key without echo: 0 to 255, KeyEnd or KeyIgnored.
    virtual int ReadKey() = 0;

    // Reads one line with the console's own echo and line editing into a
    // buffer of Size characters.
    virtual LineStatus ReadLine(char* BufferA, std::size_t Size) = 0;

    // Writes text at the cursor, '\n' starting a new line and the terminal
    // wrapping the text at the right edge; in order with the echo of
    // ReadLine.
    virtual void Write(const char* TextP) = 0;

    // The bell, for a refused key.
    virtual void Beep() = 0;

    // Columns of the screen; 0 when the output is not a screen, which then
    // takes no cursor movement.
    virtual int Width() = 0;

    // Moves the cursor to column 1, RowsUp rows up, and clears from there to
    // the end of the screen. Only called when Width() is above 0.
    virtual void ClearRows(int RowsUp) = 0;
};

}  // namespace picmask_tester

#endif
