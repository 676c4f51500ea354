#include <gtest/gtest.h>

#include <picmask/value.h>

#include <cstring>
#include <string>
#include <vector>

#include "element.h"
#include "parser.h"

namespace {

using picmask::ValueStatus;

// Statuses are compared by name so that a failure prints a word. The callers turn one side into a
// std::string, because two plain char pointers would be compared by address.
const char* StatusName(ValueStatus Status) {
    switch (Status) {
        case ValueStatus::Complete: return "complete";
        case ValueStatus::Incomplete: return "incomplete";
        case ValueStatus::Refused: return "refused";
    }
    return "?";
}

// ---- What comes next agrees with the letters ----------------------------

const char* const kPictures[] = {
    "(###) ###-####", "{Mon,Tue,Wed}", "[(###)]###-####", "{Mar,May}", "*3#", "*#",
    "*2{#-}", "*{#-#}", "*3[#]", "##[-##]", "[##]AB", "{ab,[c]}", "{[c],ab}", "{?a,xb}",
    "*0#", "&!@", "*[a]b", "*{*2#,x}y", "[a]*[b]c", "{M#,M?}", ";#;*x", "*2*3#", "{*#,ab}-",
    "*2{[1]2}3", "{*[a],b}c",
};

// Letter histories, offered raw: refused letters included, so that the tree
// also reaches the states a refusal leaves behind.
const char* const kHistories[] = {
    "5551234567", "(555)x12", "MonTx", "1-2-3-", "a\r1b", "ab-12", "xy\x80", "2a2b3", "Mm12c",
};

enum class Answer { Takes, Refuses, Done };

// Offers one letter as a replay: no keypress, no buffer and no room to write.
Answer Offer(KPAT_ElementClass* RootP, char Letter) {
    KPAT_FlagsType Flags = 0;
    const int Result = RootP->ProcessLetter(Letter, &Flags, False, nullptr, 0);
    // A letter taken counts as taken whatever the flags say. The done bit is looked at only when
    // nothing was taken.
    if (Result > 0) return Answer::Takes;
    return (Flags & KPAT_DoneBit) ? Answer::Done : Answer::Refuses;
}

// Brings the tree into a state by resetting it and offering the first Steps letters again. The
// answers are ignored on purpose, so a refused letter leaves its mark just as it did before.
void Rebuild(KPAT_ElementClass* RootP, const std::string& History, std::size_t Steps) {
    RootP->ResetState();
    for (std::size_t Index = 0; Index < Steps; ++Index) Offer(RootP, History[Index]);
}

TEST(NextLetters, PredictsTheAnswerToEveryByteInEveryStateReached) {
    for (const char* Picture : kPictures) {
        KPAT_PictureClass Compiled(Picture);
        ASSERT_TRUE(Compiled.valid) << Picture;
        KPAT_ElementClass* RootP = Compiled.thePicture;
        for (const char* HistoryText : kHistories) {
            const std::string History(HistoryText);
            // Runs up to and including the full length: 0 is the untouched tree, and "MonTx" gives
            // six states.
            for (std::size_t Steps = 0; Steps <= History.size(); ++Steps) {
                Rebuild(RootP, History, Steps);
                KPAT_NextLettersClass Next;
                RootP->NextLetters(&Next, False);
                KPAT_NextLettersClass FromStart;
                // Asked while the tree is in the middle of a history, so the later comparison also
                // shows that the present state does not leak into the answer from the start.
                RootP->NextLetters(&FromStart, True);
                for (int Byte = 0; Byte < 256; ++Byte) {
                    // The sets are asked with an unsigned code and the tree with a plain char, so
                    // bytes from 128 up work whether or not char is signed.
                    const unsigned char Code = static_cast<unsigned char>(Byte);
                    const Answer Expected = Next.dTaken.Has(Code)  ? Answer::Takes
                                            : Next.dDone.Has(Code) ? Answer::Done
                                                                   : Answer::Refuses;
                    // The choice above looks at dTaken first and would hide a byte that is in both
                    // sets.
                    ASSERT_FALSE(Next.dTaken.Has(Code) && Next.dDone.Has(Code));
                    // The byte offered before has moved the tree on, so the state is built anew
                    // for every byte.
                    Rebuild(RootP, History, Steps);
                    ASSERT_EQ(Offer(RootP, static_cast<char>(Code)), Expected)
                        << Picture << " after " << Steps << " letters of '" << History
                        << "', byte " << Byte;
                    // From the start: as if just reset.
                    RootP->ResetState();
                    const Answer Fresh = Offer(RootP, static_cast<char>(Code));
                    ASSERT_EQ(Fresh, FromStart.dTaken.Has(Code)  ? Answer::Takes
                                     : FromStart.dDone.Has(Code) ? Answer::Done
                                                                 : Answer::Refuses)
                        << Picture << " from the start, byte " << Byte;
                }
            }
        }
    }
}

// ---- Checking -----------------------------------------------------------

struct CheckCase {
    const char* Picture;
    // A std::string, because a value may hold a NUL in the middle.
    std::string Value;
    ValueStatus Status;
    std::size_t Position;
};

TEST(CheckValue, ReplaysThenOffersEnter) {
    const CheckCase Cases[] = {
        {"(###) ###-####", "(555) 123-4567", ValueStatus::Complete, 14},
        {"(###) ###-####", "(555) 123-45", ValueStatus::Incomplete, 12},
        {"(###) ###-####", "(555) 123-45678", ValueStatus::Refused, 14},
        {"(###) ###-####", "5551234567", ValueStatus::Refused, 0},  // no spaces in a replay
        {"(###) ###-####", "", ValueStatus::Incomplete, 0},
        {"{Mon,Tue,Wed}", "tue", ValueStatus::Complete, 3},
        {"{Mon,Tue,Wed}", "Tux", ValueStatus::Refused, 2},
        {"{Mar,May}", "May", ValueStatus::Refused, 2},
        {"[(###)]###-####", "555-1234", ValueStatus::Complete, 8},
        {"[(###)]###-####", "(555)555-1234", ValueStatus::Complete, 13},
        {"*#", "", ValueStatus::Complete, 0},
        {"*3#", "12", ValueStatus::Incomplete, 2},
        {"&&", "ab", ValueStatus::Complete, 2},  // a replay matches, it does not upper-case
        {"@@@", std::string("a\0b", 3), ValueStatus::Complete, 3},  // NUL is a character
        {"###", std::string("1\0002", 3), ValueStatus::Refused, 1},
        {"@#", "\xff" "1", ValueStatus::Complete, 2},
        {"#?", "\xe9", ValueStatus::Refused, 0},
        {"@@", "a\r", ValueStatus::Refused, 1},  // '\r' is Enter, never taken
        {"{", "", ValueStatus::Refused, 0},      // no picture
    };
    for (const CheckCase& Case : Cases) {
        KPAT_PictureClass Picture(Case.Picture);
        const picmask::CheckResult Result = picmask::CheckValue(Picture, Case.Value.data(), Case.Value.size());
        EXPECT_EQ(StatusName(Result.Status), std::string(StatusName(Case.Status)))
            << Case.Picture << " '" << Case.Value << "'";
        EXPECT_EQ(Result.Position, Case.Position) << Case.Picture << " '" << Case.Value << "'";
    }
}

TEST(CheckValue, OnePictureChecksManyValuesIndependently) {
    KPAT_PictureClass Picture("[##]AB");
    // A refused value leaves a changed tree behind; the next check starts afresh.
    EXPECT_EQ(picmask::CheckValue(Picture, "x", 1).Status, ValueStatus::Refused);
    EXPECT_EQ(picmask::CheckValue(Picture, "12AB", 4).Status, ValueStatus::Complete);
    EXPECT_EQ(picmask::CheckValue(Picture, "12A", 3).Status, ValueStatus::Incomplete);
    EXPECT_EQ(picmask::CheckValue(Picture, "AB", 2).Status, ValueStatus::Complete);
}

// ---- Formatting ---------------------------------------------------------

struct FormatCase {
    const char* Picture;
    std::string Value;
    // What was written up to the point of stopping, so refused and incomplete values have an
    // output too.
    std::string Output;
    ValueStatus Status;
    std::size_t Position;
};

TEST(FormatValue, TypesLikeTheTesterWithASpaceForALiteral) {
    const FormatCase Cases[] = {
        {"(###) ###-####", "5551234567", "(555) 123-4567", ValueStatus::Complete, 10},
        {"(###) ###-####", "(555) 123-4567", "(555) 123-4567", ValueStatus::Complete, 14},
        {"(###) ###-####", "555 123 4567", "(555) 123-4567", ValueStatus::Complete, 12},
        {"##-##", "12-34", "12-34", ValueStatus::Complete, 5},      // literals already there
        {"##-##", "12--34", "12-", ValueStatus::Refused, 3},        // but only once
        {"##-##", "12x34", "12-", ValueStatus::Refused, 2},
        {"(###) ###-####", "555123", "(555) 123-", ValueStatus::Incomplete, 6},
        {"(###) ###-####", "555x", "(555) ", ValueStatus::Refused, 3},  // the space is taken back
        {"(###) ###-####", "x", "", ValueStatus::Refused, 0},
        {"[(###)]###-####", "5551234", "555-1234", ValueStatus::Complete, 7},
        {"[(###)]###-####", "(555)1234567", "(555)123-4567", ValueStatus::Complete, 12},
        {"[(###)]###-####", "55512345", "555-1234", ValueStatus::Refused, 7},
        {"{Mon,Tue,Wed}", "w", "Wed", ValueStatus::Complete, 1},
        {"{Mon,Tue,Wed}", "Tuesday", "Tue", ValueStatus::Refused, 3},
        {"&&-##", "ab12", "AB-12", ValueStatus::Complete, 4},
        {"!!", "b1", "B1", ValueStatus::Complete, 2},
        {"*#", "", "", ValueStatus::Complete, 0},
        {"@-@", std::string("\0\xff", 2), std::string("\0-\xff", 3), ValueStatus::Complete, 2},
        {"{?a,xb}", " ", "", ValueStatus::Refused, 0},  // a space chooses no alternative
        {"{", "1", "", ValueStatus::Refused, 0},
        // A literal just filled in is not stored again by a position that would take it.
        {"?\?-@@@@", "AB-1234", "AB-1234", ValueStatus::Complete, 7},
        {"##/!!", "12/ab", "12/AB", ValueStatus::Complete, 5},
        {"#-@", "1--", "1--", ValueStatus::Complete, 3},
    };
    for (const FormatCase& Case : Cases) {
        KPAT_PictureClass Picture(Case.Picture);
        char OutputA[64];
        const picmask::FormatResult Result =
            picmask::FormatValue(Picture, Case.Value.data(), Case.Value.size(), OutputA, sizeof OutputA);
        const std::string Where = std::string(Case.Picture) + " '" + Case.Value + "'";
        EXPECT_EQ(std::string(OutputA, Result.Length), Case.Output) << Where;
        EXPECT_EQ(OutputA[Result.Length], '\0') << Where;
        EXPECT_EQ(StatusName(Result.Status), std::string(StatusName(Case.Status))) << Where;
        EXPECT_EQ(Result.Position, Case.Position) << Where;
        EXPECT_FALSE(Result.OutputFull) << Where;
    }
}

TEST(FormatValue, StopsWhenTheOutputIsFull) {
    KPAT_PictureClass Picture("(###) ###-####");
    char OutputA[8];
    const picmask::FormatResult Result = picmask::FormatValue(Picture, "5551234567", 10, OutputA, sizeof OutputA);
    // "(555) 1" and its NUL fill the eight bytes; the 2 finds no room.
    EXPECT_TRUE(Result.OutputFull);
    EXPECT_EQ(Result.Status, ValueStatus::Refused);
    EXPECT_EQ(std::string(OutputA), "(555) 1");
    EXPECT_EQ(Result.Position, 4u);
    // The space that stood for '(' fits, the 5 after it does not: the space
    // is taken back, so the output is what the characters before gave.
    char SmallA[2];
    const picmask::FormatResult Small = picmask::FormatValue(Picture, "5", 1, SmallA, sizeof SmallA);
    EXPECT_TRUE(Small.OutputFull);
    EXPECT_EQ(Small.Length, 0u);
    EXPECT_STREQ(SmallA, "");
    EXPECT_FALSE(Small.CheckDisagrees);
}

TEST(FormatValue, FormattedTextFormatsToItself) {
    const char* const Pictures[] = {"(###) ###-####", "[(###)]###-####", "?\?-@@@@", "##/!!",
                                    "*{##-}",         "*[#-]",           "&-#-?",   "#[-#]*@"};
    const std::string Alphabet = "1a- (";
    for (const char* Source : Pictures) {
        KPAT_PictureClass Picture(Source);
        ASSERT_EQ(Picture.valid, True) << Source;
        // Every value of up to four characters from the alphabet.
        for (int Code = 0; Code < 1 + 5 + 25 + 125 + 625; ++Code) {
            std::string Value;
            for (int Rest = Code; Rest > 0; Rest = (Rest - 1) / 5) Value += Alphabet[(Rest - 1) % 5];
            char FirstA[256], SecondA[256];
            const picmask::FormatResult First =
                picmask::FormatValue(Picture, Value.data(), Value.size(), FirstA, sizeof FirstA);
            if (First.Status != ValueStatus::Complete) continue;
            const picmask::FormatResult Second =
                picmask::FormatValue(Picture, FirstA, First.Length, SecondA, sizeof SecondA);
            EXPECT_EQ(StatusName(Second.Status), std::string("complete")) << Source << " '" << FirstA << "'";
            EXPECT_EQ(std::string(SecondA, Second.Length), std::string(FirstA, First.Length)) << Source;
        }
    }
}

// Forwards to the real root and counts the letters offered to it.
class CountingRoot : public KPAT_ElementClass {
public:
    // Takes over the root and deletes it in the destructor.
    explicit CountingRoot(KPAT_ElementClass* RootP) : dRootP(RootP) {}
    ~CountingRoot() override { delete dRootP; }
    void ResetState() override { dRootP->ResetState(); }
    int ProcessLetter(char Letter, KPAT_FlagsType* FlagsP, Boolean IsKeypress, char* DestP,
                      int MaxLength) override {
        // Counted before the call, so refused letters and replays count as well. Questions put to
        // NextLetters do not.
        ++dLetters;
        return dRootP->ProcessLetter(Letter, FlagsP, IsKeypress, DestP, MaxLength);
    }
    void NextLetters(KPAT_NextLettersClass* NextP, Boolean FromStart) const override {
        dRootP->NextLetters(NextP, FromStart);
    }
    void Accept(KPAT_TreeVisitorClass& Visitor) const override { dRootP->Accept(Visitor); }
    // The total over the object's life; ResetState leaves it alone.
    long dLetters = 0;

private:
    KPAT_ElementClass* dRootP;
};

TEST(FormatValue, CostsLinearTimeInTheValue) {
    // Every pair repeats a literal just filled in; replaying the whole text
    // after each of them would offer about a million letters.
    const std::pair<const char*, const char*> Cases[] = {{"*[#-]", "1-"}, {"*{##-}", "12-"}};
    for (const auto& [Source, Unit] : Cases) {
        KPAT_PictureClass Picture(Source);
        auto* CounterP = new CountingRoot(Picture.thePicture);
        Picture.thePicture = CounterP;
        std::string Value;
        for (int Count = 0; Count < 1000; ++Count) Value += Unit;
        static char OutputA[16384];
        const picmask::FormatResult Result =
            picmask::FormatValue(Picture, Value.data(), Value.size(), OutputA, sizeof OutputA);
        EXPECT_EQ(Result.Status, ValueStatus::Complete) << Source;
        EXPECT_EQ(std::string(OutputA, Result.Length), Value) << Source;
        EXPECT_LT(CounterP->dLetters, 4 * static_cast<long>(Value.size())) << Source;
    }
}

// Forgiving: a separator the picture has no place for is left out and the
// typing goes on; anything else still stops it.
TEST(FormatValue, ForgivingLeavesOutSeparatorsItHasNoPlaceFor) {
    struct ForgivingCase {
        const char* Picture;
        std::string Value;
        std::string Output;
        ValueStatus Status;
        std::size_t Position;
        std::size_t Dropped;
    };
    const ForgivingCase Cases[] = {
        {"(###) ###-####", "813-448-4801", "(813) 448-4801", ValueStatus::Complete, 12, 1},
        {"(###) ###-####", "813.448.4801", "(813) 448-4801", ValueStatus::Complete, 12, 2},
        {"(###) ###-####", "(813)448 4801", "(813) 448-4801", ValueStatus::Complete, 13, 0},
        // A country code is a digit like any other: left out, the space after
        // it would join it to the area code.
        {"(###) ###-####", "+1 (813) 448-4801", "(1", ValueStatus::Refused, 2, 3},
        {"(###) ###-####", "555-12a4", "(555) 12", ValueStatus::Refused, 6, 1},
        {"(###) ###-####", "555\t123", "(555) 123-", ValueStatus::Incomplete, 7, 1},
        {"##-##", "12--34", "12-34", ValueStatus::Complete, 6, 1},
        // A separator inside a group stays: two groups are not read as one.
        {"#####", "12 345", "12", ValueStatus::Refused, 2, 1},
        {"*#[.##]", "1234,56", "1234", ValueStatus::Refused, 4, 1},
        {"&[&][&]-&[&] #[#][#][#]", "HH.AB.123", "HH", ValueStatus::Refused, 2, 1},
        {"#####", "12345.", "12345", ValueStatus::Complete, 6, 1},
        // A separator never chooses among alternatives: the month is not "10".
        {"{0{1,2,3,4,5,6,7,8,9},1{0,1,2}}/##", "1/27", "1", ValueStatus::Refused, 1, 1},
        {"{{0,1}#,2{0,1,2,3}}:##", "2:05", "2", ValueStatus::Refused, 1, 1},
        {"$#[#][#]*{;,###}[.##]", "1234.56", "$123", ValueStatus::Refused, 3, 0},
        {"*2{{#,A,B}{#,A,B}:}", "A:1B:", "A", ValueStatus::Refused, 1, 1},
        // A literal is filled in only where it is all the picture takes: never
        // to enter an optional part or pick an alternative the digits would
        // then fit, which could change what they say ("12" is no "-12").
        {"[(###) ]###-####", "5551234567", "555-1234", ValueStatus::Refused, 7, 0},
        {"{-##,###}", "12", "12", ValueStatus::Incomplete, 2, 0},
        {"[-#]#", "12", "1", ValueStatus::Refused, 1, 0},
        {"#####", "12\xc2\xa0" "345", "12", ValueStatus::Refused, 2, 0},  // a no-break space is no ASCII separator
        {"@-@", "\xc3\xa9", "", ValueStatus::Refused, 0, 0},              // no literal between the bytes of one character
        {"@@-@", "\xc3\xa9" "x", "\xc3\xa9" "-x", ValueStatus::Complete, 3, 0},
        {"{Mon,Tue,Wed}", "w.", "Wed", ValueStatus::Complete, 2, 1},
    };
    for (const ForgivingCase& Case : Cases) {
        KPAT_PictureClass Picture(Case.Picture);
        const std::string& Value = Case.Value;
        char OutputA[64];
        const picmask::FormatResult Result = picmask::FormatValue(Picture, Value.data(), Value.size(), OutputA,
                                                            sizeof OutputA, picmask::FormatMode::Forgiving);
        const std::string Where = std::string(Case.Picture) + " '" + Case.Value + "'";
        EXPECT_EQ(std::string(OutputA, Result.Length), Case.Output) << Where;
        EXPECT_EQ(StatusName(Result.Status), std::string(StatusName(Case.Status))) << Where;
        EXPECT_EQ(Result.Position, Case.Position) << Where;
        EXPECT_EQ(Result.Dropped, Case.Dropped) << Where;
        EXPECT_FALSE(Result.CheckDisagrees) << Where;
    }
}

TEST(FormatValue, ForgivingCostsLinearTimeInTheValue) {
    // Every '.' is tried after a space for the '(' of the next pass, refused,
    // and left out: the state before the space is put back, not replayed.
    KPAT_PictureClass Picture("*{(#)}");
    auto* CounterP = new CountingRoot(Picture.thePicture);
    Picture.thePicture = CounterP;
    std::string Value;
    std::string Formatted;
    for (int Count = 0; Count < 1000; ++Count) {
        Value += "1.";
        Formatted += "(1)";
    }
    static char OutputA[16384];
    const picmask::FormatResult Result = picmask::FormatValue(Picture, Value.data(), Value.size(), OutputA,
                                                        sizeof OutputA, picmask::FormatMode::Forgiving);
    EXPECT_EQ(Result.Status, ValueStatus::Complete);
    EXPECT_EQ(Result.Dropped, 1000u);
    EXPECT_EQ(std::string(OutputA, Result.Length), Formatted);
    EXPECT_LT(CounterP->dLetters, 12 * static_cast<long>(Value.size()));
}

// ---- Reasons ------------------------------------------------------------

struct ReasonCase {
    const char* Picture;
    // Replayed from the start before the question is asked.
    std::string Taken;
    const char* Reason;
};

TEST(DescribeAfter, SaysWhatThePictureExpectsNext) {
    const ReasonCase Cases[] = {
        {"(###) ###-####", "", "expected '('"},
        {"(###) ###-####", "(55", "expected a digit"},
        {"(###) ###-####", "(555", "expected ')'"},
        {"(###) ###-####", "(555) 123-4567", "expected nothing more"},
        {"{Mon,Tue,Wed}", "", "expected 'M', 'T' or 'W'"},
        {"{Mon,Tue,Wed}", "T", "expected 'u'"},
        {"[(###)]###-####", "", "expected a digit or '('"},
        {"##[-##]", "12", "expected '-' or the end"},
        {"*#", "12", "expected a digit or the end"},
        {"*3#", "12", "expected a digit"},
        {"&-", "", "expected a letter"},
        {"@", "", "expected any character"},
        {"{#,?}", "", "expected a digit or a letter"},
        {"{ab,[c]}", "", "expected 'a', 'c' or the end"},
        {"{[c],ab}", "", "expected 'a' or 'c'"},  // Enter ends in the last alternative
        {"*2{#-}", "1-", "expected a digit"},
        {"*3[#]", "1", "expected a digit or the end"},
        {"[a]*[b]c", "", "expected 'a', 'b' or 'c'"},
        {";';\\x", "", "expected '\\''"},
        {"{;\x0e,x}", "", "expected '\\x0e' or 'x'"},
        {"{a,b,c,d,e,f,g,h,i,j,k,l,m}", "", "expected 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', ..."},
        {"{", "", "the picture does not compile"},
    };
    for (const ReasonCase& Case : Cases) {
        KPAT_PictureClass Picture(Case.Picture);
        char ReasonA[picmask::ReasonSize];
        const std::size_t Length =
            picmask::DescribeAfter(Picture, Case.Taken.data(), Case.Taken.size(), ReasonA, sizeof ReasonA);
        EXPECT_STREQ(ReasonA, Case.Reason) << Case.Picture << " after '" << Case.Taken << "'";
        EXPECT_EQ(Length, std::strlen(ReasonA));
    }
}

// A caller's room for the reason may be as large as it likes: describing
// takes no stack that grows with it.
TEST(DescribeFormat, TakesAnyRoomForTheReason) {
    KPAT_PictureClass Picture("(###) ###-####");
    const char Output[] = "(5x";
    picmask::FormatResult Told = {};
    Told.Status = ValueStatus::Complete;
    Told.Length = sizeof Output - 1;
    Told.CheckDisagrees = true;
    Told.Checked = picmask::CheckValue(Picture, Output, Told.Length);
    std::vector<char> Reason(16 << 20, '~');
    std::size_t Column = 0;
    const std::size_t Length =
        picmask::DescribeFormat(Picture, Output, Output, Told, Reason.data(), Reason.size(), &Column);
    EXPECT_EQ(std::string(Reason.data(), Length),
              "formatted as '(5x', which check refuses at column 3: expected a digit, not 'x'");
    EXPECT_EQ(Reason[Length], '\0');
    EXPECT_EQ(Column, 3u);
}

TEST(DescribeNext, CutsToTheBufferAndKeepsTheState) {
    KPAT_PictureClass Picture("{Mon,Tue,Wed}");
    char ReasonA[12];
    EXPECT_EQ(picmask::DescribeNext(Picture, ReasonA, sizeof ReasonA), 11u);
    EXPECT_STREQ(ReasonA, "expected 'M");
    // Asking changed nothing: the alternatives are still open.
    KPAT_FlagsType Flags = 0;
    EXPECT_EQ(Picture.ProcessLetter('w', &Flags, False, nullptr, 0), 1);
}

// ---- Explain ------------------------------------------------------------

void AppendTo(void* ContextP, const char* TextP, std::size_t Length) {
    // ContextP must point to a std::string. The text arrives in pieces with a length, so no piece
    // needs a NUL.
    static_cast<std::string*>(ContextP)->append(TextP, Length);
}

TEST(ExplainPicture, PrintsOneElementALine) {
    const std::pair<const char*, const char*> Cases[] = {
        {"(###) ###-####", "Format '(' ### ') ' ### '-' ####\n"},
        {"{Mon,Tue}", "Alternate\n  Format 'Mon'\n  Format 'Tue'\n"},
        {"[(###)]###-####",
         "Optional\n  left: Format '(' ### ')'\n  right: Format ### '-' ####\n"},
        {"*3[#]", "Repetition count 3\n  Optional\n    left: Format #\n    right: nothing\n"},
        {"{##}*&?", "Sequence\n  Format ##\n  Repetition no limit\n    Format &\n  Format ?\n"},
        {";#@;'", "Format '#' @ '\\''\n"},
    };
    for (const auto& Case : Cases) {
        KPAT_PictureClass Picture(Case.first);
        std::string Text;
        EXPECT_TRUE(picmask::ExplainPicture(Picture, AppendTo, &Text));
        EXPECT_EQ(Text, Case.second) << Case.first;
    }
    KPAT_PictureClass Invalid("{");
    std::string Text;
    EXPECT_FALSE(picmask::ExplainPicture(Invalid, AppendTo, &Text));
    EXPECT_EQ(Text, "");
}

// ---- Diagnose -----------------------------------------------------------

struct DiagnoseCase {
    const char* Picture;
    std::size_t Column;  // 0: compiles
    const char* Reason;
};

TEST(DiagnosePicture, NamesTheColumnAndTheReason) {
    const DiagnoseCase Cases[] = {
        {"(###) ###-####", 0, ""},
        {"###}X", 0, ""},  // text after a closing top-level '}' is ignored
        {"", 1, "empty picture"},
        {";", 1, "';' at the end has nothing to escape"},
        {"ab{#", 3, "'{' is never closed"},
        {"{A]", 1, "'{' is never closed"},
        {"ab[#", 3, "'[' is never closed"},
        {"##*", 3, "nothing to repeat after '*'"},
        {"A,,B", 3, "empty alternative"},
        {"{A,}", 4, "empty alternative"},
        {"}", 1, "unexpected '}'"},
        {"]", 1, "unexpected ']'"},
        {"x{}", 2, "empty group '{}'"},
        {"x[]", 2, "empty optional part '[]'"},
        {"AB\xe9", 3, "bytes 128 to 255 are not allowed in a picture"},
    };
    for (const DiagnoseCase& Case : Cases) {
        const picmask::Diagnosis Result = picmask::DiagnosePicture(Case.Picture);
        KPAT_PictureClass Picture(Case.Picture);
        EXPECT_EQ(Result.Compiles, Picture.valid == True) << Case.Picture;
        EXPECT_EQ(Result.Compiles, Case.Column == 0) << Case.Picture;
        EXPECT_EQ(Result.Column, Case.Column) << Case.Picture;
        EXPECT_STREQ(Result.Reason, Case.Reason) << Case.Picture;
        EXPECT_EQ(Result.Code, Case.Column == 0 ? picmask::DiagnosisCode::Compiles
                                                : picmask::DiagnosisCode::DoesNotCompile) << Case.Picture;
        // Compiling or saying why, in one call, answers the same.
        picmask::Diagnosis Why;
        KPAT_PictureClass* CompiledP = picmask::CompilePicture(Case.Picture, std::strlen(Case.Picture), &Why);
        EXPECT_EQ(CompiledP != nullptr, Result.Compiles) << Case.Picture;
        EXPECT_EQ(Why.Code, Result.Code) << Case.Picture;
        EXPECT_EQ(Why.Column, Result.Column) << Case.Picture;
        EXPECT_STREQ(Why.Reason, Result.Reason) << Case.Picture;
        if (CompiledP != nullptr) {
            EXPECT_EQ(CompiledP->valid, True);
        }
        delete CompiledP;
    }
    // A NUL byte, which a length lets through, does not compile.
    picmask::Diagnosis WithNul;
    EXPECT_EQ(picmask::CompilePicture("#\0#", 3, &WithNul), nullptr);
    EXPECT_EQ(WithNul.Code, picmask::DiagnosisCode::DoesNotCompile);
    EXPECT_EQ(WithNul.Column, 2u);
    std::string Deep(kpat_MaxNesting + 1, '{');
    Deep += '#';
    const picmask::Diagnosis TooDeep = picmask::DiagnosePicture(Deep.c_str());
    EXPECT_FALSE(TooDeep.Compiles);
    EXPECT_STREQ(TooDeep.Reason, "nesting too deep");
    EXPECT_EQ(TooDeep.Column, static_cast<std::size_t>(kpat_MaxNesting) + 1);
}

// The messages every door gives come from here: the diagnosis line, the
// caret lines under it, and the reason for a refused key.
TEST(Messages, AreWordedOnceForEveryDoor) {
    char MessageA[picmask::ReasonSize];
    // A NUL is a fault of its own when the length is given.
    const std::string WithNul("##\0#", 4);
    const picmask::Diagnosis Nul = picmask::DiagnosePicture(WithNul.data(), WithNul.size());
    EXPECT_FALSE(Nul.Compiles);
    EXPECT_EQ(Nul.Column, 3u);
    picmask::DescribeDiagnosis(Nul, MessageA, sizeof MessageA);
    EXPECT_STREQ(MessageA, "picture does not compile at column 3: a picture cannot hold a NUL byte");
    const std::string Unclosed = "ab{#";  // not NUL-terminated where the length ends
    EXPECT_EQ(picmask::DiagnosePicture(Unclosed.data(), 3).Column, 3u);
    EXPECT_TRUE(picmask::DiagnosePicture("##", 2).Compiles);
    EXPECT_EQ(picmask::DescribeDiagnosis(picmask::DiagnosePicture("##"), MessageA, sizeof MessageA), 0u);

    struct CaretCase {
        std::string Picture;
        std::size_t Column;
        std::string Lines;
    };
    const CaretCase Carets[] = {
        {"ab{#", 3, "    ab{#\n      ^\n"},
        {"a'\tb", 4, "    a'\\x09b\n          ^\n"},  // a quote as itself, a TAB escaped
        {"ab", 3, "    ab\n      ^\n"},                // past the end
        {std::string(100, '#') + "{", 101, "    ..." + std::string(30, '#') + "{\n" + std::string(37, ' ') + "^\n"},
        {"{" + std::string(100, '#'), 1, "    {" + std::string(30, '#') + "...\n    ^\n"},
    };
    for (const CaretCase& Case : Carets) {
        std::string Lines;
        picmask::WriteCaretLines(Case.Picture.data(), Case.Picture.size(), Case.Column,
                              [](void* LinesP, const char* TextP, std::size_t Length) {
                                  static_cast<std::string*>(LinesP)->append(TextP, Length);
                              },
                              &Lines);
        EXPECT_EQ(Lines, Case.Lines) << Case.Picture;
    }

    struct KeyCase {
        const char* Picture;
        const char* Typed;
        std::string Key;
        const char* Reason;
    };
    const KeyCase Keys[] = {
        {"(###) ###-####", "", "5", "expected '(', not '5'"},
        {"#-#", "1-", "'", "expected a digit, not '\\''"},
        {"#", "", "\t", "expected a digit, not '\\x09'"},
        {"#", "", "\xc3\xa9", "expected a digit, not '\xc3\xa9'"},          // one UTF-8 character, as it is
        {"#", "", "\xf0\x9f\x98\x80", "expected a digit, not '\xf0\x9f\x98\x80'"},
        {"#", "", "\xc3\x28", "expected a digit, not '\\xc3('"},             // not UTF-8: escaped
        {"#", "", "\xed\xa0\x80", "expected a digit, not '\\xed\\xa0\\x80'"},  // a surrogate
        {"*3#", "123", "4", "expected nothing more, not '4'"},
    };
    for (const KeyCase& Case : Keys) {
        KPAT_PictureClass Picture(Case.Picture);
        EXPECT_EQ(picmask::ReplayText(Picture, Case.Typed, std::strlen(Case.Typed)), std::strlen(Case.Typed));
        const std::size_t Length =
            picmask::DescribeRefusedKey(Picture, Case.Key.data(), Case.Key.size(), MessageA, sizeof MessageA);
        EXPECT_STREQ(MessageA, Case.Reason) << Case.Picture;
        EXPECT_EQ(Length, std::strlen(Case.Reason));
    }
    KPAT_PictureClass Phone("(###) ###-####");
    picmask::ReplayText(Phone, "(55", 3);
    picmask::DescribeIncomplete(Phone, MessageA, sizeof MessageA);
    EXPECT_STREQ(MessageA, "incomplete, expected a digit");
    EXPECT_EQ(picmask::ReplayText(Phone, "(5x5", 4), 2u);
}

TEST(DiagnosePicture, AgreesWithTheCompilerOnEveryShortPicture) {
    // Every picture of up to four tokens from an alphabet of the syntax.
    const char AlphabetA[] = "#a{}[],*3;";
    const int Size = sizeof AlphabetA - 1;
    for (int Length = 1; Length <= 4; ++Length) {
        int Total = 1;
        for (int Index = 0; Index < Length; ++Index) Total *= Size;
        for (int Code = 0; Code < Total; ++Code) {
            std::string Text;
            for (int Rest = Code, Index = 0; Index < Length; ++Index, Rest /= Size) Text += AlphabetA[Rest % Size];
            const picmask::Diagnosis Result = picmask::DiagnosePicture(Text.c_str());
            KPAT_PictureClass Picture(Text.c_str());
            ASSERT_EQ(Result.Compiles, Picture.valid == True) << Text;
            if (Result.Compiles) continue;
            ASSERT_GE(Result.Column, 1u) << Text;
            ASSERT_LE(Result.Column, Text.size() + 1) << Text;
            ASSERT_STRNE(Result.Reason, "") << Text;
        }
    }
}

}  // namespace
