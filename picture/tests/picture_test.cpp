#include <picmask/picture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "letter_steps.h"

namespace {

const char kEnter = '\r';

// Types letters the way an editor does: into a growing text, replaying the
// text after every refusal.
class Typist {
public:
    // The text is all zeros at first, so it is NUL-terminated after each append, and it has room
    // for the 40000 letters of the longest case.
    explicit Typist(const char* Picture) : dPicture(Picture), dTextA(65536, '\0') {}
    bool Valid() const { return dPicture.valid == True; }
    KPAT_PictureClass& Picture() { return dPicture; }
    const char* Text() const { return dTextA.data(); }

    // The result of the typing call; a refusal is followed by a replay.
    int Type(char Letter, KPAT_FlagsType* FlagsP) {
        // Letters are written over the current NUL, so an accepted letter and the literals that
        // come with it extend the text in place.
        char* EndP = dTextA.data() + std::strlen(dTextA.data());
        const int Result = dPicture.ProcessLetter(Letter, FlagsP, True, EndP, 50);
        // An accepted Enter also returns 0 and differs from a refusal only by the done flag. After
        // a real refusal the replay must take the whole text again, hence the expected null. It
        // has its own flags so that the caller still sees those of the refusal.
        if (Result == 0 && *FlagsP != KPAT_DoneBit) {
            KPAT_FlagsType ReplayFlags;
            EXPECT_EQ(dPicture.ReprocessString(dTextA.data(), &ReplayFlags), nullptr);
        }
        return Result;
    }
    // Types every letter; true when the last one (usually Enter) reports done.
    bool TypeAll(const std::string& Letters) {
        KPAT_FlagsType Flags = 0;
        for (char Letter : Letters) Type(Letter, &Flags);
        // Flags holds the outcome of the last letter only; with no letters it stays 0 and the
        // result is false.
        return Flags == KPAT_DoneBit;
    }

private:
    KPAT_PictureClass dPicture;
    std::vector<char> dTextA;
};

// A picture that does not compile holds no tree: ProcessLetter returns 0 and
// leaves the flags as they were, ReprocessString returns null with the flags
// at 0, and nothing is stored. Callers test valid before anything else.
TEST(Picture, InvalidPictureHoldsNoTree) {
    for (const char* Source : std::vector<const char*>{"", "{", "A,", nullptr}) {
        KPAT_PictureClass Picture(Source);
        EXPECT_EQ(Picture.valid, False);
        EXPECT_EQ(Picture.thePicture, nullptr);
        KPAT_FlagsType Flags = 0x44;
        char BufferA[4] = "~~~";
        EXPECT_EQ(Picture.ProcessLetter('1', &Flags, True, BufferA, 50), 0);
        EXPECT_EQ(Flags, 0x44) << "the flags are not touched";
        EXPECT_STREQ(BufferA, "~~~");
        EXPECT_EQ(Picture.ProcessLetter(KPAT_Enter, &Flags, True, BufferA, 50), 0);
        EXPECT_EQ(Flags, 0x44) << "not for Enter either";
        char Text[] = "12";
        EXPECT_EQ(Picture.ReprocessString(Text, &Flags), nullptr);
        EXPECT_EQ(Flags, 0);
        Flags = 0x44;
        char Empty[] = "";
        EXPECT_EQ(Picture.ReprocessString(Empty, &Flags), nullptr);
        EXPECT_EQ(Flags, 0);
        Picture.ResetState();
    }
}

TEST(Picture, DoneReachesTheCallerForEnterOnly) {
    KPAT_PictureClass Picture("#-#");
    ASSERT_EQ(Picture.valid, True);
    // Each step gives the letter, the result, the flags and the text written. '1' counts 2 because
    // the literal '-' is added with it.
    ExpectSteps(Picture, CallKind::Typing,
                {{'1', 2, kNoFlags, "1-"},
                 {kEnter, 0, kNoFlags, ""},
                 {'2', 1, kFilled, "2"},
                 {'3', 0, kNoFlags, ""},
                 {kEnter, 0, kDone, ""}});
}

struct ReplayCase {
    const char* Picture;
    const char* Text;
    int StopsAt;  // index of the character returned, -1 for null
    KPAT_FlagsType Flags;
};

TEST(Picture, ReplayStopsAtTheFirstCharacterNotTaken) {
    // Replay differs from typing on a letter too many: "1-23" on "#-#" stops at index 3 with the
    // done flag, while a typed '3' there gets no flags. In "xb" the 'x' goes to the '?' of the
    // first alternative, which then wants 'a', so the 'b' at index 1 is refused.
    const std::vector<ReplayCase> Cases = {
        {"#-#", "1-2", -1, kFilled},
        {"#-#", "1-23", 3, kDone},
        {"#-#", "1x", 1, kNoFlags},
        {"#-#", "", -1, kNoFlags},
        {"{?a,xb}", "xb", 1, kNoFlags},
        {"*2{#-}", "1-2-", -1, kNoFlags},
        {"*2{#-}", "1-2-3", 4, kDone},
        {"[(###)]###-####", "(555)123-4567", -1, kFilled},
        {"[(###)]###-####", "123-4567", -1, kFilled},
    };
    for (const ReplayCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Picture) + " replaying \"" + Case.Text + "\"");
        KPAT_PictureClass Picture(Case.Picture);
        ASSERT_EQ(Picture.valid, True);
        std::string Text = Case.Text;
        KPAT_FlagsType Flags = 0x44;
        char* StopP = Picture.ReprocessString(Text.data(), &Flags);
        EXPECT_EQ(StopP == nullptr ? -1 : StopP - Text.data(), Case.StopsAt);
        EXPECT_EQ(Flags, Case.Flags);
    }
}

