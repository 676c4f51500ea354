// The field model: the shared typing scripts, the rest of a picture as a
// hint, and the edges a door relies on (room, invalid pictures, characters
// of several bytes).
#include <gtest/gtest.h>

#include <picmask/field.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using picmask::Field;
using picmask::FieldChange;
using picmask::FieldMode;
using picmask::ValueStatus;

// The table's escapes: \\ \t \xNN.
std::string Unescape(const std::string& Text) {
    std::string Out;
    for (std::size_t Index = 0; Index < Text.size(); ++Index) {
        if (Text[Index] != '\\' || Index + 1 == Text.size()) {
            Out += Text[Index];
        } else if (Text[Index + 1] == 'x') {
            Out += static_cast<char>(std::stoi(Text.substr(Index + 2, 2), nullptr, 16));
            Index += 3;
        } else {
            Out += Text[Index + 1] == 't' ? '\t' : Text[Index + 1];
            ++Index;
        }
    }
    return Out;
}

std::vector<std::string> SplitTabs(const std::string& Line) {
    std::vector<std::string> Cells;
    std::stringstream Stream(Line);
    std::string Cell;
    while (std::getline(Stream, Cell, '\t')) Cells.push_back(Cell);
    if (!Line.empty() && Line.back() == '\t') Cells.push_back("");
    return Cells;
}

// Table positions count characters; the field counts bytes.
std::size_t BytesOf(const std::string& Text, std::size_t Characters) {
    std::size_t Index = 0;
    for (; Index < Text.size() && Characters > 0; --Characters) {
        ++Index;
        while (Index < Text.size() && (static_cast<unsigned char>(Text[Index]) & 0xc0) == 0x80) ++Index;
    }
    return Index;
}

std::size_t CharactersOf(const std::string& Text, std::size_t Bytes) {
    std::size_t Count = 0;
    for (std::size_t Index = 0; Index < Bytes && Index < Text.size(); ++Index) {
        if ((static_cast<unsigned char>(Text[Index]) & 0xc0) != 0x80) ++Count;
    }
    return Count;
}

struct Step {
    int Line;
    std::string Script, Picture, Mode, Action, Argument, Text, Result, Reason, Status, Column;
    std::size_t Caret, Anchor;
};

std::vector<Step> ReadScripts() {
    std::ifstream File(PICMASK_TYPING_FILE);
    std::vector<Step> Steps;
    std::string Line;
    std::getline(File, Line);
    for (int Number = 2; std::getline(File, Line); ++Number) {
        const std::vector<std::string> C = SplitTabs(Line);
        if (C.size() != 12) {
            ADD_FAILURE() << "typing.tsv:" << Number << ": " << C.size() << " cells";
            continue;
        }
        Steps.push_back({Number, C[0], Unescape(C[1]), C[2], C[3], Unescape(C[4]), Unescape(C[5]), C[7],
                         C[8], C[9], C[11], static_cast<std::size_t>(std::stoul(C[6])),
                         static_cast<std::size_t>(std::stoul(C[10]))});
    }
    return Steps;
}

// One step of a script, as a door would make it.
FieldChange Perform(Field& F, const Step& S) {
    const std::string& A = S.Argument;
    if (S.Action == "type") {
        // Each character is a key of its own, as a keyboard sends them.
        FieldChange Last = F.State();
        FieldChange Refused = {};
        bool AnyRefused = false;
        for (std::size_t Index = 0; Index < A.size();) {
            const std::size_t Length = BytesOf(A.substr(Index), 1);
            Last = F.Type(A.data() + Index, Length);
            if (!Last.Taken && !AnyRefused) {
                Refused = Last;
                AnyRefused = true;
            }
            Index += Length;
        }
        return AnyRefused ? Refused : Last;
    }
    if (S.Action == "paste") return F.Insert(A.data(), A.size());
    if (S.Action == "set") return F.SetText(A.data(), A.size());
    if (S.Action == "backspace") return F.DeleteBackward();
    if (S.Action == "delete") return F.DeleteForward();
    if (S.Action == "select") {
        const std::size_t Space = A.find(' ');
        const std::string Text(F.Text(), F.Length());
        F.Select(BytesOf(Text, std::stoul(A.substr(0, Space))), BytesOf(Text, std::stoul(A.substr(Space + 1))));
        return F.State();
    }
    ADD_FAILURE() << "typing.tsv:" << S.Line << ": no action " << S.Action;
    return F.State();
}

