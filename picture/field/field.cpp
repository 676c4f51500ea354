#include <picmask/field.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "byte_classes.h"
#include "element.h"
#include "replay.h"
#include "text_out.h"
#include "tree_snapshot.h"
#include "typist.h"

namespace picmask {

namespace {

// Literals after the typed characters of an edit may be left out and typed
// again; the typed characters themselves may not be lost.
constexpr TypingRules RetypeRules = {true, true, true, true, true, true, false};

}  // namespace

struct FieldStorage {
    FieldStorage(KPAT_PictureClass& PictureIn, std::size_t CapacityIn, FieldMode ModeIn)
        : Picture(PictureIn), Capacity(CapacityIn), Mode(ModeIn) {}
    ~FieldStorage() {
        delete[] Text;
        delete[] Marks;
        delete[] NewText;
        delete[] NewMarks;
        delete[] WordsA;
    }
    bool Allocate();

    KPAT_PictureClass& Picture;
    std::size_t Capacity;
    FieldMode Mode;
    // The text and, for each byte, 1 where the user typed it, 0 where the
    // picture filled in a literal. An edit builds the next text in NewText.
    char* Text = nullptr;
    unsigned char* Marks = nullptr;
    char* NewText = nullptr;
    unsigned char* NewMarks = nullptr;
    std::size_t Length = 0;
    std::size_t Caret = 0;
    std::size_t Anchor = 0;
    // The first literal before the caret that a key repeating it steps over.
    std::size_t StepFrom = 0;
    // Whole-tree states, for asking what the rest of the picture is.
    KPAT_TreeSnapshotClass Snapshot;
    std::int32_t* WordsA = nullptr;  // three snapshots side by side
    // One byte of each class of bytes that no position tells apart: asking
    // where each byte a position takes leads, one of a class answers for all.
    unsigned char ClassBytesA[256] = {};
    std::size_t Classes = 0;
};

namespace {

// The first byte of each of the picture's byte classes, in ClassBytesA; the
// number of classes, or 0 without memory.
std::size_t FindClassBytes(KPAT_ElementClass& Root, unsigned char* ClassBytesA) {
    unsigned char ClassOfA[256];
    const std::size_t Classes = KPAT_TreeByteClasses(Root, ClassOfA);
    bool SeenA[256] = {};
    std::size_t Found = 0;
    for (int Byte = 0; Byte < 256 && Classes != 0; ++Byte) {
        if (SeenA[ClassOfA[Byte]]) continue;
        SeenA[ClassOfA[Byte]] = true;
        ClassBytesA[Found++] = static_cast<unsigned char>(Byte);
    }
    return Classes;
}

}  // namespace

bool FieldStorage::Allocate() {
    const std::size_t Room = Capacity + 1;
    Text = new (std::nothrow) char[Room];
    Marks = new (std::nothrow) unsigned char[Room];
    NewText = new (std::nothrow) char[Room];
    NewMarks = new (std::nothrow) unsigned char[Room];
    if (Text == nullptr || Marks == nullptr || NewText == nullptr || NewMarks == nullptr) return false;
    Text[0] = '\0';
    if (Picture.thePicture == nullptr) return true;
    if (!Snapshot.Prepare(*Picture.thePicture)) return false;
    WordsA = new (std::nothrow) std::int32_t[3 * Snapshot.Words() + 1];
    if (WordsA == nullptr) return false;
    Classes = FindClassBytes(*Picture.thePicture, ClassBytesA);
    return Classes != 0;
}

Field::Field(KPAT_PictureClass& Picture, std::size_t Capacity, FieldMode Mode)
    : dStorage(new (std::nothrow) FieldStorage(Picture, Capacity, Mode)) {
    if (dStorage != nullptr && !dStorage->Allocate()) {
        delete dStorage;
        dStorage = nullptr;
    }
}

Field::~Field() { delete dStorage; }

bool Field::Ready() const { return dStorage != nullptr; }
FieldMode Field::Mode() const { return dStorage != nullptr ? dStorage->Mode : FieldMode::Forgiving; }
void Field::SetMode(FieldMode Mode) {
    if (dStorage != nullptr) dStorage->Mode = Mode;
}
const char* Field::Text() const { return dStorage != nullptr ? dStorage->Text : ""; }
std::size_t Field::Length() const { return dStorage != nullptr ? dStorage->Length : 0; }
std::size_t Field::Caret() const { return dStorage != nullptr ? dStorage->Caret : 0; }
std::size_t Field::Anchor() const { return dStorage != nullptr ? dStorage->Anchor : 0; }

namespace {

// One edit of a field: the next text is built beside the present one and
// takes its place only when every character found its place.
class Edit {
public:
    explicit Edit(FieldStorage& S) : dS(S), dTyping(S.Picture, S.NewText, S.NewMarks, S.Capacity + 1) {}