TEST(Picture, EmptyReplayResetsTheTree) {
    KPAT_PictureClass Picture("#-#");
    KPAT_FlagsType Flags;
    char BufferA[64];
    Picture.ProcessLetter('1', &Flags, True, BufferA, 50);
    char Empty[] = "";
    EXPECT_EQ(Picture.ReprocessString(Empty, &Flags), nullptr);
    // '7' brings the '-' with it only as the first digit. Had the state after "1-" survived, it
    // would fill the last place and count 1.
    ExpectSteps(Picture, CallKind::Typing, {{'7', 2, kNoFlags, "7-"}});
}

TEST(Picture, TypedSpaceCanTakeAnotherPathInReplay) {
    // A typed space becomes the second alternative's literal; the replay of
    // the stored text takes the first alternative instead and stops at the b.
    Typist Typist("{?a,xb}");
    KPAT_FlagsType Flags;
    // A space is no letter for '?', so it picks the second alternative and stands for its 'x', and
    // 'b' follows by itself: two characters. The call writes straight into the Typist's text, as
    // Type would hide the steps being checked.
    EXPECT_EQ(Typist.Picture().ProcessLetter(' ', &Flags, True, const_cast<char*>(Typist.Text()), 50), 2);
    EXPECT_STREQ(Typist.Text(), "xb");
    std::string Text = Typist.Text();
    EXPECT_EQ(Typist.Picture().ReprocessString(Text.data(), &Flags), Text.data() + 1);
}

TEST(Picture, UnreadTextAfterTheClosingBraceIsIgnored) {
    Typist Typist("###}X");
    ASSERT_TRUE(Typist.Valid());
    EXPECT_TRUE(Typist.TypeAll("123\r"));
    EXPECT_STREQ(Typist.Text(), "123");
}

struct WholeCase {
    const char* Picture;
    const char* Keys;  // typed in order; a refused key is replayed over
    const char* Text;
    bool Complete;     // whether the last key (Enter) was accepted
};

