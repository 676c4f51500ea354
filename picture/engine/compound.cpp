#include "compound.h"
#include "walk.h"

#include <cstring>
#include <new>

// ---- Element list -------------------------------------------------------

namespace {

// The array holds the smallest power of two entries that is not less than the
// count, so it is full exactly when the count is 0 or a power of two. Growing
// by doubling keeps building a long sequence linear instead of quadratic, and
// the capacity needs no member of its own.
bool ArrayIsFull(std::int32_t Count) { return (Count & (Count - 1)) == 0; }

// Far beyond any picture that fits in memory; keeps the doubling in range.
constexpr std::int32_t kMaxEntries = std::int32_t{1} << 30;

}  // namespace

KPAT_ElementListClass::KPAT_ElementListClass() : dElementsCPP(nullptr), dCount(0) {}

KPAT_ElementListClass::~KPAT_ElementListClass() {
    for (std::int32_t Index = 0; Index < dCount; ++Index) delete dElementsCPP[Index];
    delete[] dElementsCPP;
}

KPAT_ElementClass* KPAT_ElementListClass::at(int Index) const {
    return (Index >= 0 && Index < dCount) ? dElementsCPP[Index] : nullptr;
}

Boolean KPAT_ElementListClass::insert(KPAT_ElementClass* NewElement) {
    if (dCount >= kMaxEntries) return False;
    if (ArrayIsFull(dCount)) {
        const std::int32_t NewCapacity = dCount == 0 ? 1 : 2 * dCount;
        KPAT_ElementClass** NewElementsCPP = new (std::nothrow) KPAT_ElementClass*[NewCapacity];
        if (NewElementsCPP == nullptr) return False;
        if (dCount > 0) std::memcpy(NewElementsCPP, dElementsCPP, sizeof(*dElementsCPP) * dCount);
        delete[] dElementsCPP;
        dElementsCPP = NewElementsCPP;
    }
    dElementsCPP[dCount++] = NewElement;
    return True;
}

// ---- What a sequence and an alternate share -------------------------------

// A new list holding FirstCP, or null; FirstCP is destroyed when there is none.
static KPAT_ElementListClass* NewListOf(KPAT_ElementClass* FirstCP) {
    KPAT_ElementListClass* ListCP = new (std::nothrow) KPAT_ElementListClass;
    if (ListCP != nullptr && ListCP->insert(FirstCP)) return ListCP;
    delete ListCP;
    delete FirstCP;
    return nullptr;
}

KPAT_ListElementClass::KPAT_ListElementClass(KPAT_ElementClass* ElementCP)
    : dElementListCP(NewListOf(ElementCP)) {}

KPAT_ListElementClass::~KPAT_ListElementClass() { delete dElementListCP; }

Boolean KPAT_ListElementClass::AddElement(KPAT_ElementClass* ElementCP) {
    if (dElementListCP->insert(ElementCP)) return True;
    delete ElementCP;
    return False;
}

// ---- What comes next -------------------------------------------------------
//
// Each element's NextLetters, beside its ProcessLetter, follows it step by
// step with sets of letters in place of one letter.

namespace {

void Nothing(KPAT_NextLettersClass* NextP) {
    *NextP = KPAT_NextLettersClass();
}

void CompleteForAll(KPAT_NextLettersClass* NextP) {
    *NextP = KPAT_NextLettersClass();
    NextP->dDone = KPAT_LetterSetClass::All();
}

}  // namespace

// ---- Sequence -----------------------------------------------------------

void KPAT_SequenceClass::ResetState() {
    ResetMembers();
    dCurrentEl = 0;
}

int KPAT_SequenceClass::ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress,
                                      char* DestP, int MaxLength) {
    const int Count = dElementListCP->getCount();
    if (dCurrentEl >= Count) {
        *FlagsP = KPAT_DoneBit;
        return 0;
    }
    for (;;) {
        KPAT_ElementClass* CurrentElP = dElementListCP->at(dCurrentEl);
        *FlagsP = 0;
        const int Result = CurrentElP->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
        if ((*FlagsP & KPAT_DoneBit) == 0) {
            // Only the last member's flags leave the sequence.
            if (dCurrentEl < Count - 1) *FlagsP = 0;
            return Result;
        }
        // The member is complete: the same letter goes to the next one.
        if (++dCurrentEl >= Count) return 0;
    }
}

void KPAT_SequenceClass::NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const {
    const int Count = dElementListCP->getCount();
    int Index = FromStart ? 0 : dCurrentEl;
    if (Index >= Count) {
        CompleteForAll(NextP);
        return;
    }
    Nothing(NextP);
    // The letters that every member so far passes on with the done bit.
    KPAT_LetterSetClass Passing = KPAT_LetterSetClass::All();
    for (; Index < Count && !Passing.Empty(); ++Index) {
        KPAT_NextLettersClass Member;
        dElementListCP->at(Index)->NextLetters(&Member, FromStart);
        NextP->dTaken = NextP->dTaken | (Passing & Member.dTaken);
        NextP->dShown = NextP->dShown | (Passing & Member.dShown);
        Passing = Passing & Member.dDone;
    }
    NextP->dDone = Passing;
}

