/*
 * Checks how picture text is split into tokens, which tree the parser builds from it, and what is
 * recorded when it does not compile. Most tests walk a table of cases: the tokenizer is driven
 * directly through a moving cursor, while trees are compared as text from CompiledTree, which
 * gives "null" for a picture that does not compile. The last two tests call KPAT_Parse themselves,
 * to look at the failure context and at where the cursor is left.
 */
#include "parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tree_printer.h"

namespace {

// ---- Tokenizer ---------------------------------------------------------------

struct TokenCase {
    std::string Picture;
    std::vector<int> Tokens;  // up to and including the first 0
    std::ptrdiff_t EndOffset;  // where the cursor stands after the 0
};

TEST(Tokenizer, ReadsTokensAndStopsAtTheEnd) {
    // An unescaped special character gives a number from 1 to 11 in the order *[]{},#?&@!, and an
    // escaped one gives its own code: "#" is 7 and ";#" is 35. A raw tab therefore gives 9, the
    // same as '&'. Bytes from 0x80 up come out negative: 0x82 is 130 - 256 = -126.
    const std::vector<TokenCase> Cases = {
        {"", {0}, 0},
        {"#A", {7, 65, 0}, 2},
        {"*[]{},#?&@!", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}, 11},
        {";#", {35, 0}, 2},
        {";;", {59, 0}, 2},
        {";A", {65, 0}, 2},
        {"A;", {65, 0}, 2},
        {";", {0}, 1},
        {"\x82", {-126, 0}, 1},
        {";\x82", {-126, 0}, 2},
        {"\t", {9, 0}, 1},
        {";\t", {9, 0}, 2},
        {"\xff;\x80", {-1, -128, 0}, 3},
    };
    for (const TokenCase& Case : Cases) {
        SCOPED_TRACE("picture \"" + Case.Picture + "\"");
        const char* CursorP = Case.Picture.c_str();
        std::vector<int> Tokens;
        // The ending 0 is stored too, so even the empty picture gives one token, {0}.
        do {
            Tokens.push_back(kpat_NextChar(CursorP));
        } while (Tokens.back() != 0);
        EXPECT_EQ(Tokens, Case.Tokens);
        EXPECT_EQ(CursorP - Case.Picture.c_str(), Case.EndOffset);
        // At the end it yields 0 again and again without moving.
        EXPECT_EQ(kpat_NextChar(CursorP), 0);
        EXPECT_EQ(CursorP - Case.Picture.c_str(), Case.EndOffset);
    }
}

TEST(Tokenizer, EscapePairMovesTheCursorByTwo) {
    const char* PictureP = ";#x";
    // A cursor moved by one only would stand on '#' and read it again, as token 7.
    const char* CursorP = PictureP;
    EXPECT_EQ(kpat_NextChar(CursorP), '#');
    EXPECT_EQ(CursorP, PictureP + 2);
}

// ---- Parser: the tree built ---------------------------------------------------

struct TreeCase {
    std::string Picture;
    // Quoted text is a run, Rep(n, x) repeats x with -1 where no count was written, and Opt(part;
    // rest) holds what follows the optional part, with - for no rest.
    std::string Tree;
};

void ExpectTrees(const std::vector<TreeCase>& Cases) {
    for (const TreeCase& Case : Cases) {
        EXPECT_EQ(CompiledTree(Case.Picture), Case.Tree) << "picture \"" << Case.Picture << "\"";
    }
}

