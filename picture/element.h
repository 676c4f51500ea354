// The element contract: every node of a compiled picture is an element that
// is offered one letter at a time.
#ifndef KPAT_ELEMENT_H
#define KPAT_ELEMENT_H

#include <kpat/picture.h>

// Enter, the end of the input. No element ever takes it.
constexpr char kpat_Enter = '\r';

// Mask codes of a format string; they are also the tokenizer's mask tokens.
enum : unsigned char {
    kpat_MaskDigit = 7,        // '#'
    kpat_MaskLetter = 8,       // '?'
    kpat_MaskUpperLetter = 9,  // '&'
    kpat_MaskAny = 10,         // '@'
    kpat_MaskUpperAny = 11,    // '!'
};

// Character classes work on bytes: 128 to 255 are neither digits nor letters.
inline bool kpat_IsDigit(unsigned char Byte) { return Byte >= '0' && Byte <= '9'; }
inline bool kpat_IsLetter(unsigned char Byte) {
    return (Byte >= 'A' && Byte <= 'Z') || (Byte >= 'a' && Byte <= 'z');
}
inline unsigned char kpat_UpperCase(unsigned char Byte) {
    return (Byte >= 'a' && Byte <= 'z') ? static_cast<unsigned char>(Byte - 'a' + 'A') : Byte;
}
inline bool kpat_IsMaskCode(unsigned char Byte) {
    return Byte >= kpat_MaskDigit && Byte <= kpat_MaskUpperAny;
}

class KPAT_ElementClass {
public:
    virtual ~KPAT_ElementClass() {}
    // Back to the initial state, as if no letter had been offered since construction.
    virtual void ResetState() = 0;
    // Offers one letter. Takes it (result above 0, flags 0 or the filled bit),
    // refuses it (0, flags 0) or is complete (0, the done bit; nothing stored).
    virtual int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress,
                              char* DestP, int MaxLength) = 0;

protected:
    KPAT_ElementClass() = default;
    KPAT_ElementClass(const KPAT_ElementClass&) = delete;
    KPAT_ElementClass& operator=(const KPAT_ElementClass&) = delete;
};

#endif
