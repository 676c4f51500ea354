// The splitter of delimited records: what each record holds, and that a
// record cut short by the end of a block is never taken for a whole one.
#include "delimited.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace picmask_command {
namespace {

// One input and what the first Split of it must give. Values and Quoted hold one entry a field, in
// the order of the fields.
struct SplitCase {
    const char* Name;
    std::string Text;   // the input, one record and what follows it
    char Delimiter;
    std::vector<std::string> Values;
    std::vector<bool> Quoted;
    // For "a,b\r\nnext" this is 5: three characters, the CR and the LF. The bytes of "next" stay
    // for the following record.
    std::size_t Used;  // bytes the record takes, its line end included
    // Line ends inside quotes count too, and a CRLF counts once: the case with 1, 2 and 3 on lines
    // of their own has an LF, a CRLF and the final LF, which makes 3.
    unsigned long long LineEnds;
    RecordProblem Problem;
    // Counted from 0, and compared only when Problem is not None.
    std::size_t ProblemField;
};

// A malformed record still yields its fields beside the problem: x,"ab"cd,e gives abcd for field
// 1, the text after the closing quote joined to the quoted part.
const SplitCase kCasesA[] = {
    {"plain", "a,b,c\nnext", ',', {"a", "b", "c"}, {false, false, false}, 6, 1, RecordProblem::None, 0},
    {"crlf", "a,b\r\nnext", ',', {"a", "b"}, {false, false}, 5, 1, RecordProblem::None, 0},
    {"last record without a line end", "a,b", ',', {"a", "b"}, {false, false}, 3, 0, RecordProblem::None, 0},
    {"a CR that ends the input", "a,b\r", ',', {"a", "b"}, {false, false}, 4, 1, RecordProblem::None, 0},
    {"a lone CR is a character", "a\rb,c\n", ',', {"a\rb", "c"}, {false, false}, 6, 1, RecordProblem::None, 0},
    {"empty fields", ",,\n", ',', {"", "", ""}, {false, false, false}, 3, 1, RecordProblem::None, 0},
    {"quoted delimiter", "\"a,b\",c\n", ',', {"a,b", "c"}, {true, false}, 8, 1, RecordProblem::None, 0},
    {"doubled quotes", "\"say \"\"hi\"\"\",x\n", ',', {"say \"hi\"", "x"}, {true, false}, 15, 1,
     RecordProblem::None, 0},
    {"a quote alone, doubled", "\"\"\"\"\n", ',', {"\""}, {true}, 5, 1, RecordProblem::None, 0},
    {"empty quoted field", "\"\",a\n", ',', {"", "a"}, {true, false}, 5, 1, RecordProblem::None, 0},
    {"line ends inside quotes", "\"1\n2\r\n3\",x\ny", ',', {"1\n2\r\n3", "x"}, {true, false}, 11, 3,
     RecordProblem::None, 0},
    {"tab-separated", "a,b\t\"c\td\"\n", '\t', {"a,b", "c\td"}, {false, true}, 10, 1, RecordProblem::None, 0},
    {"a quote inside an unquoted field", "ab\"c,d\n", ',', {"ab\"c", "d"}, {false, false}, 7, 1,
     RecordProblem::QuoteInUnquotedField, 0},
    {"text after the closing quote", "x,\"ab\"cd,e\n", ',', {"x", "abcd", "e"}, {false, true, false}, 11, 1,
     RecordProblem::TextAfterClosingQuote, 1},
    {"a quote never closed", "x,\"ab\ncd", ',', {"x", "ab\ncd"}, {false, true}, 8, 1, RecordProblem::QuoteNeverClosed,
     1},
};

// Spells out line ends, so that a failing case prints its text on one line.
std::string Show(const std::string& Text) {
    std::string Shown;
    for (const char Byte : Text) {
        if (Byte == '\n') Shown += "\\n";
        else if (Byte == '\r') Shown += "\\r";
        else Shown += Byte;
    }
    return Shown;
}

// Splits each text as the whole input (the argument true), so that a record without a line end is
// taken as well.
TEST(DelimitedSplitter, EachRecordHoldsItsFields) {
    for (const SplitCase& Case : kCasesA) {
        SCOPED_TRACE(Case.Name);
        const DelimitedSplitter Splitter(Case.Delimiter);
        std::string Scratch(Case.Text.size(), '\0');
        char* ScratchP = &Scratch[0];
        DelimitedRecord Record;
        const char* const BeginP = Case.Text.data();
        const char* NextP = Splitter.Split(BeginP, BeginP + Case.Text.size(), true, ScratchP, Record);
        // An assertion that ends the test, because neither the distance nor the record below means
        // anything after a null.
        ASSERT_NE(NextP, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(NextP - BeginP), Case.Used);
        std::vector<std::string> Values;
        std::vector<bool> Quoted;
        std::string Raw;
        for (std::size_t Index = 0; Index < Record.Fields.size(); ++Index) {
            const FieldSpan& Field = Record.Fields[Index];
            Values.emplace_back(Field.ValueP, Field.Length);
            Quoted.push_back(Field.Quoted);
            // Raw fields are joined without adding quotes, so the comparison below holds only if
            // RawP and RawLength keep the quotes that the value drops.
            if (Index > 0) Raw += Case.Delimiter;
            Raw.append(Field.RawP, Field.RawLength);
        }
        EXPECT_EQ(Values, Case.Values);
        EXPECT_EQ(Quoted, Case.Quoted);
        EXPECT_EQ(Record.LineEnds, Case.LineEnds);
        EXPECT_EQ(Record.Problem, Case.Problem);
        if (Case.Problem != RecordProblem::None) {
            EXPECT_EQ(Record.ProblemField, Case.ProblemField);
        }
        // The raw fields and their delimiters are the record as written.
        EXPECT_EQ(Case.Text.compare(0, Raw.size(), Raw), 0) << Show(Raw);
        // Unquoting may not write more bytes than the record takes, which is why a Scratch as long
        // as the text is enough.
        EXPECT_LE(static_cast<std::size_t>(ScratchP - &Scratch[0]), Case.Used);
    }
}

// Cut anywhere with more input to come, a record is either put off or
// split exactly as it is in the whole input.
TEST(DelimitedSplitter, ARecordCutByTheBlockIsPutOff) {
    for (const SplitCase& Case : kCasesA) {
        const DelimitedSplitter Splitter(Case.Delimiter);
        std::string Scratch(Case.Text.size(), '\0');
        // Runs from the empty block to the whole text; even the latter is split with the argument
        // false, as if more could follow.
        for (std::size_t Cut = 0; Cut <= Case.Text.size(); ++Cut) {
            SCOPED_TRACE(std::string(Case.Name) + ", cut at " + std::to_string(Cut));
            char* ScratchP = &Scratch[0];
            DelimitedRecord Record;
            // A copy of just these bytes, so that a read beyond the cut cannot find the rest of
            // the text by accident.
            const std::string Prefix = Case.Text.substr(0, Cut);
            const char* NextP = Splitter.Split(Prefix.data(), Prefix.data() + Prefix.size(), false, ScratchP, Record);
            if (NextP == nullptr) {
                // A record put off must give back its scratch room, since it will be split again
                // from its start.
                EXPECT_EQ(ScratchP, &Scratch[0]);
                continue;
            }
            // Only a record whose line end is in the block is taken.
            EXPECT_LE(Case.Used, Cut);
            // Catches what the bound above lets through: "a,b" cut at 3 has Used 3, but with no
            // line end its last field may still go on.
            EXPECT_GT(Record.LineEnds, 0u);
            EXPECT_EQ(static_cast<std::size_t>(NextP - Prefix.data()), Case.Used);
            std::vector<std::string> Values;
            for (const FieldSpan& Field : Record.Fields) Values.emplace_back(Field.ValueP, Field.Length);
            EXPECT_EQ(Values, Case.Values);
        }
    }
}

// What a split gives, in offsets from the record's start and values.
struct Split {
    std::size_t Used;
    std::vector<std::string> Values;
    std::vector<std::pair<std::size_t, std::size_t>> Raw;
    std::vector<bool> Quoted;
    unsigned long long LineEnds;
    RecordProblem Problem;
    std::size_t ProblemField;
    std::size_t ScratchUsed;