// A comma binds more loosely than a sequence, so "AB{C}D,E" is two alternatives, the first a
// sequence of three. A group with one alternative adds no node of its own, and an unmatched '}'
// after some content ends the picture.
TEST(Parser, RunsGroupsSequencesAlternatives) {
    ExpectTrees({
        {"###-####", "\"###-####\""},
        {"(###) ###-####", "\"(###) ###-####\""},
        {"{Mon,Tue,Wed}", "Alt(\"Mon\", \"Tue\", \"Wed\")"},
        {"Mon,Tue,Wed", "Alt(\"Mon\", \"Tue\", \"Wed\")"},
        {"{A,B}C", "Seq(Alt(\"A\", \"B\"), \"C\")"},
        {"AB{C}D,E", "Alt(Seq(\"AB\", \"C\", \"D\"), \"E\")"},
        {"#;*#", "\"#;*#\""},
        {"A;,B", "\"A;,B\""},
        {"{{A}}", "\"A\""},
        {"{A}{B}", "Seq(\"A\", \"B\")"},
        {"AB{C}D", "Seq(\"AB\", \"C\", \"D\")"},
        {"AB;", "\"AB\""},
        {"###}", "\"###\""},
        {"A{B}}", "Seq(\"A\", \"B\")"},
        {"###}X", "\"###\""},
        {"a\tb", "\"a&b\""},
    });
}

TEST(Parser, PicturesThatDoNotCompile) {
    // "AB\x82" "C" is written as two literals because a hex escape takes every hex digit after it,
    // so \x82C would be read as one number.
    ExpectTrees({
        {"", "null"},        {",A", "null"},     {"A,", "null"},    {"A,,B", "null"},
        {"{A,}", "null"},    {"A,B{C", "null"},  {"A{B", "null"},   {"}", "null"},
        {"]", "null"},       {"{}", "null"},     {"{###", "null"},  {"AB\x82" "C", "null"},
        {"\xe9", "null"},    {";\xe9", "null"},  {"{A]", "null"},
    });
}

// A repetition takes just the next element, so "*3##" repeats the first '#' alone. A count ends
// after five digits: "*12345678" repeats "6" 12345 times, then reads "78". What follows an
// optional part, commas included, becomes its rest; a rest that does not compile is dropped and
// the picture still compiles, as "[A]B," shows.
TEST(Parser, OptionalPartsAndRepetitions) {
    ExpectTrees({
        {"*#", "Rep(-1, \"#\")"},
        {"*3{#}", "Rep(3, \"#\")"},
        {"*3##", "Seq(Rep(3, \"#\"), \"#\")"},
        {"*12345678", "Seq(Rep(12345, \"6\"), \"78\")"},
        {"*;3#", "Seq(Rep(-1, \"3\"), \"#\")"},
        {"**#", "Rep(-1, Rep(-1, \"#\"))"},
        {"*2[A]B", "Seq(Rep(2, Opt(\"A\"; -)), \"B\")"},
        {"[(###)]###-####", "Opt(\"(###)\"; \"###-####\")"},
        {"A[B]C,D", "Seq(\"A\", Opt(\"B\"; Alt(\"C\", \"D\")))"},
        {"[A],B", "Alt(Opt(\"A\"; -), \"B\")"},
        {"{[A]B}C", "Seq(Opt(\"A\"; \"B\"), \"C\")"},
        {"[A][B]C", "Opt(\"A\"; Opt(\"B\"; \"C\"))"},
        {"##[-##]", "Seq(\"##\", Opt(\"-##\"; -))"},
        {"*-3#", "Seq(Rep(-1, \"-\"), \"3#\")"},
        {"*003#", "Rep(3, \"#\")"},
        {"*0#", "Rep(0, \"#\")"},
        {"*000#", "Rep(0, \"#\")"},
        {"*40000#", "Rep(40000, \"#\")"},
        {"*99999#", "Rep(99999, \"#\")"},
        {"*123456#", "Seq(Rep(12345, \"6\"), \"#\")"},
        {"[A]", "Opt(\"A\"; -)"},
        {"[A]]", "Opt(\"A\"; -)"},
        {"[A]B,", "Opt(\"A\"; -)"},
        {"[A]{B", "Opt(\"A\"; -)"},
        {"*{#-}", "Rep(-1, \"#-\")"},
        {"*{A,B}", "Rep(-1, Alt(\"A\", \"B\"))"},
    });
}