    // Keeps Text[0, From), replayed, as the start of the next text.
    bool KeepBefore(std::size_t From, std::size_t PendingStart) {
        std::memcpy(dS.NewText, dS.Text, From);
        std::memcpy(dS.NewMarks, dS.Marks, From);
        dS.NewText[From] = '\0';
        return dTyping.Resume(From, PendingStart);
    }
    void StartEmpty() { dTyping.Start(); }

    // Places the characters of Text; false at the first that cannot be placed.
    bool Place(const char* Text, std::size_t Length, const TypingRules& Rules) {
        for (std::size_t Index = 0; Index < Length;) {
            const std::size_t Unit = Rules.WholeCharacters ? CharacterLength(Text + Index, Length - Index) : 1;
            const Placement Placed = dTyping.Place(Text + Index, Unit, Rules);
            if (Placed == Placement::Refused || Placed == Placement::NoRoom) {
                dNoRoom = Placed == Placement::NoRoom;
                dRefusedP = dNoRoom ? Text + Index : dTyping.RefusedAt();
                dRefusedLength = dNoRoom ? Unit : dTyping.RefusedLength();
                return false;
            }
            Index += Unit;
        }
        return true;
    }

    // The characters the user typed in Text[From, end), typed again.
    bool Retype(std::size_t From) {
        for (std::size_t Index = From; Index < dS.Length;) {
            if (dS.Marks[Index] == 0) {
                ++Index;
                continue;
            }
            std::size_t Unit = CharacterLength(dS.Text + Index, dS.Length - Index);
            if (!Place(dS.Text + Index, Unit, RetypeRules)) return false;
            Index += Unit;
        }
        return true;
    }

    // Literals at the end with nothing typed after them go.
    void TrimFilledIn() {
        std::size_t Length = dTyping.Length();
        while (Length > 0 && dS.NewMarks[Length - 1] == 0) --Length;
        dS.NewText[Length] = '\0';
        dTrimmedLength = Length;
    }

