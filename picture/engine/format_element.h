// The leaf element: a run of mask and literal positions.
#ifndef PICMASK_FORMAT_ELEMENT_H
#define PICMASK_FORMAT_ELEMENT_H

#include "element.h"

class KPAT_FormatClass : public KPAT_ElementClass {
public:
    // Copies the NUL-terminated format string: one byte per position, mask
    // codes 7 to 11 and literal characters.
    explicit KPAT_FormatClass(const char* FormatStrP);
    ~KPAT_FormatClass() override;
    void ResetState() override;
    int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress, char* DestP,
                      int MaxLength) override;
    void NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const override;
    void Accept(KPAT_TreeVisitorClass& Visitor) const override;
    int StateWords() const override { return 1; }
    void SaveState(std::int32_t* WordsA) const override;
    void RestoreState(const std::int32_t* WordsA) override;

    // False when the copy of the format string could not be allocated; such
    // an element must be destroyed unused.
    bool Built() const { return dFormatStringOP != nullptr; }
    const char* FormatString() const { return dFormatStringOP; }
    // Positions matched so far: the cursor's offset into the format string.
    int Matched() const { return static_cast<int>(dCursorP - dFormatStringOP); }

private:
    char* dFormatStringOP;
    char* dCursorP;
};

#endif
