#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dialogue.h"
#include "fake_console.h"

namespace picmask_tester {
namespace {

// Prompt and Typing begin with a line end instead of finishing with one, so a log that stops right
// after either shows where the dialogue was waiting.
const std::string Prompt = "\nEnter picture >";
const std::string Invalid = "Error - invalid picture\n";
const std::string Typing = "\n:";
const std::string Beep = "<beep>";

// The diagnosis under Invalid: the column and the reason, then the picture
// as shown and a caret under the column.
std::string Why(const std::string& ColumnAndReason, const std::string& Shown, std::size_t CaretAt) {
    // The column in the message counts the picture's bytes from 1, while CaretAt counts shown
    // characters from 0. In the picture of a quote, an escape byte and a brace, the brace is byte
    // 3, but the escape is shown as four characters, so the caret goes at 1 + 4 = 5.
    return "picture does not compile at column " + ColumnAndReason + "\n    " + Shown + "\n    " +
           std::string(CaretAt, ' ') + "^\n";
}

// The bytes of Text as keys, followed by Extra.
std::vector<int> Keys(const std::string& Text, std::vector<int> Extra = {}) {
    std::vector<int> Result;
    // Without the cast the byte 0xff would become -1 where char is signed, instead of the key 255.
    for (char C : Text) Result.push_back(static_cast<unsigned char>(C));
    Result.insert(Result.end(), Extra.begin(), Extra.end());
    return Result;
}

// Lets a script put special keys between pieces of text; Left is taken by value, so appending to
// it changes neither operand.
std::vector<int> operator+(std::vector<int> Left, const std::vector<int>& Right) {
    Left.insert(Left.end(), Right.begin(), Right.end());
    return Left;
}

struct Script {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<int> Keys;
    std::string Expected;  // everything written, beeps and redraws marked
    int Width = 80;
    // Keys the dialogue must leave unread. EscapeEndsAtOnce supplies 1, Escape, 2 and Enter and
    // expects 2 left, which proves that nothing is read after the Escape.
    std::size_t KeysLeft = 0;
};

// GoogleTest finds this by argument type and then reports a failing case by its name instead of
// dumping the bytes of the struct.
void PrintTo(const Script& S, std::ostream* OutP) { *OutP << S.Name; }

class DialogueScript : public testing::TestWithParam<Script> {};

TEST_P(DialogueScript, WritesBeepsAndEndsWithStatus1) {
    const Script& S = GetParam();
    FakeConsole Console(S.Lines, S.Keys, S.Width);
    EXPECT_EQ(RunDialogue(Console), 1);
    EXPECT_EQ(Console.Log, S.Expected);
    EXPECT_EQ(Console.KeysLeft(), S.KeysLeft);
}

// Ten characters, so nine accepted letters fill 90 of the 99 places. The tenth letter takes place
// 91 and leaves room for 8 literals; the eleventh finds no room and beeps.
const std::string Ten = "a---------";  // one letter of '*{@---------}' and its literals

// In HashDashHash, 1 brings the literal with it, Enter beeps because a digit is still due, 2
// completes the text, 3 beeps as one too many, and the last Enter returns to the prompt.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogueScript,
    testing::Values(
        Script{"HashDashHash", {"#-#"}, Keys("1\r23\r"),
               Prompt + Typing + "1-" + Beep + "2" + Beep + Prompt},
        Script{"EscapeEndsAtOnce", {"#-#", "#"}, Keys("1", {KeyEscape}) + Keys("2\r"),
               Prompt + Typing + "1-", 80, 2},
        Script{"EndOfInputWhileTyping", {"#-#"}, Keys("1"), Prompt + Typing + "1-"},
        Script{"EndOfInputAtThePrompt", {}, {}, Prompt},
        Script{"EmptyAndBrokenPictures", {"", "A{B", "#"}, Keys("1\r"),
               Prompt + Invalid + Why("1: empty picture", "", 0) + Prompt + Invalid +
                   Why("2: '{' is never closed", "A{B", 1) + Prompt + Typing + "1" + Prompt},
        Script{"DiagnosisEscapesBytesButNotQuotes", {"'\x1b{", "ab\xff", "{A,"}, {},
               Prompt + Invalid + Why("3: '{' is never closed", "'\\x1b{", 5) + Prompt + Invalid +
                   Why("3: bytes 128 to 255 are not allowed in a picture", "ab\\xff", 2) + Prompt + Invalid +
                   Why("4: empty alternative", "{A,", 3) + Prompt},
        Script{"PictureLineOf99Fits", {std::string(99, '#')}, Keys("12"), Prompt + Typing + "12"},
        Script{"PictureLineOf100IsRejected", {std::string(100, '#'), "#"}, Keys("1\r"),
               Prompt + Invalid + "the picture line is longer than 99 characters\n" + Prompt + Typing + "1" + Prompt},
        Script{"PictureLineWithNulIsRejected", {std::string("#\0#", 3), "#"}, Keys("1\r"),
               Prompt + Invalid + Why("2: a picture cannot hold a NUL byte", "#\\x00", 1) + Prompt + Typing + "1" +
                   Prompt},
        Script{"EscapeBeginningAPictureLineEnds", {"\x1b", "#"}, Keys("1\r"), Prompt, 80, 2},
        Script{"EscapeBeginningAnyPictureLineEnds", {"\x1b#-#", "#"}, Keys("1\r"), Prompt, 80, 2},
        Script{"EscapeBeginningAPictureLineTooLongEnds", {"\x1b" + std::string(100, '#'), "#"}, Keys("1\r"),
               Prompt, 80, 2},
        Script{"EscapeLaterInAPictureLineIsALiteral", {"#\x1b"}, Keys("1\r"), Prompt + Typing + "1\x1b" + Prompt},
        Script{"BackspaceOnEmptyTextDoesNothing", {"#-#"}, Keys("", {KeyBackspace, KeyDelete}) + Keys("1"),
               Prompt + Typing + "1-"},
        Script{"BackspaceRemovesFilledInLiteral", {"#-#"}, Keys("1", {KeyBackspace}) + Keys("2-2\r"),
               Prompt + Typing + "1-" + "<clear 0>:1" + Beep + "-" + "2" + Prompt},
        Script{"DeleteIsBackspace", {"#-#"}, Keys("1", {KeyDelete}) + Keys(" "),
               Prompt + Typing + "1-" + "<clear 0>:1" + "-"},
        Script{"RedrawWithoutScreenStartsNewLine", {"#-#"}, Keys("1", {KeyBackspace}),
               Prompt + Typing + "1-" + "\n:1", 0},
        Script{"OptionalPictureTakesEnterFirst", {"[#]", "#"}, Keys("\r1\r"),
               Prompt + Typing + Prompt + Typing + "1" + Prompt},
        Script{"LineFeedIsEnter", {"#"}, Keys("1\n"), Prompt + Typing + "1" + Prompt},
        Script{"ReplayStopsAfterRefusal", {"{?a,xb}"}, Keys(" c"),
               Prompt + Typing + "xb" + Beep + "\nBad reparse at b\n"},
        Script{"ReplayStopsAfterBackspaceWithoutRedraw", {"{?a,x??}"}, Keys(" qr", {KeyBackspace}),
               Prompt + Typing + "xqr" + "\nBad reparse at q\n"},
        Script{"IgnoredKeyOnlyBeeps", {"##"}, Keys("", {KeyIgnored}) + Keys("1", {KeyIgnored}) + Keys("2\r"),
               Prompt + Typing + Beep + "1" + Beep + "2" + Prompt},
        Script{"NulKeyIsRefused", {"@"}, Keys("", {KeyNul}) + Keys("x\r"), Prompt + Typing + Beep + "x" + Prompt},
        Script{"EveryByteIsALetter", {"@@"}, Keys("\xff\x03\r"), Prompt + Typing + "\xff\x03" + Prompt},
        // 99 letters fill the text; every further letter is refused.
        Script{"LettersStopAtTheBuffer", {"*@"}, Keys(std::string(101, 'a')),
               Prompt + Typing + std::string(99, 'a') + Beep + Beep},
        // The tenth letter has room for 8 of its 9 literals, the eleventh none.
        Script{"LiteralsBoundByRoomLeft", {"*{@---------}"}, Keys(std::string(11, 'a')),
               Prompt + Typing + Ten + Ten + Ten + Ten + Ten + Ten + Ten + Ten + Ten + "a--------" + Beep}),
    [](const testing::TestParamInfo<Script>& Info) { return std::string(Info.param.Name); });

// After Backspaces the screen holds what writing the prompt and the shorter
// text afresh gives: ':' and the text once, wrapped at the screen's width.
struct Redraw {
    int Width;
    // At most 40, the number of letters the picture in the test can take.
    int Letters;
    // At most Letters, since the expected text is cut to Letters - Backspaces characters and an
    // unsigned difference below zero would keep the whole text.
    int Backspaces;
};

void PrintTo(const Redraw& R, std::ostream* OutP) {
    *OutP << R.Letters << " letters and " << R.Backspaces << " Backspaces at width " << R.Width;
}

class RedrawAtWidth : public testing::TestWithParam<Redraw> {};

TEST_P(RedrawAtWidth, ShowsTextOnceAsTheTerminalWrapsIt) {
    const Redraw& R = GetParam();
    std::string Text;
    // Neighbouring letters differ, so a letter left behind or written in the wrong column changes
    // the screen.
    for (int I = 0; I < R.Letters; ++I) Text += static_cast<char>('a' + I % 26);
    FakeConsole Console({std::string(40, '@')}, Keys(Text, std::vector<int>(R.Backspaces, KeyBackspace)), R.Width);
    RunDialogue(Console);

    // This console is only written to, so it needs neither lines nor keys, but its width must
    // match for its rows to wrap alike.
    FakeConsole Fresh({}, {}, R.Width);
    Fresh.Write((Prompt + Typing).c_str());
    Fresh.Write(Text.substr(0, Text.size() - R.Backspaces).c_str());
    EXPECT_EQ(Console.Screen(), Fresh.Screen());
}

// The colon takes a column too: at width 10, nine letters exactly fill the row and the tenth
// starts another. Removing that tenth letter must therefore clear its row and leave the full row
// above as it was.
INSTANTIATE_TEST_SUITE_P(Widths, RedrawAtWidth,
                         testing::Values(Redraw{80, 30, 1}, Redraw{10, 5, 1}, Redraw{10, 9, 1}, Redraw{10, 10, 1},
                                         Redraw{10, 11, 1}, Redraw{10, 11, 2}, Redraw{10, 20, 1},
                                         Redraw{10, 25, 3}, Redraw{7, 40, 40}, Redraw{1, 4, 2},
                                         Redraw{2, 5, 2}),
                         [](const testing::TestParamInfo<Redraw>& Info) {
                             // Test names must be unique and hold no punctuation, so the three
                             // numbers are joined by words; two equal rows in the list would
                             // clash.
                             const Redraw& R = Info.param;
                             return "Width" + std::to_string(R.Width) + "Letters" + std::to_string(R.Letters) +
                                    "Backspaces" + std::to_string(R.Backspaces);
                         });

}  // namespace
}  // namespace picmask_tester
