// The compiled checker against the reference, picmask::CheckValue: every small
// picture against every small value, with the default budget and with the
// smallest, and the pictures whose states no budget holds.
#include <picmask/checker.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every string of up to MaxLength symbols of the alphabet, shortest first.
std::vector<std::string> AllStrings(const std::vector<std::string>& Alphabet, int MaxLength) {
    std::vector<std::string> Strings = {""};
    std::size_t Begin = 0;
    for (int Length = 1; Length <= MaxLength; ++Length) {
        const std::size_t End = Strings.size();
        for (std::size_t Index = Begin; Index < End; ++Index) {
            for (const std::string& Symbol : Alphabet) Strings.push_back(Strings[Index] + Symbol);
        }
        Begin = End;
    }
    return Strings;
}

std::string Shown(const std::string& Text) {
    std::string Out;
    for (unsigned char Byte : Text) {
        char EscapedA[5];
        Out.append(EscapedA, picmask::EscapeByte(Byte, EscapedA));
    }
    return Out;
}

// Counts the values on which the checker and the reference disagree, and
// reports the first few.
int Disagreements(const std::string& Picture, picmask::Checker& Checker,
                  const std::vector<std::string>& Values) {
    KPAT_PictureClass Reference(Picture.c_str());
    EXPECT_EQ(Checker.Ready(), Reference.valid == True) << Shown(Picture);
    int Wrong = 0;
    for (const std::string& Value : Values) {
        const picmask::CheckResult Want = picmask::CheckValue(Reference, Value.data(), Value.size());
        const picmask::CheckResult Got = Checker.Check(Value.data(), Value.size());
        // Asked only of a checker built whole, so that the counts of a lazy
        // one's clears stay those of its checks; a lazy one answers it by Check.
        const bool Whole = Checker.Stats().LeastLength != 0 || Checker.Stats().MostLength != ~std::size_t{0};
        const bool Complete = Whole ? Checker.IsComplete(Value.data(), Value.size())
                                    : Got.Status == picmask::ValueStatus::Complete;
        if (Got.Status == Want.Status && Got.Position == Want.Position &&
            Complete == (Want.Status == picmask::ValueStatus::Complete)) {
            continue;
        }
        if (++Wrong <= 3) {
            ADD_FAILURE() << "picture '" << Shown(Picture) << "' value '" << Shown(Value) << "': status "
                          << static_cast<int>(Got.Status) << " at " << Got.Position << ", complete "
                          << Complete << ", reference "
                          << static_cast<int>(Want.Status) << " at " << Want.Position;
        }
    }
    return Wrong;
}