    bool operator==(const Split& Other) const {
        return Used == Other.Used && Values == Other.Values && Raw == Other.Raw && Quoted == Other.Quoted &&
               LineEnds == Other.LineEnds && Problem == Other.Problem &&
               (Problem == RecordProblem::None || ProblemField == Other.ProblemField) &&
               ScratchUsed == Other.ScratchUsed;
    }
};

Split SplitAt(const DelimitedSplitter& Splitter, const char* BeginP, const char* EndP, bool AtEnd) {
    std::string Scratch(static_cast<std::size_t>(EndP - BeginP) + 1, '\0');
    char* ScratchP = &Scratch[0];
    DelimitedRecord Record;
    const char* NextP = Splitter.Split(BeginP, EndP, AtEnd, ScratchP, Record);
    Split Out{NextP == nullptr ? 0 : static_cast<std::size_t>(NextP - BeginP), {}, {}, {}, Record.LineEnds,
              Record.Problem, Record.ProblemField, static_cast<std::size_t>(ScratchP - &Scratch[0])};
    for (const FieldSpan& Field : Record.Fields) {
        Out.Values.emplace_back(Field.ValueP, Field.Length);
        Out.Raw.emplace_back(static_cast<std::size_t>(Field.RawP - BeginP), Field.RawLength);
        Out.Quoted.push_back(Field.Quoted);
    }
    return Out;
}

// Records are split 64 bytes at a time when the input goes on well past
// them, and byte by byte near its end: both give the same, wherever the
// record lies. The byte-by-byte split is the one of the record alone (its
// length not a multiple of 64, so that its last bytes are near the end).
TEST(DelimitedSplitter, RecordsSplitAlikeFarFromTheEndAndNearIt) {
    const std::vector<std::string> Parts = {
        "a", "bc", "(555) 123-4567", ",", ",", ",", "\"", "\"\"", "\"x, y\"", "\"two\nlines\"", "\r", "\r\n",
        "\"say \"\"hi\"\"\"", std::string(40, 'p'), "\"" + std::string(70, 'q') + "\"", "\"\r\n\"", "\t", "\n"};
    std::uint32_t Seed = 12345;
    const auto Next = [&Seed](std::uint32_t Below) {
        Seed = Seed * 1103515245u + 12345u;
        return (Seed >> 8) % Below;
    };
    std::size_t Usual = 0;
    for (int Round = 0; Round < 20000; ++Round) {
        const char Delimiter = Round % 5 == 0 ? '\t' : ',';
        std::string Record;
        const std::uint32_t Count = 1 + Next(12);
        for (std::uint32_t Index = 0; Index < Count; ++Index) Record += Parts[Next(static_cast<std::uint32_t>(Parts.size()))];
        Record += Next(4) == 0 ? "\r\n" : "\n";
        const DelimitedSplitter Splitter(Delimiter);
        // Alone: the record's own end is near.
        const Split Alone = SplitAt(Splitter, Record.data(), Record.data() + Record.size(), true);
        if (Alone.Used == 0 || Alone.Used % 64 == 0) continue;
        const std::string Alive = Record.substr(0, Alone.Used);
        const Split Near = SplitAt(Splitter, Alive.data(), Alive.data() + Alive.size(), true);
        // A record that a quote never closed takes in whatever follows.
        if (SplitAt(Splitter, Alive.data(), Alive.data() + Alive.size(), false).Used == 0) continue;
        // Far from the end, at every offset into a window.
        const std::string Padded = std::string(Round % 64, 'z') + "\n" + Alive + std::string(200, 'z');
        const char* BeginP = Padded.data() + Round % 64 + 1;
        const Split Far = SplitAt(Splitter, BeginP, Padded.data() + Padded.size(), false);
        ASSERT_TRUE(Far == Near) << Show(Alive);
        if (Near.Problem == RecordProblem::None && Near.LineEnds > 0) ++Usual;
    }
    EXPECT_GT(Usual, 5000u);
    // The table's records too, far from the end.
    for (const SplitCase& Case : kCasesA) {
        const DelimitedSplitter Splitter(Case.Delimiter);
        const std::string Record = Case.Text.substr(0, Case.Used);
        const Split Near = SplitAt(Splitter, Record.data(), Record.data() + Record.size(), true);
        if (SplitAt(Splitter, Record.data(), Record.data() + Record.size(), false).Used == 0) continue;
        const std::string Padded = Record + std::string(100, 'z');
        EXPECT_TRUE(SplitAt(Splitter, Padded.data(), Padded.data() + Padded.size(), false) == Near) << Case.Name;
    }
}

// A lone CR calls for quotes here, although Split takes it as a character of an unquoted value.
TEST(DelimitedSplitter, QuotesAreNeededForDelimitersQuotesAndLineEnds) {
    const struct {
        std::string Value;
        bool Needs;
    } CasesA[] = {{"(555) 123-4567", false}, {"a,b", true}, {"say \"hi\"", true},
                  {"1\n2", true},            {"a\rb", true}, {"a\tb", false}};
    for (const auto& Case : CasesA) {
        EXPECT_EQ(NeedsQuotes(Case.Value.data(), Case.Value.size(), ','), Case.Needs) << Show(Case.Value);
    }
    // The tab that needed no quotes beside a comma needs them once it is the delimiter itself.
    EXPECT_TRUE(NeedsQuotes("a\tb", 3, '\t'));
}

}  // namespace
}  // namespace picmask_command
