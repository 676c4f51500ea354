// An outside program that uses the engine: its keystroke interface here, and
// its value interface from a file that also sees X11's True and False macros.
#include <picmask/checker.h>
#include <picmask/picture.h>

#include <cstdio>
#include <cstring>

bool IsComplete(KPAT_PictureClass& Picture, const char* TextP);
bool IsCompleteFast(picmask::Checker& Checker, const char* TextP);

int main() {
    KPAT_PictureClass Picture("(###) ###-####");
    if (Picture.valid != True) return 1;
    char TextA[64] = "";
    KPAT_FlagsType Flags;
    for (const char* LetterP = "5551234567"; *LetterP != '\0'; ++LetterP) {
        char* EndP = TextA + std::strlen(TextA);
        if (Picture.ProcessLetter(*LetterP, &Flags, True, EndP, 50) == 0) {
            Picture.ProcessLetter(' ', &Flags, True, EndP, 50);  // a space stands for the literal
            Picture.ProcessLetter(*LetterP, &Flags, True, EndP + std::strlen(EndP), 50);
        }
    }
    Picture.ProcessLetter(KPAT_Enter, &Flags, True, TextA + std::strlen(TextA), 50);
    std::printf("%s\n", TextA);
    const bool Typed = std::strcmp(TextA, "(555) 123-4567") == 0 && Flags == KPAT_DoneBit;
    const bool Checked = IsComplete(Picture, "(555) 123-4567") && !IsComplete(Picture, "(555) 123");
    picmask::Checker Phone("(###) ###-####");
    const bool Fast = Phone.Ready() && IsCompleteFast(Phone, TextA) && !IsCompleteFast(Phone, "(555) 123");
    return Typed && Checked && Fast ? 0 : 1;
}
