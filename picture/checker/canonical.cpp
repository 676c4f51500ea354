// The canonical table, built breadth first from the reset tree by the
// typist itself: each state is typed every byte below 0x80 under the strict
// rules, and a step stands only when typing stores that byte first. What it
// stores after it (the literals it fills in) the value must repeat, byte for
// byte, before anything else is typed.
#include "canonical.h"

#include <cstring>
#include <new>

#include "growing_array.h"
#include "snapshot_table.h"
#include "tree_snapshot.h"
#include "typist.h"

namespace picmask {
namespace checker_detail {
namespace {

// Beyond these the table is not built and canonical values are judged on
// the tree: building types every state once for each kind of byte.
constexpr std::size_t kMostStates = 256;
constexpr std::size_t kMostTreeWords = 1024;
// Literals filled in ahead of the value, at most; more and the table is not built.
constexpr std::size_t kMostPending = 15;
constexpr std::size_t kAsciiBytes = 128;
constexpr std::uint16_t kNoState = 0xFFFF;

std::size_t TreeWords(const KPAT_ElementClass& Root) {
    std::size_t Words = 0;
    KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
        Words += static_cast<std::size_t>(Element.StateWords());
    });
    return Words;
}

// Builds the steps of every state into StepsA (kAsciiBytes a state).
class Builder {
public:
    Builder(KPAT_PictureClass& Picture, std::size_t Words, const unsigned char* CheckClassOfA)
        : dPicture(Picture), dRoot(*Picture.thePicture), dWords(Words), dKeyWords(Words + 1 + kMostPending),
          dStates(dKeyWords, kMostStates), dTyping(Picture, dTextA, nullptr, sizeof dTextA) {
        // Typing tells bytes apart as check does (the positions that take
        // them), and besides by case, which decides what & and ! store and
        // whether a literal is repeated exactly, and a space, which may
        // stand for a literal.
        for (std::size_t Byte = 0; Byte < kAsciiBytes; ++Byte) {
            std::size_t Other = 0;
            while (CheckClassOfA[Other] != CheckClassOfA[Byte] || KindOf(Other) != KindOf(Byte)) ++Other;
            dFirstOfKindA[Byte] = static_cast<unsigned char>(Other);
        }
    }

    enum class Outcome { Built, TooLarge, OutOfMemory };

    Outcome Run(GrowingArray<std::uint16_t>& StepsA, GrowingArray<bool>& MayEndA) {
        std::int32_t* KeyA = new (std::nothrow) std::int32_t[dKeyWords];
        if (KeyA == nullptr || !dStates.Allocate()) {
            delete[] KeyA;
            return Outcome::OutOfMemory;
        }
        std::memset(KeyA, 0, dKeyWords * sizeof(std::int32_t));
        dPicture.ResetState();
        if (!dSettler.Prepare(dRoot)) {
            delete[] KeyA;
            return Outcome::OutOfMemory;
        }
        KPAT_SaveTree(dRoot, KeyA, dWords);
        Outcome Result = dStates.Intern(KeyA) < 0 ? Outcome::OutOfMemory : Outcome::Built;
        for (std::size_t State = 0; Result == Outcome::Built && State < dStates.Count(); ++State) {
            if (!StepsA.AppendCopies(kAsciiBytes, kNoState) || !MayEndA.AppendCopies(1, false)) {
                Result = Outcome::OutOfMemory;
                break;
            }
            // A byte of each kind is typed; the others of its kind step alike.
            std::uint16_t* RowA = &StepsA[State * kAsciiBytes];
            for (std::size_t Byte = 0; Result == Outcome::Built && Byte < kAsciiBytes; ++Byte) {
                const unsigned char First = dFirstOfKindA[Byte];
                if (First == Byte) Result = Step(State, First, KeyA, &RowA[Byte]);
                else RowA[Byte] = RowA[First];
            }
            const std::int32_t* StateKeyA = dStates.Of(static_cast<std::int32_t>(State));
            if (StateKeyA[dWords] == 0) {
                KPAT_RestoreTree(dRoot, StateKeyA);
                MayEndA[State] = MayEndHere(dPicture);
            }
        }
        delete[] KeyA;
        return Result;
    }

private:
    // The state after Byte from State, in *NextP (kNoState when typing
    // does not store Byte as itself there).
    Outcome Step(std::size_t State, unsigned char Byte, std::int32_t* KeyA, std::uint16_t* NextP) {
        const std::int32_t* FromA = dStates.Of(static_cast<std::int32_t>(State));
        const std::int32_t Pending = FromA[dWords];
        std::memset(KeyA, 0, dKeyWords * sizeof(std::int32_t));
        if (Pending > 0) {
            // A literal filled in ahead: the value repeats it exactly, or
            // typing stored something else here.
            if (FromA[dWords + 1] != Byte) return Outcome::Built;
            std::memcpy(KeyA, FromA, dWords * sizeof(std::int32_t));
            KeyA[dWords] = Pending - 1;
            std::memcpy(KeyA + dWords + 1, FromA + dWords + 2, static_cast<std::size_t>(Pending - 1) * sizeof(std::int32_t));
        } else {
            KPAT_RestoreTree(dRoot, FromA);
            dTyping.Continue();
            const char Letter = static_cast<char>(Byte);
            if (dTyping.Place(&Letter, 1, StrictFormatRules) != Placement::Taken || dTextA[0] != Letter) {
                return Outcome::Built;
            }
            const std::size_t Filled = dTyping.Length() - 1;
            if (Filled > kMostPending) return Outcome::TooLarge;
            KPAT_SaveTree(dRoot, KeyA, dWords);
            // States that answer alike are one (see KPAT_SnapshotSettlerClass).
            dSettler.Settle(KeyA);
            KeyA[dWords] = static_cast<std::int32_t>(Filled);
            for (std::size_t Index = 0; Index < Filled; ++Index) {
                KeyA[dWords + 1 + Index] = static_cast<unsigned char>(dTextA[1 + Index]);
            }
        }
        const int Next = dStates.Intern(KeyA);
        if (Next < 0) return Next == -1 ? Outcome::TooLarge : Outcome::OutOfMemory;
        *NextP = static_cast<std::uint16_t>(Next);
        return Outcome::Built;
    }