TEST(Field, AnswersTheSharedTypingScripts) {
    const std::vector<Step> Steps = ReadScripts();
    ASSERT_GT(Steps.size(), 20u);
    std::unique_ptr<KPAT_PictureClass> Picture;
    std::unique_ptr<Field> F;
    std::string Script;
    for (const Step& S : Steps) {
        if (S.Script != Script) {
            Script = S.Script;
            Picture.reset(new KPAT_PictureClass(S.Picture.c_str()));
            F.reset(new Field(*Picture, 1000, S.Mode == "strict" ? FieldMode::Strict : FieldMode::Forgiving));
            ASSERT_TRUE(F->Ready());
        }
        const FieldChange Change = Perform(*F, S);
        const std::string Text(F->Text(), F->Length());
        const std::string Where = "typing.tsv:" + std::to_string(S.Line) + ": " + S.Script + " " + S.Action +
                                  " '" + S.Argument + "'";
        EXPECT_EQ(Text, S.Text) << Where;
        EXPECT_EQ(CharactersOf(Text, F->Caret()), S.Caret) << Where;
        EXPECT_EQ(CharactersOf(Text, F->Anchor()), S.Anchor) << Where;
        EXPECT_EQ(Change.Taken ? "taken" : "refused", S.Result) << Where;
        EXPECT_EQ(Change.Taken ? std::string("-") : std::string(Change.Reason), S.Reason) << Where;
        // A refusal is told at the caret where the change was made, 1-based.
        EXPECT_EQ(Change.Taken ? std::string("-") : std::to_string(CharactersOf(Text, Change.Caret) + 1), S.Column)
            << Where;
        const ValueStatus Status = picmask::CheckValue(*Picture, F->Text(), F->Length()).Status;
        EXPECT_EQ(Status == ValueStatus::Complete ? "complete" : "incomplete", S.Status) << Where;
    }
}

// A key the picture takes at the end of the text is taken as the tester's
// typing call takes it, in both modes, for every key of a few pictures; but
// in forgiving mode a space that the tester takes for a literal is taken
// only where that literal is all the picture takes (a space chooses nothing).
// Whether, after Text, the picture takes one literal (in either case) and no other byte.
bool OneLiteralAfter(const char* Source, const std::string& Text) {
    int Taken = -1;
    for (int Byte = 1; Byte < 256; ++Byte) {
        if (Byte == '\r') continue;
        KPAT_PictureClass Picture(Source);
        KPAT_FlagsType Flags = 0;
        const std::string Next = Text + static_cast<char>(Byte);
        if (Picture.ReprocessString(Next.c_str(), &Flags) != nullptr) continue;
        const int Folded = Byte >= 'a' && Byte <= 'z' ? Byte - 'a' + 'A' : Byte;
        if (Taken >= 0 && Taken != Folded) return false;
        Taken = Folded;
    }
    return Taken >= 0;
}

TEST(Field, KeysTakenAtTheEndAreTheTestersTypingCalls) {
    for (const char* Source : {"(###) ###-####", "{Mon,T{ue,hu},Wed}", "*{#-}", "[&&]#@!", "#-@"}) {
        for (FieldMode Mode : {FieldMode::Forgiving, FieldMode::Strict}) {
            KPAT_PictureClass Picture(Source);
            KPAT_PictureClass Tester(Source);
            Field F(Picture, 200, Mode);
            std::string Text;
            const std::string Keys = "5(5)5 1-a2uThxM9--";
            for (char Key : Keys) {
                KPAT_FlagsType Flags = 0;
                Tester.ReprocessString(Text.c_str(), &Flags);
                char StoredA[64] = "";
                const int Stored = Tester.ProcessLetter(Key, &Flags, True, StoredA, 50);
                const std::string Before(F.Text(), F.Length());
                const FieldChange Change = F.Type(&Key, 1);
                const std::string After(F.Text(), F.Length());
                const std::string Where = std::string(Source) + " '" + Before + "' + " + Key;
                if (Stored > 0 && Key == ' ' && StoredA[0] != ' ' && Mode == FieldMode::Forgiving &&
                    !OneLiteralAfter(Source, Text)) {
                    EXPECT_FALSE(Change.Taken) << Where;
                    EXPECT_EQ(After, Before) << Where;
                } else if (Stored > 0) {
                    EXPECT_TRUE(Change.Taken) << Where;
                    EXPECT_EQ(After, Before + StoredA) << Where;
                } else if (Mode == FieldMode::Strict) {
                    EXPECT_FALSE(Change.Taken) << Where;
                    EXPECT_EQ(After, Before) << Where;
                } else {
                    // Stepped over, led in or refused: what was there stays.
                    EXPECT_EQ(After.compare(0, Before.size(), Before), 0) << Where;
                }
                Text = After;
            }
        }
    }
}

