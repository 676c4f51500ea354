// The element contract: every node of a compiled picture is an element that
// is offered one letter at a time.
#ifndef PICMASK_ELEMENT_H
#define PICMASK_ELEMENT_H

#include <cstdint>

#include <picmask/picture.h>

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

// A set of letters: one bit for each byte value.
class KPAT_LetterSetClass {
public:
    KPAT_LetterSetClass() : KPAT_LetterSetClass(0) {}  // the empty set
    static KPAT_LetterSetClass None() { return KPAT_LetterSetClass(0); }
    static KPAT_LetterSetClass All() { return KPAT_LetterSetClass(~std::uint64_t{0}); }
    static KPAT_LetterSetClass Range(unsigned char First, unsigned char Last) {
        KPAT_LetterSetClass Set = None();
        for (int Byte = First; Byte <= Last; ++Byte) Set.Add(static_cast<unsigned char>(Byte));
        return Set;
    }
    static KPAT_LetterSetClass Digits() { return Range('0', '9'); }
    static KPAT_LetterSetClass Letters() { return Range('A', 'Z') | Range('a', 'z'); }

    bool Has(unsigned char Byte) const { return (dWordsA[Byte >> 6] >> (Byte & 63)) & 1; }
    void Add(unsigned char Byte) { dWordsA[Byte >> 6] |= std::uint64_t{1} << (Byte & 63); }
    void Remove(unsigned char Byte) { dWordsA[Byte >> 6] &= ~(std::uint64_t{1} << (Byte & 63)); }
    bool Empty() const { return (dWordsA[0] | dWordsA[1] | dWordsA[2] | dWordsA[3]) == 0; }
    // The smallest byte in the set, or -1 when it is empty.
    int First() const {
        for (int Word = 0; Word < 4; ++Word) {
            if (dWordsA[Word] != 0) return Word * 64 + __builtin_ctzll(dWordsA[Word]);
        }
        return -1;
    }
    bool Contains(const KPAT_LetterSetClass& Other) const {
        for (int Word = 0; Word < 4; ++Word) {
            if ((Other.dWordsA[Word] & ~dWordsA[Word]) != 0) return false;
        }
        return true;
    }

    KPAT_LetterSetClass operator|(const KPAT_LetterSetClass& Other) const {
        KPAT_LetterSetClass Result(*this);
        for (int Word = 0; Word < 4; ++Word) Result.dWordsA[Word] |= Other.dWordsA[Word];
        return Result;
    }
    KPAT_LetterSetClass operator&(const KPAT_LetterSetClass& Other) const {
        KPAT_LetterSetClass Result(*this);
        for (int Word = 0; Word < 4; ++Word) Result.dWordsA[Word] &= Other.dWordsA[Word];
        return Result;
    }
    KPAT_LetterSetClass operator~() const {
        KPAT_LetterSetClass Result(*this);
        for (int Word = 0; Word < 4; ++Word) Result.dWordsA[Word] = ~Result.dWordsA[Word];
        return Result;
    }

private:
    explicit KPAT_LetterSetClass(std::uint64_t Fill) : dWordsA{Fill, Fill, Fill, Fill} {}
    std::uint64_t dWordsA[4];
};

// How an element would answer each possible next letter, as a replay call.
// Every letter is in at most one of dTaken and dDone; the rest it refuses.
struct KPAT_NextLettersClass {
    KPAT_LetterSetClass dTaken = KPAT_LetterSetClass::None();  // it would take these
    KPAT_LetterSetClass dDone = KPAT_LetterSetClass::None();   // it would report the done bit for these
    // The literal characters behind dTaken, in the picture's own case, so
    // that a description can show them as the picture writes them.
    KPAT_LetterSetClass dShown = KPAT_LetterSetClass::None();
};

class KPAT_TreeVisitorClass;

// The most words an element's own state takes (a repetition's three).
constexpr int KPAT_MaxStateWords = 4;

class KPAT_ElementClass {
public:
    virtual ~KPAT_ElementClass() {}
    // Back to the initial state, as if no letter had been offered since construction.
    virtual void ResetState() = 0;
    // Offers one letter. Takes it (result above 0, flags 0 or the filled bit),
    // refuses it (0, flags 0) or is complete (0, the done bit; nothing stored).
    virtual int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress,
                              char* DestP, int MaxLength) = 0;
    // Tells how the element would answer each letter offered next as a
    // replay, in its present state, or in its initial state when FromStart is
    // True. Reads the tree only: no state changes and nothing is allocated.
    virtual void NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const = 0;
    // Hands the element to the visitor's method for its kind (see walk.h).
    virtual void Accept(KPAT_TreeVisitorClass& Visitor) const = 0;

    // The element's own matching state, not its children's, as words: the
    // compiled checker keeps snapshots of a whole tree this way. SaveState
    // writes StateWords() words; RestoreState puts back what SaveState wrote.
    // An element without a state of its own keeps these defaults.
    // At most KPAT_MaxStateWords.
    virtual int StateWords() const { return 0; }
    virtual void SaveState(std::int32_t* /*WordsA*/) const {}
    virtual void RestoreState(const std::int32_t* /*WordsA*/) {}

protected:
    KPAT_ElementClass() = default;
    KPAT_ElementClass(const KPAT_ElementClass&) = delete;
    KPAT_ElementClass& operator=(const KPAT_ElementClass&) = delete;
};

#endif