// Whether checkers here judge chains and paths in vectors: built with them,
// on a processor with masked byte loads.
bool VectorsHere() {
#if defined(__x86_64__) && defined(__GNUC__) && !(defined(PICMASK_CHECKER_VECTORS) && !PICMASK_CHECKER_VECTORS)
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

// Whether checkers here walk small tables in lanes: built with them, on a
// processor with byte shuffles.
bool LanesHere() {
#if defined(__x86_64__) && defined(__GNUC__) && !(defined(PICMASK_CHECKER_LANES) && !PICMASK_CHECKER_LANES)
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

// Values around those given: every prefix, a refused byte at each position
// of it (one far from every run, one with its case or a bit flipped, one
// of the high bytes), bytes after it, and long values past the end.
std::vector<std::string> AroundValues(const std::vector<std::string>& Valid) {
    std::vector<std::string> Values = {""};
    for (const std::string& One : Valid) {
        for (std::size_t Length = 0; Length <= One.size(); ++Length) {
            // All of a short value's lengths; a long one's first 40 and last 20 and some between.
            if (Length > 40 && Length + 20 < One.size() && Length % 37 != 0) continue;
            const std::string Prefix = One.substr(0, Length);
            Values.push_back(Prefix);
            Values.push_back(Prefix + "\x01" + One);
            Values.push_back(Prefix + One);
            Values.push_back(Prefix + "0123456789abcdefghij");
            for (std::size_t At = 0; At < Length; ++At) {
                if (At > 40 && At + 20 < Length && At % 37 != 0) continue;
                for (const char Byte : {'\x01', static_cast<char>(Prefix[At] ^ 0x20), static_cast<char>(Prefix[At] ^ 0x01),
                                        '\x80', '\xff'}) {
                    std::string Changed = Prefix;
                    Changed[At] = Byte;
                    Values.push_back(Changed);
                }
            }
        }
    }
    return Values;
}

TEST(Checker, AnswersAsTheReferenceForEverySmallPictureAndValue) {
    const std::vector<std::string> Tokens = {"#", "?", "a", ";", "{", "}", ",", "[", "]", "*", "2"};
    const std::vector<std::string> Letters = {"1", "b", "B", "a", "A", " ", "\xe9", "\r"};
    const std::vector<std::string> Values = AllStrings(Letters, 4);
    std::size_t Compiled = 0;
    std::size_t Clears = 0;
    int Wrong = 0;
    for (const std::string& Picture : AllStrings(Tokens, 4)) {
        if (Picture.empty()) continue;
        picmask::Checker Roomy(Picture.c_str());
        picmask::Checker Tight(Picture.c_str(), 0);
        if (Roomy.Ready()) ++Compiled;
        Wrong += Disagreements(Picture, Roomy, Values);
        Wrong += Disagreements(Picture, Tight, Values);
        Clears += Tight.Stats().Clears;
        if (Wrong > 10) break;
    }
    EXPECT_EQ(Wrong, 0);
    // The sweep must have met real pictures and made the tight tables clear.
    EXPECT_GT(Compiled, 4000u);
    EXPECT_GT(Clears, 1000u);
}

// Pictures built whole at construction, some of them chains of states
// checked position by position (the longest chain so checked, 63 steps, and
// one step more, which is not; chains that end in a repeated position),
// some of them only with limits on the length of a complete value.
TEST(Checker, ChainsAndLengthLimitsAnswerAsTheReference) {
    const std::vector<std::string> Pictures = {
        "(###) ###-####", "#####[-####]", "&&&-####", "#### #### #### ####", std::string(63, '#'),
        std::string(64, '#'), std::string(62, '#') + "[#]", "{Mon,T{ue,hu},Wed}", "[(###)]###-####",
        "*#", "@{a,b}[c]#", "", "@@@@@@@@##", "AbC-?&-####", "#### #### ####[ ####]", "*{#,?}", "###-*&",
        "*@", "########-*#", "{a,b}*#",
        // Chains read in two words and three: the edges at 16, 17 and 24 steps;
        // in one vector: at 32.
        std::string(16, '#'), std::string(17, '#'), std::string(23, '#') + "-", std::string(25, '#'),
        std::string(31, '#') + "&", std::string(32, '#'), std::string(33, '#'),
    };
    for (const std::string& Picture : Pictures) {
        picmask::Checker Checker(Picture.c_str());
        KPAT_PictureClass Reference(Picture.c_str());
        std::vector<std::string> Values = {""};
        // A complete value, as typed (the literals as they are, a digit or a
        // letter for each of the others).
        std::string Typed;
        for (char Symbol : Picture) {
            if (Symbol == '#') Typed += '7';
            else if (Symbol == '&' || Symbol == '@') Typed += 'q';
            else if (Symbol != '[' && Symbol != ']' && Symbol != '{' && Symbol != '}' && Symbol != '*') Typed += Symbol;
        }
        // Every position of the typed value holding a byte at the edge of a
        // run (digits, letters of either case, the literals, the high bytes).
        for (std::size_t At = 0; At < Typed.size(); ++At) {
            for (const char Edge : std::string("/09:@AZ[`az{ ()-\x7f\x80\xff\x01")) {
                std::string Changed = Typed;
                Changed[At] = Edge;
                Values.push_back(Changed);
                Values.push_back(Changed + "7");
            }
        }
        // Every length up to 20 past it (the runs of a repeated last
        // position are read eight bytes a word), each with a byte refused
        // at every position.
        for (std::size_t Length = 0; Length <= Typed.size() + 20; ++Length) {
            std::string Value = Typed.substr(0, Length);
            while (Value.size() < Length) Value += '7';
            Values.push_back(Value);
            for (std::size_t At = 0; At < Length; ++At) {
                std::string Changed = Value;
                Changed[At] = '\x01';
                Values.push_back(Changed);
            }
        }
        EXPECT_EQ(Disagreements(Picture, Checker, Values), 0) << Picture;
    }
    // Which pictures were checked which way, and the limits they found.
    struct Shape {
        const char* Picture;
        std::size_t LeastLength, MostLength, ChainPositions;
    };
    const std::size_t None = ~std::size_t{0};
    const std::vector<Shape> Shapes = {
        {"(###) ###-####", 14, 14, 14}, {"#####[-####]", 5, 10, 10}, {"{Mon,T{ue,hu},Wed}", 3, 3, 0},
        // A repetition's start answers as its loop does: one position for *#.
        {"[(###)]###-####", 8, 13, 0},  {"*#", 0, None, 1}, {"*{#,?}", 0, None, 1}, {"&&-*#", 3, None, 4},
        {"*{#-}", 0, None, 0},
        // The optional digit takes the second digit: three are not enough.
        {"#[#]##", 4, 4, 4},
    };
    for (const Shape& One : Shapes) {
        const picmask::Checker::Statistics Stats = picmask::Checker(One.Picture).Stats();
        EXPECT_EQ(Stats.LeastLength, One.LeastLength) << One.Picture;
        EXPECT_EQ(Stats.MostLength, One.MostLength) << One.Picture;
        EXPECT_EQ(Stats.ChainPositions, One.ChainPositions) << One.Picture;
    }
    // A chain in a vector counts as one path.
    const std::size_t InVector = VectorsHere() ? 1 : 0;
    EXPECT_EQ(picmask::Checker("(###) ###-####").Stats().Paths, InVector);
    EXPECT_EQ(picmask::Checker(std::string(32, '#').c_str()).Stats().Paths, InVector);
    EXPECT_EQ(picmask::Checker(std::string(33, '#').c_str()).Stats().Paths, 0u);
    EXPECT_EQ(picmask::Checker("#####[-####]").Stats().Paths, InVector);
    EXPECT_EQ(picmask::Checker("&&-*#").Stats().Paths, 0u);
    EXPECT_EQ(picmask::Checker(std::string(63, '#').c_str()).Stats().ChainPositions, 63u);
    EXPECT_EQ(picmask::Checker(std::string(64, '#').c_str()).Stats().ChainPositions, 0u);
    // The month names settle into few states: built whole, its limits known
    // ("Jan 1, 2000" to "Jan 12, 2000").
    const picmask::Checker::Statistics Date =
        picmask::Checker("{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####").Stats();
    EXPECT_EQ(Date.LeastLength, 11u);
    EXPECT_EQ(Date.MostLength, 12u);
    EXPECT_LE(Date.Bytes, 16u * 1024);
    // Lazily built (more steps than are built at once): no limits are known.
    const picmask::Checker::Statistics Wide = picmask::Checker("*{{a,b,c,d,e,f,g,h,i,j,k,l,m,n}#[#]-}").Stats();
    EXPECT_EQ(Wide.LeastLength, 0u);
    EXPECT_EQ(Wide.MostLength, None);
}

// Tables built whole whose values lie along at most 32 paths of at most 15
// steps are judged every path at once where the processor has masked byte
// loads: the lanes of 8 bytes and of 16 (7 steps and 8), the edges at 15
// steps and at 32 paths, a step of two runs (two paths), letters of either
// case, and a high byte, which no path takes. Elsewhere they are walked in
// lanes or along the table, and answer alike.
TEST(Checker, FewShortPathsAnswerAsTheReference) {
    struct Case {
        std::string Picture;
        std::vector<std::string> Valid;
        std::size_t Paths;
    };
    const std::string Four = "{a,c}{a,c}{a,c}{a,c}";
    const std::vector<Case> Cases = {
        {"{Mon,T{ue,hu},Wed,Fri,S{at,un}}", {"Mon", "thu", "SUN", "Fri", "wed", "sAt", "TUE"}, 7},
        {"{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####",
         // Days of one digit and two in every month: a value that follows
         // the longer path is incomplete where the shorter one ends.
         {"Jan 1, 2000", "feb 12, 1999", "MAR 30, 2024", "apr 9, 0000", "May 31, 9999", "Jun 10, 2000",
          "Jul 11, 2001", "aug 12, 2002", "sep 13, 2003", "Oct 14, 2004", "nov 15, 2005", "dec 16, 2006"},
         24},
        {"[(###)]###-####", {"(123)456-7890", "456-7890"}, 2},
        // Two blocks of eight lanes, the first lane of each ending where
        // the other goes on: "a1" is incomplete, "hx" complete.
        {"{a######,b#####,c####,d###,e##,f#,g,h&,i#}",
         {"a123456", "b12345", "c1234", "d123", "e12", "f1", "g", "hx", "i1"}, 9},
        {"{a,b#}#####", {"a12345", "b654321"}, 2},
        {"{a,b#}######", {"a123456", "b7654321"}, 2},
        {"{a,b#}" + std::string(13, '#'), {"a" + std::string(13, '1'), "b" + std::string(14, '2')}, 2},
        {"{a,b#}" + std::string(14, '#'), {"a" + std::string(14, '1'), "b" + std::string(15, '2')}, 0},
        {"{x,y#}" + Four, {"xacac", "y1cccc", "Xaaac"}, 32},
        {"{x,y#}" + Four + "{a,c}", {"xacaca", "y1ccccc"}, 0},
        {"{\xe9x,ab}#", {"\xe9x1", "ab2"}, 0},
        {"#[#][#]-&", {"1-a", "12-B", "123-c"}, 3},
    };
    for (const Case& One : Cases) {
        picmask::Checker Checker(One.Picture.c_str());
        EXPECT_EQ(Checker.Stats().Paths, VectorsHere() ? One.Paths : 0u) << One.Picture;
        EXPECT_EQ(Checker.Stats().ChainPositions, 0u) << One.Picture;
        EXPECT_EQ(Disagreements(One.Picture, Checker, AroundValues(One.Valid)), 0) << One.Picture;
    }
}

// Tables of at most 15 states that are neither chains nor few paths are
// walked in the lanes of a vector where the processor has byte shuffles:
// values refused in their first eight bytes and after, long values that
// die early or late, and the edge of 15 states.
TEST(Checker, SmallTablesInLanesAnswerAsTheReference) {
    struct Case {
        std::string Picture;
        std::vector<std::string> Valid;
        std::size_t LaneStates;
    };
    const auto Repeated = [](const std::string& Part, std::size_t Length) {
        std::string Value;
        while (Value.size() < Length) Value += Part;
        return Value;
    };
    const std::vector<Case> Cases = {
        {"*{Mon,T{ue,hu},Wed,Fri,S{at,un}}", {"MonTUEsunFriwed", "thu"}, 12},
        {"*{*{*#-}:}", {Repeated("12-3-:45-:", 300)}, 3},
        {"*{#-}", {Repeated("1-", 300)}, 2},
        {"*{ab,c}", {Repeated("abcab", 300)}, 2},
        // 15 states after the repeated choice, and one more.
        {"*{a,b#}" + std::string(13, '#'), {"ab1a" + std::string(13, '1'), "b" + std::string(14, '2')}, 15},
        {"*{a,b#}" + std::string(14, '#'), {"a" + std::string(14, '1')}, 0},
    };
    for (const Case& One : Cases) {
        picmask::Checker Checker(One.Picture.c_str());
        EXPECT_EQ(Checker.Stats().LaneStates, LanesHere() ? One.LaneStates : 0u) << One.Picture;
        EXPECT_EQ(Checker.Stats().ChainPositions, 0u) << One.Picture;
        EXPECT_EQ(Checker.Stats().Paths, 0u) << One.Picture;
        EXPECT_EQ(Disagreements(One.Picture, Checker, AroundValues(One.Valid)), 0) << One.Picture;
    }
}

TEST(Checker, HugeStateSpacesClearAndFinishOnTheTree) {
    struct Case {
        const char* Picture;
        std::string Value;
    };
    const std::string Digits(40000, '7');
    const std::vector<Case> Cases = {
        {"*40000#", Digits},
        {"*40000#", Digits + "7"},
        {"*40000#", Digits.substr(1)},
        {"*40000#", Digits.substr(0, 20000) + "x"},
        {"*9{*9{*9#-}:}", std::string(200, '1')},
        {"*3{*3{*3#-}:}", "1-2-3-:4-5-6-:7-8-9-:"},
        {"*3{*3{*3#-}:}", "1-2-3-:4-5-6-:7-8-9-"},
    };
    for (const std::size_t Budget : {std::size_t{0}, std::size_t{4096}, picmask::Checker::DefaultBudget}) {
        for (const Case& One : Cases) {
            SCOPED_TRACE(std::string(One.Picture) + " budget " + std::to_string(Budget));
            picmask::Checker Checker(One.Picture, Budget);
            ASSERT_TRUE(Checker.Ready());
            // Twice, so that the second value starts from a table the first one filled.
            EXPECT_EQ(Disagreements(One.Picture, Checker, {One.Value, One.Value}), 0);
            const picmask::Checker::Statistics Stats = Checker.Stats();
            EXPECT_LE(Stats.States, Stats.StateLimit);
        }
    }
    // With the least budget the digits overflow the table: it is cleared and
    // the value finished on the tree, with the same answer.
    picmask::Checker Tight("*40000#", 0);
    EXPECT_EQ(Disagreements("*40000#", Tight, {Digits}), 0);
    EXPECT_GE(Tight.Stats().Clears, 1u);
    EXPECT_EQ(Tight.Stats().TreeValues, 1u);
    // Having given up on one value, a checker whose table holds a short
    // value's states builds them again for the next values.
    picmask::Checker Small("*40000#", 16 * 1024);
    EXPECT_EQ(Disagreements("*40000#", Small, {Digits}), 0);
    EXPECT_EQ(Small.Stats().TreeValues, 1u);
    EXPECT_EQ(Disagreements("*40000#", Small, {"1234567890", "1234567890", "12345"}), 0);
    EXPECT_EQ(Small.Stats().TreeValues, 1u);
}

TEST(Checker, MemoryStaysWithinTheBudget) {
    for (const char* Picture : {"(###) ###-####", "*40000#", "*9{*9{*9#-}:}",
                                "{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####"}) {
        for (const std::size_t Budget : {std::size_t{16 * 1024}, picmask::Checker::DefaultBudget}) {
            picmask::Checker Checker(Picture, Budget);
            ASSERT_TRUE(Checker.Ready()) << Picture;
            EXPECT_LE(Checker.Stats().Bytes, Budget) << Picture;
            EXPECT_GE(Checker.Stats().StateLimit, 3u) << Picture;
        }
    }
    // The least budget holds the least states, with pair rows or without.
    for (const char* Picture : {"*{#,?}", "*#", "@@", "*!", "(###) ###-####", "{Mon,Tue,Wed}", "*40000#"}) {
        picmask::Checker Least(Picture, 0);
        ASSERT_TRUE(Least.Ready()) << Picture;
        EXPECT_GE(Least.Stats().StateLimit, 3u) << Picture;
        // A small budget never costs more than the least, pair rows or not.
        for (const std::size_t Budget : {std::size_t{512}, std::size_t{1024}, std::size_t{2048}, std::size_t{4096}}) {
            picmask::Checker Small(Picture, Budget);
            EXPECT_LE(Small.Stats().Bytes, std::max(Budget, Least.Stats().Bytes)) << Picture << " " << Budget;
            EXPECT_GE(Small.Stats().StateLimit, 3u) << Picture << " " << Budget;
        }
    }
}

TEST(Checker, ClassesShareColumnsForBytesNoPositionTellsApart) {
    struct Case {
        const char* Picture;
        std::size_t Classes;
    };
    // Enter, then: digits, the rest; digits, '(' ')' ' ' '-', the rest; ...
    const std::vector<Case> Cases = {
        {"*#", 3}, {"(###) ###-####", 7}, {"@@", 2}, {"{Mon,Tue}", 8}, {"&&", 3},
    };
    for (const Case& One : Cases) {
        picmask::Checker Checker(One.Picture);
        EXPECT_EQ(Checker.Stats().Classes, One.Classes) << One.Picture;
    }
}

// The checker words its own reasons, and its picture serves the value API
// between checks without changing an answer.
TEST(Checker, DescribesWithItsOwnTreeWhichOtherCallsMayUse) {
    const char* const Pictures[] = {"(###) ###-####", "{Mon,T{ue,hu}}", "*{#-}x", "*40000#"};
    const std::string Values[] = {"(555) 123-4567", "555", "Thx", "1-2-x", std::string(300, '1'), "", "Tu"};
    for (const char* Source : Pictures) {
        picmask::Checker Fast(Source, 0);  // the least budget, so that the table clears
        KPAT_PictureClass Reference(Source);
        ASSERT_NE(Fast.Picture(), nullptr) << Source;
        for (const std::string& Value : Values) {
            const picmask::CheckResult Result = Fast.Check(Value.data(), Value.size());
            char GotA[picmask::ReasonSize];
            char WantA[picmask::ReasonSize];
            Fast.Describe(Value.data(), Value.size(), Result, GotA, sizeof GotA);
            picmask::DescribeCheck(Reference, Value.data(), Value.size(), Result, WantA, sizeof WantA);
            EXPECT_STREQ(GotA, WantA) << Source << " / " << Value;
            // Leave the checker's tree somewhere else, then check again.
            char OutputA[64];
            picmask::FormatValue(*Fast.Picture(), "1x", 2, OutputA, sizeof OutputA);
            const picmask::CheckResult Again = Fast.Check(Value.data(), Value.size());
            const picmask::CheckResult Want = picmask::CheckValue(Reference, Value.data(), Value.size());
            EXPECT_EQ(Again.Status, Want.Status) << Source << " / " << Value;
            EXPECT_EQ(Again.Position, Want.Position) << Source << " / " << Value;
        }
    }
    picmask::Checker Invalid("{");
    EXPECT_EQ(Invalid.Picture(), nullptr);
    char ReasonA[8] = "x";
    EXPECT_EQ(Invalid.Describe("1", 1, {picmask::ValueStatus::Refused, 0}, ReasonA, sizeof ReasonA), 0u);
    EXPECT_STREQ(ReasonA, "");
}

TEST(Checker, InvalidPicturesRefuseEveryValueAtTheStart) {
    for (const char* Picture : {"", "{Mon", "[A", ",", "\x80"}) {
        picmask::Checker Checker(Picture);
        EXPECT_FALSE(Checker.Ready());
        const picmask::CheckResult Result = Checker.Check("1", 1);
        EXPECT_EQ(Result.Status, picmask::ValueStatus::Refused);
        EXPECT_EQ(Result.Position, 0u);
    }
    picmask::Checker Null(nullptr);
    EXPECT_FALSE(Null.Ready());
}

}  // namespace

namespace {

// The verdict the value API gives: complete, and typing stores it as it is.
bool ReferenceCanonical(KPAT_PictureClass& Reference, const std::string& Value) {
    return picmask::CheckValue(Reference, Value.data(), Value.size()).Status == picmask::ValueStatus::Complete &&
           picmask::IsCanonical(Reference, Value.data(), Value.size());
}

// Counts the values on which the checker's canonical verdict and the
// reference's differ; *KindsP (when not null) counts the complete values
// that are canonical and those that are not.
int CanonicalDisagreements(const std::string& Picture, const std::vector<std::string>& Values,
                           std::size_t (*KindsP)[2] = nullptr) {
    picmask::Checker Checker(Picture.c_str(), picmask::Checker::DefaultBudget, picmask::Checker::Canonical);
    KPAT_PictureClass Reference(Picture.c_str());
    if (!Reference.valid) return Checker.Ready() ? 1 : 0;
    int Wrong = 0;
    for (const std::string& Value : Values) {
        const bool Want = ReferenceCanonical(Reference, Value);
        if (KindsP != nullptr && picmask::CheckValue(Reference, Value.data(), Value.size()).Status ==
                                     picmask::ValueStatus::Complete) {
            ++(*KindsP)[Want ? 1 : 0];
        }
        if (Checker.IsCanonical(Value.data(), Value.size()) == Want) continue;
        if (++Wrong <= 3) {
            ADD_FAILURE() << "picture '" << Shown(Picture) << "' value '" << Shown(Value) << "': canonical "
                          << !Want << ", reference " << Want;
        }
    }
    return Wrong;
}

}  // namespace

// The canonical table against the value API's typing: every small picture
// of the tokens that change case, fill in literals or take a space for one,
// against every small value of the bytes that tell them apart.
TEST(Checker, CanonicalAnswersAsTypingForEverySmallPictureAndValue) {
    const std::vector<std::string> Tokens = {"#", "&", "!", "a", "A", " ", "-", "{", "}", ",", "[", "]", "*"};
    const std::vector<std::string> Letters = {"1", "a", "A", " ", "-", "\xe9"};
    const std::vector<std::string> Values = AllStrings(Letters, 4);
    int Wrong = 0;
    std::size_t Tables = 0;
    std::size_t Kinds[2] = {0, 0};
    for (const std::string& Picture : AllStrings(Tokens, 4)) {
        if (Picture.empty()) continue;
        Wrong += CanonicalDisagreements(Picture, Values, &Kinds);
        const picmask::Checker WithTable(Picture.c_str(), picmask::Checker::DefaultBudget, picmask::Checker::Canonical);
        if (WithTable.Stats().CanonicalStates > 0) ++Tables;
        if (Wrong > 10) break;
    }
    EXPECT_EQ(Wrong, 0);
    // The sweep met tables, and complete values of both verdicts.
    EXPECT_GT(Tables, 5000u);
    EXPECT_GT(Kinds[0], 10000u);
    EXPECT_GT(Kinds[1], 10000u);
}

// Longer pictures, with values typed for them and changed a byte at a time.
TEST(Checker, CanonicalAnswersAsTypingForUsualPictures) {
    const std::vector<std::string> Pictures = {
        "(###) ###-####", "{Mon,MON,Tue}", "{Mon,T{ue,hu},Wed}", "[(###)]###-####", "&&&-####", "[-] ##",
        "*&", "{ab,aB}", "!!-*#", "#[-]# ##", "{J{an,u{n,l}},Feb,Ma{r,y}} #[#];, ####", "*{# }", "ID: ##",
    };
    const std::string Edges = "09aAzZmMoOnN ()-:,;\xe9\r";
    for (const std::string& Picture : Pictures) {
        std::vector<std::string> Values = {"", "(555) 123-4567", "Mon", "MON", "mon", "Thu", "ABC-1234", "abc-1234",
                                           "- 12", " 12", "1-2 34", "Jan 5, 2024", "jan 5, 2024", "1 2 ", "ID: 12"};
        for (std::size_t Seed = 0, Count = Values.size(); Seed < Count; ++Seed) {
            for (std::size_t At = 0; At < Values[Seed].size(); ++At) {
                for (char Edge : Edges) {
                    std::string Changed = Values[Seed];
                    Changed[At] = Edge;
                    Values.push_back(Changed);
                }
            }
        }
        EXPECT_EQ(CanonicalDisagreements(Picture, Values), 0) << Picture;
        picmask::Checker Checker(Picture.c_str(), picmask::Checker::DefaultBudget, picmask::Checker::Canonical);
        EXPECT_GT(Checker.Stats().CanonicalStates, 0u) << Picture;
    }
    // The status alone: a complete value not as typing stores it is refused canonically.
    picmask::Checker Days("{Mon,Tue}", picmask::Checker::DefaultBudget, picmask::Checker::Canonical);
    const struct {
        const char* Value;
        picmask::ValueStatus Plain, Canonical;
    } Statuses[] = {
        {"Mon", picmask::ValueStatus::Complete, picmask::ValueStatus::Complete},
        {"mon", picmask::ValueStatus::Complete, picmask::ValueStatus::Refused},
        {"Mo", picmask::ValueStatus::Incomplete, picmask::ValueStatus::Incomplete},
        {"Mx", picmask::ValueStatus::Refused, picmask::ValueStatus::Refused},
    };
    for (const auto& One : Statuses) {
        const std::size_t Length = std::string(One.Value).size();
        EXPECT_EQ(Days.StatusOf(One.Value, Length, false), One.Plain) << One.Value;
        EXPECT_EQ(Days.StatusOf(One.Value, Length, true), One.Canonical) << One.Value;
    }
    // Without the option there is no table, and the same verdicts.
    picmask::Checker Plain("{Mon,Tue}");
    EXPECT_EQ(Plain.Stats().CanonicalStates, 0u);
    EXPECT_TRUE(Plain.IsCanonical("Mon", 3));
    EXPECT_FALSE(Plain.IsCanonical("mon", 3));
    EXPECT_FALSE(Plain.IsCanonical("Mo", 2));
    // Beyond the table's limits the tree answers.
    picmask::Checker Huge("*400#", picmask::Checker::DefaultBudget, picmask::Checker::Canonical);
    EXPECT_EQ(Huge.Stats().CanonicalStates, 0u);
    EXPECT_TRUE(Huge.IsCanonical(std::string(400, '1').data(), 400));
    EXPECT_EQ(CanonicalDisagreements("*400#", {std::string(400, '1'), std::string(399, '1'), std::string(400, 'a')}), 0);
}
