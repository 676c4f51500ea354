// Turning the bytes of standard input into picture lines and keys.
#ifndef PICMASK_TESTER_INPUT_H
#define PICMASK_TESTER_INPUT_H

#include "console.h"

#include <cstddef>

namespace picmask_tester {

// A stream of input bytes with one byte of push-back.
class InputBytes {
public:
    static constexpr int End = -1;      // end of input, or a read error
    static constexpr int Timeout = -2;  // nothing arrived within the wait

    virtual ~InputBytes() = default;

    // The next byte, 0 to 255, or End; waits as long as it takes. Once End
    // has come, every later read gives End: a terminal reports end of input
    // (Ctrl-D) once and would then wait for more.
    int Next() { return Take(-1); }
    // As Next, but a '\n' straight after a '\r' is passed over: the two are
    // one line end, as in a file with CRLF line ends.
    int NextJoiningLineEnd() {
        bool AfterCarriageReturn = LastByte == '\r';
        int Byte = Next();
        return AfterCarriageReturn && Byte == '\n' ? Next() : Byte;
    }
    // The next byte, End, or Timeout when none arrives within Milliseconds.
    int NextWithin(int Milliseconds) { return Take(Milliseconds); }
    // Makes Byte the next byte returned.
    void Unread(int Byte) { PendingByte = Byte; }
    // The last byte returned, or -1 before the first.
    int Last() const { return LastByte; }

protected:
    // Reads one byte; Milliseconds below 0 waits without limit.
    virtual int Fetch(int Milliseconds) = 0;

private:
    int Take(int Milliseconds) {
        int Byte = PendingByte;
        PendingByte = -1;
        if (Byte < 0) Byte = Ended ? End : Fetch(Milliseconds);
        if (Byte == End) Ended = true;
        if (Byte >= 0) LastByte = Byte;
        return Byte;
    }

    int PendingByte = -1;
    int LastByte = -1;
    bool Ended = false;
};

// How long a key that sends an escape sequence may take between its bytes;
// an ESC with nothing after it within this time is the Escape key.
constexpr int EscapeWaitMilliseconds = 100;

// Reads one key. FromTerminal: ESC '[' ... and ESC 'O' ... (cursor and
// function keys) are read to their end and give KeyIgnored, and every other
// byte is a key of its own. Otherwise every byte is a key, except a '\n'
// straight after a '\r', which belongs to that Enter.
int ReadKeyFrom(InputBytes& In, bool FromTerminal);

// Reads one line up to its line end or the end of input. FromTerminal, '\r'
// ends the line as '\n' does: keys typed ahead in raw mode reach the line
// untranslated; and the end of input after part of a line (Ctrl-D) is the
// end, the part no line. Otherwise only '\n' ends a line, a '\r' just before
// it belongs to the line end, a '\n' straight after the '\r' that ended the
// last key or line is passed over, and a last line without a line end is a
// line. A line that does not fit in Size - 1 characters is TooLong, one that
// holds a NUL HoldsNul (TooLong when both); either is read to its end.
LineStatus ReadLineFrom(InputBytes& In, char* BufferA, std::size_t Size, bool FromTerminal);

}  // namespace picmask_tester

#endif
