// The picture compiler: tokenizer and recursive-descent parser.
#ifndef PICMASK_PARSER_H
#define PICMASK_PARSER_H

#include <cstdint>

#include "element.h"

// Token values: 0 ends the picture, 1 to 6 are "*[]{},", 7 to 11 the mask
// tokens "#?&@!" (also the mask codes of format strings), and every other
// value is a literal character; bytes 128 to 255 come back negative.
enum : signed char {
    kpat_TokenEnd = 0,
    kpat_TokenRepeat = 1,
    kpat_TokenOpenOptional = 2,
    kpat_TokenCloseOptional = 3,
    kpat_TokenOpenGroup = 4,
    kpat_TokenCloseGroup = 5,
    kpat_TokenComma = 6,
};

// Reads the next token and moves the cursor past it; never past the NUL.
signed char kpat_NextChar(const char*& CursorP);

// The special character that a token 1 to 11 stands for ('*' for 1, '#'
// for 7, ...); 0 for any other token. A picture byte 1 to 11 is read as the
// token of its own value, even after ';', so it stands for this character.
char kpat_SpecialCharacter(signed char Token);

// Why a picture does not compile.
enum KPAT_ParseFailureType : std::uint8_t {
    kpat_fCompiled = 0,
    kpat_fNothingToCompile,     // the end of the picture where an element must start
    kpat_fUnexpectedClose,      // ']' or '}' where an element must start
    kpat_fEmptyAlternative,     // ',' where an element must start
    kpat_fByteOutOfRange,       // a byte 128 to 255 where an element must start
    kpat_fGroupNotClosed,       // '{' and an expression without its '}'
    kpat_fOptionalNotClosed,    // '[' and an expression without its ']'
    kpat_fEmptyGroup,           // '{}'
    kpat_fEmptyOptional,        // '[]'
    kpat_fNothingToRepeat,      // '*' and its count with no element after them
    kpat_fNestingTooDeep,
    kpat_fOutOfMemory,
    kpat_fPictureTooLong,
};

// Why a picture does not compile, in words, for a failure met at WhereP
// in PictureP ("'{' is never closed").
const char* KPAT_FailureText(KPAT_ParseFailureType Failure, const char* PictureP, const char* WhereP);

// Constructs may nest this deep: groups, optional parts (and the rest of
// the expression after one), repetitions. Deeper pictures do not compile,
// which bounds the stack used to compile, match and destroy a tree.
constexpr int kpat_MaxNesting = 500;

// Told by the compiler what it built from which text and what text it left
// out, for passes that talk about the picture as written (the lint). The
// pointers point into the picture string.
class KPAT_ParseObserverClass {
public:
    virtual ~KPAT_ParseObserverClass() = default;
    // An element built from [StartP, EndP): a run, a group's contents (from
    // its '{'), an optional part with its rest (from its '['), a repetition,
    // a sequence or alternate of an expression. Every element of the final
    // tree is told after it was made, so the newest entry for an address is
    // its own, even where an element destroyed earlier had the same address.
    virtual void ElementBuilt(const KPAT_ElementClass& Element, const char* StartP, const char* EndP) = 0;
    // The brackets of an optional part: '[' at OpenP, EndP just past its ']'.
    // Repeated: the part is a repetition's element ('*[x]'), without a rest.
    virtual void OptionalBrackets(const KPAT_ElementClass& Optional, const char* OpenP, const char* EndP,
                                  bool Repeated) = 0;
    // The rest after an optional part, [RestP, EndP), did not compile and is
    // left out; the picture goes on after it. Failure says why.
    virtual void RestLeftOut(const char* RestP, const char* EndP, KPAT_ParseFailureType Failure,
                             const char* FailureP) = 0;
    // A repetition count, read from CountP just past its star token at StarP,
    // stopped after five digits at DigitP, a digit that is then the repeated
    // element's first literal.
    virtual void CountCut(const char* StarP, const char* CountP, const char* DigitP) = 0;
};

// What one compile carries from call to call.
class KPAT_ParseContextClass {
public:
    KPAT_ParseObserverClass* dObserverP = nullptr;  // told what was built, when set
    int dDepth = 0;
    // Memory ran out or the nesting is too deep: nothing may compile now,
    // not even through an optional part whose rest fails.
    bool dAborted = false;
    // The last failure met, which is the one that made the compile fail.
    KPAT_ParseFailureType dFailure = kpat_fCompiled;
    const char* dFailureP = nullptr;

    void Fail(KPAT_ParseFailureType Failure, const char* WhereP) {
        if (dAborted) return;
        dFailure = Failure;
        dFailureP = WhereP;
    }
    void Abort(KPAT_ParseFailureType Failure, const char* WhereP) {
        Fail(Failure, WhereP);
        dAborted = true;
    }
};

// Compiles an expression: alternatives separated by ','. Returns the tree, or
// null when the picture does not compile. Leaves the cursor on the token that
// ended the expression (the end of the picture, ']' or '}').
KPAT_ElementClass* KPAT_Parse(const char*& CursorP);
KPAT_ElementClass* KPAT_Parse(const char*& CursorP, KPAT_ParseContextClass& Context);
// Compiles one element: a run, a group, an optional part or a repetition.
KPAT_ElementClass* KPAT_ElementParse(const char*& CursorP, KPAT_ParseContextClass& Context);

#endif
