#include "parser.h"

#include <climits>
#include <cstring>
#include <new>

#include "compound.h"
#include "format_element.h"

namespace {
const char kSpecialCharactersA[] = "*[]{},#?&@!";
}  // namespace

char kpat_SpecialCharacter(signed char Token) {
    return Token >= kpat_TokenRepeat && Token <= kpat_MaskUpperAny ? kSpecialCharactersA[Token - 1] : 0;
}

signed char kpat_NextChar(const char*& CursorP) {
    const char* const FromCharA = kSpecialCharactersA;
    const char Character = *CursorP;
    if (Character == '\0') return kpat_TokenEnd;
    ++CursorP;
    if (Character == ';') {
        // The escaped character is a literal, never a special character.
        const char Escaped = *CursorP;
        if (Escaped != '\0') ++CursorP;
        return static_cast<signed char>(Escaped);
    }
    const char* FoundP = std::strchr(FromCharA, Character);
    if (FoundP != nullptr) return static_cast<signed char>(FoundP - FromCharA + 1);
    return static_cast<signed char>(Character);
}

namespace {

bool IsRunToken(signed char Token) { return Token > kpat_TokenComma; }

// Tells the observer, if any, what was built from [StartP, EndP).
KPAT_ElementClass* Built(KPAT_ParseContextClass& Context, KPAT_ElementClass* ElementP,
                         const char* StartP, const char* EndP) {
    if (ElementP != nullptr && Context.dObserverP != nullptr) {
        Context.dObserverP->ElementBuilt(*ElementP, StartP, EndP);
    }
    return ElementP;
}

// Counts one level of nesting for as long as it lives.
class NestingGuard {
public:
    NestingGuard(KPAT_ParseContextClass& Context, const char* WhereP) : dContext(Context) {
        if (++dContext.dDepth > kpat_MaxNesting) dContext.Abort(kpat_fNestingTooDeep, WhereP);
    }
    ~NestingGuard() { --dContext.dDepth; }
    bool TooDeep() const { return dContext.dAborted; }

private:
    KPAT_ParseContextClass& dContext;
};

void DestroyPart(KPAT_ElementClass* PartCP) { delete PartCP; }
void DestroyPart(int) {}

// A new element that owns what it was given, or null (and an abort) when
// memory ran out; what it was to own is destroyed then.
template <class ElementType, class... Arguments>
ElementType* NewElement(KPAT_ParseContextClass& Context, const char* WhereP,
                        Arguments... ArgumentsA) {
    ElementType* ElementCP = new (std::nothrow) ElementType(ArgumentsA...);
    if (ElementCP == nullptr) {
        // The constructor never ran: nothing took the parts over.
        (DestroyPart(ArgumentsA), ...);
        Context.Abort(kpat_fOutOfMemory, WhereP);
    }
    return ElementCP;
}

// A new sequence or alternate around its first member, or null (and an
// abort) when memory ran out for the element or its list.
template <class ListType>
ListType* NewList(KPAT_ParseContextClass& Context, const char* WhereP, KPAT_ElementClass* FirstCP) {
    ListType* ListCP = NewElement<ListType>(Context, WhereP, FirstCP);
    if (ListCP == nullptr || ListCP->Built()) return ListCP;
    delete ListCP;
    Context.Abort(kpat_fOutOfMemory, WhereP);
    return nullptr;
}

KPAT_FormatClass* NewFormat(KPAT_ParseContextClass& Context, const char* WhereP,
                            const char* FormatStrP) {
    KPAT_FormatClass* FormatCP = new (std::nothrow) KPAT_FormatClass(FormatStrP);
    if (FormatCP != nullptr && FormatCP->Built()) return FormatCP;
    delete FormatCP;
    Context.Abort(kpat_fOutOfMemory, WhereP);
    return nullptr;
}

// A run of literal and mask tokens, the first of which has been read.
KPAT_ElementClass* ParseRun(const char*& CursorP, const char* BeforePeekP,
                            KPAT_ParseContextClass& Context) {
    std::int32_t Length = 1;
    while (IsRunToken(kpat_NextChar(CursorP))) {
        if (Length == INT32_MAX - 1) {
            Context.Abort(kpat_fPictureTooLong, BeforePeekP);
            return nullptr;
        }
        ++Length;
    }
    char* FormatOP = new (std::nothrow) char[static_cast<std::size_t>(Length) + 1];
    if (FormatOP == nullptr) {
        Context.Abort(kpat_fOutOfMemory, BeforePeekP);
        return nullptr;
    }
    CursorP = BeforePeekP;
    char* StoreCursorP = FormatOP;
    for (std::int32_t Index = 0; Index < Length; ++Index) *StoreCursorP++ = kpat_NextChar(CursorP);
    *StoreCursorP = '\0';
    KPAT_ElementClass* ResultCP = NewFormat(Context, BeforePeekP, FormatOP);
    delete[] FormatOP;
    return ResultCP;
}

// An expression and the closing token after it; the opening token at OpenP
// has been read. Null when the expression fails or the closer is missing.
KPAT_ElementClass* ParseBracketed(const char*& CursorP, const char* OpenP, signed char Closer,
                                  KPAT_ParseContextClass& Context) {
    KPAT_ElementClass* InnerCP = KPAT_Parse(CursorP, Context);
    const char* CloserP = CursorP;
    const bool Closed = kpat_NextChar(CursorP) == Closer;
    const bool Group = Closer == kpat_TokenCloseGroup;
    if (!Closed) {
        // Blame the bracket when its expression compiled or ran into the end.
        const bool RanOut = Context.dFailure == kpat_fNothingToCompile && Context.dFailureP == CloserP;
        if (InnerCP != nullptr || RanOut) {
            Context.Fail(Group ? kpat_fGroupNotClosed : kpat_fOptionalNotClosed, OpenP);
        }
        delete InnerCP;
        return nullptr;
    }
    if (InnerCP == nullptr && Context.dFailure == kpat_fUnexpectedClose &&
        Context.dFailureP == CloserP) {
        // Nothing between the brackets: say so rather than "unexpected ']'".
        Context.Fail(Group ? kpat_fEmptyGroup : kpat_fEmptyOptional, OpenP);
    }
    return InnerCP;
}

KPAT_ElementClass* ParseOptional(const char*& CursorP, const char* OpenP,
                                 KPAT_ParseContextClass& Context) {
    KPAT_ElementClass* LeftCP = ParseBracketed(CursorP, OpenP, kpat_TokenCloseOptional, Context);
    if (LeftCP == nullptr) return nullptr;
    const char* RestP = CursorP;
    // The rest of the enclosing expression is the right part. A rest that
    // fails leaves the optional part without one, and the enclosing
    // expression goes on from where the rest stopped.
    KPAT_ElementClass* NextElementCP = KPAT_Parse(CursorP, Context);
    if (Context.dAborted) {
        delete LeftCP;
        delete NextElementCP;
        return nullptr;
    }
    if (NextElementCP == nullptr && CursorP != RestP && Context.dObserverP != nullptr) {
        Context.dObserverP->RestLeftOut(RestP, CursorP, Context.dFailure, Context.dFailureP);
    }
    KPAT_ElementClass* OptionalCP = NewElement<KPAT_OptionalClass>(Context, OpenP, LeftCP, NextElementCP);
    if (OptionalCP != nullptr && Context.dObserverP != nullptr) {
        Context.dObserverP->OptionalBrackets(*OptionalCP, OpenP, RestP, false);
    }
    return OptionalCP;
}

KPAT_ElementClass* ParseRepetition(const char*& CursorP, const char* StarP,
                                   KPAT_ParseContextClass& Context) {
    // Up to five digits, straight from the picture: a ';' ends the count, and
    // a sixth digit is the repeated token. The count keeps its full value.
    const char* const CountP = CursorP;
    int Count = -1;
    for (int Counter = 5; Counter > 0 && kpat_IsDigit(static_cast<unsigned char>(*CursorP));
         --Counter) {
        Count = (Count < 0 ? 0 : Count * 10) + (*CursorP++ - '0');
    }
    const char* BeforePeekP = CursorP;
    if (kpat_IsDigit(static_cast<unsigned char>(*CursorP)) && Context.dObserverP != nullptr) {
        Context.dObserverP->CountCut(StarP, CountP, CursorP);
    }
    const signed char Token = kpat_NextChar(CursorP);
    KPAT_ElementClass* NextElementCP = nullptr;
    if (IsRunToken(Token)) {
        // Only this one token is repeated.
        const char BufferA[2] = {static_cast<char>(Token), '\0'};
        NextElementCP = Built(Context, NewFormat(Context, BeforePeekP, BufferA), BeforePeekP, CursorP);
    } else if (Token == kpat_TokenOpenOptional) {
        KPAT_ElementClass* InnerCP =
            ParseBracketed(CursorP, BeforePeekP, kpat_TokenCloseOptional, Context);
        if (InnerCP != nullptr) {
            NextElementCP = NewElement<KPAT_OptionalClass>(Context, BeforePeekP, InnerCP,
                                                           static_cast<KPAT_ElementClass*>(nullptr));
        }
        if (NextElementCP != nullptr && Context.dObserverP != nullptr) {
            Context.dObserverP->OptionalBrackets(*NextElementCP, BeforePeekP, CursorP, true);
        }
    } else {
        CursorP = BeforePeekP;
        NextElementCP = KPAT_ElementParse(CursorP, Context);
        if (NextElementCP == nullptr && Token != kpat_TokenRepeat && Token != kpat_TokenOpenGroup) {
            Context.Fail(kpat_fNothingToRepeat, StarP);
        }
    }
    if (NextElementCP == nullptr) return nullptr;
    KPAT_ElementClass* RepetitionCP = NewElement<KPAT_RepetitionClass>(Context, StarP, Count, NextElementCP);
    return Built(Context, RepetitionCP, StarP, CursorP);
}

}  // namespace

