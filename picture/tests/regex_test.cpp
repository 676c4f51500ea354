// The exported expressions, run by PCRE2, against picmask::CheckValue: on the
// shared table of cases and on generated pictures and values, the verdicts
// must be the same for every value.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <picmask/picture.h>
#include <picmask/regex.h>
#include <picmask/value.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using picmask::RegexFlavor;

std::string Export(const std::string& Picture, RegexFlavor Flavor, picmask::RegexResult* ResultP = nullptr) {
    std::vector<char> Expression(picmask::RegexLengthLimit + 1);
    const picmask::RegexResult Result = picmask::ExportRegex(Picture.c_str(), Flavor, Expression.data(), Expression.size());
    if (ResultP != nullptr) *ResultP = Result;
    return Result.Exported ? std::string(Expression.data(), Result.Length) : std::string();
}

// A compiled PCRE2 expression, bytes without UTF.
class Pcre2 {
public:
    explicit Pcre2(const std::string& Expression) {
        int Error = 0;
        PCRE2_SIZE Offset = 0;
        // The length is passed along, so a NUL byte inside the expression does not end it. Options
        // of 0 leave UTF mode off, and each byte is matched as one character.
        dCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Expression.data()), Expression.size(), 0, &Error,
                              &Offset, nullptr);
        if (dCode != nullptr) dMatch = pcre2_match_data_create_from_pattern(dCode, nullptr);
        if (dCode == nullptr) {
            PCRE2_UCHAR MessageA[256];
            pcre2_get_error_message(Error, MessageA, sizeof MessageA);
            dError = reinterpret_cast<const char*>(MessageA);
        }
    }
    ~Pcre2() {
        // Both functions do nothing on null, so an expression that failed to compile needs no
        // special case.
        pcre2_match_data_free(dMatch);
        pcre2_code_free(dCode);
    }
    bool Valid() const { return dCode != nullptr; }
    const std::string& Error() const { return dError; }
    bool Matches(const std::string& Value) const {
        // pcre2_match returns a negative number for no match and for errors alike, so both count
        // as not matching. It may find a match anywhere in the value; that the whole value must
        // match comes from the anchors in the exported expression.
        return pcre2_match(dCode, reinterpret_cast<PCRE2_SPTR>(Value.data()), Value.size(), 0, 0, dMatch, nullptr) >= 0;
    }

private:
    pcre2_code* dCode = nullptr;
    pcre2_match_data* dMatch = nullptr;
    std::string dError;
};

bool Complete(KPAT_PictureClass& Picture, const std::string& Value) {
    return picmask::CheckValue(Picture, Value.data(), Value.size()).Status == picmask::ValueStatus::Complete;
}

// Every value of Values: PCRE2's verdict on the exported expression is
// CheckValue's. Returns the number of disagreements (each reported).
int Disagreements(const std::string& Picture, const std::vector<std::string>& Values) {
    KPAT_PictureClass Compiled(Picture.c_str());
    const std::string Expression = Export(Picture, RegexFlavor::Pcre2);
    Pcre2 Engine(Expression);
    EXPECT_TRUE(Engine.Valid()) << Picture << " -> " << Expression << ": " << Engine.Error();
    if (!Engine.Valid()) return 1;
    int Found = 0;
    for (const std::string& Value : Values) {
        if (Engine.Matches(Value) == Complete(Compiled, Value)) continue;
        if (++Found <= 3) {
            ADD_FAILURE() << Picture << " -> " << Expression << " on '" << Value << "': PCRE2 "
                          << (Engine.Matches(Value) ? "matches" : "does not match") << ", picmask "
                          << (Complete(Compiled, Value) ? "complete" : "not complete");
        }
    }
    return Found;
}

