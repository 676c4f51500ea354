// Pictures of any size: nesting is bounded, and counts and indexes do not
// wrap around at 16 bits.
#include <picmask/picture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser.h"

namespace {

std::string Repeated(const std::string& Piece, std::size_t Times) {
    std::string Text;
    // Reserving the full size first avoids repeated regrowth for the hundred thousand pieces some
    // tests ask for.
    Text.reserve(Piece.size() * Times);
    for (std::size_t Index = 0; Index < Times; ++Index) Text += Piece;
    return Text;
}

bool Compiles(const std::string& Picture) { return KPAT_PictureClass(Picture.c_str()).valid == True; }

// Calls the parser directly because the reason for the failure is read from the context. Unclosed
// braces must also report the depth, not the missing end. Optional parts side by side count as
// nesting, so a long row of "[A]" fails as well.
TEST(Nesting, TooDeepPicturesDoNotCompile) {
    const std::vector<std::string> Pictures = {
        std::string(1000000, '{'),
        std::string(1000000, '['),
        std::string(1000000, '*') + "#",
        Repeated("[A]", 100000),
        std::string(1000000, '{') + "A" + std::string(1000000, '}'),
    };
    for (const std::string& Picture : Pictures) {
        SCOPED_TRACE(Picture.substr(0, 8) + "... of " + std::to_string(Picture.size()));
        const char* CursorP = Picture.c_str();
        KPAT_ParseContextClass Context;
        std::unique_ptr<KPAT_ElementClass> Root(KPAT_Parse(CursorP, Context));
        EXPECT_EQ(Root, nullptr);
        EXPECT_EQ(Context.dFailure, kpat_fNestingTooDeep);
    }
}

TEST(Nesting, TheLimitItselfCompilesAndWorks) {
    // Taken from the parser's own constant, so the tests on both sides of the edge follow it when
    // it changes.
    const int Limit = kpat_MaxNesting;
    EXPECT_TRUE(Compiles(std::string(Limit, '{') + "#" + std::string(Limit, '}')));
    EXPECT_FALSE(Compiles(std::string(Limit + 1, '{') + "#" + std::string(Limit + 1, '}')));
    EXPECT_TRUE(Compiles(Repeated("[A]", Limit)));
    EXPECT_FALSE(Compiles(Repeated("[A]", Limit + 1)));
    EXPECT_FALSE(Compiles(std::string(Limit + 1, '*') + "#"));

    // The deepest chain of optional parts matches and replays.
    KPAT_PictureClass Chain(Repeated("[A]", Limit).c_str());
    ASSERT_EQ(Chain.valid, True);
    // One 'A' for each optional part, so the replay has to pass through the whole chain before
    // Enter finds it done.
    std::string Text(Limit, 'A');
    KPAT_FlagsType Flags;
    EXPECT_EQ(Chain.ReprocessString(Text.data(), &Flags), nullptr);
    EXPECT_EQ(Chain.ProcessLetter('\r', &Flags, True, nullptr, 50), 0);
    EXPECT_EQ(Flags, KPAT_DoneBit);
}

// Unlike "[A]", groups in braces add no depth when they stand side by side, so 100000 of them
// compile.
TEST(Size, LongFlatPicturesCompileAndMatch) {
    // A hundred thousand groups side by side form one flat sequence.
    KPAT_PictureClass Groups(Repeated("{A}", 100000).c_str());
    ASSERT_EQ(Groups.valid, True);
    std::string Text(100000, 'a');
    KPAT_FlagsType Flags;
    EXPECT_EQ(Groups.ReprocessString(Text.data(), &Flags), nullptr);
    EXPECT_EQ(Flags, KPAT_FilledBit);
    EXPECT_EQ(Groups.ProcessLetter('\r', &Flags, True, nullptr, 50), 0);
    EXPECT_EQ(Flags, KPAT_DoneBit);

    // The last of 40000 alternatives is chosen by its own letter.
    KPAT_PictureClass Alternatives((Repeated("A,", 39999) + "B").c_str());
    // 39999 times "A," and a final "B" make 40000 alternatives, more than a signed 16-bit index
    // can count (32767).
    ASSERT_EQ(Alternatives.valid, True);
    char BufferA[4];
    EXPECT_EQ(Alternatives.ProcessLetter('b', &Flags, True, BufferA, 50), 1);
    EXPECT_STREQ(BufferA, "B");
}

TEST(Size, ResultsBeyondSixteenBits) {
    // One letter followed by 40000 literals, all filled in at once.
    const std::string Source = "#" + std::string(40000, '-');
    KPAT_PictureClass Picture(Source.c_str());
    // Room for the digit, 40000 dashes and the terminator.
    std::vector<char> Buffer(40002, '~');
    KPAT_FlagsType Flags;
    // The limit of 40001 covers the digit and all the dashes. Cut to a signed 16-bit number, the
    // result would read -25535.
    EXPECT_EQ(Picture.ProcessLetter('1', &Flags, True, Buffer.data(), 40001), 40001);
    EXPECT_EQ(Flags, KPAT_FilledBit);
    EXPECT_EQ(std::string(Buffer.data()), "1" + std::string(40000, '-'));
}

}  // namespace
