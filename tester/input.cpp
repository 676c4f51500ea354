#include "input.h"

namespace kpat_tester {
namespace {

constexpr int Esc = 27;

bool IsFinalByte(int Byte) { return Byte >= 0x40 && Byte <= 0x7E; }

// Skips what follows ESC '[': parameter and intermediate bytes up to a final
// byte. The Linux console sends its function keys as ESC '[' '[' and a letter.
// A byte that cannot belong to the sequence is left for the next read; a
// sequence cut short by the wait simply ends.
void SkipControlSequence(InputBytes& In) {
    int Byte = In.NextWithin(EscapeWaitMilliseconds);
    if (Byte == '[') {
        Byte = In.NextWithin(EscapeWaitMilliseconds);
    } else {
        while (Byte >= 0x20 && Byte <= 0x3F) Byte = In.NextWithin(EscapeWaitMilliseconds);
    }
    if (Byte >= 0 && !IsFinalByte(Byte)) In.Unread(Byte);
}

}  // namespace

int ReadKeyFrom(InputBytes& In, bool Sequences) {
    int Byte = In.Next();
    if (Byte == InputBytes::End) return KeyEnd;
    if (Byte != Esc || !Sequences) return Byte;
    int Second = In.NextWithin(EscapeWaitMilliseconds);
    if (Second == '[') {
        SkipControlSequence(In);
        return KeyIgnored;
    }
    if (Second == 'O') {
        int Final = In.NextWithin(EscapeWaitMilliseconds);
        if (Final >= 0 && !IsFinalByte(Final)) In.Unread(Final);
        return KeyIgnored;
    }
    if (Second >= 0) In.Unread(Second);
    return Esc;
}

LineStatus ReadLineFrom(InputBytes& In, char* BufferA, std::size_t Size) {
    std::size_t Length = 0;
    bool Fits = true;
    bool HoldsNul = false;
    bool CarriageReturn = false;  // a '\r' seen but not yet stored: it may be part of the line end
    auto Store = [&](int Byte) {
        if (Byte == 0) HoldsNul = true;
        if (Length + 1 < Size) BufferA[Length++] = static_cast<char>(Byte);
        else Fits = false;
    };
    int Byte = In.Next();
    if (Byte == InputBytes::End) return LineStatus::End;
    for (; Byte != InputBytes::End && Byte != '\n'; Byte = In.Next()) {
        if (CarriageReturn) Store('\r');
        CarriageReturn = Byte == '\r';
        if (!CarriageReturn) Store(Byte);
    }
    if (Size > 0) BufferA[Length] = '\0';
    return Fits && !HoldsNul ? LineStatus::Line : LineStatus::Rejected;
}

}  // namespace kpat_tester
