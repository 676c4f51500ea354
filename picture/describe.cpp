/*
 * Turns the present matching state of a compiled picture into a short English phrase saying which
 * input may follow. DescribeAfter first replays a text to move that state, then hands over to
 * DescribeNext, which asks the picture's root element for its next letters. AddLetterItems
 * condenses the resulting sets into a readable list, and a fixed phrase stands in when that list
 * would be empty.
 */
#include <kpat/value.h>

#include "element.h"
#include "replay.h"
#include "text_out.h"

namespace kpat {

// Out needs room for five chars: the longest form is a four-character escape plus the terminator,
// so byte 0x1f gives \x1f and returns 4.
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

// Returns false with Out untouched when Taken is empty, even if MayEnd is true; the caller words
// that case.
bool AddLetterItems(BoundedText& Out, const KPAT_LetterSetClass& Taken,
                    const KPAT_LetterSetClass& Shown, bool MayEnd) {
    // The items, in order: classes first, then single characters.
    constexpr int MaxItems = 12;
    // The extra slot keeps room for "the end" after twelve other items.
    const char* ItemsA[MaxItems + 1];
    char CharItemsA[MaxItems][8];
    int Items = 0;
    bool Cut = false;

    KPAT_LetterSetClass Left = Taken;
    KPAT_LetterSetClass AnyLetter = KPAT_LetterSetClass::All();
    // No element takes Enter, so a full set would never be contained in Taken.
    AnyLetter.Remove(static_cast<unsigned char>(KPAT_Enter));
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
        // The first pass lists only bytes in Shown, which fixes the case: if 'a' and 'A' are taken
        // but only 'a' is shown, 'a' is listed and both are removed before the second pass.
        for (int Byte = 0; Byte < 256; ++Byte) {
            const unsigned char Code = static_cast<unsigned char>(Byte);
            if (!Left.Has(Code) || (Pass == 0 && !Shown.Has(Code))) continue;
            // Reached only when a thirteenth item turns up; exactly twelve are listed uncut.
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
    if (Items == 0) return false;
    if (MayEnd && !Cut) ItemsA[Items++] = "the end";
    for (int Index = 0; Index < Items; ++Index) {
        // Three items read "a digit, a letter or the end"; a cut list keeps commas throughout
        // because ", ..." follows.
        if (Index > 0) Out.Add(Index == Items - 1 && !Cut ? " or " : ", ");
        Out.Add(ItemsA[Index]);
    }
    if (Cut) Out.Add(", ...");
    return true;
}

std::size_t DescribeNext(const KPAT_PictureClass& Picture, char* Reason, std::size_t ReasonSize) {
    BoundedText Out(Reason, ReasonSize);
    if (Picture.thePicture == nullptr) {
        Out.Add("the picture does not compile");
        return Out.Length();
    }
    KPAT_NextLettersClass Next;
    Picture.thePicture->NextLetters(&Next, False);
    // Done for Enter means the input could stop here.
    const bool MayEnd = Next.dDone.Has(static_cast<unsigned char>(KPAT_Enter));
    Out.Add("expected ");
    if (!AddLetterItems(Out, Next.dTaken, Next.dShown, MayEnd)) {
        // Starts over at the front of Reason, dropping "expected ".
        Out = BoundedText(Reason, ReasonSize);
        Out.Add(MayEnd ? "expected nothing more" : "nothing fits here");
    }
    return Out.Length();
}

std::size_t DescribeAfter(KPAT_PictureClass& Picture, const char* Text, std::size_t Length,
                          char* Reason, std::size_t ReasonSize) {
    // A null tree skips the replay, and DescribeNext then reports it.
    if (Picture.thePicture != nullptr) KPAT_Replay(*Picture.thePicture, Text, Length);
    return DescribeNext(Picture, Reason, ReasonSize);
}

}  // namespace kpat