void KPAT_SequenceClass::Accept(KPAT_TreeVisitorClass& Visitor) const { Visitor.VisitSequence(*this); }
void KPAT_SequenceClass::SaveState(std::int32_t* WordsA) const { WordsA[0] = dCurrentEl; }
void KPAT_SequenceClass::RestoreState(const std::int32_t* WordsA) { dCurrentEl = WordsA[0]; }

// ---- Alternate ----------------------------------------------------------

void KPAT_AlternateClass::ResetState() {
    ResetMembers();
    dSelectedEl = -1;
}

int KPAT_AlternateClass::ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress,
                                       char* DestP, int MaxLength) {
    if (dSelectedEl != -1) {
        return dElementListCP->at(dSelectedEl)
            ->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
    }
    // Choosing: the first alternative that takes the letter is kept for good.
    const int Count = dElementListCP->getCount();
    for (dSelectedEl = 0; dSelectedEl < Count; ++dSelectedEl) {
        const int Result = dElementListCP->at(dSelectedEl)
                               ->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
        if (Result > 0) return Result;
    }
    dSelectedEl = -1;
    return 0;
}

void KPAT_AlternateClass::NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const {
    if (!FromStart && dSelectedEl != -1) {
        dElementListCP->at(dSelectedEl)->NextLetters(NextP, False);
        return;
    }
    // Choosing: a letter any alternative takes is taken; the done bit comes
    // from the last alternative, for the letters that none takes.
    Nothing(NextP);
    const int Count = dElementListCP->getCount();
    KPAT_NextLettersClass Alternative;
    for (int Index = 0; Index < Count; ++Index) {
        dElementListCP->at(Index)->NextLetters(&Alternative, FromStart);
        NextP->dTaken = NextP->dTaken | Alternative.dTaken;
        NextP->dShown = NextP->dShown | Alternative.dShown;
    }
    NextP->dDone = Alternative.dDone & ~NextP->dTaken;
}

void KPAT_AlternateClass::Accept(KPAT_TreeVisitorClass& Visitor) const { Visitor.VisitAlternate(*this); }
void KPAT_AlternateClass::SaveState(std::int32_t* WordsA) const { WordsA[0] = dSelectedEl; }
void KPAT_AlternateClass::RestoreState(const std::int32_t* WordsA) { dSelectedEl = WordsA[0]; }

// ---- Optional -----------------------------------------------------------

KPAT_OptionalClass::KPAT_OptionalClass(KPAT_ElementClass* LeftCP, KPAT_ElementClass* RightCP)
    : dLeftElementCP(LeftCP), dRightElementCP(RightCP), dState(KPAT_fStarting) {}

KPAT_OptionalClass::~KPAT_OptionalClass() {
    delete dLeftElementCP;
    delete dRightElementCP;
}

void KPAT_OptionalClass::ResetState() {
    dLeftElementCP->ResetState();
    if (dRightElementCP != nullptr) dRightElementCP->ResetState();
    dState = KPAT_fStarting;
}

int KPAT_OptionalClass::ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress,
                                      char* DestP, int MaxLength) {
    if (dState != KPAT_fRightActive) {
        if (dState == KPAT_fStarting && Letter == KPAT_Enter) {
            // Enter skips a left part not yet begun, without a change of state.
            *FlagsP = KPAT_DoneBit;
        } else {
            const int Result =
                dLeftElementCP->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
            if ((*FlagsP & KPAT_DoneBit) == 0 && (Result != 0 || dState == KPAT_fLeftActive)) {
                dState = KPAT_fLeftActive;
                return Result;
            }
            dState = KPAT_fRightActive;
        }
    }
    if (dRightElementCP != nullptr) {
        return dRightElementCP->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
    }
    *FlagsP = KPAT_DoneBit;
    return 0;
}

void KPAT_OptionalClass::NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const {
    const StateType State = FromStart ? KPAT_fStarting : dState;
    KPAT_NextLettersClass Right;
    if (dRightElementCP != nullptr) {
        dRightElementCP->NextLetters(&Right, FromStart);
    } else {
        CompleteForAll(&Right);
    }
    if (State == KPAT_fRightActive) {
        *NextP = Right;
        return;
    }
    KPAT_NextLettersClass Left;
    dLeftElementCP->NextLetters(&Left, FromStart);
    // Starting: whatever the left part does not take goes to the right part
    // (Enter too, without asking the left part, which never takes it).
    // Left active: only what the left part passes on with the done bit.
    const KPAT_LetterSetClass ToRight = State == KPAT_fStarting ? ~Left.dTaken : Left.dDone;
    NextP->dTaken = Left.dTaken | (ToRight & Right.dTaken);
    NextP->dShown = Left.dShown | (ToRight & Right.dShown);
    NextP->dDone = ToRight & Right.dDone;
}

