#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "input.h"

namespace kpat_tester {
namespace {

constexpr int Pause = -100;  // in a script: no byte arrives for longer than any wait
constexpr int Esc = 27;

class ScriptedBytes final : public InputBytes {
public:
    explicit ScriptedBytes(std::vector<int> ScriptA) : Script(std::move(ScriptA)) {}
    explicit ScriptedBytes(const std::string& Text) {
        for (char C : Text) Script.push_back(static_cast<unsigned char>(C));
    }

protected:
    int Fetch(int Milliseconds) override {
        for (; Next < Script.size(); ++Next) {
            if (Script[Next] != Pause) return Script[Next++];
            if (Milliseconds >= 0) {
                ++Next;
                return Timeout;
            }
        }
        return End;
    }

private:
    std::vector<int> Script;
    std::size_t Next = 0;
};

struct KeyCase {
    const char* Name;
    std::vector<int> Bytes;
    bool Sequences;
    std::vector<int> Expected;  // the keys read before KeyEnd
};

void PrintTo(const KeyCase& C, std::ostream* OutP) { *OutP << C.Name; }

class KeyDecoding : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, GivesKeys) {
    const KeyCase& C = GetParam();
    ScriptedBytes In(C.Bytes);
    std::vector<int> Got;
    for (int Key = ReadKeyFrom(In, C.Sequences); Key != KeyEnd && Got.size() < 20; Key = ReadKeyFrom(In, C.Sequences))
        Got.push_back(Key);
    EXPECT_EQ(Got, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, KeyDecoding,
    testing::Values(
        KeyCase{"EveryByteIsAKey", {0, 'a', 8, 13, 127, 155, 255}, true, {0, 'a', 8, 13, 127, 155, 255}},
        KeyCase{"LoneEscape", {Esc, Pause, 'a'}, true, {Esc, 'a'}},
        KeyCase{"EscapeAtTheEnd", {Esc}, true, {Esc}},
        KeyCase{"EscapeTwice", {Esc, Esc}, true, {Esc, Esc}},
        KeyCase{"EscapeThenLetter", {Esc, 'x'}, true, {Esc, 'x'}},
        KeyCase{"CursorKey", {Esc, '[', 'A', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"CursorKeyApplicationMode", {Esc, 'O', 'A', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"ModifiedCursorKey", {Esc, '[', '1', ';', '5', 'C', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"FunctionKey", {Esc, '[', '1', '5', '~', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"LinuxConsoleFunctionKey", {Esc, '[', '[', 'A', 'b'}, true, {KeyIgnored, 'b'}},
        KeyCase{"SequenceCutShortByTheWait", {Esc, '[', '1', Pause, 'b', Esc, 'O', Pause, 'c'}, true,
                {KeyIgnored, 'b', KeyIgnored, 'c'}},
        KeyCase{"ByteThatCannotBelongIsKept", {Esc, '[', '1', Esc, Pause, Esc, 'O', 13}, true,
                {KeyIgnored, Esc, KeyIgnored, 13}},
        KeyCase{"NoSequencesOffATerminal", {Esc, '[', 'A'}, false, {Esc, '[', 'A'}}),
    [](const testing::TestParamInfo<KeyCase>& Info) { return std::string(Info.param.Name); });

struct LineCase {
    const char* Name;
    std::string Bytes;
    std::vector<std::pair<LineStatus, std::string>> Expected;  // the lines read before End
};

void PrintTo(const LineCase& C, std::ostream* OutP) { *OutP << C.Name; }

class LineReading : public testing::TestWithParam<LineCase> {};

TEST_P(LineReading, SplitsLinesAndRejectsWhatDoesNotFit) {
    const LineCase& C = GetParam();
    ScriptedBytes In(C.Bytes);
    std::vector<char> BufferA(100);  // exactly the tester's buffer, so an overrun is caught
    std::vector<std::pair<LineStatus, std::string>> Got;
    for (LineStatus S = ReadLineFrom(In, BufferA.data(), BufferA.size()); S != LineStatus::End && Got.size() < 10;
         S = ReadLineFrom(In, BufferA.data(), BufferA.size()))
        Got.emplace_back(S, S == LineStatus::Line ? std::string(BufferA.data()) : std::string());
    EXPECT_EQ(Got, C.Expected);
}

constexpr LineStatus Line = LineStatus::Line;
constexpr LineStatus Rejected = LineStatus::Rejected;
const std::string Fits(99, '#');
const std::string TooLong(100, '#');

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
        LineCase{"LongerLineIsDiscardedWhole", TooLong + "\n#\n" + TooLong + "#####", {{Rejected, ""}, {Line, "#"}, {Rejected, ""}}},
        LineCase{"LineWithNul", std::string("a\0b\n#\n", 6), {{Rejected, ""}, {Line, "#"}}}),
    [](const testing::TestParamInfo<LineCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace kpat_tester
