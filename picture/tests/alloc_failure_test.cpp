// Makes each allocation of compiling fail in turn: the compile must then
// yield nothing and leak nothing (LeakSanitizer watches). Also checks that
// nothing allocates once a picture is compiled.
#include <picmask/checker.h>
#include <picmask/field.h>
#include <picmask/lint.h>
#include <picmask/regex.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "allocation_watch.h"

namespace {

using picmask_support::AllocationWatch;

// Each of these must compile: the first test asserts it, and the tests of checkers and fields
// build on it. The lint and export tests have lists of their own.
const std::vector<const char*> kPictures = {
    "(###) ###-####", "{Mon,Tue,Wed}", "[(###)]###-####", "A[B]C,D",   "*3[#]",
    "*2{#-}",         "**#",           "{A,B}C{D}E,F",    "[A][B]C",   "*;3#",
    "{A}{B}{C}{D}{E}{F}{G}{H}{I}",     "A,B,C,D,E,F,G,H,I", "##[-##]", "*[A]*{B,C}",
};

// The answers of a fixed script of typing and replay calls, as text.
std::string Answers(KPAT_PictureClass& Picture) {
    std::string Answers;
    char TextA[256] = "";
    for (char Letter : std::string("(5a5)-MTx1b2Cd3E-4\r")) {
        KPAT_FlagsType Flags;
        // Each call gets the end of the text typed so far, so the letters build up one value in
        // TextA.
        const int Result = Picture.ProcessLetter(Letter, &Flags, True, TextA + std::strlen(TextA), 50);
        Answers += std::to_string(Result) + "/" + std::to_string(Flags) + " ";
        // Also replays the whole text after such an answer, so that the script goes through both
        // ways of feeding a picture.
        if (Result == 0 && Flags == 0) Picture.ReprocessString(TextA, &Flags);
    }
    // The final text is part of the answers, so two pictures with equal results but different
    // texts still compare as different.
    return Answers + TextA;
}

TEST(AllocationFailure, EachFailedAllocationYieldsNothing) {
    for (const char* Source : kPictures) {
        SCOPED_TRACE(Source);
        KPAT_PictureClass Reference(Source);
        ASSERT_EQ(Reference.valid, True);
        // Taken from a picture compiled with no failure injected, as the measure for the one
        // compiled in the last pass below.
        const std::string Expected = Answers(Reference);
        // Has no upper bound: it ends at the first index the compile never reaches. If compiling
        // makes 7 allocations, passes 0 to 6 each fail one of them and pass 7 compiles
        // undisturbed.
        for (long FailAt = 0;; ++FailAt) {
            KPAT_PictureClass* PictureP;
            bool Failed;
            {
                // The inner block keeps the watch to the compile alone; the assertions and Answers
                // build strings, and their allocations must neither fail nor be counted.
                AllocationWatch Watch(FailAt);
                // The nothrow form gives a null pointer when the object itself finds no room; a
                // failure inside the constructor shows as valid == False instead. Both count as
                // yielding nothing.
                PictureP = new (std::nothrow) KPAT_PictureClass(Source);
                Failed = Watch.FailureInjected();
            }
            if (Failed) {
                EXPECT_TRUE(PictureP == nullptr || PictureP->valid == False)
                    << "allocation " << FailAt << " failed, yet the picture compiled";
            } else {
                // Fatal, unlike the check above, because the lines after it use the pointer.
                ASSERT_NE(PictureP, nullptr);
                ASSERT_EQ(PictureP->valid, True);
                EXPECT_EQ(Answers(*PictureP), Expected);
            }
            // Runs in failed passes too, so that whatever a half-finished compile still holds must
            // be released here; deleting null does nothing.
            delete PictureP;
            if (!Failed) break;
        }
    }
}

// Compiling or saying why tells memory that ran out from a picture that
// does not compile, whichever allocation fails.
TEST(AllocationFailure, CompilingSaysWhetherMemoryRanOut) {
    for (const char* Source : {"(###) ###-####", "{Mon,T{ue,hu}}", "ab{#"}) {
        SCOPED_TRACE(Source);
        const picmask::Diagnosis Reference = picmask::DiagnosePicture(Source);
        for (long FailAt = 0;; ++FailAt) {
            picmask::Diagnosis Why;
            KPAT_PictureClass* PictureP;
            bool Failed;
            {
                AllocationWatch Watch(FailAt);
                PictureP = picmask::CompilePicture(Source, std::strlen(Source), &Why);
                Failed = Watch.FailureInjected();
            }
            if (Failed && Reference.Compiles) {
                EXPECT_EQ(PictureP, nullptr);
                EXPECT_EQ(Why.Code, picmask::DiagnosisCode::OutOfMemory) << FailAt;
            } else if (Failed) {
                // The picture is wrong: memory ran out first, or the column is found.
                EXPECT_EQ(PictureP, nullptr);
                EXPECT_TRUE(Why.Code == picmask::DiagnosisCode::OutOfMemory ||
                            (Why.Code == picmask::DiagnosisCode::DoesNotCompile && Why.Column == Reference.Column))
                    << FailAt;
            } else {
                EXPECT_EQ(Why.Code, Reference.Code);
                EXPECT_EQ(PictureP != nullptr, Reference.Compiles);
            }
            delete PictureP;
            if (!Failed) break;
        }
    }
}

TEST(AllocationFailure, NothingAllocatesAfterCompiling) {
    for (const char* Source : kPictures) {
        SCOPED_TRACE(Source);
        KPAT_PictureClass Picture(Source);
        char TextA[256] = "";
        const char* const Script = "(555)123-4567MonTue x\r";
        // Starts after the picture is compiled, so only typing, replaying and resetting are
        // counted.
        AllocationWatch Watch;
        KPAT_FlagsType Flags;
        for (const char* LetterP = Script; *LetterP != '\0'; ++LetterP) {
            const char Letter = *LetterP;
            Picture.ProcessLetter(Letter, &Flags, True, TextA + std::strlen(TextA), 50);
            Picture.ReprocessString(TextA, &Flags);
        }
        Picture.ResetState();
        EXPECT_EQ(Watch.Count(), 0u);
    }
}

void CountWarning(void* CountP, const picmask::LintWarning&) { ++*static_cast<std::size_t*>(CountP); }

// The lint may allocate (it compiles copies of the picture); when an
// allocation fails it says so, or it still gives every warning.
TEST(AllocationFailure, TheLintSaysWhenItRanOutOfMemory) {
    const char* const Pictures[] = {"{Tue,Thu}", "[#]#:##", "*@.txt", "[A]B{C", "{#,##}", "(###) ###-####"};
    for (const char* Source : Pictures) {
        SCOPED_TRACE(Source);
        std::size_t Expected = 0;
        const picmask::LintSummary Full = picmask::LintPicture(Source, CountWarning, &Expected);
        ASSERT_TRUE(Full.Compiles);
        ASSERT_FALSE(Full.OutOfMemory);
        for (long FailAt = 0;; ++FailAt) {
            std::size_t Count = 0;
            picmask::LintSummary Summary;
            bool Failed;
            {
                AllocationWatch Watch(FailAt);
                Summary = picmask::LintPicture(Source, CountWarning, &Count);
                Failed = Watch.FailureInjected();
            }
            EXPECT_EQ(Summary.Warnings, Count);
            if (!Failed) {
                EXPECT_EQ(Count, Expected);
                EXPECT_GT(FailAt, 3) << "the lint compiles the picture and explores it on the heap";
                break;
            }
            EXPECT_TRUE(Summary.OutOfMemory || Count == Expected) << "allocation " << FailAt;
        }
    }
}

// An export that finds no memory says so: it never gives another
// expression, nor another refusal.
TEST(AllocationFailure, TheRegexExportSaysWhenItRanOutOfMemory) {
    const char* const Pictures[] = {"(###) ###-####", "{Mon,T{ue,hu},Wed}", "[(###)]###-####", "*{##-}", "@@"};
    for (const char* Source : Pictures) {
        SCOPED_TRACE(Source);
        char FullA[512];
        char GotA[512];
        const picmask::RegexResult Full = picmask::ExportRegex(Source, picmask::RegexFlavor::EcmaScript, FullA, sizeof FullA);
        ASSERT_TRUE(Full.Exported);
        for (long FailAt = 0;; ++FailAt) {
            picmask::RegexResult Result;
            bool Failed;
            {
                AllocationWatch Watch(FailAt);
                Result = picmask::ExportRegex(Source, picmask::RegexFlavor::EcmaScript, GotA, sizeof GotA);
                Failed = Watch.FailureInjected();
            }
            if (!Failed) {
                EXPECT_STREQ(GotA, FullA);
                EXPECT_GT(FailAt, 5) << "the export compiles the picture and builds its tables on the heap";
                break;
            }
            if (Result.Exported) {
                EXPECT_STREQ(GotA, FullA) << "allocation " << FailAt;
            } else {
                EXPECT_EQ(Result.Refusal, picmask::RegexRefusal::OutOfMemory) << "allocation " << FailAt;
                EXPECT_STREQ(GotA, "");
            }
        }
    }
}

TEST(AllocationFailure, CheckingFormattingAndDescribingAllocateNothing) {
    for (const char* Source : kPictures) {
        SCOPED_TRACE(Source);
        KPAT_PictureClass Picture(Source);
        char OutputA[128];
        char ReasonA[picmask::ReasonSize];
        AllocationWatch Watch;
        for (const char* Value : {"5551234567", "(555)123-4567", "Mon", "A1b2", ""}) {
            const std::size_t Length = std::strlen(Value);
            picmask::CheckValue(Picture, Value, Length);
            picmask::FormatValue(Picture, Value, Length, OutputA, sizeof OutputA);
            picmask::DescribeNext(Picture, ReasonA, sizeof ReasonA);
            picmask::DescribeAfter(Picture, Value, Length, ReasonA, sizeof ReasonA);
        }
        EXPECT_EQ(Watch.Count(), 0u);
    }
}

}  // namespace