// The shared table: picture, value, then picmask check's answer and more.
std::map<std::string, std::vector<std::string>> SharedCases() {
    std::map<std::string, std::vector<std::string>> Cases;
    std::ifstream In(PICMASK_CASES_FILE);
    std::string Line;
    std::getline(In, Line);  // the header
    while (std::getline(In, Line)) {
        const std::size_t Tab = Line.find('\t');
        const std::size_t Next = Line.find('\t', Tab + 1);
        if (Tab == std::string::npos || Next == std::string::npos) continue;
        // The table writes control bytes and bytes beyond ASCII as \xNN.
        auto Unescape = [](const std::string& Text) {
            std::string Out;
            for (std::size_t Index = 0; Index < Text.size(); ++Index) {
                if (Text[Index] == '\\' && Index + 3 < Text.size() + 0 && Text[Index + 1] == 'x') {
                    Out += static_cast<char>(std::stoi(Text.substr(Index + 2, 2), nullptr, 16));
                    Index += 3;
                } else if (Text[Index] == '\\' && Index + 1 < Text.size() && Text[Index + 1] == '\\') {
                    Out += '\\';
                    ++Index;
                } else {
                    Out += Text[Index];
                }
            }
            return Out;
        };
        Cases[Unescape(Line.substr(0, Tab))].push_back(Unescape(Line.substr(Tab + 1, Next - Tab - 1)));
    }
    return Cases;
}

// Every string over a few letters that pictures tell apart, up to Length.
std::vector<std::string> ShortValues(std::size_t Length) {
    // Besides digits, letters and literals, the set has a NUL, a '\r' and a byte beyond ASCII, the
    // ones where the two verdicts could most easily part.
    static const char LettersA[] = {'1', '7', 'a', 'Q', '-', '(', ' ', 'x', '\0', '\r', '\xe9'};
    std::vector<std::string> Values = {""};
    // Begin to End holds the strings of the previous length, and each is extended by each of the
    // 11 letters. Length 2 gives 1 + 11 + 121 = 133 values, and length 4 gives 16105. End is fixed
    // before the inner loop because Values grows inside it.
    for (std::size_t Begin = 0, Size = 1; Size <= Length; ++Size) {
        const std::size_t End = Values.size();
        for (std::size_t Index = Begin; Index < End; ++Index) {
            for (const char Letter : LettersA) Values.push_back(Values[Index] + Letter);
        }
        Begin = End;
    }
    return Values;
}

// Readable where it costs nothing, and escaped as each flavor reads it.
TEST(ExportRegex, WritesEachFlavor) {
    struct Case {
        const char* Picture;
        RegexFlavor Flavor;
        const char* Expression;
    };
    const Case Cases[] = {
        {"(###) ###-####", RegexFlavor::Pcre2, "^\\(\\d{3}\\) \\d{3}-\\d{4}\\z"},
        {"(###) ###-####", RegexFlavor::EcmaScript, "^\\(\\d{3}\\) \\d{3}-\\d{4}$"},
        {"(###) ###-####", RegexFlavor::Posix, "^\\([0-9]{3}\\) [0-9]{3}-[0-9]{4}$"},
        // The first letter decides: Thu is never taken.
        {"{Tue,Thu}", RegexFlavor::EcmaScript, "^[Tt][Uu][Ee]$"},
        {"{#,##}", RegexFlavor::Pcre2, "^\\d\\z"},
        {"#####[-####]", RegexFlavor::Posix, "^[0-9]{5}(-[0-9]{4})?$"},
        {"*{##-}", RegexFlavor::Pcre2, "^(?:\\d\\d-)*\\z"},
        {"&&&-####", RegexFlavor::Pcre2, "^[A-Za-z]{3}-\\d{4}\\z"},
        // Any byte but '\r'; in characters, one of two bytes or two of one.
        {"@@", RegexFlavor::Pcre2, "^[^\\x0d]{2}\\z"},
        {"@@", RegexFlavor::EcmaScript, "^(?:[\\u0080-\\u07ff]|[\\x00-\\x0c\\x0e-\\x7f]{2})$"},
        {"@@", RegexFlavor::Posix, "^([\\u0080-\\u07ff]|[^\\u000d\\u0080-\\U0010ffff]{2})$"},
        // A '\r' is Enter: refused wherever it stands.
        {"*@", RegexFlavor::EcmaScript, "^[^\\x0d]*$"},
        {";#;*a.b", RegexFlavor::EcmaScript, "^#\\*[Aa]\\.[Bb]$"},
        // Where every class takes both cases, PCRE2's (?i) is shorter.
        {";#;*a.b", RegexFlavor::Pcre2, "^(?i)#\\*a\\.b\\z"},
        {"{Mon,Tue}&", RegexFlavor::Pcre2, "^(?i)(?:mon|tue)[a-z]\\z"},
        {"{Mon,Tue}", RegexFlavor::Posix, "^([Mm][Oo][Nn]|[Tt][Uu][Ee])$"},
        // The structure spelt out, once shown to take the same values.
        {"$#[#][#]*{;,###}[.##]", RegexFlavor::Pcre2, "^\\$\\d{1,3}(?:,\\d{3})*(?:\\.\\d\\d)?\\z"},
        // A repeated block only where it is shorter than the parts.
        {"###-##-####", RegexFlavor::Pcre2, "^\\d{3}-\\d\\d-\\d{4}\\z"},
        {"#### ###### #####", RegexFlavor::Pcre2, "^\\d{4} \\d{6} \\d{5}\\z"},
        {"*4{#-}", RegexFlavor::Pcre2, "^(?:\\d-){4}\\z"},
        {"+#*#", RegexFlavor::Pcre2, "^\\+\\d+\\z"},
    };
    for (const Case& One : Cases) {
        EXPECT_EQ(Export(One.Picture, One.Flavor), One.Expression)
            << One.Picture << " as flavor " << static_cast<int>(One.Flavor);
    }
}

