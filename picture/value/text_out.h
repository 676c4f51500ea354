// Writers for the text the value API produces: reasons into a fixed buffer,
// explanations through the caller's sink.
#ifndef PICMASK_TEXT_OUT_H
#define PICMASK_TEXT_OUT_H

#include <cstddef>
#include <cstring>

#include <picmask/value.h>

#include "element.h"

namespace picmask {

// Appends to a fixed buffer, cutting at its end; the text stays NUL-terminated.
class BoundedText {
public:
    BoundedText(char* BufferP, std::size_t Size) : dBufferP(BufferP), dSize(Size) {
        if (dSize > 0) dBufferP[0] = '\0';
    }
    void Add(const char* TextP, std::size_t Length) {
        for (std::size_t Index = 0; Index < Length; ++Index) AddByte(TextP[Index]);
    }
    void Add(const char* TextP) { Add(TextP, std::strlen(TextP)); }
    void AddByte(char Byte) {
        if (dLength + 1 >= dSize) return;
        dBufferP[dLength++] = Byte;
        dBufferP[dLength] = '\0';
    }
    std::size_t Length() const { return dLength; }

private:
    char* dBufferP;
    std::size_t dSize;
    std::size_t dLength = 0;
};

// Hands every piece to the caller's sink.
class SinkWriter {
public:
    SinkWriter(TextSink Sink, void* Context) : dSink(Sink), dContext(Context) {}
    void Add(const char* TextP, std::size_t Length) { dSink(dContext, TextP, Length); }
    void Add(const char* TextP) { Add(TextP, std::strlen(TextP)); }

private:
    TextSink dSink;
    void* dContext;
};

template <class Writer>
void AddEscaped(Writer& Out, unsigned char Byte) {
    char EscapedA[5];
    Out.Add(EscapedA, EscapeByte(Byte, EscapedA));
}

// A number in decimal digits.
template <class Writer>
void AddNumber(Writer& Out, std::size_t Number) {
    char DigitsA[24];
    std::size_t Length = 0;
    do {
        DigitsA[sizeof DigitsA - 1 - Length++] = static_cast<char>('0' + Number % 10);
        Number /= 10;
    } while (Number > 0);
    Out.Add(DigitsA + sizeof DigitsA - Length, Length);
}

// Text as messages show a picture or a value between quotes: escaped, but a
// quote as itself.
template <class Writer>
void AddShown(Writer& Out, const char* TextP, std::size_t Length) {
    for (std::size_t Index = 0; Index < Length; ++Index) {
        const unsigned char Byte = static_cast<unsigned char>(TextP[Index]);
        if (Byte == '\'') {
            Out.Add("'", 1);
        } else {
            AddEscaped(Out, Byte);
        }
    }
}

template <class Writer>
void AddQuoted(Writer& Out, unsigned char Byte) {
    Out.Add("'", 1);
    AddEscaped(Out, Byte);
    Out.Add("'", 1);
}

// "expected ..." for the letters a state takes, as DescribeNext words it.
std::size_t DescribeLetters(const KPAT_NextLettersClass& Next, char* Reason, std::size_t ReasonRoom);

// "expected ..., not 'k'" for a key refused in the state Next tells of.
std::size_t DescribeRefusal(const KPAT_NextLettersClass& Next, const char* Key, std::size_t KeyLength,
                            char* Reason, std::size_t ReasonRoom);

// Names the letters of Taken as reasons do ("a digit, 'x' or the end"):
// classes first, then literals in the case Shown holds them, at most 12
// items; MayEnd adds "the end". False, and nothing written, when Taken is empty.
bool AddLetterItems(BoundedText& Out, const KPAT_LetterSetClass& Taken,
                    const KPAT_LetterSetClass& Shown, bool MayEnd);

}  // namespace picmask

#endif
