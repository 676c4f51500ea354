// Test-only: offers letters to an element or a picture and checks each answer.
#ifndef PICMASK_LETTER_STEPS_H
#define PICMASK_LETTER_STEPS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <picmask/picture.h>

constexpr KPAT_FlagsType kNoFlags = 0;
constexpr KPAT_FlagsType kDone = KPAT_DoneBit;
constexpr KPAT_FlagsType kFilled = KPAT_FilledBit;

struct LetterStep {
    char Letter;
    int Result;
    KPAT_FlagsType Flags;
    std::string Stored;  // what a typed letter stores (ignored in a replay)
};

enum class CallKind { Typing, Replay };

inline std::string Printable(char Letter) {
    if (Letter == '\r') return "Enter";
    return std::string("'") + Letter + "'";
}

// Offers each letter in turn. A typing call stores into a buffer filled with
// a guard byte, so anything written by a call that stores nothing shows.
template <class Target>
void ExpectSteps(Target& TargetR, CallKind Kind, const std::vector<LetterStep>& Steps,
                 int MaxLength = 50) {
    for (std::size_t Index = 0; Index < Steps.size(); ++Index) {
        const LetterStep& Step = Steps[Index];
        SCOPED_TRACE("step " + std::to_string(Index) + ", letter " + Printable(Step.Letter));
        char BufferA[128];
        std::memset(BufferA, '~', sizeof BufferA);
        KPAT_FlagsType Flags = 0x55;  // must be overwritten
        const bool Typing = Kind == CallKind::Typing;
        const int Result = TargetR.ProcessLetter(Step.Letter, &Flags, Typing ? True : False,
                                                 Typing ? BufferA : nullptr,
                                                 Typing ? MaxLength : 0);
        EXPECT_EQ(Result, Step.Result);
        EXPECT_EQ(Flags, Step.Flags);
        if (!Typing) continue;
        if (Result > 0) {
            EXPECT_EQ(std::string(BufferA), Step.Stored);
        } else {
            EXPECT_EQ(BufferA[0], '~') << "a letter not taken stored something";
        }
    }
}

#endif
