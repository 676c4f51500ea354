// The browser module's C ABI, built natively and linked as a library.
#include "engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <picmask/picture.h>

#include "allocation_watch.h"

namespace {

std::string TextOf(const Answer& A) { return std::string(A.Text, A.TextLength); }

// A growth of the output that fails never leaves an explanation cut short:
// the answer is all of it, or refused with "out of memory" and no text.
TEST(WebWrapper, AnExplanationWithoutRoomIsRefusedNotCut) {
    const std::string Source = "{Mon,T{ue,hu},Wed}*3[#]";
    KPAT_PictureClass* PictureP = picmask_compile(Source.data(), Source.size());
    ASSERT_NE(PictureP, nullptr);
    const std::string Whole = TextOf(*picmask_explain(PictureP));
    ASSERT_NE(Whole.find("Format 'Wed'"), std::string::npos) << Whole;
    int Refused = 0;
    for (long FailAt = 0;; ++FailAt) {
        // From an empty output buffer, so that the explanation must grow it.
        picmask_release_room();
        const Answer* AnswerP = nullptr;
        bool Injected = false;
        {
            picmask_support::AllocationWatch Watch(FailAt);
            AnswerP = picmask_explain(PictureP);
            Injected = Watch.FailureInjected();
        }
        if (!Injected) {
            EXPECT_EQ(AnswerP->Status, kComplete);
            EXPECT_EQ(TextOf(*AnswerP), Whole);
            break;
        }
        ASSERT_EQ(AnswerP->Status, kRefused) << "allocation " << FailAt;
        EXPECT_STREQ(AnswerP->Reason, "out of memory");
        EXPECT_EQ(AnswerP->TextLength, 0u);
        ++Refused;
    }
    EXPECT_GT(Refused, 0);
    picmask_free(PictureP);
}

}  // namespace

namespace {

// A field that finds no memory is not made (and leaks nothing); one that is
// made answers each change with its whole text, caret and verdict.
TEST(WebWrapper, AFieldIsMadeWholeOrNotAtAll) {
    const std::string Source = "(###) ###-####";
    KPAT_PictureClass* PictureP = picmask_compile(Source.data(), Source.size());
    ASSERT_NE(PictureP, nullptr);
    for (long FailAt = 0;; ++FailAt) {
        picmask::Field* FieldP = nullptr;
        bool Injected = false;
        {
            picmask_support::AllocationWatch Watch(FailAt);
            FieldP = picmask_field_new(PictureP, 64, 0);
            Injected = Watch.FailureInjected();
        }
        if (!Injected) {
            ASSERT_NE(FieldP, nullptr);
            picmask_field_free(FieldP);
            break;
        }
        EXPECT_EQ(FieldP, nullptr) << "allocation " << FailAt;
    }
    picmask::Field* FieldP = picmask_field_new(PictureP, 64, 0);
    const Answer* A = picmask_field_edit(PictureP, FieldP, kInsert, "813.448", 7, 0, 0);
    EXPECT_EQ(A->Taken, 1);
    EXPECT_EQ(TextOf(*A), "(813) 448-");
    EXPECT_EQ(A->Caret, 10u);
    EXPECT_EQ(A->Status, kIncomplete);
    EXPECT_STREQ(A->Reason, "incomplete, expected a digit");
    EXPECT_STREQ(A->Expected, "expected a digit");
    A = picmask_field_edit(PictureP, FieldP, kType, "x", 1, 10, 10);
    EXPECT_EQ(A->Taken, 0);
    EXPECT_EQ(TextOf(*A), "(813) 448-");
    EXPECT_STREQ(A->Reason, "expected a digit, not 'x'");
    A = picmask_field_rest(FieldP, '_');
    EXPECT_EQ(A->Status, kComplete);
    EXPECT_STREQ(A->Reason, "____");
    picmask_field_free(FieldP);
    picmask_free(PictureP);
}

}  // namespace

namespace {

// The checker's entries answer whether a value is complete (test) and a
// status code each (check_all), as check does.
TEST(WebWrapper, TheCheckerAnswersVerdictsAlone) {
    const std::string Source = "(###) ###-####";
    char* InputP = picmask_input(Source.size());
    ASSERT_NE(InputP, nullptr);
    std::memcpy(InputP, Source.data(), Source.size());
    picmask::Checker* CheckerP = picmask_checker_new(InputP, Source.size());
    ASSERT_NE(CheckerP, nullptr);
    const std::string Values[] = {"(555) 123-4567", "(555) 12", "555-1234", ""};
    const std::int32_t Expected[] = {kComplete, kIncomplete, kRefused, kIncomplete};
    std::string Joined;
    std::uint32_t Lengths[4];
    for (int Index = 0; Index < 4; ++Index) {
        EXPECT_EQ(picmask_checker_test(CheckerP, Values[Index].data(), Values[Index].size(), 0),
                  Expected[Index] == kComplete ? 1 : 0);
        Joined += Values[Index];
        Lengths[Index] = static_cast<std::uint32_t>(Values[Index].size());
    }
    std::uint8_t Statuses[4] = {9, 9, 9, 9};
    picmask_checker_check_all(CheckerP, Joined.data(), Lengths, 4, Statuses, 0);
    for (int Index = 0; Index < 4; ++Index) EXPECT_EQ(Statuses[Index], Expected[Index]) << Index;
    picmask_checker_free(CheckerP);
}

}  // namespace
