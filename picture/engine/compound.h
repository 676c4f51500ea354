// The element list and the elements that combine other elements.
#ifndef PICMASK_COMPOUND_H
#define PICMASK_COMPOUND_H

#include <cstdint>

#include "element.h"

// Owning array of element pointers, grown by insert.
class KPAT_ElementListClass {
public:
    KPAT_ElementListClass();
    ~KPAT_ElementListClass();

    // The entry at Index, or null outside 0 .. count - 1.
    KPAT_ElementClass* at(int Index) const;
    // Appends NewElement and owns it. False when the array could not grow; the
    // list is then unchanged and the caller still owns NewElement.
    Boolean insert(KPAT_ElementClass* NewElement);
    // Inline, so that the callback is inlined where it is known.
    void forEach(void (*ActionFun)(KPAT_ElementClass*)) const {
        for (std::int32_t Index = 0; Index < dCount; ++Index) ActionFun(dElementsCPP[Index]);
    }
    int getCount() const { return dCount; }

    KPAT_ElementListClass(const KPAT_ElementListClass&) = delete;
    KPAT_ElementListClass& operator=(const KPAT_ElementListClass&) = delete;

private:
    KPAT_ElementClass** dElementsCPP;
    std::int32_t dCount;
};

// The callback that resets every member of a list.
inline void vek_ResetOneElement(KPAT_ElementClass* Element) { Element->ResetState(); }

// What a sequence and an alternate share: the list of sub-elements they
// own, built around a first member and grown by the parser.
class KPAT_ListElementClass : public KPAT_ElementClass {
public:
    ~KPAT_ListElementClass() override;

    // Appends a member and owns it; on False the member has been destroyed.
    Boolean AddElement(KPAT_ElementClass* ElementCP);
    // False when the constructor ran out of memory; destroy the element unused.
    bool Built() const { return dElementListCP != nullptr && dElementListCP->getCount() == 1; }
    const KPAT_ElementListClass& Members() const { return *dElementListCP; }

protected:
    // Owns ElementCP from here on, even when Built() is false.
    explicit KPAT_ListElementClass(KPAT_ElementClass* ElementCP);
    void ResetMembers() { dElementListCP->forEach(vek_ResetOneElement); }

    KPAT_ElementListClass* dElementListCP;
};

// Matches its members one after another.
class KPAT_SequenceClass : public KPAT_ListElementClass {
public:
    explicit KPAT_SequenceClass(KPAT_ElementClass* ElementCP)
        : KPAT_ListElementClass(ElementCP), dCurrentEl(0) {}
    void ResetState() override;
    int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress, char* DestP,
                      int MaxLength) override;
    void NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const override;
    void Accept(KPAT_TreeVisitorClass& Visitor) const override;
    int StateWords() const override { return 1; }
    void SaveState(std::int32_t* WordsA) const override;
    void RestoreState(const std::int32_t* WordsA) override;

    int CurrentEl() const { return dCurrentEl; }

private:
    std::int32_t dCurrentEl;
};

// Matches exactly one of its alternatives (its members), chosen by the first
// letter one takes.
class KPAT_AlternateClass : public KPAT_ListElementClass {
public:
    explicit KPAT_AlternateClass(KPAT_ElementClass* ElementCP)
        : KPAT_ListElementClass(ElementCP), dSelectedEl(-1) {}
    void ResetState() override;
    int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress, char* DestP,
                      int MaxLength) override;
    void NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const override;
    void Accept(KPAT_TreeVisitorClass& Visitor) const override;
    int StateWords() const override { return 1; }
    void SaveState(std::int32_t* WordsA) const override;
    void RestoreState(const std::int32_t* WordsA) override;

    int SelectedEl() const { return dSelectedEl; }

private:
    std::int32_t dSelectedEl;
};

// A left part that may be left out, followed by the right part (or nothing).
class KPAT_OptionalClass : public KPAT_ElementClass {
public:
    enum StateType : std::int16_t { KPAT_fStarting = 0, KPAT_fLeftActive = 1, KPAT_fRightActive = 2 };

    KPAT_OptionalClass(KPAT_ElementClass* LeftCP, KPAT_ElementClass* RightCP);
    ~KPAT_OptionalClass() override;
    void ResetState() override;
    int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress, char* DestP,
                      int MaxLength) override;
    void NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const override;
    void Accept(KPAT_TreeVisitorClass& Visitor) const override;
    int StateWords() const override { return 1; }
    void SaveState(std::int32_t* WordsA) const override;
    void RestoreState(const std::int32_t* WordsA) override;

    const KPAT_ElementClass* Left() const { return dLeftElementCP; }
    const KPAT_ElementClass* Right() const { return dRightElementCP; }
    StateType State() const { return dState; }

private:
    KPAT_ElementClass* dLeftElementCP;
    KPAT_ElementClass* dRightElementCP;
    StateType dState;
};

// Repeats its sub-element Count times, or without limit for -1.
class KPAT_RepetitionClass : public KPAT_ElementClass {
public:
    KPAT_RepetitionClass(int Count, KPAT_ElementClass* ElementCP);
    ~KPAT_RepetitionClass() override;
    void ResetState() override;
    int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress, char* DestP,
                      int MaxLength) override;
    void NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const override;
    void Accept(KPAT_TreeVisitorClass& Visitor) const override;
    int StateWords() const override { return 3; }
    void SaveState(std::int32_t* WordsA) const override;
    void RestoreState(const std::int32_t* WordsA) override;

    int RepeatCount() const { return dRepeatCount; }
    int RepsLeft() const { return dRepsLeft; }
    Boolean InProcess() const { return dInProcess; }
    bool ElementUntouched() const { return dElementUntouched; }
    const KPAT_ElementClass* Element() const { return dElementCP; }

private:
    std::int32_t dRepeatCount;
    std::int32_t dRepsLeft;
    Boolean dInProcess;
    KPAT_ElementClass* dElementCP;
    // True while the sub-element is in its initial state: built or reset, and
    // offered no letter since. Lets a new pass skip a call whose answer is known.
    bool dElementUntouched;
};

#endif
