#include "input.h"

namespace picmask_tester {
namespace {

bool IsFinalByte(int Byte) { return Byte >= 0x40 && Byte <= 0x7E; }

// Skips the rest of an escape sequence from Byte on: bytes from Lowest to
// 0x3F (parameters, modifiers) and then a final byte. A byte that cannot
// belong to the sequence is left for the next read; a sequence cut short by
// the wait simply ends.
void SkipToFinalByte(InputBytes& In, int Byte, int Lowest) {
    while (Byte >= Lowest && Byte <= 0x3F) Byte = In.NextWithin(EscapeWaitMilliseconds);
    if (Byte >= 0 && !IsFinalByte(Byte)) In.Unread(Byte);
}

}  // namespace

int ReadKeyFrom(InputBytes& In, bool FromTerminal) {
    if (!FromTerminal) {
        int Byte = In.NextJoiningLineEnd();
        return Byte == InputBytes::End ? KeyEnd : Byte;
    }
    int Byte = In.Next();
    if (Byte == InputBytes::End) return KeyEnd;
    if (Byte != KeyEscape) return Byte;
    int Second = In.NextWithin(EscapeWaitMilliseconds);
    if (Second == '[') {
        // Parameter and intermediate bytes; the Linux console sends its
        // function keys as ESC '[' '[' and a letter.
        int Third = In.NextWithin(EscapeWaitMilliseconds);
        SkipToFinalByte(In, Third == '[' ? In.NextWithin(EscapeWaitMilliseconds) : Third, 0x20);
        return KeyIgnored;
    }
    if (Second == 'O') {
        // Modifier digits may come before the final byte (Shift-F1: ESC O 2 P).
        SkipToFinalByte(In, In.NextWithin(EscapeWaitMilliseconds), 0x30);
        return KeyIgnored;
    }
    if (Second >= 0) In.Unread(Second);
    return KeyEscape;
}

LineStatus ReadLineFrom(InputBytes& In, char* BufferA, std::size_t Size, bool FromTerminal) {
    std::size_t Length = 0;
    bool Fits = true;
    bool HoldsNul = false;
    bool CarriageReturn = false;  // a '\r' seen but not yet stored: it may be part of the line end
    auto Store = [&](int Byte) {
        if (Byte == '\0') HoldsNul = true;
        if (Length + 1 < Size) BufferA[Length++] = static_cast<char>(Byte);
        else Fits = false;
    };
    int Byte = FromTerminal ? In.Next() : In.NextJoiningLineEnd();
    if (Byte == InputBytes::End) return LineStatus::End;
    for (; Byte != InputBytes::End && Byte != '\n' && !(FromTerminal && Byte == '\r'); Byte = In.Next()) {
        if (CarriageReturn) Store('\r');
        CarriageReturn = Byte == '\r';
        if (!CarriageReturn) Store(Byte);
    }
    if (Size > 0) BufferA[Length] = '\0';
    if (FromTerminal && Byte == InputBytes::End) return LineStatus::End;
    if (!Fits) return LineStatus::TooLong;
    return HoldsNul ? LineStatus::HoldsNul : LineStatus::Line;
}

}  // namespace picmask_tester