TEST(ExportRegex, RefusesWithTheReason) {
    struct Case {
        const char* Picture;
        picmask::RegexRefusal Refusal;
        std::size_t States;
        const char* Reason;
    };
    const Case Cases[] = {
        {"{Mon,Tue", picmask::RegexRefusal::DoesNotCompile, 0, "the picture does not compile"},
        {"*?a!-", picmask::RegexRefusal::NoValue, 0, "no expression for this picture: no value completes it"},
        // Building stops at the limit of states: 99,999 runs of 99,999 digits.
        {"*99999{*99999#}", picmask::RegexRefusal::TooManyStates, picmask::RegexStateLimit + 1,
         "no expression for this picture: its automaton has more states than an expression is written for"},
        // Two ways of 1,700 positions whose optional ones the typist fills
        // first: no chain, its structure is not what it takes, and too many
        // states to eliminate.
        {"{*1700[#]#,*1700?}", picmask::RegexRefusal::TooManyStates, 3401,
         "no expression for this picture: its automaton has more states than an expression is written for"},
    };
    for (const Case& One : Cases) {
        picmask::RegexResult Result;
        EXPECT_EQ(Export(One.Picture, RegexFlavor::Pcre2, &Result), "") << One.Picture;
        EXPECT_FALSE(Result.Exported) << One.Picture;
        EXPECT_EQ(Result.Refusal, One.Refusal) << One.Picture;
        EXPECT_EQ(Result.States, One.States) << One.Picture;
        EXPECT_STREQ(Result.Reason, One.Reason) << One.Picture;
        EXPECT_EQ(Result.BuildStopped, One.States == picmask::RegexStateLimit + 1) << One.Picture;
    }
    // Large states (a class for each of 60 bytes) stop building sooner.
    std::string ManyClasses = "*99999{*2{";
    for (char Byte = 'A'; Byte <= 'Z'; ++Byte) ManyClasses += std::string(1, Byte) + "," + std::string(1, Byte + 32) + ",";
    ManyClasses += "0,1,2,3,4,5,6,7,8,9}}";
    picmask::RegexResult Large;
    EXPECT_EQ(Export(ManyClasses, RegexFlavor::Pcre2, &Large), "");
    EXPECT_TRUE(Large.BuildStopped);
    EXPECT_LT(Large.States, picmask::RegexStateLimit);
    // A chain of positions is written from its end, past the limit of states
    // eliminated: the expression is as long as its answer.
    EXPECT_EQ(Export("*2000#", RegexFlavor::Pcre2), "^\\d{2000}\\z");
    EXPECT_EQ(Export("*40000#", RegexFlavor::Pcre2), "^\\d{40000}\\z");
    // Past the limit of states eliminated, the picture's structure spelt
    // out, once it is shown to take what the automaton takes.
    EXPECT_EQ(Export("{*1700#,*1700?}", RegexFlavor::Pcre2), "^(?:\\d{1700}|[A-Za-z]{1700})\\z");
    EXPECT_EQ(Export("*40000#", RegexFlavor::Posix), "^([0-9]{255}){156}[0-9]{220}$");
    EXPECT_EQ(Export("*1600#[-*100#]", RegexFlavor::Pcre2), "^\\d{1600}(?:-\\d{100})?\\z");
    // Twenty positions that take any character: as characters of one to
    // four bytes, more ways than 64 KiB of expression hold, told at once.
    picmask::RegexResult Long;
    EXPECT_EQ(Export(std::string(20, '!'), RegexFlavor::EcmaScript, &Long), "");
    EXPECT_EQ(Long.Refusal, picmask::RegexRefusal::TooLong);
    EXPECT_EQ(Export(std::string(20, '!'), RegexFlavor::Pcre2), "^[^\\x0d]{20}\\z");
    // A room too small is said, and the text is cut, NUL-terminated.
    char SmallA[8];
    const picmask::RegexResult Cut = picmask::ExportRegex("(###) ###-####", RegexFlavor::Pcre2, SmallA, sizeof SmallA);
    EXPECT_TRUE(Cut.Exported && Cut.OutputFull);
    EXPECT_STREQ(SmallA, "^\\(\\d{3");
}

