/*
 * Checks how one run of masks and literals answers letters: the count returned, the flags set and
 * the text stored. A table pairs runs with scripted letters, which ExpectSteps offers in order to
 * a single format object, so an answer can depend on the letters taken before it. Separate tests
 * cover a replay that has a buffer, a null buffer, resetting and the copy of the format string.
 */
#include "format_element.h"

#include <gtest/gtest.h>

#include "letter_steps.h"

namespace {

// Format strings written with the picture's mask characters.
std::string Codes(const std::string& Run) {
    std::string Format;
    for (char Character : Run) {
        // The escapes are octal, so the masks become bytes 7 to 11: "#-#" turns into 7, '-', 7.
        // Other characters stay literals, so a run cannot hold these five as literals.
        switch (Character) {
            case '#': Format += '\7'; break;
            case '?': Format += '\10'; break;
            case '&': Format += '\11'; break;
            case '@': Format += '\12'; break;
            case '!': Format += '\13'; break;
            default: Format += Character;
        }
    }
    return Format;
}

struct FormatCase {
    const char* Name;
    const char* Run;
    CallKind Kind;
    // Counts only for typing: ExpectSteps passes 0 in a replay, whatever stands here.
    int MaxLength;
    // A refused letter leaves the position where it was: "&&" refuses '1', then takes 'a' as its
    // first letter.
    std::vector<LetterStep> Steps;
};

// GoogleTest finds this through the parameter's type and prints the name instead of the raw bytes.
void PrintTo(const FormatCase& Case, std::ostream* StreamP) { *StreamP << Case.Name; }

class FormatTrace : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTrace, AnswersEachLetter) {
    const FormatCase& Case = GetParam();
    // The string from Codes is gone after this statement, so the format must hold its own copy.
    KPAT_FormatClass Format(Codes(Case.Run).c_str());
    ExpectSteps(Format, Case.Kind, Case.Steps, Case.MaxLength);
}

const char kEnter = '\r';

// A typed letter can bring the literals after it: on "#-#" with room for 50, '1' returns 2 and
// stores "1-". MaxLength limits that fill-in, not the letter: on "#---#" with 3, '1' stores "1--"
// and one dash must still be offered, while with 0 '7' is stored alone. Filled comes with the
// letter that ends the run, Done with the next call, which returns 0. A leading literal is not
// filled in: "(#" refuses '5' until '(' or a space is offered.
INSTANTIATE_TEST_SUITE_P(
    Runs, FormatTrace,
    testing::Values(
        FormatCase{"DigitDashDigitTyped", "#-#", CallKind::Typing, 50,
                   {{'1', 2, kNoFlags, "1-"}, {'2', 1, kFilled, "2"}, {'3', 0, kDone, ""},
                    {kEnter, 0, kDone, ""}}},
        FormatCase{"DigitDashDigitReplayed", "#-#", CallKind::Replay, 0,
                   {{'1', 1, kNoFlags, ""}, {'-', 1, kNoFlags, ""}, {'2', 1, kFilled, ""}}},
        FormatCase{"MaxLengthOneLeavesLiteral", "#-#", CallKind::Typing, 1,
                   {{'1', 1, kNoFlags, "1"}, {'2', 0, kNoFlags, ""}, {' ', 1, kNoFlags, "-"},
                    {'2', 1, kFilled, "2"}}},
        FormatCase{"DashOfferedForLiteral", "#-#", CallKind::Typing, 1,
                   {{'1', 1, kNoFlags, "1"}, {'-', 1, kNoFlags, "-"}}},
        FormatCase{"ReplayRefusesSpaceAtLiteral", "#-#", CallKind::Replay, 0,
                   {{'1', 1, kNoFlags, ""}, {' ', 0, kNoFlags, ""}, {'-', 1, kNoFlags, ""}}},
        FormatCase{"LiteralTakesEitherCaseStoresOwn", "Xx", CallKind::Typing, 1,
                   {{'x', 1, kNoFlags, "X"}, {'X', 1, kFilled, "x"}}},
        FormatCase{"UpperLetter", "&&", CallKind::Typing, 50,
                   {{'1', 0, kNoFlags, ""}, {'a', 1, kNoFlags, "A"}, {'Z', 1, kFilled, "Z"}}},
        FormatCase{"UpperAny", "!!", CallKind::Typing, 50,
                   {{'b', 1, kNoFlags, "B"}, {'1', 1, kFilled, "1"}}},
        FormatCase{"Letter", "??", CallKind::Typing, 50,
                   {{'1', 0, kNoFlags, ""}, {'b', 1, kNoFlags, "b"}, {'Q', 1, kFilled, "Q"}}},
        FormatCase{"DigitRefusesLetter", "#", CallKind::Typing, 50,
                   {{'b', 0, kNoFlags, ""}, {'/', 0, kNoFlags, ""}, {':', 0, kNoFlags, ""},
                    {'0', 1, kFilled, "0"}}},
        FormatCase{"AnyTakesControlBytes", "@@@", CallKind::Typing, 50,
                   {{'\x01', 1, kNoFlags, "\x01"}, {'\x1b', 1, kNoFlags, "\x1b"},
                    {' ', 1, kFilled, " "}}},
        FormatCase{"EnterRefusedBeforeLiteral", "#-@", CallKind::Typing, 1,
                   {{kEnter, 0, kNoFlags, ""}, {'1', 1, kNoFlags, "1"},
                    {kEnter, 0, kNoFlags, ""}, {'-', 1, kNoFlags, "-"},
                    {kEnter, 0, kNoFlags, ""}, {'z', 1, kFilled, "z"},
                    {kEnter, 0, kDone, ""}}},
        FormatCase{"FillInCutByMaxLength", "#---#", CallKind::Typing, 3,
                   {{'1', 3, kNoFlags, "1--"}, {'2', 0, kNoFlags, ""}, {'-', 1, kNoFlags, "-"}}},
        FormatCase{"MaxLengthZeroTyping", "#-", CallKind::Typing, 0,
                   {{'7', 1, kNoFlags, "7"}, {'-', 1, kFilled, "-"}}},
        FormatCase{"MaxLengthNegative", "#-", CallKind::Typing, -2147483647 - 1,
                   {{'7', 1, kNoFlags, "7"}}},
        FormatCase{"TrailingLiteralFillsAndFinishes", "#%", CallKind::Typing, 50,
                   {{'5', 2, kFilled, "5%"}, {'6', 0, kDone, ""}}},
        FormatCase{"LeadingLiteralMustBeOffered", "(#", CallKind::Typing, 50,
                   {{'5', 0, kNoFlags, ""}, {' ', 1, kNoFlags, "("}, {'5', 1, kFilled, "5"}}},
        FormatCase{"LeadingLiteralOffered", "(#", CallKind::Typing, 50,
                   {{'(', 1, kNoFlags, "("}}},
        FormatCase{"EmptyIsComplete", "", CallKind::Typing, 50,
                   {{'a', 0, kDone, ""}, {kEnter, 0, kDone, ""}}},
        FormatCase{"HighBytesAreNotDigitsOrLetters", "#?&x", CallKind::Typing, 1,
                   {{'\xb0', 0, kNoFlags, ""}, {'\xe9', 0, kNoFlags, ""}, {'\xff', 0, kNoFlags, ""},
                    {'1', 1, kNoFlags, "1"}, {'\xe9', 0, kNoFlags, ""}, {'a', 1, kNoFlags, "a"},
                    {'\xc1', 0, kNoFlags, ""}, {'b', 1, kNoFlags, "B"}, {'\xd8', 0, kNoFlags, ""},
                    {'X', 1, kFilled, "x"}}},
        FormatCase{"HighBytesTakenByAny", "@!", CallKind::Typing, 50,
                   {{'\xe9', 1, kNoFlags, "\xe9"}, {'\xe9', 1, kFilled, "\xe9"}}}),
    [](const testing::TestParamInfo<FormatCase>& Info) { return std::string(Info.param.Name); });

