/*
 * Compiles a picture text into a tree and passes letters to it. The tree holds the position in the
 * value between calls, so letters must come in order, and ResetState must be called before another
 * value; ReprocessString does so itself. Without a tree the methods return early.
 */
#include <kpat/picture.h>

#include "element.h"
#include "parser.h"

KPAT_PictureClass::KPAT_PictureClass(const char* PictureP) : thePicture(nullptr), valid(False) {
    if (PictureP == nullptr) return;
    // Text after a ']' or '}' that ends the top-level expression is ignored.
    const char* CursorP = PictureP;
    thePicture = KPAT_Parse(CursorP);
    valid = thePicture != nullptr ? True : False;
}

KPAT_PictureClass::~KPAT_PictureClass() { delete thePicture; }

int KPAT_PictureClass::ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress,
                                     char* DestP, int MaxLength) {
    // No letter is taken, and *FlagsP stays as the caller set it.
    if (thePicture == nullptr) return 0;
    const int Result = thePicture->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
    // A complete picture refuses every letter but Enter.
    if ((*FlagsP & KPAT_DoneBit) && Letter != kpat_Enter) *FlagsP = 0;
    return Result;
}

const char* KPAT_PictureClass::ReprocessString(const char* StringP, KPAT_FlagsType* FlagsP) {
    *FlagsP = 0;
    if (thePicture == nullptr) return nullptr;
    thePicture->ResetState();
    for (const char* LetterP = StringP; *LetterP != '\0'; ++LetterP) {
        const int Result = thePicture->ProcessLetter(*LetterP, FlagsP, False, nullptr, 0);
        // Points at the letter that stopped the run: one refused, or one that set KPAT_DoneBit.
        if (Result == 0 || (*FlagsP & KPAT_DoneBit)) return LetterP;
    }
    return nullptr;
}

char* KPAT_PictureClass::ReprocessString(char* StringP, KPAT_FlagsType* FlagsP) {
    return const_cast<char*>(ReprocessString(static_cast<const char*>(StringP), FlagsP));
}

void KPAT_PictureClass::ResetState() {
    if (thePicture != nullptr) thePicture->ResetState();
}
