// picmask: validate text one keystroke at a time against a picture.
//
// A picture is an input mask: '#' a digit, '?' a letter, '&' a letter made
// upper case, '@' any character, '!' any character made upper case; every
// other character is a literal that the engine fills in by itself, and ';'
// makes the next character a literal. '{' '}' group, ',' separates
// alternatives, '[' ']' mark an optional part, '*' with an optional count of
// up to five digits repeats what follows ('*#' any number of digits, '*3#'
// exactly three).
//
// Compile once, then offer letters:
//
//     KPAT_PictureClass* PictureP = new (std::nothrow) KPAT_PictureClass("(###) ###-####");
//     if (PictureP == nullptr || !PictureP->valid) { /* does not compile */ }
//
//     char TextA[100] = "";                  // the accepted text, grows in place
//     KPAT_FlagsType Flags;
//     char* EndP = TextA + strlen(TextA);    // store at the text's NUL
//     int Stored = PictureP->ProcessLetter('5', &Flags, True, EndP, 50);
//     // Stored == 0: refused, since the picture starts with the literal '('.
//     //   A refused letter may have moved the tree on, so call
//     //   ReprocessString(TextA, &Flags) to get the state of TextA back.
//     Stored = PictureP->ProcessLetter(' ', &Flags, True, EndP, 50);
//     // Stored == 1: taken; a typed space stands for a literal, so TextA is "(".
//     // Literals after a taken letter are filled in: '5', '5', '5' give "(555) ".
//
//     PictureP->ProcessLetter('\r', &Flags, True, EndP, 50);
//     // Enter: result 0 always; Flags == KPAT_DoneBit means the text may end here.
//
// Replay a stored text (after a refusal, after removing the last character,
// or to check a saved value): ReprocessString resets the picture and offers
// every character without storing anything. It returns null when all were
// taken, else a pointer to the first character that was not.
//
// Flags after every call: 0, KPAT_DoneBit (1) or KPAT_FilledBit (2).
//   KPAT_DoneBit   for Enter: the input is complete and may end here.
//   KPAT_FilledBit the letter just taken, with its filled-in literals,
//                  reached the last position of the picture's last run.
//                  Informative only; repetitions never report it.
//
// MaxLength bounds the characters stored for one letter: the letter itself
// and at most MaxLength - 1 filled-in literals. The storage at DestP must hold
// max(MaxLength, 1) characters and a NUL. A null DestP stores nothing.
//
// Test valid before anything else: a picture that did not compile (valid
// False) holds no tree, and its calls tell nothing about a text.
// ProcessLetter returns 0 and leaves Flags as they were; ReprocessString sets
// Flags to 0 and returns null, as if every character had been taken;
// ResetState does nothing.
//
// Nothing allocates after the constructor; no call throws. Characters are
// bytes: 128 to 255 are neither digits nor letters.
#ifndef PICMASK_PICTURE_H
#define PICMASK_PICTURE_H

#include <cstdint>

#include <picmask/export.h>

// Yes/no values that cross the engine's interface or are stored.
enum Boolean { False = 0, True = 1 };

// Enter, the end of the input: offered like a letter, never taken.
constexpr char KPAT_Enter = '\r';

// Flags written by ProcessLetter.
typedef std::uint8_t KPAT_FlagsType;
constexpr KPAT_FlagsType KPAT_DoneBit = 1;
constexpr KPAT_FlagsType KPAT_FilledBit = 2;

class KPAT_ElementClass;

class PICMASK_API KPAT_PictureClass {
public:
    KPAT_ElementClass* thePicture;  // root of the compiled tree, null when the picture did not compile
    Boolean valid;                  // True when thePicture is not null; never changes

    // Compiles the NUL-terminated picture string.
    explicit KPAT_PictureClass(const char* PictureP);
    ~KPAT_PictureClass();

    // Offers one letter. '\r' is Enter. IsKeypress True stores what the letter
    // produces at DestP; False (replay) matches only. Returns the number of
    // characters stored for the letter, 0 when it was not taken.
    int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress, char* DestP,
                      int MaxLength);

    // Resets and replays StringP. Null when every character was taken, else
    // the character of StringP at which the replay stopped.
    char* ReprocessString(char* StringP, KPAT_FlagsType* FlagsP);
    const char* ReprocessString(const char* StringP, KPAT_FlagsType* FlagsP);

    // Back to the state right after compiling.
    void ResetState();

    KPAT_PictureClass(const KPAT_PictureClass&) = delete;
    KPAT_PictureClass& operator=(const KPAT_PictureClass&) = delete;
};

#endif