void KPAT_OptionalClass::Accept(KPAT_TreeVisitorClass& Visitor) const { Visitor.VisitOptional(*this); }
void KPAT_OptionalClass::SaveState(std::int32_t* WordsA) const { WordsA[0] = dState; }
void KPAT_OptionalClass::RestoreState(const std::int32_t* WordsA) {
    dState = static_cast<StateType>(WordsA[0]);
}

// ---- Repetition ---------------------------------------------------------

KPAT_RepetitionClass::KPAT_RepetitionClass(int Count, KPAT_ElementClass* ElementCP)
    : dRepeatCount(Count < -1 ? -1 : Count),
      dRepsLeft(dRepeatCount),
      dInProcess(False),
      dElementCP(ElementCP),
      dElementUntouched(true) {}

KPAT_RepetitionClass::~KPAT_RepetitionClass() { delete dElementCP; }

void KPAT_RepetitionClass::ResetState() {
    dElementCP->ResetState();
    dElementUntouched = true;
    dRepsLeft = dRepeatCount;
    dInProcess = False;
}

int KPAT_RepetitionClass::ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress,
                                        char* DestP, int MaxLength) {
    if (dRepsLeft == 0) {
        *FlagsP = KPAT_DoneBit;
        return 0;
    }
    if (dInProcess == False && dRepsLeft == -1 && Letter == KPAT_Enter) {
        *FlagsP = KPAT_DoneBit;  // Enter ends an unlimited repetition between passes
        return 0;
    }
    const bool WasUntouched = dElementUntouched;
    dElementUntouched = false;
    int Result = dElementCP->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
    if (*FlagsP & KPAT_DoneBit) {
        // The pass is over; the letter opens the next one.
        if (dRepsLeft != -1 && --dRepsLeft == 0) return 0;
        dInProcess = False;
        // A sub-element that was untouched already answered this letter from
        // its initial state; resetting it and asking again would give the
        // same answer and leave the same state (an element writes the flags
        // before it reads them, and a done answer stores nothing). Skipping
        // that second call keeps a letter's cost at most the number of
        // elements times the nesting depth: every repetition on the letter's
        // path makes at most one call into a freshly reset subtree, and in
        // such a subtree every element is called at most once. Without the
        // skip, n nested repetitions cost 2^n calls.
        if (!WasUntouched) {
            dElementCP->ResetState();
            Result = dElementCP->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
        }
    }
    if (dInProcess == False && Result == 0 && dRepsLeft == -1) *FlagsP = KPAT_DoneBit;
    if (Result != 0) dInProcess = True;
    *FlagsP &= static_cast<KPAT_FlagsType>(~KPAT_FilledBit);
    return Result;
}

void KPAT_RepetitionClass::NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const {
    const int RepsLeft = FromStart ? dRepeatCount : dRepsLeft;
    const bool InProcess = FromStart ? false : dInProcess == True;
    if (RepsLeft == 0) {
        CompleteForAll(NextP);
        return;
    }
    KPAT_NextLettersClass Now;
    dElementCP->NextLetters(&Now, FromStart);
    *NextP = Now;
    // A counted repetition in its last pass gives up what its pass gives up.
    if (RepsLeft == 1) return;
    // Otherwise a letter the pass gives up opens a new pass, offered to the
    // sub-element after a reset.
    KPAT_NextLettersClass Fresh = Now;
    if (!FromStart && !dElementUntouched && !Now.dDone.Empty()) dElementCP->NextLetters(&Fresh, True);
    NextP->dTaken = Now.dTaken | (Now.dDone & Fresh.dTaken);
    NextP->dShown = Now.dShown | (Now.dDone & Fresh.dShown);
    if (RepsLeft != -1) {
        NextP->dDone = Now.dDone & Fresh.dDone;
        return;
    }
    // Without a limit every letter that opens no pass ends the repetition,
    // except one the pass under way refuses; Enter between passes ends it
    // without asking the sub-element.
    NextP->dDone = Now.dDone & ~Fresh.dTaken;
    if (!InProcess) {
        NextP->dDone = ~NextP->dTaken;
        NextP->dDone.Add(static_cast<unsigned char>(KPAT_Enter));
    }
}

void KPAT_RepetitionClass::Accept(KPAT_TreeVisitorClass& Visitor) const { Visitor.VisitRepetition(*this); }
void KPAT_RepetitionClass::SaveState(std::int32_t* WordsA) const {
    WordsA[0] = dRepsLeft;
    WordsA[1] = dInProcess;
    WordsA[2] = dElementUntouched;
}
void KPAT_RepetitionClass::RestoreState(const std::int32_t* WordsA) {
    dRepsLeft = WordsA[0];
    dInProcess = WordsA[1] != 0 ? True : False;
    dElementUntouched = WordsA[2] != 0;
}