struct RestCase {
    const char* Picture;
    const char* Typed;
    bool Fixed;
    const char* Rest;
};

// The unmasked value: what was typed, without the literals, however typed.
TEST(Field, GivesTheTextAsTypedWithoutThePicturesLiterals) {
    struct RawCase {
        const char* Picture;
        const char* Typed;
        const char* Text;
        const char* Raw;
    } CasesA[] = {
        {"(###) ###-####", "5551234567", "(555) 123-4567", "5551234567"},
        {"(###) ###-####", "(555) 123-4567", "(555) 123-4567", "5551234567"},
        {"*5{{#,A,B,C,D,E,F}{#,A,B,C,D,E,F}:}{#,A,B,C,D,E,F}{#,A,B,C,D,E,F}", "0a1b", "0A:1B", "0A1B"},
        {"@@-@@", "a-b-", "a--b-", "a-b-"},  // a '-' where '@' takes it is typed text
    };
    for (const RawCase& C : CasesA) {
        KPAT_PictureClass Picture(C.Picture);
        Field F(Picture, 100);
        for (const char* KeyP = C.Typed; *KeyP != '\0'; ++KeyP) F.Type(KeyP, 1);
        EXPECT_STREQ(F.Text(), C.Text) << C.Picture << " " << C.Typed;
        char RawA[64];
        EXPECT_EQ(F.Raw(RawA, sizeof RawA), std::strlen(C.Raw)) << C.Picture;
        EXPECT_STREQ(RawA, C.Raw) << C.Picture << " " << C.Typed;
    }
    // Cut to the room given, the whole length told.
    KPAT_PictureClass Phone("(###) ###-####");
    Field F(Phone, 100);
    F.SetText("5551234567", 10);
    char SmallA[4];
    EXPECT_EQ(F.Raw(SmallA, sizeof SmallA), 10u);
    EXPECT_STREQ(SmallA, "555");
}

TEST(Field, TellsTheRestOfAFixedShapeOrWhatIsExpected) {
    const RestCase CasesA[] = {
        {"(###) ###-####", "", true, "(___) ___-____"},
        {"(###) ###-####", "555", true, "___-____"},
        {"(###) ###-####", "5551234567", true, ""},
        {"&&-##", "a", true, "_-__"},
        {"@@/!!", "", true, "__/__"},
        {"*3{#.}", "1", true, "_._."},
        {"#####[-####]", "123", false, "expected a digit"},
        {"#####[-####]", "12345", false, "expected '-' or the end"},
        {"{Mon,Tue}", "", false, "expected 'M' or 'T'"},
        {"{1#,2?}", "", false, "expected '1' or '2'"},
        {"*#", "1", false, "expected a digit or the end"},
        // A position of any byte whose bytes lead apart ('Z' may be the
        // literal), and one whose bytes of every class lead on alike.
        {"{Z,@}#", "", false, "expected any character"},
        {"@#-#", "", true, "__-_"},
    };
    for (const RestCase& Case : CasesA) {
        KPAT_PictureClass Picture(Case.Picture);
        Field F(Picture, 100);
        F.Type(Case.Typed, std::strlen(Case.Typed));
        char OutA[64];
        const picmask::FieldRest Rest = F.Rest('_', OutA, sizeof OutA);
        EXPECT_EQ(Rest.Fixed, Case.Fixed) << Case.Picture << " after '" << Case.Typed << "'";
        EXPECT_STREQ(OutA, Case.Rest) << Case.Picture << " after '" << Case.Typed << "'";
        EXPECT_EQ(Rest.Length, std::strlen(Case.Rest));
    }
    // A shape that does not fit is not called fixed.
    KPAT_PictureClass Picture("(###) ###-####");
    Field F(Picture, 100);
    char SmallA[5];
    EXPECT_FALSE(F.Rest('_', SmallA, sizeof SmallA).Fixed);
}

TEST(Field, RefusesWhatFindsNoRoomAndLeavesTheFieldAsItWas) {
    KPAT_PictureClass Picture("(###) ###-####");
    Field F(Picture, 6);
    EXPECT_TRUE(F.Type("55", 2).Taken);
    const FieldChange Full = F.Type("5", 1);  // "(555) " is six
    EXPECT_TRUE(Full.Taken);
    const FieldChange NoRoom = F.Type("1", 1);
    EXPECT_FALSE(NoRoom.Taken);
    EXPECT_STREQ(NoRoom.Reason, "no room for more than 6 characters");
    EXPECT_STREQ(F.Text(), "(555) ");
    EXPECT_FALSE(F.SetText("5551234567", 10).Taken);
    EXPECT_STREQ(F.Text(), "(555) ");
    EXPECT_EQ(F.Caret(), 6u);
}

