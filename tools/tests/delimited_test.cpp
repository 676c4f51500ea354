// The splitter of delimited records: what each record holds, and that a
// record cut short by the end of a block is never taken for a whole one.
#include "delimited.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace picmask_command {
namespace {

struct SplitCase {
    const char* Name;
    std::string Text;   // the input, one record and what follows it
    char Delimiter;
    std::vector<std::string> Values;
    std::vector<bool> Quoted;
    std::size_t Used;  // bytes the record takes, its line end included
    unsigned long long LineEnds;
    RecordProblem Problem;
    std::size_t ProblemField;
};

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

std::string Show(const std::string& Text) {
    std::string Shown;
    for (const char Byte : Text) {
        if (Byte == '\n') Shown += "\\n";
        else if (Byte == '\r') Shown += "\\r";
        else Shown += Byte;
    }
    return Shown;
}

TEST(DelimitedSplitter, EachRecordHoldsItsFields) {
    for (const SplitCase& Case : kCasesA) {
        SCOPED_TRACE(Case.Name);
        const DelimitedSplitter Splitter(Case.Delimiter);
        std::string Scratch(Case.Text.size(), '\0');
        char* ScratchP = &Scratch[0];
        DelimitedRecord Record;
        const char* const BeginP = Case.Text.data();
        const char* NextP = Splitter.Split(BeginP, BeginP + Case.Text.size(), true, ScratchP, Record);
        ASSERT_NE(NextP, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(NextP - BeginP), Case.Used);
        std::vector<std::string> Values;
        std::vector<bool> Quoted;
        std::string Raw;
        for (std::size_t Index = 0; Index < Record.Fields.size(); ++Index) {
            const FieldSpan& Field = Record.Fields[Index];
            Values.emplace_back(Field.ValueP, Field.Length);
            Quoted.push_back(Field.Quoted);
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
        EXPECT_LE(static_cast<std::size_t>(ScratchP - &Scratch[0]), Case.Used);
    }
}

// Cut anywhere with more input to come, a record is either put off or
// split exactly as it is in the whole input.
TEST(DelimitedSplitter, ARecordCutByTheBlockIsPutOff) {
    for (const SplitCase& Case : kCasesA) {
        const DelimitedSplitter Splitter(Case.Delimiter);
        std::string Scratch(Case.Text.size(), '\0');
        for (std::size_t Cut = 0; Cut <= Case.Text.size(); ++Cut) {
            SCOPED_TRACE(std::string(Case.Name) + ", cut at " + std::to_string(Cut));
            char* ScratchP = &Scratch[0];
            DelimitedRecord Record;
            const std::string Prefix = Case.Text.substr(0, Cut);
            const char* NextP = Splitter.Split(Prefix.data(), Prefix.data() + Prefix.size(), false, ScratchP, Record);
            if (NextP == nullptr) {
                EXPECT_EQ(ScratchP, &Scratch[0]);
                continue;
            }
            // Only a record whose line end is in the block is taken.
            EXPECT_LE(Case.Used, Cut);
            EXPECT_GT(Record.LineEnds, 0u);
            EXPECT_EQ(static_cast<std::size_t>(NextP - Prefix.data()), Case.Used);
            std::vector<std::string> Values;
            for (const FieldSpan& Field : Record.Fields) Values.emplace_back(Field.ValueP, Field.Length);
            EXPECT_EQ(Values, Case.Values);
        }
    }
}

TEST(DelimitedSplitter, QuotesAreNeededForDelimitersQuotesAndLineEnds) {
    const struct {
        std::string Value;
        bool Needs;
    } CasesA[] = {{"(555) 123-4567", false}, {"a,b", true}, {"say \"hi\"", true},
                  {"1\n2", true},            {"a\rb", true}, {"a\tb", false}};
    for (const auto& Case : CasesA) {
        EXPECT_EQ(NeedsQuotes(Case.Value.data(), Case.Value.size(), ','), Case.Needs) << Show(Case.Value);
    }
    EXPECT_TRUE(NeedsQuotes("a\tb", 3, '\t'));
}

}  // namespace
}  // namespace picmask_command
