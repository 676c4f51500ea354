#include <kpat/value.h>

#include <cstring>

#include "compound.h"
#include "element.h"
#include "format.h"
#include "parser.h"

namespace kpat {

namespace {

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

template <class Writer>
void AddEscaped(Writer& Out, unsigned char Byte) {
    char EscapedA[5];
    Out.Add(EscapedA, EscapeByte(Byte, EscapedA));
}

template <class Writer>
void AddQuoted(Writer& Out, unsigned char Byte) {
    Out.Add("'", 1);
    AddEscaped(Out, Byte);
    Out.Add("'", 1);
}

// Offers Text as a replay from a reset picture; returns how many characters
// were taken. The letters go to the root directly, as ReprocessString offers
// them: a replay stops at the first result 0, so the picture object's own
// treatment of the done bit would change nothing here.
std::size_t Replay(KPAT_PictureClass& Picture, const char* TextP, std::size_t Length) {
    KPAT_ElementClass* RootP = Picture.thePicture;
    if (RootP == nullptr) return 0;
    RootP->ResetState();
    KPAT_FlagsType Flags = 0;
    for (std::size_t Index = 0; Index < Length; ++Index) {
        if (RootP->ProcessLetter(TextP[Index], &Flags, False, nullptr, 0) == 0) return Index;
    }
    return Length;
}

}  // namespace

std::size_t EscapeByte(unsigned char Byte, char* Out) {
    static const char HexA[] = "0123456789abcdef";
    std::size_t Length = 0;
    if (Byte == '\\' || Byte == '\'') {
        Out[Length++] = '\\';
        Out[Length++] = static_cast<char>(Byte);
    } else if (Byte >= 0x20 && Byte < 0x7f) {
        Out[Length++] = static_cast<char>(Byte);
    } else {
        Out[Length++] = '\\';
        Out[Length++] = 'x';
        Out[Length++] = HexA[Byte >> 4];
        Out[Length++] = HexA[Byte & 15];
    }
    Out[Length] = '\0';
    return Length;
}

CheckResult CheckValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length) {
    if (!Picture.valid) return {ValueStatus::Refused, 0};
    const std::size_t Taken = Replay(Picture, Value, Length);
    if (Taken < Length) return {ValueStatus::Refused, Taken};
    KPAT_FlagsType Flags = 0;
    Picture.ProcessLetter(kpat_Enter, &Flags, False, nullptr, 0);
    return {(Flags & KPAT_DoneBit) ? ValueStatus::Complete : ValueStatus::Incomplete, Length};
}

FormatResult FormatValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                         char* Output, std::size_t OutputSize) {
    FormatResult Result = {ValueStatus::Refused, 0, 0, false};
    if (OutputSize == 0) {
        Result.OutputFull = Length > 0;
        return Result;
    }
    Output[0] = '\0';
    if (!Picture.valid) return Result;
    Picture.ResetState();
    std::size_t& Used = Result.Length;
    char ScratchA[FormatMaxLength + 1];
    // The literals the last taken letter filled in, which a raw value that is
    // already formatted repeats: Output[PendingStart, PendingEnd).
    std::size_t PendingStart = 0;
    std::size_t PendingEnd = 0;
    // Set when a refused letter reached the tree, which may have moved on.
    bool Moved = false;
    // One typing call; the characters it stores are appended to Output.
    // Returns false when the letter is refused or Output is full. A letter
    // other than a space is taken while typing exactly when a replay would
    // take it, so the tree is asked first and a refused letter never touches
    // it: no replay of the whole text is needed, and formatting stays linear.
    auto Type = [&](char Letter) -> bool {
        if (Letter != ' ') {
            KPAT_NextLettersClass Next;
            Picture.thePicture->NextLetters(&Next, False);
            if (!Next.dTaken.Has(static_cast<unsigned char>(Letter))) return false;
        }
        KPAT_FlagsType Flags = 0;
        const int Stored = Picture.ProcessLetter(Letter, &Flags, True, ScratchA, FormatMaxLength);
        if (Stored <= 0) {
            Moved = true;
            return false;
        }
        // The letter and its literals; a NUL taken by '@' is one of them.
        const std::size_t Count = static_cast<std::size_t>(Stored);
        if (Count >= OutputSize - Used) {
            Result.OutputFull = true;
            Moved = true;  // taken by the tree, but not by the text
            return false;
        }
        std::memcpy(Output + Used, ScratchA, Count);
        PendingStart = Used + 1;
        Used += Count;
        PendingEnd = Used;
        Output[Used] = '\0';
        return true;
    };
    // A letter that repeats the next literal just filled in (the literal in
    // either case, or a space for it) is already in the text. Asked before
    // the letter is typed, so that it is not stored a second time by a
    // position that would take it too.
    auto AlreadyFilledIn = [&](char Letter) {
        if (PendingStart >= PendingEnd) return false;
        const unsigned char Literal = static_cast<unsigned char>(Output[PendingStart]);
        if (Letter != ' ' && kpat_UpperCase(Literal) != kpat_UpperCase(static_cast<unsigned char>(Letter))) {
            return false;
        }
        ++PendingStart;
        return true;
    };
    // After a refusal that reached the tree, it is rebuilt from the text, as
    // the tester does.
    auto Stop = [&]() {
        if (Moved) Replay(Picture, Output, Used);
        return Result;
    };
    for (std::size_t Index = 0; Index < Length; ++Index) {
        Result.Position = Index;
        const char Letter = Value[Index];
        if (AlreadyFilledIn(Letter)) continue;
        if (Type(Letter)) continue;
        if (Result.OutputFull || Letter == ' ') return Stop();
        // A space stands for the literal at this point; then the letter again.
        const std::size_t BeforeSpace = Used;
        if (Type(' ') && Type(Letter)) continue;
        if (Result.OutputFull) return Stop();
        // Still refused: the space is taken back and formatting stops here.
        if (Used != BeforeSpace) {
            Used = BeforeSpace;
            Output[Used] = '\0';
            Moved = true;
        }
        return Stop();
    }
    Result.Position = Length;
    KPAT_FlagsType Flags = 0;
    Picture.ProcessLetter(kpat_Enter, &Flags, True, ScratchA, FormatMaxLength);
    Result.Status = (Flags & KPAT_DoneBit) ? ValueStatus::Complete : ValueStatus::Incomplete;
    return Result;
}

