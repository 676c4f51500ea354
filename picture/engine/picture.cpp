#include <picmask/picture.h>

#include <cstring>

#include "element.h"
#include "parser.h"
#include "replay.h"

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
    // No tree: nothing is taken and the flags stay as they were. Callers test valid first.
    if (thePicture == nullptr) return 0;
    const int Result = thePicture->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
    // A complete picture refuses every letter but Enter.
    if ((*FlagsP & KPAT_DoneBit) && Letter != KPAT_Enter) *FlagsP = 0;
    return Result;
}

const char* KPAT_PictureClass::ReprocessString(const char* StringP, KPAT_FlagsType* FlagsP) {
    *FlagsP = 0;
    // No tree: null with the flags at 0. Callers test valid first.
    if (thePicture == nullptr) return nullptr;
    const std::size_t Length = std::strlen(StringP);
    const std::size_t Taken = KPAT_Replay(*thePicture, StringP, Length, FlagsP);
    return Taken == Length ? nullptr : StringP + Taken;
}

char* KPAT_PictureClass::ReprocessString(char* StringP, KPAT_FlagsType* FlagsP) {
    return const_cast<char*>(ReprocessString(static_cast<const char*>(StringP), FlagsP));
}

void KPAT_PictureClass::ResetState() {
    if (thePicture != nullptr) thePicture->ResetState();
}
