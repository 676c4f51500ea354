#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "input.h"

namespace picmask_tester {
namespace {

// Both markers are negative, so neither can be confused with a byte, which is 0 to 255.
constexpr int Pause = -100;    // in a script: no byte arrives for longer than any wait
constexpr int EndOnce = -101;  // in a script: end of input reported once (Ctrl-D), then more bytes
constexpr int Esc = KeyEscape;
constexpr int Cr = KeyEnter;
constexpr int Lf = KeyLineFeed;

class ScriptedBytes final : public InputBytes {
public:
    explicit ScriptedBytes(std::vector<int> ScriptA) : Script(std::move(ScriptA)) {}
    explicit ScriptedBytes(const std::string& Text) {
        // The cast keeps bytes above 127 positive, as a real input would give them.
        for (char C : Text) Script.push_back(static_cast<unsigned char>(C));
    }

protected:
    // Hands out the script one entry a call. A negative Milliseconds means a wait without limit,
    // which outlasts a Pause: the loop steps over it to the next entry. With a limit, even 0, the
    // Pause is used up and reported as a timeout.
    int Fetch(int Milliseconds) override {
        for (; Next < Script.size(); ++Next) {
            if (Script[Next] == EndOnce) {
                // Stepping past the marker leaves the bytes after it within reach, so a reader
                // that wrongly fetches again after the end would get them and fail its case.
                ++Next;
                return End;
            }
            if (Script[Next] != Pause) return Script[Next++];
            if (Milliseconds >= 0) {
                ++Next;
                return Timeout;
            }
        }
        // A used-up script gives the end on every further call.
        return End;
    }

private:
    std::vector<int> Script;
    std::size_t Next = 0;
};

// One input and the keys it must decode to; FromTerminal decides whether escape sequences are
// recognised and whether a line feed after a carriage return is a key of its own.
struct KeyCase {
    const char* Name;
    std::vector<int> Bytes;
    bool FromTerminal;
    std::vector<int> Expected;  // the keys read before KeyEnd
};

void PrintTo(const KeyCase& C, std::ostream* OutP) { *OutP << C.Name; }

class KeyDecoding : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, GivesKeys) {
    const KeyCase& C = GetParam();
    ScriptedBytes In(C.Bytes);
    std::vector<int> Got;
    // The limit of 20 keys, well above the longest expected list, makes a decoder that never
    // reports the end fail the comparison instead of looping forever.
    for (int Key = ReadKeyFrom(In, C.FromTerminal); Key != KeyEnd && Got.size() < 20; Key = ReadKeyFrom(In, C.FromTerminal))
        Got.push_back(Key);
    EXPECT_EQ(Got, C.Expected);
}

// In ByteThatCannotBelongIsKept the second Escape breaks off the sequence begun by the first,
// which gives one ignored key. That Escape is then followed by a pause and counts as the Escape
// key; the third opens a sequence that Enter breaks off, giving another ignored key and then Enter
// itself.
INSTANTIATE_TEST_SUITE_P(
    Bytes, KeyDecoding,
    testing::Values(
        KeyCase{"EveryByteIsAKey", {KeyNul, 'a', KeyBackspace, KeyEnter, KeyDelete, 155, 255}, true,
                {KeyNul, 'a', KeyBackspace, KeyEnter, KeyDelete, 155, 255}},
        KeyCase{"LoneEscape", {Esc, Pause, 'a'}, true, {Esc, 'a'}},
        KeyCase{"EscapeAtTheEnd", {Esc}, true, {Esc}},
        KeyCase{"EscapeTwice", {Esc, Esc}, true, {Esc, Esc}},
        KeyCase{"EscapeThenLetter", {Esc, 'x'}, true, {Esc, 'x'}},
        KeyCase{"CursorKey", {Esc, '[', 'A', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"CursorKeyApplicationMode", {Esc, 'O', 'A', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"ModifiedFunctionKeyApplicationMode", {Esc, 'O', '2', 'P', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"ModifiedCursorKey", {Esc, '[', '1', ';', '5', 'C', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"FunctionKey", {Esc, '[', '1', '5', '~', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"LinuxConsoleFunctionKey", {Esc, '[', '[', 'A', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"SequenceCutShortByTheWait", {Esc, '[', '1', Pause, 'b', Esc, 'O', Pause, 'c'}, true,
                {KeyIgnored, 'b', KeyIgnored, 'c'}},
        KeyCase{"ByteThatCannotBelongIsKept", {Esc, '[', '1', Esc, Pause, Esc, 'O', Cr}, true,
                {KeyIgnored, Esc, KeyIgnored, Cr}},
        KeyCase{"NoSequencesOffATerminal", {Esc, '[', 'A'}, false, {Esc, '[', 'A'}},
        KeyCase{"CarriageReturnLineFeedIsOneEnterOffATerminal", {'1', Cr, Lf, Lf, Cr, Cr, Lf}, false,
                {'1', Cr, Lf, Cr, Cr}},
        KeyCase{"LineFeedAfterCarriageReturnStaysOnATerminal", {Cr, Lf}, true, {Cr, Lf}}),
    [](const testing::TestParamInfo<KeyCase>& Info) { return std::string(Info.param.Name); });

struct LineCase {
    const char* Name;
    std::string Bytes;
    // The text is what the buffer holds up to its first NUL, also for a rejected line.
    std::vector<std::pair<LineStatus, std::string>> Expected;  // the lines read before End
};

void PrintTo(const LineCase& C, std::ostream* OutP) { *OutP << C.Name; }

class LineReading : public testing::TestWithParam<LineCase> {};

TEST_P(LineReading, SplitsLinesAndRejectsWhatDoesNotFit) {
    const LineCase& C = GetParam();
    ScriptedBytes In(C.Bytes);
    std::vector<char> BufferA(100);  // exactly the tester's buffer, so an overrun is caught
    std::vector<std::pair<LineStatus, std::string>> Got;
    // Stops after 10 lines for the same reason as the limit on keys above; the lines are read as
    // from a file or pipe, not a terminal.
    for (LineStatus S = ReadLineFrom(In, BufferA.data(), BufferA.size(), false); S != LineStatus::End && Got.size() < 10;
         S = ReadLineFrom(In, BufferA.data(), BufferA.size(), false))
        Got.emplace_back(S, std::string(BufferA.data()));
    EXPECT_EQ(Got, C.Expected);
}

constexpr LineStatus Line = LineStatus::Line;
constexpr LineStatus TooLongLine = LineStatus::TooLong;
constexpr LineStatus HoldsNul = LineStatus::HoldsNul;
// The longest line that fits a buffer of 100 with its closing NUL. It is also what the buffer
// holds after a longer line of the same character was cut.
const std::string Fits(99, '#');
const std::string TooLong(100, '#');

// In LongestLineFits 99 characters and a carriage return come before the line feed, so the
// carriage return must not count against the room. Of two carriage returns before a line feed,
// only the last belongs to the line end. Texts with a NUL are given with their length, as a plain
// literal would end at it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, LineReading,
    testing::Values(
        LineCase{"Lines", "#-#\n[#]\n", {{Line, "#-#"}, {Line, "[#]"}}},
        LineCase{"CarriageReturnBeforeLineEnd", "#-#\r\n#\r\r\n", {{Line, "#-#"}, {Line, "#\r"}}},
        LineCase{"CarriageReturnInsideStays", "a\rb\n", {{Line, "a\rb"}}},
        LineCase{"LastLineWithoutLineEnd", "ab", {{Line, "ab"}}},
        LineCase{"EmptyLine", "\n", {{Line, ""}}},
        LineCase{"NoInput", "", {}},
        LineCase{"LongestLineFits", Fits + "\r\n" + Fits, {{Line, Fits}, {Line, Fits}}},
        LineCase{"LongerLineIsDiscardedWhole", TooLong + "\n#\n" + TooLong + "#####",
                 {{TooLongLine, Fits}, {Line, "#"}, {TooLongLine, Fits}}},
        LineCase{"LineWithNul", std::string("a\0b\n#\n", 6), {{HoldsNul, "a"}, {Line, "#"}}},
        LineCase{"LongerLineWithNulIsTooLong", std::string("a\0", 2) + TooLong + "\n", {{TooLongLine, "a"}}}),
    [](const testing::TestParamInfo<LineCase>& Info) { return std::string(Info.param.Name); });

// Keys and lines read one after another from the same bytes: 'k' reads a
// key, 'l' a line. A key shows as its byte, a line in brackets.
struct ReadsCase {
    const char* Name;
    std::vector<int> Bytes;
    bool FromTerminal;
    // One letter for each read, and so one entry in Expected for each letter.
    std::string Reads;
    std::vector<std::string> Expected;
};

void PrintTo(const ReadsCase& C, std::ostream* OutP) { *OutP << C.Name; }

class KeysAndLines : public testing::TestWithParam<ReadsCase> {};

TEST_P(KeysAndLines, ShareLineEndsAndTheEndOfInput) {
    const ReadsCase& C = GetParam();
    // The same object serves every read of the case, since it is the only thing through which one
    // read can pass state to the next.
    ScriptedBytes In(C.Bytes);
    std::vector<char> BufferA(100);
    std::vector<std::string> Got;
    for (char Read : C.Reads) {
        if (Read == 'k') {
            int Key = ReadKeyFrom(In, C.FromTerminal);
            // The end and ignored keys are picked out first, because cut down to a char they could
            // look like ordinary bytes.
            if (Key == KeyEnd) Got.push_back("<end>");
            else if (Key == KeyIgnored) Got.push_back("<ignored>");
            else Got.push_back(std::string(1, static_cast<char>(Key)));
        } else {
            LineStatus S = ReadLineFrom(In, BufferA.data(), BufferA.size(), C.FromTerminal);
            if (S == LineStatus::End) Got.push_back("<end>");
            else if (S == LineStatus::TooLong) Got.push_back("<too long>");
            else if (S == LineStatus::HoldsNul) Got.push_back("<holds a NUL>");
            else Got.push_back("[" + std::string(BufferA.data()) + "]");
        }
    }
    EXPECT_EQ(Got, C.Expected);
}

// For ASCII text only: the chars are widened without a cast to unsigned, so a byte above 127 would
// turn negative where char is signed.
std::vector<int> BytesOf(const std::string& Text) { return std::vector<int>(Text.begin(), Text.end()); }

// In CarriageReturnLineFeedEndsOnceOffATerminal the third read returns Enter at the carriage
// return, with its line feed still to come. The fourth read, of a line, must drop that line feed,
// or it would give an empty line instead of the second picture.
INSTANTIATE_TEST_SUITE_P(
    Bytes, KeysAndLines,
    testing::Values(
        // Enter, then the next picture line typed ahead in raw mode: no '\n' comes.
        ReadsCase{"TypedAheadCarriageReturnEndsATerminalLine", BytesOf("1\r#\r5"), true, "kklk", {"1", "\r", "[#]", "5"}},
        ReadsCase{"TerminalLinesEndAtLineFeedToo", BytesOf("#-#\n5\r"), true, "lkk", {"[#-#]", "5", "\r"}},
        ReadsCase{"CarriageReturnLineFeedEndsOnceOffATerminal", BytesOf("#\r\n1\r\n#\r\n2\r\n"), false, "lkklkkl",
                  {"[#]", "1", "\r", "[#]", "2", "\r", "<end>"}},
        ReadsCase{"OnlyOneLineFeedJoinsTheCarriageReturn", BytesOf("1\r\n\n#\n"), false, "kkll", {"1", "\r", "[]", "[#]"}},
        ReadsCase{"TerminalLineFeedAfterEnterIsALine", BytesOf("\r\n#\n"), true, "kll", {"\r", "[]", "[#]"}},
        // Ctrl-D after part of a line: the end of input, the part no line, and nothing is read after it.
        ReadsCase{"EndOfInputIsFinalAfterPartOfALine", {'#', '-', EndOnce, '5', '\n'}, true, "lkl",
                  {"<end>", "<end>", "<end>"}},
        ReadsCase{"EndOfInputAfterPartOfALineInAFileLeavesALine", {'#', '-', EndOnce, '5', '\n'}, false, "lkl",
                  {"[#-]", "<end>", "<end>"}},
        ReadsCase{"EndOfInputIsFinalAfterAKey", {'1', EndOnce, '2'}, false, "kkl", {"1", "<end>", "<end>"}}),
    [](const testing::TestParamInfo<ReadsCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace picmask_tester