    std::size_t Length() const { return dTrimmedLength != NotTrimmed ? dTrimmedLength : dTyping.Length(); }
    std::size_t PendingStart() const { return dTyping.PendingStart(); }
    const char* RefusedP() const { return dRefusedP; }
    std::size_t RefusedLength() const { return dRefusedLength; }
    bool NoRoom() const { return dNoRoom; }
    // What the picture took in the state the refused character was told in.
    const KPAT_NextLettersClass& AtStop() const { return dTyping.AtStop(); }

private:
    static constexpr std::size_t NotTrimmed = ~std::size_t{0};
    FieldStorage& dS;
    Typist dTyping;
    const char* dRefusedP = nullptr;
    std::size_t dRefusedLength = 0;
    bool dNoRoom = false;
    std::size_t dTrimmedLength = NotTrimmed;
};

bool AnyTyped(const FieldStorage& S, std::size_t From) {
    for (std::size_t Index = From; Index < S.Length; ++Index) {
        if (S.Marks[Index] != 0) return true;
    }
    return false;
}

// The first of the literals the picture filled in right before Index.
std::size_t FilledRunStart(const FieldStorage& S, std::size_t Index) {
    while (Index > 0 && S.Marks[Index - 1] == 0) --Index;
    return Index;
}

// A taken change, with the check of the field's text as it now stands.
FieldChange Answer(FieldStorage& S, bool Changed, const CheckResult& Checked) {
    FieldChange Change = {};
    Change.Taken = true;
    Change.Changed = Changed;
    Change.Caret = S.Caret;
    Change.Checked = Checked;
    DescribeCheck(S.Picture, S.Text, S.Length, Checked, Change.Reason, sizeof Change.Reason);
    return Change;
}

FieldChange Answer(FieldStorage& S, bool Changed) {
    return Answer(S, Changed, CheckValue(S.Picture, S.Text, S.Length));
}

FieldChange Refusal(FieldStorage& S) {
    FieldChange Change = {};
    Change.Taken = false;
    Change.Caret = S.Caret;
    Change.Checked = CheckValue(S.Picture, S.Text, S.Length);
    return Change;
}

// A character refused after the text Edit had built, in the words of the
// state the typist tells it in (see TypingRules::TellAfterLeadIn).
FieldChange RefusedCharacter(FieldStorage& S, const Edit& Made) {
    FieldChange Change = Refusal(S);
    if (Made.NoRoom()) {
        BoundedText Out(Change.Reason, sizeof Change.Reason);
        Out.Add("no room for more than ");
        AddNumber(Out, S.Capacity);
        Out.Add(S.Capacity == 1 ? " character" : " characters");
        return Change;
    }
    DescribeRefusal(Made.AtStop(), Made.RefusedP(), Made.RefusedLength(), Change.Reason, sizeof Change.Reason);
    return Change;
}

// The next text takes the place of the present one, unless it does not read
// back as it was typed (typing and replaying can take different roads):
// check must not refuse it, and text placed as a formatted value must also
// keep format's truth (check agrees on complete or not, and a complete text
// types to itself), so that a paste gives what `picmask format` gives.
FieldChange Commit(FieldStorage& S, const Edit& Made, std::size_t Caret, std::size_t StepFrom, bool FormatTruth) {
    const std::size_t Length = Made.Length();
    // Asked before the check replays: the state the typing reached.
    const ValueStatus Typed = MayEndHere(S.Picture) ? ValueStatus::Complete : ValueStatus::Incomplete;
    const CheckResult Checked = CheckValue(S.Picture, S.NewText, Length);
    bool Disagrees = Checked.Status == ValueStatus::Refused;
    if (!Disagrees && FormatTruth) {
        Disagrees = Checked.Status != Typed ||
                    (Typed == ValueStatus::Complete && !TypesToItself(S.Picture, S.NewText, Length, ForgivingFormatRules));
    }
    if (Disagrees) {
        FieldChange Change = Refusal(S);
        FormatResult Told = {};
        Told.Status = Typed;
        Told.Length = Length;
        Told.CheckDisagrees = true;
        Told.Checked = Checked;
        std::size_t Column = 0;
        DescribeFormat(S.Picture, S.NewText, S.NewText, Told, Change.Reason, sizeof Change.Reason, &Column);
        return Change;
    }
    const bool Changed = Length != S.Length || std::memcmp(S.Text, S.NewText, Length) != 0;
    char* TextP = S.Text;
    S.Text = S.NewText;
    S.NewText = TextP;
    unsigned char* MarksP = S.Marks;
    S.Marks = S.NewMarks;
    S.NewMarks = MarksP;
    S.Length = Length;
    S.Text[Length] = '\0';
    std::size_t At = Caret < Length ? Caret : Length;
    // Typed bytes can join those after them into one character: the caret
    // goes after that character, never inside it.
    if (At < Length) {
        const std::size_t Start = CharacterStart(S.Text, Length, At);
        if (Start < At) At = Start + CharacterLength(S.Text + Start, Length - Start);
    }
    S.Caret = S.Anchor = At;
    S.StepFrom = StepFrom < S.Caret ? StepFrom : S.Caret;
    return Answer(S, Changed, Checked);  // the check of the text just committed
}

// Forgiving: Text[From, To) gives way to Added, whose characters are placed
// with Rules; the typed characters after To follow. FormatTruth: Added is a
// value being formatted (a paste, a set text).
FieldChange Replace(FieldStorage& S, std::size_t From, std::size_t To, const char* Added,
                    std::size_t AddedLength, const TypingRules& Rules, bool FormatTruth = false) {
    Edit Made(S);
    const bool AtEnd = From == S.Length && S.Caret == S.Length && S.Anchor == S.Length;
    if (!Made.KeepBefore(From, AtEnd ? S.StepFrom : FilledRunStart(S, From))) return Refusal(S);
    if (!Made.Place(Added, AddedLength, Rules)) return RefusedCharacter(S, Made);
    std::size_t Caret = Made.Length();
    const std::size_t StepFrom = Made.PendingStart();
    if (AddedLength == 0 && !AnyTyped(S, To)) {
        Made.TrimFilledIn();
        Caret = Made.Length();
    }
    if (!Made.Retype(To)) return RefusedCharacter(S, Made);
    return Commit(S, Made, Caret, StepFrom, FormatTruth);
}

// Strict: the edited text formatted as the tester would type it, each
// character whole.
FieldChange ReplaceStrictly(FieldStorage& S, std::size_t From, std::size_t To, const char* Added,
                            std::size_t AddedLength) {
    Edit Made(S);
    Made.StartEmpty();
    const TypingRules& Rules = StrictFormatRules;
    if (!Made.Place(S.Text, From, Rules) || !Made.Place(Added, AddedLength, Rules)) return RefusedCharacter(S, Made);
    const std::size_t Caret = Made.Length();
    if (!Made.Place(S.Text + To, S.Length - To, Rules)) return RefusedCharacter(S, Made);
    return Commit(S, Made, Caret, Made.Length(), false);
}

std::size_t SelectionStart(const FieldStorage& S) { return S.Anchor < S.Caret ? S.Anchor : S.Caret; }
std::size_t SelectionEnd(const FieldStorage& S) { return S.Anchor < S.Caret ? S.Caret : S.Anchor; }

// A picture that does not compile refuses every change.
FieldChange NotCompiled(FieldStorage& S) {
    FieldChange Change = Refusal(S);
    DescribeNext(S.Picture, Change.Reason, sizeof Change.Reason);
    return Change;
}

// Added in place of the selection: keys (typed with the key rules) or text.
FieldChange ReplaceSelection(FieldStorage& S, const char* Added, std::size_t AddedLength, bool Keys) {
    if (S.Picture.thePicture == nullptr) return NotCompiled(S);
    const std::size_t From = SelectionStart(S);
    const std::size_t To = SelectionEnd(S);
    if (S.Mode == FieldMode::Strict) {
        // Only a key at the end is the tester's typing call.
        if (!Keys || From != S.Length) return ReplaceStrictly(S, From, To, Added, AddedLength);
        return Replace(S, From, To, Added, AddedLength, StrictKeyRules);
    }
    if (Keys) return Replace(S, From, To, Added, AddedLength, ForgivingKeyRules);
    return Replace(S, From, To, Added, AddedLength, ForgivingFormatRules, true);
}

// The tester's Backspace: the last character goes, literal or not.
FieldChange RemoveLastCharacter(FieldStorage& S) {
    if (S.Length == 0) return Answer(S, false);
    S.Length = CharacterStart(S.Text, S.Length, S.Length - 1);
    S.Text[S.Length] = '\0';
    S.Caret = S.Anchor = S.StepFrom = S.Length;
    return Answer(S, true);
}

}  // namespace

void Field::Select(std::size_t Anchor, std::size_t Caret) {
    if (dStorage == nullptr) return;
    FieldStorage& S = *dStorage;
    auto Clamp = [&](std::size_t At) {
        if (At >= S.Length) return S.Length;
        return CharacterStart(S.Text, S.Length, At);
    };
    const std::size_t NewCaret = Clamp(Caret);
    if (NewCaret != S.Caret) S.StepFrom = FilledRunStart(S, NewCaret);
    S.Anchor = Clamp(Anchor);
    S.Caret = NewCaret;
}

FieldChange Field::Type(const char* Key, std::size_t KeyLength) {
    if (dStorage == nullptr) return {};
    FieldStorage& S = *dStorage;
    return ReplaceSelection(S, Key, KeyLength, true);
}

FieldChange Field::Insert(const char* Text, std::size_t Length) {
    if (dStorage == nullptr) return {};
    return ReplaceSelection(*dStorage, Text, Length, false);
}

FieldChange Field::DeleteBackward() {
    if (dStorage == nullptr) return {};
    FieldStorage& S = *dStorage;
    if (S.Picture.thePicture == nullptr) return NotCompiled(S);
    if (S.Anchor != S.Caret) return ReplaceSelection(S, "", 0, false);
    if (S.Mode == FieldMode::Strict) {
        if (S.Caret == S.Length) return RemoveLastCharacter(S);
        if (S.Caret == 0) return Answer(S, false);
        return ReplaceStrictly(S, CharacterStart(S.Text, S.Length, S.Caret - 1), S.Caret, "", 0);
    }
    // The last typed character before the caret, and the literals after it.
    std::size_t Typed = S.Caret;
    while (Typed > 0 && S.Marks[Typed - 1] == 0) --Typed;
    if (Typed == 0) {
        // Only literals before the caret: they go when nothing typed follows.
        if (S.Caret == 0 || AnyTyped(S, S.Caret)) return Answer(S, false);
        return Replace(S, 0, S.Caret, "", 0, ForgivingFormatRules);
    }
    return Replace(S, CharacterStart(S.Text, S.Length, Typed - 1), S.Caret, "", 0, ForgivingFormatRules);
}

FieldChange Field::DeleteForward() {
    if (dStorage == nullptr) return {};
    FieldStorage& S = *dStorage;
    if (S.Picture.thePicture == nullptr) return NotCompiled(S);
    if (S.Anchor != S.Caret) return ReplaceSelection(S, "", 0, false);
    if (S.Caret == S.Length) return Answer(S, false);
    const std::size_t Next = S.Caret + CharacterLength(S.Text + S.Caret, S.Length - S.Caret);
    if (S.Mode == FieldMode::Strict) return ReplaceStrictly(S, S.Caret, Next, "", 0);
    // The first typed character after the caret, with the literals before it.
    std::size_t Typed = S.Caret;
    while (Typed < S.Length && S.Marks[Typed] == 0) ++Typed;
    if (Typed == S.Length) return Answer(S, false);
    return Replace(S, S.Caret, Typed + CharacterLength(S.Text + Typed, S.Length - Typed), "", 0,
                   ForgivingFormatRules);
}

FieldChange Field::SetText(const char* Text, std::size_t Length) {
    if (dStorage == nullptr) return {};
    FieldStorage& S = *dStorage;
    const std::size_t OldAnchor = S.Anchor;
    const std::size_t OldCaret = S.Caret;
    S.Anchor = 0;
    S.Caret = S.Length;
    FieldChange Change = ReplaceSelection(S, Text, Length, false);
    if (!Change.Taken) {
        S.Anchor = OldAnchor;
        S.Caret = Change.Caret = OldCaret;
    }
    return Change;
}

FieldChange Field::State() {
    if (dStorage == nullptr) return {};
    return Answer(*dStorage, false);
}

namespace {

// The kind of position the picture offers next, from the bytes it takes:
// 0 when they are not one mask position's class or one literal.
enum class PositionKind { None, Mask, Literal };

PositionKind KindOf(const KPAT_NextLettersClass& Next, unsigned char* LiteralP) {
    const KPAT_LetterSetClass& Taken = Next.dTaken;
    const KPAT_LetterSetClass Digits = KPAT_LetterSetClass::Range('0', '9');
    const KPAT_LetterSetClass Letters =
        KPAT_LetterSetClass::Range('A', 'Z') | KPAT_LetterSetClass::Range('a', 'z');
    KPAT_LetterSetClass AnyButEnter = KPAT_LetterSetClass::All();
    KPAT_LetterSetClass EnterOnly = KPAT_LetterSetClass::None();
    EnterOnly.Add(static_cast<unsigned char>(KPAT_Enter));
    AnyButEnter = AnyButEnter & ~EnterOnly;
    auto Same = [](const KPAT_LetterSetClass& A, const KPAT_LetterSetClass& B) {
        return (A & ~B).Empty() && (B & ~A).Empty();
    };
    if (Same(Taken, Digits) || Same(Taken, Letters) || Same(Taken, AnyButEnter)) return PositionKind::Mask;
    const int Literal = OneLiteralIn(Next);
    if (Literal < 0) return PositionKind::None;
    *LiteralP = static_cast<unsigned char>(Literal);
    return PositionKind::Literal;
}

}  // namespace

std::size_t Field::Raw(char* Out, std::size_t OutSize) const {
    if (OutSize > 0) Out[0] = '\0';
    if (dStorage == nullptr || dStorage->Picture.thePicture == nullptr) return 0;
    const FieldStorage& S = *dStorage;
    KPAT_ElementClass& Root = *S.Picture.thePicture;
    Root.ResetState();
    std::size_t Length = 0;
    for (std::size_t Index = 0; Index < S.Length; ++Index) {
        const unsigned char Byte = static_cast<unsigned char>(S.Text[Index]);
        KPAT_NextLettersClass Next;
        Root.NextLetters(&Next, False);
        // A space or punctuation typed where the picture shows it as a literal is the picture's.
        const bool Literal = IsSeparator(Byte) && Next.dShown.Has(Byte);
        if (S.Marks[Index] != 0 && !Literal) {
            if (Length + 1 < OutSize) Out[Length] = static_cast<char>(Byte);
            ++Length;
        }
        KPAT_FlagsType Flags = 0;
        Root.ProcessLetter(static_cast<char>(Byte), &Flags, False, nullptr, 0);
    }
    if (OutSize > 0) Out[Length < OutSize ? Length : OutSize - 1] = '\0';
    return Length;
}

FieldRest Field::Rest(char Blank, char* Out, std::size_t OutSize) {
    FieldRest Rest = {false, 0};
    if (OutSize == 0) return Rest;
    Out[0] = '\0';
    if (dStorage == nullptr) return Rest;
    FieldStorage& S = *dStorage;
    if (S.Picture.thePicture == nullptr) {
        Rest.Length = DescribeNext(S.Picture, Out, OutSize);
        return Rest;
    }
    KPAT_ElementClass& Root = *S.Picture.thePicture;
    const std::size_t Words = S.Snapshot.Words();
    std::int32_t* BeforeA = S.WordsA;
    std::int32_t* AfterA = S.WordsA + Words;
    std::int32_t* ProbeA = S.WordsA + 2 * Words;
    KPAT_Replay(Root, S.Text, S.Length);
    std::size_t Length = 0;
    bool Fixed = false;
    for (;;) {
        KPAT_NextLettersClass Next;
        Root.NextLetters(&Next, False);
        const bool MayEnd = Next.dDone.Has(static_cast<unsigned char>(KPAT_Enter));
        if (Next.dTaken.Empty()) {
            Fixed = MayEnd;
            break;
        }
        unsigned char Literal = 0;
        const PositionKind Kind = MayEnd ? PositionKind::None : KindOf(Next, &Literal);
        if (Kind == PositionKind::None || Length + 1 >= OutSize) break;
        // Every byte the position takes must lead to one and the same state:
        // asked of one byte of each class.
        S.Snapshot.Save(BeforeA);
        bool First = true;
        bool OneState = true;
        KPAT_FlagsType Flags = 0;
        for (std::size_t Class = 0; Class < S.Classes && OneState; ++Class) {
            const unsigned char Byte = S.ClassBytesA[Class];
            if (!Next.dTaken.Has(Byte)) continue;
            S.Snapshot.Restore(BeforeA);
            Root.ProcessLetter(static_cast<char>(Byte), &Flags, False, nullptr, 0);
            S.Snapshot.Save(First ? AfterA : ProbeA);
            OneState = First || std::memcmp(AfterA, ProbeA, Words * sizeof *ProbeA) == 0;
            First = false;
        }
        if (!OneState) break;
        S.Snapshot.Restore(AfterA);
        Out[Length++] = Kind == PositionKind::Mask ? Blank : static_cast<char>(Literal);
    }
    if (Fixed) {
        Out[Length] = '\0';
        Rest.Fixed = true;
        Rest.Length = Length;
        return Rest;
    }
    KPAT_Replay(Root, S.Text, S.Length);
    Rest.Length = DescribeNext(S.Picture, Out, OutSize);
    return Rest;
}

}  // namespace picmask