TEST(Field, AnInvalidPictureRefusesEverythingInItsWords) {
    KPAT_PictureClass Picture("{#");
    Field F(Picture, 10);
    ASSERT_TRUE(F.Ready());
    const FieldChange Change = F.Type("1", 1);
    EXPECT_FALSE(Change.Taken);
    EXPECT_STREQ(Change.Reason, "the picture does not compile");
    EXPECT_FALSE(F.SetText("1", 1).Taken);
    char OutA[64];
    EXPECT_FALSE(F.Rest('_', OutA, sizeof OutA).Fixed);
}

TEST(Field, NeverPutsTheCaretOrALiteralInsideACharacter) {
    KPAT_PictureClass Picture("*@");
    Field F(Picture, 100);
    ASSERT_TRUE(F.SetText("a\xc3\xa9z", 4).Taken);
    F.Select(2, 2);  // inside the two bytes of the e with an accent
    EXPECT_EQ(F.Caret(), 1u);
    EXPECT_TRUE(F.DeleteForward().Taken);
    EXPECT_STREQ(F.Text(), "az");
    // Picture '@-@': a literal would fall between the bytes, so the character is refused whole.
    KPAT_PictureClass Dashed("@-@");
    Field G(Dashed, 100);
    const FieldChange Change = G.Type("\xc3\xa9", 2);
    EXPECT_FALSE(Change.Taken);
    EXPECT_STREQ(G.Text(), "");
    EXPECT_STREQ(Change.Reason, "expected any character, not '\xc3\xa9'");
    // A lead byte typed before a lone continuation byte makes one character
    // with it: the caret goes after the whole character, in every mode and
    // through Type and Insert alike.
    for (FieldMode Mode : {FieldMode::Forgiving, FieldMode::Strict}) {
        for (bool Typed : {true, false}) {
            Field H(Picture, 100, Mode);
            ASSERT_TRUE(H.Type("\x9e", 1).Taken);
            H.Select(0, 0);
            const FieldChange Joined = Typed ? H.Type("\xd5", 1) : H.Insert("\xd5", 1);
            ASSERT_TRUE(Joined.Taken);
            EXPECT_EQ(std::string(H.Text(), H.Length()), "\xd5\x9e");
            EXPECT_EQ(H.Caret(), 2u) << Typed;
            EXPECT_EQ(H.Anchor(), 2u) << Typed;
            EXPECT_EQ(Joined.Caret, 2u) << Typed;
        }
    }
}

// Typing and replaying can take different roads in strict mode, the
// tester's typing ('*?a!-': a typed space stands for the literal 'a', which a
// replay takes as a letter for '*?'). The field replays its text before
// every key, so it goes on from the road the text reads by, and it never
// shows a text that check refuses. Forgiving, the space chooses nothing.
TEST(Field, GoesOnFromTheRoadItsTextReadsBy) {
    {
        KPAT_PictureClass Picture("*?a!-");
        Field F(Picture, 100, FieldMode::Strict);
        EXPECT_TRUE(F.Type(" ", 1).Taken);
        EXPECT_STREQ(F.Text(), "a");
        const FieldChange One = F.Type("1", 1);
        EXPECT_FALSE(One.Taken);
        EXPECT_STREQ(One.Reason, "expected a letter, not '1'");
        EXPECT_STREQ(F.Text(), "a");
    }
    {
        KPAT_PictureClass Picture("*?a!-");
        Field F(Picture, 100);
        const FieldChange Space = F.Type(" ", 1);
        EXPECT_FALSE(Space.Taken);
        EXPECT_STREQ(Space.Reason, "expected a letter, not ' '");
    }
    // Pasted, a space is no 's' where '*?' takes letters too: "cat" stays
    // incomplete rather than becoming "cats", which would check incomplete.
    KPAT_PictureClass Picture("*?s");
    Field F(Picture, 100);
    const FieldChange Pasted = F.Insert("cat ", 4);
    EXPECT_TRUE(Pasted.Taken);
    EXPECT_STREQ(F.Text(), "cat");
    EXPECT_STREQ(Pasted.Reason, "incomplete, expected a letter");
}

TEST(Field, ASelectionGivesWayToWhatIsTypedOrDeleted) {
    KPAT_PictureClass Picture("(###) ###-####");
    Field F(Picture, 100);
    ASSERT_TRUE(F.SetText("5551234567", 10).Taken);
    F.Select(14, 0);
    EXPECT_TRUE(F.DeleteBackward().Taken);
    EXPECT_STREQ(F.Text(), "");
    EXPECT_EQ(F.Caret(), 0u);
}

}  // namespace