KPAT_ElementClass* KPAT_ElementParse(const char*& CursorP, KPAT_ParseContextClass& Context) {
    const char* BeforePeekP = CursorP;
    const signed char Token = kpat_NextChar(CursorP);
    if (IsRunToken(Token)) {
        KPAT_ElementClass* RunCP = ParseRun(CursorP, BeforePeekP, Context);
        return Built(Context, RunCP, BeforePeekP, CursorP);
    }
    if (Token == kpat_TokenRepeat || Token == kpat_TokenOpenOptional ||
        Token == kpat_TokenOpenGroup) {
        NestingGuard Nesting(Context, BeforePeekP);
        if (Nesting.TooDeep()) return nullptr;
        if (Token == kpat_TokenRepeat) return ParseRepetition(CursorP, BeforePeekP, Context);
        KPAT_ElementClass* ElementCP =
            Token == kpat_TokenOpenOptional
                ? ParseOptional(CursorP, BeforePeekP, Context)
                : ParseBracketed(CursorP, BeforePeekP, kpat_TokenCloseGroup, Context);
        return Built(Context, ElementCP, BeforePeekP, CursorP);
    }
    // No element starts here. At the end the cursor stays on the NUL (past a
    // final ';'); before any other token it is put back.
    if (Token != kpat_TokenEnd) CursorP = BeforePeekP;
    Context.Fail(Token == kpat_TokenEnd     ? kpat_fNothingToCompile
                 : Token == kpat_TokenComma ? kpat_fEmptyAlternative
                 : Token < 0                ? kpat_fByteOutOfRange
                                            : kpat_fUnexpectedClose,
                 BeforePeekP);
    return nullptr;
}