std::size_t DescribeNext(const KPAT_PictureClass& Picture, char* Reason, std::size_t ReasonSize) {
    BoundedText Out(Reason, ReasonSize);
    if (Picture.thePicture == nullptr) {
        Out.Add("the picture does not compile");
        return Out.Length();
    }
    KPAT_NextLettersClass Next;
    Picture.thePicture->NextLetters(&Next, False);
    const bool MayEnd = Next.dDone.Has(static_cast<unsigned char>(kpat_Enter));

    // The items, in order: classes first, then single characters.
    constexpr int MaxItems = 12;
    const char* ItemsA[MaxItems + 1];
    char CharItemsA[MaxItems][8];
    int Items = 0;
    bool Cut = false;

    KPAT_LetterSetClass Left = Next.dTaken;
    KPAT_LetterSetClass AnyLetter = KPAT_LetterSetClass::All();
    AnyLetter.Remove(static_cast<unsigned char>(kpat_Enter));
    const KPAT_LetterSetClass Digits = KPAT_LetterSetClass::Digits();
    const KPAT_LetterSetClass Letters = KPAT_LetterSetClass::Letters();
    if (Left.Contains(AnyLetter)) {
        ItemsA[Items++] = "any character";
        Left = KPAT_LetterSetClass::None();
    }
    if (Left.Contains(Digits)) {
        ItemsA[Items++] = "a digit";
        Left = Left & ~Digits;
    }
    if (Left.Contains(Letters)) {
        ItemsA[Items++] = "a letter";
        Left = Left & ~Letters;
    }
    // What is left: literals as the picture writes them, then anything else.
    for (int Pass = 0; Pass < 2 && !Left.Empty(); ++Pass) {
        for (int Byte = 0; Byte < 256; ++Byte) {
            const unsigned char Code = static_cast<unsigned char>(Byte);
            if (!Left.Has(Code) || (Pass == 0 && !Next.dShown.Has(Code))) continue;
            if (Items == MaxItems) {
                Cut = true;
                break;
            }
            BoundedText Item(CharItemsA[Items], sizeof CharItemsA[Items]);
            AddQuoted(Item, Code);
            ItemsA[Items] = CharItemsA[Items];
            ++Items;
            // A letter stands for both of its cases.
            Left.Remove(Code);
            if (kpat_IsLetter(Code)) {
                Left.Remove(kpat_UpperCase(Code));
                Left.Remove(static_cast<unsigned char>(Code | 0x20));
            }
        }
        if (Cut) break;
    }
    if (Items == 0) {
        Out.Add(MayEnd ? "expected nothing more" : "nothing fits here");
        return Out.Length();
    }
    if (MayEnd && !Cut) ItemsA[Items++] = "the end";
    Out.Add("expected ");
    for (int Index = 0; Index < Items; ++Index) {
        if (Index > 0) Out.Add(Index == Items - 1 && !Cut ? " or " : ", ");
        Out.Add(ItemsA[Index]);
    }
    if (Cut) Out.Add(", ...");
    return Out.Length();
}

std::size_t DescribeAfter(KPAT_PictureClass& Picture, const char* Text, std::size_t Length,
                          char* Reason, std::size_t ReasonSize) {
    Replay(Picture, Text, Length);
    return DescribeNext(Picture, Reason, ReasonSize);
}

// ---- Explain ------------------------------------------------------------

