#include <gtest/gtest.h>

#include <picmask/lint.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include <string>
#include <vector>

#include "workloads.h"

namespace {

struct Warned {
    std::size_t Column;
    std::string Message;
    std::string Fix;
};

void Collect(void* ContextP, const picmask::LintWarning& Warning) {
    static_cast<std::vector<Warned>*>(ContextP)->push_back({Warning.Column, Warning.Message, Warning.Fix});
}

std::vector<Warned> Lint(const std::string& Picture, picmask::LintSummary* SummaryP = nullptr) {
    std::vector<Warned> Warnings;
    const picmask::LintSummary Summary = picmask::LintPicture(Picture.c_str(), Collect, &Warnings);
    if (SummaryP != nullptr) *SummaryP = Summary;
    EXPECT_EQ(Summary.Warnings, Warnings.size()) << Picture;
    EXPECT_FALSE(Summary.OutOfMemory) << Picture;
    return Warnings;
}

std::string Shown(const std::vector<Warned>& Warnings) {
    std::string Text;
    for (const Warned& W : Warnings) {
        Text += "\n  column " + std::to_string(W.Column) + ": " + W.Message + " [fix: " + W.Fix + "]";
    }
    return Text;
}

struct TrapCase {
    std::string Picture;
    std::size_t Column;
    const char* Message;  // a part of the sentence
    const char* Fix;      // a part of the fix; "" for none
};

// Each trap is found at its column, said in words, and fixed where it can be.
TEST(LintPicture, FindsEachTrap) {
    const TrapCase Cases[] = {
        // The first letter decides for good.
        {"{Tue,Thu}", 6, "'Thu' can never be chosen: 'Tue' before it takes 'T' first", "write T{ue,hu}"},
        {"{Jan,Jun,Jul}", 6, "'Jun' can never be chosen", "write J{an,un}"},
        {"{Jan,Jun,Jul}", 10, "'Jul' can never be chosen", "write J{an,ul}"},
        {"{@,#}", 4, "'#' can never be chosen: '@' before it takes a digit first", "first letter of its own"},
        {"{?a,xb}", 5, "'xb' can never be chosen: '?a' before it takes 'x' first", ""},
        {"{#a,@b}", 5, "'@b' is chosen only when its first letter is not a digit", ""},
        {"{#,?,{#,?}}", 6, "'{#,?}' can never be chosen: the alternatives before it take a digit or a letter first", ""},
        {"{#,##}", 4, "'##' can never be completed as written: '#' before it takes '1' and is complete, so '11' is refused",
         "put '##' before '#'"},
        // Optional parts and repetitions take what they can.
        {"[#]#", 1, "the optional part '[#]' takes letters that what follows it needs: '1', a value without it, is never complete", "write #[#], which takes '1'"},
        {"[#]#:##", 1, "'1:11', a value without it, is refused at column 2", "write #[#]:##, which takes '1:11'"},
        {"[#][#]#", 1, "the optional part '[#]'", "write what is always there first"},
        {"{#[#]}#", 3, "the optional part '[#]'", ""},
        {"*@.txt", 1, "the repetition '*@' takes letters that what follows it needs: '.txt'", ""},
        {"*?s", 1, "the repetition '*?'", ""},
        // Bytes that read as something else.
        {"a\tb", 2, "the control byte \\x09 reads as '&', a letter made upper case, even after ';'", "write '&'"},
        {"a;\x01" "b", 3, "the control byte \\x01 reads as '*', a repetition", ""},
        {"a;\rb", 3, "a carriage return is a literal that no value can match", "leave it out"},
        // Text the compiler leaves out.
        {"AB}CD", 3, "everything from this '}' on is left out", "';}'"},
        {"AB]CD", 3, "everything from this ']' on is left out", ""},
        {"[A]B{C", 4, "'B{C' after the optional part is left out: it does not compile ('{' is never closed at column 5)", ""},
        {"#[#]{", 5, "'{' after the optional part is left out", ""},
        {"[A]B,", 4, "'B,' after the optional part is left out: it does not compile (empty alternative at column 6)", ""},
        {"[A][]", 4, "'[]' after the optional part is left out", ""},
        {"#A;", 3, "the ';' at the end escapes nothing and is left out", "';;'"},
        {"*100000#", 1, "a count has at most five digits: '10000' is the count and the digit '0' after it is what is repeated", "';0'"},
        // A star written as its control byte after ';' is two bytes long;
        // the count starts after it, and the byte is shown escaped.
        {";\x01" "111111", 1, "a count has at most five digits: '11111' is the count and the digit '1' after it", "';1'"},
        // Parts no value reaches, pictures no value completes.
        {"*0#", 3, "'#' can never be reached", ""},
        {"*?a!-", 1, "no value completes this picture", ""},
        {"*?a!-", 3, "'a!-' can never be reached", ""},
    };
    for (const TrapCase& Case : Cases) {
        const std::vector<Warned> Warnings = Lint(Case.Picture);
        bool Found = false;
        for (const Warned& W : Warnings) {
            if (W.Column == Case.Column && W.Message.find(Case.Message) != std::string::npos &&
                W.Fix.find(Case.Fix) != std::string::npos) {
                Found = true;
            }
        }
        EXPECT_TRUE(Found) << Case.Picture << ": expected at column " << Case.Column << " '" << Case.Message
                           << "', got:" << Shown(Warnings);
    }
}

TEST(LintPicture, ALeftOutRestIsToldOnceAtItsWidest) {
    // The inner rest "C," is inside the outer one, which the group leaves open.
    const std::vector<Warned> Warnings = Lint("#[A]{[B]C,");
    ASSERT_EQ(Warnings.size(), 1u) << Shown(Warnings);
    EXPECT_EQ(Warnings[0].Column, 5u);
}

// Every finding of a kind is told, however many there are.
TEST(LintPicture, TellsEveryFindingOfAKind) {
    struct Many {
        std::string Picture;
        const char* Message;
        std::size_t Count;
    };
    std::string CutCounts, LeftOuts, Shadowed = "{";
    for (int Index = 0; Index < 20; ++Index) CutCounts += "*123456";
    for (int Index = 0; Index < 20; ++Index) LeftOuts += "{[A][]}";
    // Five thousand alternatives, each of whose first letters an earlier one takes.
    for (int Index = 0; Index < 5000; ++Index) {
        Shadowed += (Index > 0 ? "," : "") + std::string(1, static_cast<char>('a' + Index % 26)) + std::to_string(Index);
    }
    Shadowed += "}";
    const Many Cases[] = {
        {CutCounts, "a count has at most five digits", 20},
        {LeftOuts, "after the optional part is left out", 20},
        // "chosen", or "completed as written" where an earlier one is a prefix.
        {Shadowed, "can never be c", 5000 - 26},
    };
    for (const Many& Case : Cases) {
        const std::vector<Warned> Warnings = Lint(Case.Picture);
        std::size_t Found = 0;
        for (const Warned& W : Warnings) Found += W.Message.find(Case.Message) != std::string::npos;
        EXPECT_EQ(Found, Case.Count) << Case.Message;
        // No part under a never-chosen alternative is also called unreachable.
        for (const Warned& W : Warnings) EXPECT_EQ(W.Message.find("never be reached"), std::string::npos) << W.Message;
    }
}

// A caller's Stop ends a lint early, and the summary says so.
TEST(LintPicture, StopsWhenTheCallerSaysSo) {
    std::string Picture = "{";
    for (int Index = 0; Index < 2000; ++Index) Picture += (Index > 0 ? ",x" : "x") + std::to_string(Index);
    Picture += "}";
    std::vector<Warned> Warnings;
    int Asked = 0;
    const picmask::LintSummary Summary = picmask::LintPicture(
        Picture.c_str(), Collect, &Warnings, [](void* AskedP) { return ++*static_cast<int*>(AskedP) == 3; },
        &Asked);
    EXPECT_TRUE(Summary.Stopped);
    EXPECT_EQ(Asked, 3);
    EXPECT_EQ(Summary.Warnings, Warnings.size());
    EXPECT_LT(Warnings.size(), 1999u);
    EXPECT_FALSE(Lint(Picture).empty());
    picmask::LintSummary Full;
    EXPECT_EQ(Lint(Picture, &Full).size(), 1999u);
    EXPECT_FALSE(Full.Stopped);
}

TEST(LintPicture, ANeverChosenAlternativeIsNotAlsoCalledUnreachable) {
    const std::vector<Warned> Warnings = Lint("{Tue,Thu}");
    ASSERT_EQ(Warnings.size(), 1u) << Shown(Warnings);
}

// The pictures the README shows and a cookbook of safe pictures: no warning.
TEST(LintPicture, IsSilentOnSafePictures) {
    const char* const Pictures[] = {
        // README
        "(###) ###-####", "{Mon,Tue,Wed}", "[(###)]###-####", "#####[-####]",
        "{Mon,T{ue,hu},Wed,Fri,S{at,un}}", "{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####",
        "*#", "&&&-####", "*{*{*#-}:}", "?\?-@@@@", "*3#", "T{ue,hu}", ";#@;'", "{Mon,Tue}*3[#]",
        // phone numbers, postal codes, ISO dates and times, card groups, names
        "+# (###) ###-####", "[+1 ](###) ###-####", "#####", "####[ ]&&", "&#& #&#", "&&#[#] #&&",
        "####-##-##", "##:##", "##:##[:##]", "####-##-##T##:##[:##]", "#### #### #### ####",
        "#### ###### #####", "{Mon,T{ue,hu},Wed,Fri,S{at,un}}",
        "{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec}", "*&", "*[#-]", "*{##-}", "#[-#]*@",
    };
    for (const char* Picture : Pictures) {
        picmask::LintSummary Summary;
        const std::vector<Warned> Warnings = Lint(Picture, &Summary);
        EXPECT_TRUE(Summary.Compiles) << Picture;
        EXPECT_TRUE(Warnings.empty()) << Picture << ":" << Shown(Warnings);
    }
}

TEST(LintPicture, IsSilentOnTheBenchmarkPictures) {
    ASSERT_FALSE(picmaskbench::Workloads().empty());
    for (const picmaskbench::Workload& W : picmaskbench::Workloads()) {
        const std::vector<Warned> Warnings = Lint(W.Picture);
        EXPECT_TRUE(Warnings.empty()) << W.Picture << ":" << Shown(Warnings);
    }
}

TEST(LintPicture, APictureThatDoesNotCompileGetsNoWarnings) {
    for (const char* Picture : {"{Mon,Tue", "", ";", "x{}", "AB\xe9"}) {
        picmask::LintSummary Summary;
        const std::vector<Warned> Warnings = Lint(Picture, &Summary);
        EXPECT_FALSE(Summary.Compiles) << Picture;
        EXPECT_TRUE(Warnings.empty()) << Picture;
    }
}

// A picture too large to explore is not called incomplete or unreachable.
TEST(LintPicture, StaysSilentWhereItCannotExploreEveryState) {
    const std::vector<Warned> Warnings = Lint("*20000#-");
    EXPECT_TRUE(Warnings.empty()) << Shown(Warnings);
}

}  // namespace