KPAT_ElementClass* KPAT_Parse(const char*& CursorP, KPAT_ParseContextClass& Context) {
    KPAT_SequenceClass* SequenceCP = nullptr;    // the current alternative, once it has two elements
    KPAT_AlternateClass* AlternateCP = nullptr;  // once the first ',' has been read
    auto Fail = [&]() -> KPAT_ElementClass* {
        delete SequenceCP;
        delete AlternateCP;
        return nullptr;
    };
    const char* ExpressionStartP = CursorP;
    const char* AlternativeStartP = CursorP;
    for (;;) {
        const char* ElementStartP = CursorP;
        KPAT_ElementClass* ElementCP = KPAT_ElementParse(CursorP, Context);
        if (ElementCP == nullptr) {
            const bool NothingAfterComma =
                AlternateCP != nullptr && SequenceCP == nullptr && Context.dFailureP == ElementStartP &&
                (Context.dFailure == kpat_fNothingToCompile || Context.dFailure == kpat_fUnexpectedClose);
            if (NothingAfterComma) Context.Fail(kpat_fEmptyAlternative, ElementStartP);
            return Fail();
        }
        if (SequenceCP != nullptr) {
            if (!SequenceCP->AddElement(ElementCP)) {
                Context.Abort(kpat_fOutOfMemory, ElementStartP);
                return Fail();
            }
            ElementCP = SequenceCP;
        }
        const char* BeforeP = CursorP;
        const signed char Token = kpat_NextChar(CursorP);
        if (Token == kpat_TokenEnd || Token == kpat_TokenCloseOptional ||
            Token == kpat_TokenCloseGroup) {
            // The caller reads the closing token itself.
            CursorP = BeforeP;
            if (AlternateCP == nullptr) return Built(Context, ElementCP, ExpressionStartP, CursorP);
            SequenceCP = nullptr;  // handed to the alternate, which destroys it on failure
            if (!AlternateCP->AddElement(ElementCP)) {
                Context.Abort(kpat_fOutOfMemory, BeforeP);
                return Fail();
            }
            Built(Context, ElementCP, AlternativeStartP, CursorP);
            return Built(Context, AlternateCP, ExpressionStartP, CursorP);
        }
        if (Token == kpat_TokenComma) {
            SequenceCP = nullptr;
            Built(Context, ElementCP, AlternativeStartP, BeforeP);
            AlternativeStartP = CursorP;
            if (AlternateCP != nullptr) {
                if (!AlternateCP->AddElement(ElementCP)) {
                    Context.Abort(kpat_fOutOfMemory, BeforeP);
                    return Fail();
                }
            } else {
                AlternateCP = NewList<KPAT_AlternateClass>(Context, BeforeP, ElementCP);
                if (AlternateCP == nullptr) return Fail();
            }
            continue;
        }
        // The next element of the same alternative.
        if (SequenceCP == nullptr) {
            SequenceCP = NewList<KPAT_SequenceClass>(Context, BeforeP, ElementCP);
            if (SequenceCP == nullptr) return Fail();
        }
        CursorP = BeforeP;
    }
}