// Unlike a rest, the inside of an optional part and the element to repeat must compile. In "*5"
// the digit is taken as the count, which leaves nothing to repeat.
TEST(Parser, OptionalPartsAndRepetitionsThatDoNotCompile) {
    ExpectTrees({
        {"*", "null"},   {"*5", "null"},  {"A*5", "null"}, {"*\xe9", "null"},
        {"[A", "null"},  {"[]", "null"},  {"*[A", "null"}, {"*[]#", "null"},
        {"*,", "null"},  {"*}", "null"},  {"*{A", "null"}, {"**", "null"},
        {"[{A]", "null"},
    });
}

// ---- Parser: where compiling failed and why ----------------------------------

struct FailureCase {
    std::string Picture;
    KPAT_ParseFailureType Failure;
    // For an unclosed or empty group this is its opening character, for a missing alternative the
    // place where it should begin: 2 in "A,", which is the end of the text.
    std::ptrdiff_t Offset;
};

TEST(Parser, RecordsWhereAndWhyItFailed) {
    const std::vector<FailureCase> Cases = {
        {"", kpat_fNothingToCompile, 0},
        {"A,", kpat_fEmptyAlternative, 2},
        {"{A,}", kpat_fEmptyAlternative, 3},
        {"{", kpat_fGroupNotClosed, 0},
        {"ab[", kpat_fOptionalNotClosed, 2},
        {"A,,B", kpat_fEmptyAlternative, 2},
        {"}", kpat_fUnexpectedClose, 0},
        {"AB\xe9", kpat_fByteOutOfRange, 2},
        {"A{B", kpat_fGroupNotClosed, 1},
        {"{A]", kpat_fGroupNotClosed, 0},
        {"[A", kpat_fOptionalNotClosed, 0},
        {"{}", kpat_fEmptyGroup, 0},
        {"x[]", kpat_fEmptyOptional, 1},
        {"*5", kpat_fNothingToRepeat, 0},
        {"##*,", kpat_fNothingToRepeat, 2},
        {"*{A", kpat_fGroupNotClosed, 1},
        {"[A],,", kpat_fEmptyAlternative, 4},
    };
    for (const FailureCase& Case : Cases) {
        SCOPED_TRACE("picture \"" + Case.Picture + "\"");
        const char* CursorP = Case.Picture.c_str();
        KPAT_ParseContextClass Context;
        std::unique_ptr<KPAT_ElementClass> Root(KPAT_Parse(CursorP, Context));
        EXPECT_EQ(Root, nullptr);
        EXPECT_EQ(Context.dFailure, Case.Failure);
        // dFailureP points into the text that was parsed, so the offset is found by subtraction
        // while Case.Picture is still alive.
        EXPECT_EQ(Context.dFailureP - Case.Picture.c_str(), Case.Offset);
    }
}

TEST(Parser, LeavesTheCursorAfterWhatItRead) {
    // On the closing token that ended the expression, or on the NUL when an
    // optional part's rest met the end (a final ';' included).
    const std::vector<std::pair<std::string, std::ptrdiff_t>> Cases = {
        {"A{B}}C", 4}, {"[A]]", 3}, {"[A];", 4}, {"[A]B,;", 6}, {"[A]*;", 5}, {"[A]{B", 5},
    };
    for (const auto& [Picture, Offset] : Cases) {
        const char* CursorP = Picture.c_str();
        std::unique_ptr<KPAT_ElementClass> Root(KPAT_Parse(CursorP));
        ASSERT_NE(Root, nullptr) << Picture;
        // In "A{B}}C" the cursor stays on the second '}', at 4. In "[A]B,;" the rest is dropped
        // from the tree, yet the cursor has passed it to the end, at 6.
        EXPECT_EQ(CursorP - Picture.c_str(), Offset) << Picture;
    }
}

}  // namespace
