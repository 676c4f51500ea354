// The wrapper itself, compiled into this test, so that its buffers and its
// one answer record can be reached.
#include "../engine.cpp"

#include <gtest/gtest.h>

#include <string>

#include "allocation_watch.h"

namespace {

std::string TextOf(const Answer& A) { return std::string(A.Text, A.TextLength); }

// A growth of the output that fails never leaves an explanation cut short:
// the answer is all of it, or refused with "out of memory" and no text.
TEST(WebWrapper, AnExplanationWithoutRoomIsRefusedNotCut) {
    const std::string Source = "{Mon,T{ue,hu},Wed}*3[#]";
    KPAT_PictureClass* PictureP = kpat_compile(Source.data(), Source.size());
    ASSERT_NE(PictureP, nullptr);
    const std::string Whole = TextOf(*kpat_explain(PictureP));
    ASSERT_NE(Whole.find("Format 'Wed'"), std::string::npos) << Whole;
    int Refused = 0;
    for (long FailAt = 0;; ++FailAt) {
        // From an empty output buffer, so that the explanation must grow it.
        delete[] TheOutput.DataP;
        TheOutput = Buffer();
        const Answer* AnswerP = nullptr;
        bool Injected = false;
        {
            kpat_support::AllocationWatch Watch(FailAt);
            AnswerP = kpat_explain(PictureP);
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
    kpat_free(PictureP);
}

}  // namespace