namespace {

// A checker allocates everything it will use when it is built: each of
// those allocations failing in turn yields an invalid checker and no leak,
// and checking values, which builds states, allocates nothing.
TEST(AllocationFailure, CheckersAllocateOnlyWhenBuilt) {
    const std::string Values[] = {"(555) 123-4567", "Mon", "123-4567", "ABCD", "", "x", "1-2-3-"};
    for (const char* Source : kPictures) {
        SCOPED_TRACE(Source);
        for (long FailAt = 0;; ++FailAt) {
            bool Failed;
            bool Valid;
            {
                AllocationWatch Watch(FailAt);
                picmask::Checker Checker(Source, 2048);
                Failed = Watch.FailureInjected();
                Valid = Checker.Ready();
            }
            if (!Failed) {
                EXPECT_TRUE(Valid);
                break;
            }
            EXPECT_FALSE(Valid) << "allocation " << FailAt << " failed, yet the checker was built";
        }
        picmask::Checker Checker(Source, 2048);
        KPAT_PictureClass Reference(Source);
        AllocationWatch Watch;
        for (int Round = 0; Round < 3; ++Round) {
            for (const std::string& Value : Values) {
                const picmask::CheckResult Got = Checker.Check(Value.data(), Value.size());
                const picmask::CheckResult Want = picmask::CheckValue(Reference, Value.data(), Value.size());
                EXPECT_EQ(Got.Status, Want.Status) << Value;
                EXPECT_EQ(Got.Position, Want.Position) << Value;
            }
        }
        EXPECT_EQ(Watch.Count(), 0u);
    }
}

}  // namespace

