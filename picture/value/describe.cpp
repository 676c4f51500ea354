#include <picmask/value.h>

#include "element.h"
#include "replay.h"
#include "text_out.h"
#include "typist.h"

namespace picmask {

// Out needs room for five bytes, as the longest form is a backslash, 'x', two hex digits and the
// NUL: byte 0x0a becomes \x0a and returns 4. The quote is escaped too because callers put the
// result between quotes.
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

bool AddLetterItems(BoundedText& Out, const KPAT_LetterSetClass& Taken,
                    const KPAT_LetterSetClass& Shown, bool MayEnd) {
    // The items, in order: classes first, then single characters.
    constexpr int MaxItems = 12;
    // The extra slot is for "the end", which can follow a full list of twelve that was not cut.
    const char* ItemsA[MaxItems + 1];
    // Eight bytes hold the longest item, two quotes around a four-byte escape, and its NUL. ItemsA
    // points into these rows, so they must live until the list is written.
    char CharItemsA[MaxItems][8];
    int Items = 0;
    bool Cut = false;

    KPAT_LetterSetClass Left = Taken;
    KPAT_LetterSetClass AnyLetter = KPAT_LetterSetClass::All();
    // Enter stands for the end of input, not for a character, so a set that lacks only Enter still
    // reads as "any character".
    AnyLetter.Remove(static_cast<unsigned char>(KPAT_Enter));
    const KPAT_LetterSetClass Digits = KPAT_LetterSetClass::Digits();
    const KPAT_LetterSetClass Letters = KPAT_LetterSetClass::Letters();
    if (Left.Contains(AnyLetter)) {
        ItemsA[Items++] = "any character";
        Left = KPAT_LetterSetClass::None();
    }
    // Only the full set of digits earns the class name; if just 1 and 2 are taken, they stay in
    // Left and are listed singly as '1' or '2'.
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
            // The first pass lists only shown codes, so that the picture's own case wins. With 'A'
            // and 'a' taken but only 'a' shown, it skips 'A', lists 'a' and removes both, leaving
            // no 'A' for the second pass.
            if (!Left.Has(Code) || (Pass == 0 && !Shown.Has(Code))) continue;
            // Tested only once another code is known to need a slot, so exactly twelve items are
            // not marked as cut.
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
                // Setting bit 0x20 gives the lower case of an ASCII letter: 0x4b 'K' becomes 0x6b
                // 'k'.
                Left.Remove(static_cast<unsigned char>(Code | 0x20));
            }
        }
        if (Cut) break;
    }
    // Nothing has been written to Out yet, which lets the caller choose other words.
    if (Items == 0) return false;
    if (MayEnd && !Cut) ItemsA[Items++] = "the end";
    for (int Index = 0; Index < Items; ++Index) {
        // Two letters and a possible end read "'a', 'b' or the end"; a cut list has commas
        // throughout, as its last item is not the last choice.
        if (Index > 0) Out.Add(Index == Items - 1 && !Cut ? " or " : ", ");
        Out.Add(ItemsA[Index]);
    }
    if (Cut) Out.Add(", ...");
    return true;
}

std::size_t DescribeNext(const KPAT_PictureClass& Picture, char* Reason, std::size_t ReasonRoom) {
    BoundedText Out(Reason, ReasonRoom);
    if (Picture.thePicture == nullptr) {
        Out.Add("the picture does not compile");
        return Out.Length();
    }
    KPAT_NextLettersClass Next;
    Picture.thePicture->NextLetters(&Next, False);
    return DescribeLetters(Next, Reason, ReasonRoom);
}

std::size_t DescribeLetters(const KPAT_NextLettersClass& Next, char* Reason, std::size_t ReasonRoom) {
    BoundedText Out(Reason, ReasonRoom);
    const bool MayEnd = Next.dDone.Has(static_cast<unsigned char>(KPAT_Enter));
    Out.Add("expected ");
    if (!AddLetterItems(Out, Next.dTaken, Next.dShown, MayEnd)) {
        Out = BoundedText(Reason, ReasonRoom);
        Out.Add(MayEnd ? "expected nothing more" : "nothing fits here");
    }
    return Out.Length();
}

