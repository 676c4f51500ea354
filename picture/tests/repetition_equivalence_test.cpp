// The repetition skips the second call of a new pass when its sub-element
// was untouched. This checks, on many generated pictures, that the answers
// are exactly those of the steps followed literally, and that deep nesting
// costs polynomial time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "compound.h"
#include "format_element.h"
#include "parser.h"
#include "walk.h"

namespace {

// The repetition's steps followed literally, without the skip.
class LiteralRepetition : public KPAT_ElementClass {
public:
    // A Count of -1 means no limit and 0 means no pass at all. The element belongs to this object,
    // which deletes it.
    LiteralRepetition(int Count, KPAT_ElementClass* ElementCP)
        : dRepeatCount(Count), dRepsLeft(Count), dInProcess(False), dElementCP(ElementCP) {}
    ~LiteralRepetition() override { delete dElementCP; }
    void ResetState() override {
        dElementCP->ResetState();
        dRepsLeft = dRepeatCount;
        dInProcess = False;
    }
    int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress, char* DestP,
                      int MaxLength) override {
        // Reached with a count of 0 or after the last pass. Done is answered without asking the
        // element.
        if (dRepsLeft == 0) {
            *FlagsP = KPAT_DoneBit;
            return 0;
        }
        // Enter between two passes ends an unlimited repetition. Inside a pass it goes to the
        // element, which decides whether it may end there.
        if (!dInProcess && dRepsLeft == -1 && Letter == '\r') {
            *FlagsP = KPAT_DoneBit;
            return 0;
        }
        int Result = dElementCP->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
        // Done from the element means it had finished before this letter, so the letter is still
        // to be placed. With *2#, the 2 of "12" gets Done from the first pass, one pass is left,
        // and the second call takes it.
        if (*FlagsP & KPAT_DoneBit) {
            if (dRepsLeft != -1) --dRepsLeft;
            // The element's done bit stays in the flags, so the caller learns that the repetition
            // is over and the letter unused.
            if (dRepsLeft == 0) return 0;
            dInProcess = False;
            // The reset has to come before the second call, since the finished element would only
            // answer Done again.
            dElementCP->ResetState();
            Result = dElementCP->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
        }
        // A new pass that takes nothing ends an unlimited repetition instead of refusing: x after
        // "12" in *# gives Done.
        if (!dInProcess && Result == 0 && dRepsLeft == -1) *FlagsP = KPAT_DoneBit;
        // From here until the pass ends, a letter that does not fit is a refusal and no longer an
        // end.
        if (Result != 0) dInProcess = True;
        *FlagsP &= static_cast<KPAT_FlagsType>(~KPAT_FilledBit);
        return Result;
    }
    // Only letters are compared here.
    void NextLetters(KPAT_NextLettersClass* NextP, Boolean) const override {
        *NextP = KPAT_NextLettersClass();
    }
    void Accept(KPAT_TreeVisitorClass&) const override {}

private:
    // Passes still to finish, the current one included; -1 is never counted down.
    int dRepeatCount, dRepsLeft;
    Boolean dInProcess;
    KPAT_ElementClass* dElementCP;
};

// Declared ahead because CopyList and LiteralTwin call each other.
KPAT_ElementClass* LiteralTwin(const KPAT_ElementClass* ElementP);

template <class ListType>
ListType* CopyList(const KPAT_ElementListClass& List) {
    // The list must have a first member, because the constructor takes one. The rest follow in
    // their old order.
    auto* TwinP = new ListType(LiteralTwin(List.at(0)));
    for (int Index = 1; Index < List.getCount(); ++Index) TwinP->AddElement(LiteralTwin(List.at(Index)));
    return TwinP;
}

// A copy of a compiled tree whose repetitions follow the literal steps.
KPAT_ElementClass* LiteralTwin(const KPAT_ElementClass* ElementP) {
    class Twin : public KPAT_TreeVisitorClass {
    public:
        KPAT_ElementClass* Copy = nullptr;
        void VisitFormat(const KPAT_FormatClass& Format) override {
            // Only the structure is copied, never the progress, so a twin matches its source only
            // while that is freshly compiled or reset.
            Copy = new KPAT_FormatClass(Format.FormatString());
        }
        void VisitSequence(const KPAT_SequenceClass& Sequence) override {
            Copy = CopyList<KPAT_SequenceClass>(Sequence.Members());
        }
        void VisitAlternate(const KPAT_AlternateClass& Alternate) override {
            Copy = CopyList<KPAT_AlternateClass>(Alternate.Members());
        }
        void VisitOptional(const KPAT_OptionalClass& Optional) override {
            Copy = new KPAT_OptionalClass(LiteralTwin(Optional.Left()), LiteralTwin(Optional.Right()));
        }
        void VisitRepetition(const KPAT_RepetitionClass& Repetition) override {
            Copy = new LiteralRepetition(Repetition.RepeatCount(), LiteralTwin(Repetition.Element()));
        }
    } Copier;
    // An optional element without a right part hands in null, and the twin keeps it null.
    if (ElementP == nullptr) return nullptr;
    ElementP->Accept(Copier);
    return Copier.Copy;
}

