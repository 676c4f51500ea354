// Makes each allocation of compiling fail in turn: the compile must then
// yield nothing and leak nothing (LeakSanitizer watches). Also checks that
// nothing allocates once a picture is compiled.
#include <kpat/picture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The replaced operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

bool gCounting = false;
long gAllocations = 0;
long gFailAt = -1;  // the index of the allocation to fail, -1 for none

void* Allocate(std::size_t Size) {
    if (gCounting && gAllocations++ == gFailAt) return nullptr;
    return std::malloc(Size == 0 ? 1 : Size);
}

}  // namespace

void* operator new(std::size_t Size) {
    if (void* P = Allocate(Size)) return P;
    throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
    if (void* P = Allocate(Size)) return P;
    throw std::bad_alloc();
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }

namespace {

const std::vector<const char*> kPictures = {
    "(###) ###-####", "{Mon,Tue,Wed}", "[(###)]###-####", "A[B]C,D",   "*3[#]",
    "*2{#-}",         "**#",           "{A,B}C{D}E,F",    "[A][B]C",   "*;3#",
    "{A}{B}{C}{D}{E}{F}{G}{H}{I}",     "A,B,C,D,E,F,G,H,I", "##[-##]", "*[A]*{B,C}",
};

// The answers of a fixed script of typing and replay calls, as text.
std::string Answers(KPAT_PictureClass& Picture) {
    std::string Answers;
    char TextA[256] = "";
    for (char Letter : std::string("(5a5)-MTx1b2Cd3E-4\r")) {
        KPAT_FlagsType Flags;
        const int Result = Picture.ProcessLetter(Letter, &Flags, True, TextA + std::strlen(TextA), 50);
        Answers += std::to_string(Result) + "/" + std::to_string(Flags) + " ";
        if (Result == 0 && Flags == 0) Picture.ReprocessString(TextA, &Flags);
    }
    return Answers + TextA;
}

TEST(AllocationFailure, EachFailedAllocationYieldsNothing) {
    for (const char* Source : kPictures) {
        SCOPED_TRACE(Source);
        KPAT_PictureClass Reference(Source);
        ASSERT_EQ(Reference.valid, True);
        const std::string Expected = Answers(Reference);
        for (long FailAt = 0;; ++FailAt) {
            gAllocations = 0;
            gFailAt = FailAt;
            gCounting = true;
            KPAT_PictureClass* PictureP = new (std::nothrow) KPAT_PictureClass(Source);
            gCounting = false;
            const bool Failed = FailAt < gAllocations;
            if (Failed) {
                EXPECT_TRUE(PictureP == nullptr || PictureP->valid == False)
                    << "allocation " << FailAt << " failed, yet the picture compiled";
            } else {
                ASSERT_NE(PictureP, nullptr);
                ASSERT_EQ(PictureP->valid, True);
                EXPECT_EQ(Answers(*PictureP), Expected);
            }
            delete PictureP;
            if (!Failed) break;
        }
    }
}

TEST(AllocationFailure, NothingAllocatesAfterCompiling) {
    for (const char* Source : kPictures) {
        SCOPED_TRACE(Source);
        KPAT_PictureClass Picture(Source);
        char TextA[256] = "";
        const char* const Script = "(555)123-4567MonTue x\r";
        gAllocations = 0;
        gFailAt = -1;
        gCounting = true;
        KPAT_FlagsType Flags;
        for (const char* LetterP = Script; *LetterP != '\0'; ++LetterP) {
            const char Letter = *LetterP;
            Picture.ProcessLetter(Letter, &Flags, True, TextA + std::strlen(TextA), 50);
            Picture.ReprocessString(TextA, &Flags);
        }
        Picture.ResetState();
        gCounting = false;
        EXPECT_EQ(gAllocations, 0);
    }
}

}  // namespace