namespace {

class SinkWriter {
public:
    SinkWriter(TextSink Sink, void* Context) : dSink(Sink), dContext(Context) {}
    void Add(const char* TextP, std::size_t Length) { dSink(dContext, TextP, Length); }
    void Add(const char* TextP) { Add(TextP, std::strlen(TextP)); }
    void Indent(int Depth) {
        static const char SpacesA[] = "                                ";
        for (std::size_t Left = static_cast<std::size_t>(Depth) * 2; Left > 0;) {
            const std::size_t Piece = Left < sizeof SpacesA - 1 ? Left : sizeof SpacesA - 1;
            Add(SpacesA, Piece);
            Left -= Piece;
        }
    }

private:
    TextSink dSink;
    void* dContext;
};

void ExplainFormat(SinkWriter& Out, const char* FormatP) {
    static const char MaskA[] = "#?&@!";
    Out.Add("Format");
    if (*FormatP == '\0') Out.Add(" (empty)");
    bool InLiteral = false;
    bool AfterMask = false;
    for (; *FormatP != '\0'; ++FormatP) {
        const unsigned char Byte = static_cast<unsigned char>(*FormatP);
        if (kpat_IsMaskCode(Byte)) {
            if (InLiteral) Out.Add("'");
            if (!AfterMask) Out.Add(" ");
            Out.Add(&MaskA[Byte - kpat_MaskDigit], 1);
            InLiteral = false;
            AfterMask = true;
        } else {
            if (!InLiteral) Out.Add(" '");
            AddEscaped(Out, Byte);
            InLiteral = true;
            AfterMask = false;
        }
    }
    if (InLiteral) Out.Add("'");
    Out.Add("\n");
}

void ExplainElement(SinkWriter& Out, const KPAT_ElementClass* ElementP, int Depth,
                    const char* LabelP) {
    Out.Indent(Depth);
    if (LabelP != nullptr) Out.Add(LabelP);
    if (ElementP == nullptr) {
        Out.Add("nothing\n");
        return;
    }
    if (auto* FormatP = dynamic_cast<const KPAT_FormatClass*>(ElementP)) {
        ExplainFormat(Out, FormatP->FormatString());
    } else if (auto* SequenceP = dynamic_cast<const KPAT_SequenceClass*>(ElementP)) {
        Out.Add("Sequence\n");
        const KPAT_ElementListClass& List = SequenceP->Elements();
        for (int Index = 0; Index < List.getCount(); ++Index) {
            ExplainElement(Out, List.at(Index), Depth + 1, nullptr);
        }
    } else if (auto* AlternateP = dynamic_cast<const KPAT_AlternateClass*>(ElementP)) {
        Out.Add("Alternate\n");
        const KPAT_ElementListClass& List = AlternateP->Alternatives();
        for (int Index = 0; Index < List.getCount(); ++Index) {
            ExplainElement(Out, List.at(Index), Depth + 1, nullptr);
        }
    } else if (auto* OptionalP = dynamic_cast<const KPAT_OptionalClass*>(ElementP)) {
        Out.Add("Optional\n");
        ExplainElement(Out, OptionalP->Left(), Depth + 1, "left: ");
        ExplainElement(Out, OptionalP->Right(), Depth + 1, "right: ");
    } else if (auto* RepetitionP = dynamic_cast<const KPAT_RepetitionClass*>(ElementP)) {
        Out.Add("Repetition ");
        if (RepetitionP->RepeatCount() < 0) {
            Out.Add("no limit\n");
        } else {
            char CountA[16];
            int Count = RepetitionP->RepeatCount();
            int Length = 0;
            do {
                CountA[sizeof CountA - 1 - Length++] = static_cast<char>('0' + Count % 10);
                Count /= 10;
            } while (Count > 0);
            Out.Add("count ");
            Out.Add(CountA + sizeof CountA - Length, static_cast<std::size_t>(Length));
            Out.Add("\n");
        }
        ExplainElement(Out, RepetitionP->Element(), Depth + 1, nullptr);
    } else {
        Out.Add("unknown element\n");
    }
}

const char* FailureReason(KPAT_ParseFailureType Failure, const char* PictureP, const char* WhereP) {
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

}  // namespace

bool ExplainPicture(const KPAT_PictureClass& Picture, TextSink Sink, void* Context) {
    if (Picture.thePicture == nullptr) return false;
    SinkWriter Out(Sink, Context);
    ExplainElement(Out, Picture.thePicture, 0, nullptr);
    return true;
}

Diagnosis DiagnosePicture(const char* Picture) {
    if (Picture == nullptr) return {false, 1, "no picture"};
    const char* CursorP = Picture;
    KPAT_ParseContextClass Context;
    KPAT_ElementClass* RootCP = KPAT_Parse(CursorP, Context);
    if (RootCP != nullptr) {
        delete RootCP;
        return {true, 0, ""};
    }
    const char* WhereP = Context.dFailureP != nullptr ? Context.dFailureP : Picture;
    return {false, static_cast<std::size_t>(WhereP - Picture) + 1,
            FailureReason(Context.dFailure, Picture, WhereP)};
}

}  // namespace kpat
