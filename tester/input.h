// Turning the bytes of standard input into picture lines and keys.
#ifndef KPAT_TESTER_INPUT_H
#define KPAT_TESTER_INPUT_H

#include "console.h"

#include <cstddef>

namespace kpat_tester {

// A stream of input bytes with one byte of push-back.
class InputBytes {
public:
    static constexpr int End = -1;      // end of input, or a read error
    static constexpr int Timeout = -2;  // nothing arrived within the wait

    virtual ~InputBytes() = default;

    // The next byte, 0 to 255, or End; waits as long as it takes.
    int Next() { return Take(-1); }
    // The next byte, End, or Timeout when none arrives within Milliseconds.
    int NextWithin(int Milliseconds) { return Take(Milliseconds); }
    // Makes Byte the next byte returned.
    void Unread(int Byte) { PendingByte = Byte; }

protected:
    // Reads one byte; Milliseconds below 0 waits without limit.
    virtual int Fetch(int Milliseconds) = 0;

private:
    int Take(int Milliseconds) {
        if (PendingByte < 0) return Fetch(Milliseconds);
        int Byte = PendingByte;
        PendingByte = -1;
        return Byte;
    }

    int PendingByte = -1;
};

// How long a key that sends an escape sequence may take between its bytes;
// an ESC with nothing after it within this time is the Escape key.
constexpr int EscapeWaitMilliseconds = 100;

// Reads one key. With Sequences, ESC '[' ... and ESC 'O' ... (cursor and
// function keys) are read to their end and give KeyIgnored; otherwise every
// byte is a key of its own.
int ReadKeyFrom(InputBytes& In, bool Sequences);

// Reads one line up to '\n' (a '\r' just before it belongs to the line end)
// or the end of input. A line that does not fit in Size - 1 characters, or
// that holds a NUL, is read to its end and Rejected; the buffer then holds
// nothing usable.
LineStatus ReadLineFrom(InputBytes& In, char* BufferA, std::size_t Size);

}  // namespace kpat_tester

#endif