TEST(ExportRegex, AgreesWithCheckOnTheSharedCases) {
    const std::vector<std::string> Extra = ShortValues(2);
    int Exported = 0, Refused = 0;
    for (const auto& [Picture, TableValues] : SharedCases()) {
        picmask::RegexResult Result;
        Export(Picture, RegexFlavor::Pcre2, &Result);
        if (!Result.Exported) {
            ++Refused;
            std::cout << "not exported: '" << Picture << "': " << Result.Reason << "\n";
            continue;
        }
        ++Exported;
        std::vector<std::string> Values = TableValues;
        Values.insert(Values.end(), Extra.begin(), Extra.end());
        EXPECT_EQ(Disagreements(Picture, Values), 0) << Picture;
    }
    std::cout << "shared cases: " << Exported << " pictures exported, " << Refused << " refused\n";
    EXPECT_GT(Exported, 20);
}

// Pictures made from the syntax's pieces, checked on every short value.
TEST(ExportRegex, AgreesWithCheckOnGeneratedPictures) {
    std::uint64_t State = 12345;
    auto Below = [&State](std::uint64_t Bound) {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((State >> 33) % Bound);
    };
    std::function<std::string(int)> Part = [&](int Depth) -> std::string {
        static const char* const AtomsA[] = {"#", "?", "&", "@", "!", "a", "Q", "-", "1", ";#", " "};
        const std::size_t Kind = Depth >= 3 ? 0 : Below(7);
        switch (Kind) {
            case 0:
            case 1: return AtomsA[Below(sizeof AtomsA / sizeof AtomsA[0])];
            case 2: return Part(Depth + 1) + Part(Depth + 1);
            case 3: return "{" + Part(Depth + 1) + "," + Part(Depth + 1) + "}";
            case 4: return "[" + Part(Depth + 1) + "]";
            case 5: return "*" + Part(Depth + 1);
            default: return "*" + std::to_string(Below(4)) + Part(Depth + 1);
        }
    };
    const std::vector<std::string> Values = ShortValues(4);
    std::set<std::string> Seen;
    int Exported = 0, Refused = 0;
    while (Seen.size() < 150) {
        const std::string Picture = Part(0) + Part(1);
        if (!Seen.insert(Picture).second) continue;
        KPAT_PictureClass Compiled(Picture.c_str());
        if (!Compiled.valid) continue;
        picmask::RegexResult Result;
        Export(Picture, RegexFlavor::Pcre2, &Result);
        if (!Result.Exported) {
            ++Refused;
            continue;
        }
        ++Exported;
        EXPECT_EQ(Disagreements(Picture, Values), 0) << Picture;
    }
    std::cout << "generated: " << Exported << " pictures exported, " << Refused << " refused\n";
    EXPECT_GT(Exported, 100);
}