namespace {

// A field makes its room when it is made: each of those allocations failing
// in turn gives a field that is not ready and refuses everything, with no
// leak; typing, editing and asking for the rest then allocate nothing, in
// either mode, and neither does formatting forgivingly.
TEST(AllocationFailure, FieldsAllocateOnlyWhenMade) {
    for (const char* Source : kPictures) {
        SCOPED_TRACE(Source);
        KPAT_PictureClass Picture(Source);
        for (long FailAt = 0;; ++FailAt) {
            bool Failed;
            bool Ready;
            bool Taken;
            {
                AllocationWatch Watch(FailAt);
                picmask::Field Field(Picture, 64);
                Failed = Watch.FailureInjected();
                Ready = Field.Ready();
                Taken = Field.Type("5", 1).Taken || Field.SetText("Mon", 3).Taken;
            }
            if (!Failed) {
                EXPECT_TRUE(Ready);
                break;
            }
            EXPECT_FALSE(Ready) << "allocation " << FailAt;
            EXPECT_FALSE(Taken) << "allocation " << FailAt;
        }
        for (picmask::FieldMode Mode : {picmask::FieldMode::Forgiving, picmask::FieldMode::Strict}) {
            picmask::Field Field(Picture, 64, Mode);
            char OutA[64];
            AllocationWatch Watch;
            Field.Type("5(5a5)-", 7);
            Field.Select(1, 1);
            Field.Type("9", 1);
            Field.DeleteBackward();
            Field.DeleteForward();
            Field.Insert("813-448", 7);
            Field.Rest('_', OutA, sizeof OutA);
            Field.SetText("Mon", 3);
            picmask::FormatValue(Picture, "813.448 4801", 12, OutA, sizeof OutA, picmask::FormatMode::Forgiving);
            EXPECT_EQ(Watch.Count(), 0u);
        }
    }
}

// The composer of answers allocates its texts as it answers: short of
// memory, the answer is refused with "out of memory", never cut or wrong;
// with memory again, it answers as before.
TEST(AllocationFailure, AnAnswerIsWholeOrOutOfMemory) {
    KPAT_PictureClass Picture("(###) ###-####");
    const char* const Values[] = {"5551234567", "555-12x4", "(555) 12"};
    for (const char* Value : Values) {
        for (const bool Formats : {false, true}) {
            SCOPED_TRACE(std::string(Value) + (Formats ? " formatted" : " checked"));
            auto Ask = [&](picmask::ValueAnswer& A) {
                if (Formats) A.Format(Picture, Value, std::strlen(Value), picmask::FormatMode::Forgiving);
                else A.Check(Picture, Value, std::strlen(Value));
            };
            auto Shown = [](const picmask::ValueAnswer& A) {
                return std::to_string(static_cast<int>(A.Status())) + " " + std::to_string(A.Position()) + " '" +
                       A.Text() + "' '" + A.Reason() + "' '" + A.Expected() + "'";
            };
            auto Answer = [&](picmask::ValueAnswer& A) {
                Ask(A);
                return Shown(A);
            };
            picmask::ValueAnswer Reference;
            const std::string Whole = Answer(Reference);
            int Refused = 0;
            for (long FailAt = 0;; ++FailAt) {
                picmask::ValueAnswer A;
                bool Injected;
                {
                    AllocationWatch Watch(FailAt);
                    Ask(A);
                    Injected = Watch.FailureInjected();
                }
                const std::string Got = Shown(A);
                if (!Injected) {
                    EXPECT_EQ(Got, Whole);
                    break;
                }
                EXPECT_TRUE(A.OutOfMemory()) << "allocation " << FailAt;
                EXPECT_EQ(A.Status(), picmask::ValueStatus::Refused) << "allocation " << FailAt;
                EXPECT_STREQ(A.Reason(), A.ReasonLength() == 0 ? "" : "out of memory") << "allocation " << FailAt;
                EXPECT_EQ(A.TextLength(), 0u);
                EXPECT_EQ(Answer(A), Whole) << "allocation " << FailAt << ", answered again";
                ++Refused;
            }
            EXPECT_GT(Refused, 0);
        }
    }
}

}  // namespace