std::size_t DescribeAfter(KPAT_PictureClass& Picture, const char* Text, std::size_t Length,
                          char* Reason, std::size_t ReasonRoom) {
    if (Picture.thePicture != nullptr) KPAT_Replay(*Picture.thePicture, Text, Length);
    return DescribeNext(Picture, Reason, ReasonRoom);
}

void WriteShownText(const char* Text, std::size_t Length, TextSink Sink, void* Context) {
    SinkWriter Out(Sink, Context);
    AddShown(Out, Text, Length);
}

namespace {

bool IsContinuation(unsigned char Byte) { return Byte >= 0x80 && Byte <= 0xbf; }

// Whether the bytes are exactly one well-formed UTF-8 character of two to
// four bytes (no overlong forms, surrogates or values past U+10FFFF).
bool IsOneUtf8Character(const unsigned char* BytesP, std::size_t Length) {
    if (Length < 2 || Length > 4) return false;
    const unsigned char Lead = BytesP[0];
    // Leads 0xc0 and 0xc1 could only start overlong forms and those above 0xf4 pass U+10FFFF, so
    // they get 0, which no accepted Length equals. 0xe2 wants 3 bytes.
    const std::size_t Wanted = Lead >= 0xc2 && Lead <= 0xdf ? 2 : Lead >= 0xe0 && Lead <= 0xef ? 3
                             : Lead >= 0xf0 && Lead <= 0xf4 ? 4 : 0;
    if (Wanted != Length) return false;
    for (std::size_t Index = 1; Index < Length; ++Index) {
        if (!IsContinuation(BytesP[Index])) return false;
    }
    // The lead alone does not settle these cases: f4 90 80 80 has the right length and
    // continuation bytes, yet would be U+110000.
    const unsigned char Second = BytesP[1];
    if (Lead == 0xe0 && Second < 0xa0) return false;  // overlong
    if (Lead == 0xed && Second > 0x9f) return false;  // a surrogate
    if (Lead == 0xf0 && Second < 0x90) return false;  // overlong
    if (Lead == 0xf4 && Second > 0x8f) return false;  // past U+10FFFF
    return true;
}

// The key between quotes: one character as it is, any other byte escaped.
void AddQuotedKey(BoundedText& Out, const char* KeyP, std::size_t KeyLength) {
    const unsigned char* BytesP = reinterpret_cast<const unsigned char*>(KeyP);
    Out.Add("'");
    if (IsOneUtf8Character(BytesP, KeyLength)) {
        Out.Add(KeyP, KeyLength);
    } else {
        // A plain one-byte key comes here too: k stays as it is, while a quote gets its backslash.
        for (std::size_t Index = 0; Index < KeyLength; ++Index) AddEscaped(Out, BytesP[Index]);
    }
    Out.Add("'");
}

// The words for a stop, from what the picture expected there: "EXPECTED,
// not 'k'" for a refused key (KeyP not null), "incomplete, EXPECTED" else.
void AddStopWords(BoundedText& Out, const char* ExpectedP, const char* KeyP, std::size_t KeyLength) {
    if (KeyP == nullptr) Out.Add("incomplete, ");
    Out.Add(ExpectedP);
    if (KeyP == nullptr) return;
    Out.Add(", not ");
    AddQuotedKey(Out, KeyP, KeyLength);
}

}  // namespace

std::size_t DescribeRefusedKey(const KPAT_PictureClass& Picture, const char* Key, std::size_t KeyLength,
                               char* Reason, std::size_t ReasonRoom) {
    BoundedText Out(Reason, ReasonRoom);
    char ExpectedA[picmask::ReasonSize];
    DescribeNext(Picture, ExpectedA, sizeof ExpectedA);
    AddStopWords(Out, ExpectedA, Key, KeyLength);
    return Out.Length();
}

std::size_t DescribeRefusal(const KPAT_NextLettersClass& Next, const char* Key, std::size_t KeyLength,
                            char* Reason, std::size_t ReasonRoom) {
    BoundedText Out(Reason, ReasonRoom);
    char ExpectedA[picmask::ReasonSize];
    DescribeLetters(Next, ExpectedA, sizeof ExpectedA);
    AddStopWords(Out, ExpectedA, Key, KeyLength);
    return Out.Length();
}