    static int KindOf(std::size_t Byte) {
        if (Byte == ' ') return 1;
        if (Byte >= 'a' && Byte <= 'z') return 2;
        if (Byte >= 'A' && Byte <= 'Z') return 3;
        return 0;
    }

    KPAT_PictureClass& dPicture;
    KPAT_ElementClass& dRoot;
    std::size_t dWords;
    std::size_t dKeyWords;  // a state's: the tree's words, the count of literals to repeat, those literals
    unsigned char dFirstOfKindA[kAsciiBytes];  // the first byte that types as each byte does
    SnapshotTable dStates;
    KPAT_SnapshotSettlerClass dSettler;
    // Room for a space standing for a literal, the character and what each fills in.
    char dTextA[2 * (FormatMaxLength + 1) + 2];
    Typist dTyping;
};

}  // namespace

CanonicalTable* CanonicalTable::Build(KPAT_PictureClass& Picture, const unsigned char* CheckClassOfA,
                                      bool* OutOfMemoryP) {
    *OutOfMemoryP = false;
    if (!Picture.valid) return nullptr;
    const std::size_t Words = TreeWords(*Picture.thePicture);
    if (Words > kMostTreeWords) return nullptr;
    GrowingArray<std::uint16_t> StepsA;
    GrowingArray<bool> MayEndA;
    Builder* BuilderP = new (std::nothrow) Builder(Picture, Words, CheckClassOfA);
    const Builder::Outcome Result = BuilderP != nullptr ? BuilderP->Run(StepsA, MayEndA) : Builder::Outcome::OutOfMemory;
    delete BuilderP;
    if (Result != Builder::Outcome::Built) {
        *OutOfMemoryP = Result == Builder::Outcome::OutOfMemory;
        return nullptr;
    }
    CanonicalTable* TableP = new (std::nothrow) CanonicalTable;
    if (TableP == nullptr || !TableP->Compress(StepsA, MayEndA)) {
        delete TableP;
        *OutOfMemoryP = true;
        return nullptr;
    }
    return TableP;
}

// Bytes whose steps agree in every state share a column.
bool CanonicalTable::Compress(const GrowingArray<std::uint16_t>& StepsA, const GrowingArray<bool>& MayEndA) {
    dStates = MayEndA.Count();
    unsigned char FirstOfClassA[kAsciiBytes] = {};
    for (std::size_t Byte = 0; Byte < kAsciiBytes; ++Byte) {
        std::size_t Class = 0;
        for (; Class < dClasses; ++Class) {
            const std::size_t Other = FirstOfClassA[Class];
            std::size_t State = 0;
            while (State < dStates && StepsA[State * kAsciiBytes + Byte] == StepsA[State * kAsciiBytes + Other]) ++State;
            if (State == dStates) break;
        }
        if (Class == dClasses) FirstOfClassA[dClasses++] = static_cast<unsigned char>(Byte);
        dClassOfA[Byte] = static_cast<unsigned char>(Class);
    }
    for (std::size_t Byte = kAsciiBytes; Byte < 256; ++Byte) dClassOfA[Byte] = kTreeClass;
    dTableA = new (std::nothrow) std::uint16_t[dStates * dClasses];
    dMayEndA = new (std::nothrow) bool[dStates];
    if (dTableA == nullptr || dMayEndA == nullptr) return false;
    // Entries are the next state's row, so that a step is one load.
    for (std::size_t State = 0; State < dStates; ++State) {
        dMayEndA[State] = MayEndA[State];
        for (std::size_t Class = 0; Class < dClasses; ++Class) {
            const std::uint16_t Next = StepsA[State * kAsciiBytes + FirstOfClassA[Class]];
            dTableA[State * dClasses + Class] =
                Next == kNoState ? kDead : static_cast<std::uint16_t>(Next * dClasses);
        }
    }
    return true;
}

CanonicalTable::~CanonicalTable() {
    delete[] dTableA;
    delete[] dMayEndA;
}

CanonicalTable::Verdict CanonicalTable::Judge(const unsigned char* ValueP, std::size_t Length) const {
    std::size_t Row = 0;
    for (std::size_t Index = 0; Index < Length; ++Index) {
        const unsigned char Class = dClassOfA[ValueP[Index]];
        if (Class == kTreeClass) return Verdict::AskTheTree;
        const std::uint16_t Next = dTableA[Row + Class];
        if (Next == kDead) return Verdict::NotCanonical;
        Row = Next;
    }
    return dMayEndA[Row / dClasses] ? Verdict::Canonical : Verdict::NotCanonical;
}

std::size_t CanonicalTable::Bytes() const {
    return sizeof(CanonicalTable) + dStates * dClasses * sizeof(std::uint16_t) + dStates * sizeof(bool);
}

}  // namespace checker_detail
}  // namespace picmask