KPAT_ElementClass* KPAT_Parse(const char*& CursorP) {
    KPAT_ParseContextClass Context;
    return KPAT_Parse(CursorP, Context);
}

const char* KPAT_FailureText(KPAT_ParseFailureType Failure, const char* PictureP, const char* WhereP) {
    switch (Failure) {
        case kpat_fCompiled:
            return "";
        case kpat_fNothingToCompile:
            // A ';' at the very end escapes nothing and reads as the end.
            if (*WhereP == ';') return "';' at the end has nothing to escape";
            return WhereP == PictureP ? "empty picture" : "unexpected end of picture";
        case kpat_fUnexpectedClose:
            return *WhereP == ']' ? "unexpected ']'" : "unexpected '}'";
        case kpat_fEmptyAlternative:
            return "empty alternative";
        case kpat_fByteOutOfRange:
            return "bytes 128 to 255 are not allowed in a picture";
        case kpat_fGroupNotClosed:
            return "'{' is never closed";
        case kpat_fOptionalNotClosed:
            return "'[' is never closed";
        case kpat_fEmptyGroup:
            return "empty group '{}'";
        case kpat_fEmptyOptional:
            return "empty optional part '[]'";
        case kpat_fNothingToRepeat:
            return "nothing to repeat after '*'";
        case kpat_fNestingTooDeep:
            return "nesting too deep";
        case kpat_fOutOfMemory:
            return "out of memory";
        case kpat_fPictureTooLong:
            return "picture too long";
    }
    return "does not compile";
}

