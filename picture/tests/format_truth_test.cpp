// Formatting tells the truth: what it calls complete checks complete, or it
// says that the check disagrees; a complete output formats to itself; and
// what it places keeps the value's meaning (meaning_kept.h).
#include <gtest/gtest.h>

#include <picmask/picture.h>
#include <picmask/value.h>

#include <cstring>
#include <random>
#include <string>

#include "meaning_kept.h"

namespace {

using picmask::ValueStatus;

// Small random pictures whose literals are also letters and spaces stand
// for, so that typing and replaying can take different roads.
std::string RandomPicture(std::mt19937& Random, int Depth) {
    auto Pick = [&](int Count) { return static_cast<int>(Random() % Count); };
    if (Depth == 0) {
        static const char* const RunsA[] = {"#", "?", "&", "@", "!", "a", "b", "-", "#-", "?a", "&b", "!-", "s"};
        return RunsA[Pick(13)];
    }
    const std::string Inner = RandomPicture(Random, Depth - 1);
    switch (Pick(7)) {
        case 0: return "*" + Inner + RandomPicture(Random, Depth - 1);
        case 1: return "*" + std::to_string(1 + Pick(2)) + "{" + Inner + "}";
        case 2: return "[" + Inner + "]" + RandomPicture(Random, Depth - 1);
        case 3: return "{" + Inner + "," + RandomPicture(Random, Depth - 1) + "}";
        case 4: return Inner + RandomPicture(Random, Depth - 1);
        default: return Inner;
    }
}

std::string RandomValue(std::mt19937& Random) {
    static const char LettersA[] = "1aAb -s/";
    std::string Value;
    for (int Count = static_cast<int>(Random() % 7); Count > 0; --Count) {
        Value += LettersA[Random() % (sizeof LettersA - 1)];
    }
    return Value;
}

bool CheckAgrees(ValueStatus Formatted, ValueStatus Checked) {
    if (Checked == ValueStatus::Refused) return false;
    return Formatted == ValueStatus::Refused || Formatted == Checked;
}

class FormatTruthInMode : public ::testing::TestWithParam<picmask::FormatMode> {};

TEST_P(FormatTruthInMode, CompleteOutputChecksCompleteOrTheDisagreementIsReported) {
    const picmask::FormatMode Mode = GetParam();
    std::mt19937 Random(20261222);
    int Disagreements = 0;
    int CompleteAndTrue = 0;
    picmask::ValueAnswer Canonical;
    int LetterFreeComplete = 0;
    for (int Round = 0; Round < 3000; ++Round) {
        const std::string Source = RandomPicture(Random, 1 + Round % 4);
        KPAT_PictureClass Picture(Source.c_str());
        KPAT_PictureClass Checker(Source.c_str());
        ASSERT_TRUE(Picture.valid) << Source;
        for (int Trial = 0; Trial < 12; ++Trial) {
            const std::string Value = RandomValue(Random);
            const std::string Where = Source + " '" + Value + "'";
            char OutputA[256];
            const picmask::FormatResult Result =
                picmask::FormatValue(Picture, Value.data(), Value.size(), OutputA, sizeof OutputA, Mode);
            // Checked on a picture of its own, as a later reader of the stored text would.
            const picmask::CheckResult Checked = picmask::CheckValue(Checker, OutputA, Result.Length);
            // A complete value without letters or spaces is its own stored form,
            // which the canonical check takes without typing it.
            if (Mode == picmask::FormatMode::Strict &&
                picmask::CheckValue(Checker, Value.data(), Value.size()).Status == ValueStatus::Complete &&
                Value.find_first_of(" abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) {
                ASSERT_EQ(Result.Status, ValueStatus::Complete) << Where;
                ASSERT_EQ(std::string(OutputA, Result.Length), Value) << Where;
                ++LetterFreeComplete;
            }
            ASSERT_EQ(Result.Checked.Status, Checked.Status) << Where;
            ASSERT_EQ(Result.Checked.Position, Checked.Position) << Where;
            // Formatted again, a complete output that checks complete must stay as it is.
            bool Stable = true;
            const bool Agrees = CheckAgrees(Result.Status, Checked.Status);
            if (Agrees && Result.Status == ValueStatus::Complete) {
                char AgainA[256];
                const picmask::FormatResult Again =
                    picmask::FormatValue(Picture, OutputA, Result.Length, AgainA, sizeof AgainA, Mode);
                Stable = Again.Status == ValueStatus::Complete && !Again.CheckDisagrees &&
                         std::string(AgainA, Again.Length) == std::string(OutputA, Result.Length);
            }
            ASSERT_EQ(Result.CheckDisagrees, !(Agrees && Stable))
                << Where << " formatted as '" << std::string(OutputA, Result.Length) << "'";
            if (Result.Status != ValueStatus::Refused && !Result.CheckDisagrees) {
                ASSERT_TRUE(picmask_support::MeaningKept(Checker, Value.data(), Value.size(), OutputA, Result.Length))
                    << Where << " formatted as '" << std::string(OutputA, Result.Length) << "'";
            }
            if (Result.CheckDisagrees) {
                ++Disagreements;
            } else if (Result.Status == ValueStatus::Complete) {
                ++CompleteAndTrue;
                // A complete output is what typing it stores: canonical.
                Canonical.CheckCanonical(Checker, OutputA, Result.Length);
                ASSERT_EQ(Canonical.Status(), ValueStatus::Complete)
                    << Where << " formatted as '" << std::string(OutputA, Result.Length) << "': " << Canonical.Reason();
            }
        }
    }
    // The generator reaches both kinds, or the test would prove little.
    // A space stands only for the one literal a place takes, so typing and
    // replaying take one road; and the generator reaches complete values.
    EXPECT_EQ(Disagreements, 0);
    EXPECT_GT(CompleteAndTrue, 1000);
    if (Mode == picmask::FormatMode::Strict) {
        EXPECT_GT(LetterFreeComplete, 50);
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, FormatTruthInMode,
                         ::testing::Values(picmask::FormatMode::Strict, picmask::FormatMode::Forgiving));

// Typing and replaying took different roads where a typed space stood for a
// literal that replayed text reads otherwise ('*?a!-': the space became the
// literal 'a', which a replay takes as a letter for '*?'). A space now stands
// only for the one literal a place takes, so these are refused where the
// space would have chosen, in the words of that place.
TEST(FormatTruth, ASpaceNeverChoosesTheRoad) {
    const std::pair<const char*, const char*> Cases[][2] = {
        {{"*?a!-", "1"}, {"", "expected a letter"}},
        {{"*?s", "cat "}, {"cat", "expected a letter"}},
        {{"{&,b@}", "1"}, {"", "expected a letter"}},
        {{"*&b", " "}, {"", "expected a letter"}},
        {{"{?a,xb}", " "}, {"", "expected a letter"}},
        {{"{{&,?a},[s]-}", " "}, {"", "expected a letter or '-'"}},
        {{"{&,*1{[&]s}}", " "}, {"", "expected a letter"}},
    };
    for (const auto& Case : Cases) {
        KPAT_PictureClass Picture(Case[0].first);
        const std::string Value = Case[0].second;
        char OutputA[64];
        const picmask::FormatResult Result =
            picmask::FormatValue(Picture, Value.data(), Value.size(), OutputA, sizeof OutputA);
        const std::string Where = std::string(Case[0].first) + " '" + Value + "'";
        EXPECT_EQ(Result.Status, ValueStatus::Refused) << Where;
        EXPECT_FALSE(Result.CheckDisagrees) << Where;
        EXPECT_EQ(std::string(OutputA, Result.Length), Case[1].first) << Where;
        EXPECT_STREQ(Result.Expected, Case[1].second) << Where;
    }
}

TEST(FormatTruth, TheReasonTellsTheStateTheTypingReached) {
    const std::pair<const char*, const char*> Cases[][2] = {
        {{"(###) ###-####", "555x"}, {"(555) ", "expected a digit"}},
        {{"(###) ###-####", "555123"}, {"(555) 123-", "expected a digit"}},
        // A refused Enter would move '*#' on to the '-': asked, not offered.
        {{"*#-", "12"}, {"12", "expected a digit or '-'"}},
    };
    for (const auto& Case : Cases) {
        KPAT_PictureClass Picture(Case[0].first);
        const std::string Value = Case[0].second;
        char OutputA[64];
        const picmask::FormatResult Result =
            picmask::FormatValue(Picture, Value.data(), Value.size(), OutputA, sizeof OutputA);
        EXPECT_NE(Result.Status, ValueStatus::Complete) << Case[0].first;
        EXPECT_EQ(std::string(OutputA, Result.Length), Case[1].first) << Case[0].first;
        EXPECT_STREQ(Result.Expected, Case[1].second) << Case[0].first << " '" << Value << "'";
    }
}

}  // namespace