TEST(Picture, WholePicturesTypedEndToEnd) {
    // Literals fill in as soon as they are certain, so keys typed for them again are refused and
    // replayed over. "5551234567" on "[(###)]###-####" skips the optional part, gives "555-1234"
    // and refuses the last three digits. "my" on "{Mar,May}" is already "Mar" after the 'm', and
    // the 'y' is refused.
    const std::vector<WholeCase> Cases = {
        {"(###) ###-####", " 555 123 4567\r", "(555) 123-4567", true},
        {"(###) ###-####", "(555)123-4567\r", "(555) 123-4567", true},
        {"(###) ###-####", "555\r", "", false},
        {"[(###)]###-####", "(555)123-4567\r", "(555)123-4567", true},
        {"[(###)]###-####", "5551234567\r", "555-1234", true},
        {"[(###)]###-####", " 555 123-4567\r", "(555)123-4567", true},
        {"[(###)]###-####", "1234567\r", "123-4567", true},
        {"##[-##]", "12\r", "12", true},
        {"##[-##]", "12 34\r", "12-34", true},
        {"##[-##]", "12-3\r", "12-3", false},
        {"##[-##]", "123\r", "12", true},
        {"A[B]C,D", "abc\r", "ABC", true},
        {"A[B]C,D", "ad\r", "AD", true},
        {"A[B]C,D", "abd\r", "ABD", true},
        {"A[B]C,D", "abb\r", "AB", false},
        {"[A][B]C", "c\r", "C", true},
        {"[A][B]C", "bc\r", "BC", true},
        {"[A][B]C", "abc\r", "ABC", true},
        {"[A][B]C", "ba\r", "B", false},
        {"*3[#]", "1\r", "1", true},
        {"*3[#]", "1234\r", "123", true},
        {"*2{#-}", "12\r", "1-2-", true},
        {"*2{#-}", "1\r", "1-", false},
        {"**#", "123\r", "123", true},
        {"**#", "\r", "", true},
        {"*;3#", "3335\r", "3335", true},
        {"*;3#", "\r", "", false},
        {"{Mon,Tue,Wed}", "w\r", "Wed", true},
        {"{Mar,May}", "my\r", "Mar", true},
        {"&&&-####", "abc1234\r", "ABC-1234", true},
        {"#####[-####]", "12345-6789\r", "12345-6789", true},
        {"*#", "\r", "", true},
        {"*40000#", "\r", "", false},
    };
    for (const WholeCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Picture) + " typing \"" + Case.Keys + "\"");
        Typist Typist(Case.Picture);
        ASSERT_TRUE(Typist.Valid());
        EXPECT_EQ(Typist.TypeAll(Case.Keys), Case.Complete);
        EXPECT_STREQ(Typist.Text(), Case.Text);
    }
}

TEST(Picture, LongCountRepeatsEveryPass) {
    Typist Typist("*40000#");
    // 40000 is more than a signed 16-bit number holds. The refused Enter also replays all 39999
    // digits, so the single digit typed next completes the picture only if replay restored the
    // count.
    EXPECT_FALSE(Typist.TypeAll(std::string(39999, '7') + "\r"));
    EXPECT_TRUE(Typist.TypeAll("7\r"));
    EXPECT_EQ(std::strlen(Typist.Text()), 40000u);
}

// After a reset, replaying what the typing stored rebuilds the same state:
// the next letters get the same answers either way.
TEST(Picture, ReplayRebuildsTheTypedState) {
    const std::vector<std::pair<const char*, const char*>> Cases = {
        {"*2{#-}", "1"},           {"[(###)]###-####", "(55"}, {"##[-##]", "12-"},
        {"A[B]C,D", "a"},          {"*3[#]", "12"},           {"{Mon,Tue}", "t"},
        {"*{#-#}", "1"},           {"[A][B]C", "b"},          {"**{##}", "123"},
    };
    const std::string Probes = "0123456789-()ABCDabcdxMTW \r";
    for (const auto& [Source, Typed] : Cases) {
        SCOPED_TRACE(std::string(Source) + " after typing \"" + Typed + "\"");
        for (char Probe : Probes) {
            // Both pictures are built anew for each probe, because the probe letter itself changes
            // their state.
            KPAT_PictureClass Typing(Source), Replaying(Source);
            char TextA[256] = "";
            KPAT_FlagsType Flags;
            for (const char* LetterP = Typed; *LetterP != '\0'; ++LetterP) {
                ASSERT_GT(Typing.ProcessLetter(*LetterP, &Flags, True, TextA + std::strlen(TextA), 50), 0);
            }
            // TextA holds the added literals as well: typing "1" on "*2{#-}" stores "1-", and that
            // is what gets replayed.
            ASSERT_EQ(Replaying.ReprocessString(TextA, &Flags), nullptr);
            char TypedA[64], ReplayedA[64];
            KPAT_FlagsType TypedFlags, ReplayedFlags;
            EXPECT_EQ(Typing.ProcessLetter(Probe, &TypedFlags, True, TypedA, 50),
                      Replaying.ProcessLetter(Probe, &ReplayedFlags, True, ReplayedA, 50))
                << "probe " << Printable(Probe);
            EXPECT_EQ(TypedFlags, ReplayedFlags) << "probe " << Printable(Probe);
        }
    }
}

}  // namespace