std::size_t DescribeIncomplete(const KPAT_PictureClass& Picture, char* Reason, std::size_t ReasonRoom) {
    BoundedText Out(Reason, ReasonRoom);
    char ExpectedA[picmask::ReasonSize];
    DescribeNext(Picture, ExpectedA, sizeof ExpectedA);
    AddStopWords(Out, ExpectedA, nullptr, 0);
    return Out.Length();
}

namespace {

// The well-formed UTF-8 character of Text[0, Length) that holds the byte at
// Index: its length, with its start in *StartP; else 1, the byte alone.
std::size_t CharacterAround(const char* Text, std::size_t Length, std::size_t Index, std::size_t* StartP) {
    const std::size_t Start = CharacterStart(Text, Length, Index);
    const std::size_t Bytes = CharacterLength(Text + Start, Length - Start);
    *StartP = Index;
    if (!IsOneUtf8Character(reinterpret_cast<const unsigned char*>(Text) + Start, Bytes)) return 1;
    *StartP = Start;
    return Bytes;
}

}  // namespace

std::size_t DescribeCheck(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                          const CheckResult& Result, char* Reason, std::size_t ReasonRoom) {
    BoundedText Out(Reason, ReasonRoom);
    if (Result.Status == ValueStatus::Complete) return 0;
    if (Picture.thePicture != nullptr) KPAT_Replay(*Picture.thePicture, Value, Result.Position);
    if (Result.Status != ValueStatus::Refused || Result.Position >= Length) {
        return DescribeIncomplete(Picture, Reason, ReasonRoom);
    }
    // The refused byte is shown as the character that holds it.
    std::size_t Start = Result.Position;
    const std::size_t CharacterBytes = CharacterAround(Value, Length, Result.Position, &Start);
    return DescribeRefusedKey(Picture, Value + Start, CharacterBytes, Reason, ReasonRoom);
}

std::size_t DescribeFormat(KPAT_PictureClass& Picture, const char* Value, const char* Output,
                           const FormatResult& Result, char* Reason, std::size_t ReasonRoom,
                           std::size_t* ColumnP) {
    // From the result alone, but for a disagreement, which checks Output again.
    BoundedText Out(Reason, ReasonRoom);
    *ColumnP = Result.Position + 1;
    if (Result.CheckDisagrees) {
        // Where check parts from the output, at a column of the output.
        const CheckResult& Checked = Result.Checked;
        *ColumnP = Checked.Position + 1;
        Out.Add("formatted as '");
        AddShown(Out, Output, Result.Length);
        Out.Add("', ");
        if (Checked.Status == ValueStatus::Refused) {
            Out.Add("which check refuses at column ");
            AddNumber(Out, Checked.Position + 1);
            Out.Add(": ");
        } else if (Checked.Status == ValueStatus::Incomplete) {
            Out.Add("which check finds incomplete: ");
        } else {
            Out.Add(Result.Status == ValueStatus::Complete
                        ? "which reads back another way: formatting it again changes it"
                        : "which check finds complete though formatting did not complete it");
            return Out.Length();
        }
        char CheckReasonA[picmask::ReasonSize];
        DescribeCheck(Picture, Output, Result.Length, Checked, CheckReasonA, sizeof CheckReasonA);
        // The check's own words, without its "incomplete, ".
        const char* WordsP = CheckReasonA;
        if (Checked.Status == ValueStatus::Incomplete) WordsP += sizeof "incomplete, " - 1;
        Out.Add(WordsP);
        return Out.Length();
    }
    if (Result.Status == ValueStatus::Complete) return 0;
    if (Result.OutputFull) {
        Out.Add("the formatted text does not fit");
        return Out.Length();
    }
    // A picture that does not compile refuses even an empty value: no key.
    const bool Refused = Result.Status == ValueStatus::Refused;
    if (Refused && !Picture.valid) {
        Out.Add(Result.Expected);
    } else {
        AddStopWords(Out, Result.Expected, Refused ? &Value[Result.Position] : nullptr,
                     Result.RefusedLength > 0 ? Result.RefusedLength : 1);
    }
    return Out.Length();
}

}  // namespace picmask