TEST(FormatElement, ReplayWithDestinationStoresFillInOnly) {
    // A replay call with a buffer stores the filled-in literals but never the letter.
    KPAT_FormatClass Format(Codes("#-#").c_str());
    char BufferA[8] = "~~~~~~~";
    KPAT_FlagsType Flags = 0;
    // The result 2 counts the replayed '1' and the dash, but only the dash is stored, at the start
    // of the buffer. The guard bytes show that a terminator follows it.
    EXPECT_EQ(Format.ProcessLetter('1', &Flags, False, BufferA, 50), 2);
    EXPECT_STREQ(BufferA, "-");
}

TEST(FormatElement, NullDestinationStillFillsIn) {
    KPAT_FormatClass Format(Codes("#--#").c_str());
    KPAT_FlagsType Flags = 0;
    // The count is the same without a buffer: one digit and two dashes make 3.
    EXPECT_EQ(Format.ProcessLetter('1', &Flags, True, nullptr, 50), 3);
    EXPECT_EQ(Format.ProcessLetter('2', &Flags, True, nullptr, 50), 1);
    EXPECT_EQ(Flags, kFilled);
}

TEST(FormatElement, ResetStartsOver) {
    KPAT_FormatClass Format(Codes("##").c_str());
    KPAT_FlagsType Flags = 0;
    Format.ProcessLetter('1', &Flags, True, nullptr, 50);
    Format.ProcessLetter('2', &Flags, True, nullptr, 50);
    // The run must be full here, or the '3' taken after the reset would prove nothing.
    ASSERT_EQ(Format.ProcessLetter('3', &Flags, True, nullptr, 50), 0);
    ASSERT_EQ(Flags, kDone);
    Format.ResetState();
    ExpectSteps(Format, CallKind::Typing, {{'3', 1, kNoFlags, "3"}, {'4', 1, kFilled, "4"}});
}

TEST(FormatElement, CopiesItsFormatString) {
    std::string Source = Codes("#A");
    KPAT_FormatClass Format(Source.c_str());
    // Same length, so the characters are overwritten in place; a format that kept only the pointer
    // would now read 'Z' instead of its mask and 'A'.
    Source.assign(Source.size(), 'Z');
    ExpectSteps(Format, CallKind::Typing, {{'5', 2, kFilled, "5A"}});
}

}  // namespace