// Small random pictures rich in nested repetitions and optional parts.
std::string RandomPicture(std::mt19937& Random, int Depth) {
    auto Pick = [&](int Count) { return static_cast<int>(Random() % Count); };
    // Every recursive call lowers Depth, so the picture ends in plain runs at the latest here.
    if (Depth == 0) {
        static const char* const RunsA[] = {"#", "a", "-", "#-", "a#", "@"};
        return RunsA[Pick(6)];
    }
    switch (Pick(7)) {
        case 0: return "*" + RandomPicture(Random, Depth - 1);
        // The count is 0 to 3, so a repetition that is done before its first letter comes up too.
        case 1: return "*" + std::to_string(Pick(4)) + "{" + RandomPicture(Random, Depth - 1) + "}";
        case 2: return "[" + RandomPicture(Random, Depth - 1) + "]" + RandomPicture(Random, Depth - 1);
        case 3: return "{" + RandomPicture(Random, Depth - 1) + "," + RandomPicture(Random, Depth - 1) + "}";
        case 4: return "{" + RandomPicture(Random, Depth - 1) + "}" + RandomPicture(Random, Depth - 1);
        case 5: return "*[" + RandomPicture(Random, Depth - 1) + "]";
        default: return RandomPicture(Random, 0);
    }
}

TEST(RepetitionSkip, AnswersExactlyAsTheLiteralSteps) {
    std::mt19937 Random(20261222);
    const std::string Letters = "1a-x \r";
    int Compared = 0;
    for (int Round = 0; Round < 3000; ++Round) {
        const std::string Picture = RandomPicture(Random, 1 + Round % 5);
        const char* CursorP = Picture.c_str();
        std::unique_ptr<KPAT_ElementClass> Real(KPAT_Parse(CursorP));
        if (!Real) continue;
        // Made before Real sees a letter, so both trees start level.
        std::unique_ptr<KPAT_ElementClass> Literal(LiteralTwin(Real.get()));
        SCOPED_TRACE("picture " + Picture);
        std::string Offered;
        for (int Call = 0; Call < 40; ++Call) {
            const char Letter = Letters[Random() % Letters.size()];
            // The trace shows Enter as | and a reset as ^. The letter just before a ^ was drawn
            // but not offered.
            Offered += Letter == '\r' ? '|' : Letter;
            // Of the eight kinds, 0 resets, 1 and 2 replay without a buffer, and 3 to 7 type.
            const int Kind = static_cast<int>(Random() % 8);
            if (Kind == 0) {
                Real->ResetState();
                Literal->ResetState();
                Offered += '^';
                continue;
            }
            const bool Typing = Kind > 2;
            char RealA[64], LiteralA[64];
            // Both buffers get the same filler, so comparing all 64 bytes also catches a write
            // past the letters stored.
            std::memset(RealA, '~', sizeof RealA);
            std::memset(LiteralA, '~', sizeof LiteralA);
            KPAT_FlagsType RealFlags = 0, LiteralFlags = 0;
            const int MaxLength = Typing ? 50 : 0;
            const Boolean IsKeypress = Typing ? True : False;
            const int RealResult = Real->ProcessLetter(Letter, &RealFlags, IsKeypress,
                                                       Typing ? RealA : nullptr, MaxLength);
            const int LiteralResult = Literal->ProcessLetter(Letter, &LiteralFlags, IsKeypress,
                                                             Typing ? LiteralA : nullptr, MaxLength);
            ASSERT_EQ(RealResult, LiteralResult) << "after " << Offered;
            ASSERT_EQ(RealFlags, LiteralFlags) << "after " << Offered;
            ASSERT_EQ(std::memcmp(RealA, LiteralA, sizeof RealA), 0) << "after " << Offered;
            ++Compared;
        }
    }
    // At most 3000 * 40 = 120000 calls are made and about one in eight is a reset. The bound keeps
    // the test from passing when few pictures compile.
    EXPECT_GT(Compared, 50000);
}

TEST(RepetitionSkip, DeepestNestingAnswersEveryLetter) {
    // Each letter walks the whole chain; literally followed, one letter here
    // would cost 2^500 calls. A regression hangs until the test times out.
    KPAT_PictureClass Picture((std::string(kpat_MaxNesting, '*') + "#").c_str());
    ASSERT_EQ(Picture.valid, True);
    KPAT_FlagsType Flags;
    // The initialiser zeroes the whole buffer, so the text is terminated after every letter
    // stored.
    char BufferA[64] = "";
    EXPECT_EQ(Picture.ProcessLetter('x', &Flags, True, BufferA, 50), 0);
    EXPECT_EQ(Flags, 0);
    EXPECT_EQ(Picture.ProcessLetter('\r', &Flags, True, BufferA, 50), 0);
    EXPECT_EQ(Flags, KPAT_DoneBit);
    EXPECT_EQ(Picture.ProcessLetter('5', &Flags, True, BufferA, 50), 1);
    EXPECT_EQ(Picture.ProcessLetter('6', &Flags, True, BufferA + 1, 50), 1);
    EXPECT_STREQ(BufferA, "56");
    EXPECT_EQ(Picture.ProcessLetter('x', &Flags, True, BufferA + 2, 50), 0);
    // The refused x may have changed the tree, so the text so far is replayed before Enter is
    // offered.
    EXPECT_EQ(Picture.ReprocessString(BufferA, &Flags), nullptr);
    EXPECT_EQ(Picture.ProcessLetter('\r', &Flags, True, BufferA + 2, 50), 0);
    EXPECT_EQ(Flags, KPAT_DoneBit);
}

}  // namespace