// Pictures the regex fuzzer found hard, whose counts its inputs no longer
// reach: nested choices that tried the same factorings again and again
// (58 s under the sanitizers), and optional groups nested nine deep that
// the PostgreSQL flavor called too complex. Every flavor exports them, and
// PCRE2's expression is exact.
TEST(ExportRegex, ExportsThePicturesTheFuzzerFoundHard) {
    const std::vector<std::string> Pictures = {
        "*9[#\x01#!]",
        "*9[[#]\x02\x1f\x12" "3][#]\x02?\x12" "3]\n(\n*]]\xc1",
    };
    std::vector<std::string> Values = ShortValues(3);
    Values.push_back("1\x01" "2x1\x01" "2y");
    Values.push_back("1\x02\x1f\x12" "31\x02a\x12" "3\n(\n");
    for (const std::string& Picture : Pictures) {
        for (const RegexFlavor Flavor : {RegexFlavor::Pcre2, RegexFlavor::EcmaScript, RegexFlavor::Posix}) {
            picmask::RegexResult Result;
            Export(Picture, Flavor, &Result);
            EXPECT_TRUE(Result.Exported) << Picture << ": " << Result.Reason;
        }
        EXPECT_EQ(Disagreements(Picture, Values), 0) << Picture;
    }
}

}  // namespace

// The cookbook: each entry's picture and the values it lists.
struct CookbookEntry {
    std::string Picture;
    std::vector<std::string> Values;
};

std::map<std::string, CookbookEntry> Cookbook() {
    std::map<std::string, CookbookEntry> Entries;
    std::ifstream In(PICMASK_COOKBOOK_FILE);
    std::string Line, Name;
    while (std::getline(In, Line)) {
        const std::size_t Colon = Line.find(": ");
        if (Line.empty() || Line[0] == '#' || Colon == std::string::npos) continue;
        const std::string Key = Line.substr(0, Colon), Text = Line.substr(Colon + 2);
        if (Key == "name") Name = Text;
        if (Key == "picture") Entries[Name].Picture = Text;
        if (Key == "accept" || Key == "refuse") Entries[Name].Values.push_back(Text);
    }
    return Entries;
}

// The values a byte away from each given one: each byte changed to one of
// a set that pictures tell apart, left out, or one put before it; and every
// prefix.
std::vector<std::string> Neighbours(const std::vector<std::string>& Values) {
    static const char LettersA[] = "09aZzTm -:./,$+#()\xc3\xa9";
    static const std::string Letters = std::string(LettersA, sizeof LettersA);  // and the NUL
    std::set<std::string> Near;
    for (const std::string& Value : Values) {
        for (std::size_t At = 0; At <= Value.size(); ++At) {
            Near.insert(Value.substr(0, At));
            if (At < Value.size()) Near.insert(Value.substr(0, At) + Value.substr(At + 1));
            for (const char Letter : Letters) {
                Near.insert(Value.substr(0, At) + Letter + Value.substr(At));
                if (At < Value.size()) Near.insert(Value.substr(0, At) + Letter + Value.substr(At + 1));
            }
        }
    }
    return std::vector<std::string>(Near.begin(), Near.end());
}

// The shortest expressions found by hand, against which the tools README
// measures the export, take what the picture completes; and so does the
// export, on the same values. Every cookbook entry has one.
TEST(ExportRegex, TheHandWrittenExpressionsAreExact) {
    const std::map<std::string, CookbookEntry> Entries = Cookbook();
    ASSERT_GT(Entries.size(), 40u);
    std::ifstream In(PICMASK_BY_HAND_FILE);
    std::string Line;
    std::set<std::string> Written;
    std::size_t Checked = 0;
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#') continue;
        const std::size_t Tab = Line.find('\t');
        ASSERT_NE(Tab, std::string::npos) << Line;
        const std::string Name = Line.substr(0, Tab), ByHand = Line.substr(Tab + 1);
        Written.insert(Name);
        const auto Found = Entries.find(Name);
        ASSERT_NE(Found, Entries.end()) << Name << " is no cookbook entry";
        KPAT_PictureClass Compiled(Found->second.Picture.c_str());
        Pcre2 Hand(ByHand);
        ASSERT_TRUE(Hand.Valid()) << Name << ": " << ByHand << ": " << Hand.Error();
        int Wrong = 0;
        for (const std::string& Value : Neighbours(Found->second.Values)) {
            ++Checked;
            if (Hand.Matches(Value) == Complete(Compiled, Value) || ++Wrong > 3) continue;
            ADD_FAILURE() << Name << ": " << ByHand << " on '" << Value << "': "
                          << (Hand.Matches(Value) ? "matches" : "does not match") << ", picmask "
                          << (Complete(Compiled, Value) ? "complete" : "not complete");
        }
        EXPECT_EQ(Disagreements(Found->second.Picture, Neighbours(Found->second.Values)), 0) << Name;
    }
    for (const auto& Entry : Entries) EXPECT_EQ(Written.count(Entry.first), 1u) << Entry.first << " has none by hand";
    std::cout << "by hand: " << Written.size() << " expressions on " << Checked << " values\n";
}

