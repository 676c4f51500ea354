#include "typist.h"

#include <cstring>

#include "replay.h"
#include "tree_snapshot.h"

namespace picmask {

std::size_t CharacterLength(const char* Text, std::size_t Length) {
    if (Length == 0) return 0;
    const unsigned char Lead = static_cast<unsigned char>(Text[0]);
    const std::size_t Wanted = Lead >= 0xc2 && Lead <= 0xdf ? 2 : Lead >= 0xe0 && Lead <= 0xef ? 3
                             : Lead >= 0xf0 && Lead <= 0xf4 ? 4 : 1;
    if (Wanted > Length) return 1;
    for (std::size_t Index = 1; Index < Wanted; ++Index) {
        const unsigned char Byte = static_cast<unsigned char>(Text[Index]);
        if (Byte < 0x80 || Byte > 0xbf) return 1;
    }
    return Wanted;
}

std::size_t CharacterStart(const char* Text, std::size_t Length, std::size_t Index) {
    std::size_t Start = Index;
    while (Start > 0 && Index - Start < 3) {
        const unsigned char Byte = static_cast<unsigned char>(Text[Start]);
        if (Byte < 0x80 || Byte > 0xbf) break;
        --Start;
    }
    return Start + CharacterLength(Text + Start, Length - Start) > Index ? Start : Index;
}

int OneLiteralIn(const KPAT_NextLettersClass& Next) {
    const int Shown = Next.dShown.First();
    if (Shown < 0) return -1;
    const unsigned char Literal = static_cast<unsigned char>(Shown);
    KPAT_LetterSetClass One = KPAT_LetterSetClass::None();
    One.Add(Literal);
    KPAT_LetterSetClass EitherCase = One;
    if (kpat_IsLetter(Literal)) {
        EitherCase.Add(kpat_UpperCase(Literal));
        EitherCase.Add(static_cast<unsigned char>(kpat_UpperCase(Literal) - 'A' + 'a'));
    }
    return One.Contains(Next.dShown) && EitherCase.Contains(Next.dTaken) ? Shown : -1;
}

Typist::Typist(KPAT_PictureClass& Picture, char* Output, unsigned char* Marks, std::size_t OutputSize,
               Mode Kind)
    : dPicture(Picture), dOutput(Output), dMarks(Marks), dOutputSize(OutputSize), dMode(Kind) {}

void Typist::Start() {
    dPicture.ResetState();
    Continue();
}

void Typist::Continue() {
    dSame = true;
    dPendingStart = dPendingEnd = 0;
    dAfterTyped = false;
    dDroppedP = nullptr;
    SetLength(0);
}

bool Typist::Resume(std::size_t Length, std::size_t PendingStart) {
    dSame = true;
    dLength = Length;
    dPendingStart = PendingStart < Length ? PendingStart : Length;
    dPendingEnd = Length;
    dDroppedP = nullptr;
    // Kept text that ends in a typed character (its mark says so) goes on its group.
    dAfterTyped = Length > 0 && dPendingStart == Length && dMarks != nullptr && dMarks[Length - 1] != 0 &&
                  !IsSeparator(static_cast<unsigned char>(dOutput[Length - 1]));
    return KPAT_Replay(*dPicture.thePicture, dOutput, Length) == Length;
}

Placement Typist::Place(const char* Unit, std::size_t UnitLength, const TypingRules& Rules) {
    dSpaceTakesAnyLiteral = Rules.SpaceTakesAnyLiteral;
    const bool Separator = UnitLength == 1 && IsSeparator(static_cast<unsigned char>(Unit[0]));
    // After a separator left out inside a group, the next character must
    // come after a literal, or the two groups would read as one.
    const bool MayJoin = dDroppedP != nullptr && !Separator;
    const std::size_t Before = dLength;
    const std::size_t PendingStartBefore = dPendingStart;
    const std::size_t PendingEndBefore = dPendingEnd;
    if (MayJoin) Save();
    const Placement Placed = PlaceUnit(Unit, UnitLength, Rules);
    if (MayJoin && (Placed == Placement::Refused || (Placed == Placement::Taken && !dLedIn))) {
        if (Placed == Placement::Taken) Restore(Before);
        dPendingStart = PendingStartBefore;
        dPendingEnd = PendingEndBefore;
        dAtStop = dAtDropped;
        return Refuse(dDroppedP, dDroppedLength);
    }
    switch (Placed) {
        case Placement::Taken:
            // A character placed where one literal is all the picture takes
            // is that literal, and a separator after it stands beside it.
            dDroppedP = nullptr;
            dAfterTyped = !Separator && dPendingStart == dPendingEnd &&
                          OneLiteralIn(dBeforeLetter) != static_cast<unsigned char>(dOutput[dLength - 1]);
            break;
        case Placement::SteppedOver:
            dDroppedP = nullptr;
            dAfterTyped = false;
            break;
        case Placement::Dropped:
            if (dAfterTyped && dDroppedP == nullptr) {
                dDroppedP = Unit;
                dDroppedLength = UnitLength;
                dAtDropped = dAtStop;
            }
            break;
        case Placement::Refused:
            return Refuse(Unit, UnitLength);
        case Placement::NoRoom:
            break;
    }
    return Placed;
}

Placement Typist::Refuse(const char* Unit, std::size_t UnitLength) {
    dRefusedAt = Unit;
    dRefusedLength = UnitLength;
    dDroppedP = nullptr;
    return Placement::Refused;
}

Placement Typist::PlaceUnit(const char* Unit, std::size_t UnitLength, const TypingRules& Rules) {
    const bool OneByte = UnitLength == 1;
    const char First = Unit[0];
    dLedIn = false;
    if (Rules.StepOver && !Rules.KeyFirst && OneByte && SteppedOver(First)) return Placement::SteppedOver;
    // A try that fails may leave the tree moved on; it is put back only where
    // placing goes on after the failure.
    const bool MayGoOn = OneByte && ((Rules.StepOver && Rules.KeyFirst && dPendingStart < dPendingEnd) ||
                                     (Rules.DropSeparators && IsSeparator(static_cast<unsigned char>(First))));
    if (MayGoOn) Save();
    const std::size_t Before = dLength;
    const std::size_t PendingStartBefore = dPendingStart;
    const std::size_t PendingEndBefore = dPendingEnd;
    dFull = false;
    if (TypeUnit(Unit, UnitLength, true)) return Placement::Taken;
    dAtStop = dBeforeLetter;
    if (!dFull && Rules.StepOver && Rules.KeyFirst && OneByte && SteppedOver(First)) {
        Restore(Before);
        return Placement::SteppedOver;
    }
    // Tried again after a space only where one literal is all the picture
    // takes: the space then stands for it, and chooses nothing.
    if (!dFull && Rules.LeadIn && !(OneByte && First == ' ') && OneLiteralIn(dAtStop) >= 0) {
        if (TypeByte(' ', false, dFull)) {
            KPAT_NextLettersClass AfterSpace;
            dPicture.thePicture->NextLetters(&AfterSpace, False);
            if (TypeUnit(Unit, UnitLength, true)) {
                dLedIn = true;
                return Placement::Taken;
            }
            if (Rules.TellAfterLeadIn && !dFull) dAtStop = AfterSpace;
        }
        // Still refused, or no room: the space is taken back, and with it
        // the literals it filled in, which nothing may step over now.
        SetLength(Before);
        dPendingStart = PendingStartBefore;
        dPendingEnd = PendingEndBefore;
    }
    if (dFull) return Placement::NoRoom;
    if (MayGoOn && Rules.DropSeparators && IsSeparator(static_cast<unsigned char>(First))) {
        Restore(Before);
        return Placement::Dropped;
    }
    return Placement::Refused;
}

// A letter that repeats the next literal just filled in (the literal in
// either case, or a space for it) is already in the text.
bool Typist::SteppedOver(char Letter) {
    if (dPendingStart >= dPendingEnd) return false;
    const unsigned char Literal = static_cast<unsigned char>(dOutput[dPendingStart]);
    if (Letter != ' ' && kpat_UpperCase(Literal) != kpat_UpperCase(static_cast<unsigned char>(Letter))) {
        return false;
    }
    ++dPendingStart;
    return true;
}

// The bytes of one character, each a typing call; every byte but the last
// must store itself alone, so that no literal comes between them.
bool Typist::TypeUnit(const char* Unit, std::size_t UnitLength, bool Marked) {
    const std::size_t Start = dLength;
    KPAT_NextLettersClass BeforeUnit;
    for (std::size_t Index = 0; Index < UnitLength; ++Index) {
        const std::size_t BeforeByte = dLength;
        const bool Typed = TypeByte(Unit[Index], Marked, dFull);
        if (Index == 0) BeforeUnit = dBeforeLetter;
        if (!Typed || (Index + 1 < UnitLength && dLength != BeforeByte + 1)) {
            // Refused as a whole, in the words of the state the character came in.
            dBeforeLetter = BeforeUnit;
            SetLength(Start);
            return false;
        }
    }
    // Marks for every byte of the character; the literals after it stay 0.
    if (dMarks != nullptr && dMode == Write && Marked) std::memset(dMarks + Start, 1, UnitLength);
    dPendingStart = Start + UnitLength;
    dPendingEnd = dLength;
    return true;
}

// One typing call; the characters it stores are appended. False when the
// letter is refused or the text is full (Full set). A letter other than a
// space is taken while typing exactly when a replay would take it, so the
// tree is asked first and such a refused letter never touches it.
bool Typist::TypeByte(char Letter, bool Marked, bool& Full) {
    // Asked for a space too, which typing may take as a literal: its
    // refusal is then told in the words of the state before it.
    dPicture.thePicture->NextLetters(&dBeforeLetter, False);
    if (Letter != ' ' && !dBeforeLetter.dTaken.Has(static_cast<unsigned char>(Letter))) return false;
    // A space that may not stand for just any literal is taken as itself, or
    // for the one literal the picture takes here.
    const bool SpaceAsItself = Letter == ' ' && !dSpaceTakesAnyLiteral && OneLiteralIn(dBeforeLetter) < 0;
    if (SpaceAsItself && !dBeforeLetter.dTaken.Has(' ')) return false;
    KPAT_FlagsType Flags = 0;
    const int Stored = dPicture.ProcessLetter(Letter, &Flags, True, dScratchA, FormatMaxLength);
    if (Stored <= 0) return false;
    // Typed, a space can still stand for an alternative's literal where
    // another alternative takes it as itself ({x,@}): that is a choice.
    if (SpaceAsItself && dScratchA[0] != ' ') return false;
    // The letter and its literals; a NUL taken by '@' is one of them.
    const std::size_t Count = static_cast<std::size_t>(Stored);
    if (Count >= dOutputSize - dLength) {
        Full = true;
        return false;
    }
    if (dMode == Write) {
        std::memcpy(dOutput + dLength, dScratchA, Count);
        if (dMarks != nullptr) {
            std::memset(dMarks + dLength, 0, Count);
            dMarks[dLength] = Marked ? 1 : 0;
        }
    } else if (std::memcmp(dOutput + dLength, dScratchA, Count) != 0) {
        dSame = false;
    }
    dPendingStart = dLength + 1;
    SetLength(dLength + Count);
    dPendingEnd = dLength;
    return true;
}

void Typist::Save() { dSaved = KPAT_SaveTree(*dPicture.thePicture, dSavedA, SavedRoom); }

// Back to the state the text had before the character: the saved state, or
// for a tree too large to save on the stack, the text replayed.
void Typist::Restore(std::size_t Length) {
    SetLength(Length);
    if (dSaved) {
        KPAT_RestoreTree(*dPicture.thePicture, dSavedA);
    } else {
        KPAT_Replay(*dPicture.thePicture, dOutput, Length);
    }
}

void Typist::SetLength(std::size_t Length) {
    dLength = Length;
    if (dMode == Write) dOutput[Length] = '\0';
}

bool TypeValue(Typist& Typing, const char* Value, std::size_t Length, const TypingRules& Rules,
               std::size_t* StopP, std::size_t* DroppedP, std::size_t* UnitP) {
    Typing.Start();
    for (std::size_t Index = 0; Index < Length;) {
        *StopP = Index;
        const std::size_t Unit = Rules.WholeCharacters ? CharacterLength(Value + Index, Length - Index) : 1;
        const Placement Placed = Typing.Place(Value + Index, Unit, Rules);
        if (Placed == Placement::NoRoom) {
            if (UnitP != nullptr) *UnitP = Unit;
            return false;
        }
        if (Placed == Placement::Refused) {
            *StopP = static_cast<std::size_t>(Typing.RefusedAt() - Value);
            if (UnitP != nullptr) *UnitP = Typing.RefusedLength();
            return false;
        }
        if (Placed == Placement::Dropped) ++*DroppedP;
        Index += Unit;
    }
    *StopP = Length;
    return true;
}

bool MayEndHere(const KPAT_PictureClass& Picture) {
    KPAT_NextLettersClass Next;
    Picture.thePicture->NextLetters(&Next, False);
    return Next.dDone.Has(static_cast<unsigned char>(KPAT_Enter));
}

bool TypesToItself(KPAT_PictureClass& Picture, char* Text, std::size_t Length, const TypingRules& Rules) {
    Typist Retyping(Picture, Text, nullptr, Length + 1, Typist::Compare);
    std::size_t Stop = 0;
    std::size_t Dropped = 0;
    return TypeValue(Retyping, Text, Length, Rules, &Stop, &Dropped, nullptr) && Retyping.Same() &&
           Retyping.Length() == Length && Dropped == 0 && MayEndHere(Picture);
}

}  // namespace picmask