// A picture of Depth alternatives each inside the one before: its expression
// nests Depth groups.
std::string NestedAlternatives(int Depth) {
    std::string Picture = "{a";
    for (int Level = 0; Level < Depth; ++Level) Picture += "{a,b";
    return Picture + std::string(static_cast<std::size_t>(Depth), '}') + ",c}";
}

std::string Repeated(const std::string& Text, std::size_t Times) {
    std::string Whole;
    for (std::size_t Time = 0; Time < Times; ++Time) Whole += Text;
    return Whole;
}

// Near each of PCRE2's limits, the export is PCRE2's to compile and run on
// one side, and refused with the reason on the other: groups nested 250
// deep, and 64 KiB of compiled code (a repeated group is compiled as copies
// of it). PostgreSQL's limits are tried in PostgreSQL, the browsers' in
// the browsers.
TEST(ExportRegex, StaysWithinPcre2sLimits) {
    struct Case {
        std::string Picture;
        const char* Refusal;  // null: exported
        std::vector<std::string> Values;
    };
    const char* const Deep = "no expression for this picture: its groups would nest deeper than PCRE2 takes (250)";
    const char* const Large = "no expression for this picture: PCRE2 would compile it larger than it takes (64 KiB)";
    const std::vector<Case> Cases = {
        {NestedAlternatives(250), nullptr, {"aa", Repeated("b", 250) + "a", Repeated("b", 251), "c"}},
        {NestedAlternatives(251), Deep, {}},
        {"*7200{#-}", nullptr, {Repeated("1-", 7200), Repeated("1-", 7199), Repeated("1-", 7201)}},
        {"*7300{#-}", Large, {}},
        {"*1580{{a,b,c}-}", nullptr, {Repeated("b-", 1580), Repeated("b-", 1579) + "d-"}},
        {"*1620{{a,b,c}-}", Large, {}},
        // Counts are one code, whatever their size.
        {"*99999#", nullptr, {Repeated("7", 99999), Repeated("7", 99998)}},
        // Optional groups nested twelve deep: no copies, in PCRE2 or in
        // PostgreSQL, which must not refuse them either.
        {"*12[#*#!]", nullptr, {"12x", Repeated("1x", 12), Repeated("1x", 13), "1x2"}},
    };
    for (const Case& One : Cases) {
        picmask::RegexResult Result;
        const std::string Expression = Export(One.Picture, RegexFlavor::Pcre2, &Result);
        if (One.Refusal != nullptr) {
            EXPECT_EQ(Result.Refusal, picmask::RegexRefusal::PastEngineLimit) << One.Picture.substr(0, 40);
            EXPECT_STREQ(Result.Reason, One.Refusal) << One.Picture.substr(0, 40);
            // The flavors for other engines are not held to PCRE2's limits.
            EXPECT_NE(Export(One.Picture, RegexFlavor::EcmaScript), "") << One.Picture.substr(0, 40);
            continue;
        }
        ASSERT_TRUE(Result.Exported) << One.Picture.substr(0, 40) << ": " << Result.Reason;
        std::vector<std::string> Values = One.Values;
        for (const std::string& Short : ShortValues(2)) Values.push_back(Short);
        EXPECT_EQ(Disagreements(One.Picture, Values), 0) << One.Picture.substr(0, 40);
    }
    // PostgreSQL expands no copy for them either: the nested optional
    // groups are exported in its flavor too.
    EXPECT_NE(Export("*12[#*#!]", RegexFlavor::Posix), "");
}
