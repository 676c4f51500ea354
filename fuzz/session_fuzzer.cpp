// Compiles a picture and drives it through a script of calls decoded from the
// input, checking every answer against the picture object's contract.
//
// Input: the picture string up to the first NUL byte (all of the input when
// there is none), then operations: an opcode byte, taken modulo 9, and its
// operands.
//   0 L      type L with MaxLength 50
//   1 L M    type L with MaxLength M % 4
//   2 L M    type L with DestP null and MaxLength 0, 1, 2, 3 or 50 (M % 5)
//   3 L      replay L: IsKeypress False, DestP null, MaxLength 0
//   4        replay the accepted text with ReprocessString
//   5 N ...  ReprocessString of the next N % 32 bytes, up to a NUL among them
//   6        Backspace: drop the last accepted character and replay the rest
//   7        ResetState, then make every call since the last reset again and
//            expect the same answers
//   8        type Enter with MaxLength 50; when it is accepted, start over
//            with an empty text
// Typed letters that are taken add what they stored to the accepted text.
#include <picmask/picture.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

constexpr std::size_t GuardSize = 16;         // bytes watched on each side of the storage
constexpr std::size_t MaxAcceptedText = 400;  // a letter is not added to a longer text
constexpr std::size_t MaxLoggedCalls = 200;   // calls since the last reset that are repeated
constexpr int TypingMaxLength = 50;

bool IsLiteral(unsigned char Byte) { return Byte >= 12 && Byte <= 127; }
unsigned char UpperCase(unsigned char Byte) {
    return (Byte >= 'a' && Byte <= 'z') ? static_cast<unsigned char>(Byte - 'a' + 'A') : Byte;
}

// The character stored for a taken letter: the letter, its upper-case form,
// or a literal that the letter matches (a space matches any while typing).
bool StoredForLetter(unsigned char Letter, unsigned char Stored) {
    if (Stored == Letter || Stored == UpperCase(Letter)) return true;
    return IsLiteral(Stored) && (Letter == ' ' || UpperCase(Stored) == UpperCase(Letter));
}

using Input = picmask_fuzz::ByteReader;

enum class Kind { Type, TypeWithoutDest, Replay, Reprocess, ReprocessConst };

struct Call {
    Kind What;
    char Letter;
    int MaxLength;
    std::string Text;  // for the two kinds of ReprocessString
};

struct Answer {
    int Result;             // ProcessLetter's result; for ReprocessString the stop of the step-by-step replay
    KPAT_FlagsType Flags;
    std::string Stored;     // what a typing call stored
    long Stop;              // where ReprocessString stopped, -1 for null
    bool operator==(const Answer& Other) const {
        return Result == Other.Result && Flags == Other.Flags && Stored == Other.Stored &&
               Stop == Other.Stop;
    }
};

// No engine call after the compile allocates.
class EngineCall {
public:
    ~EngineCall() { EXPECT(Watch.Count() == 0); }

private:
    picmask_support::AllocationWatch Watch;
};

class Session {
public:
    explicit Session(const char* PictureP) : PictureP(new KPAT_PictureClass(PictureP)) {
        Valid = this->PictureP->valid == True;
        EXPECT((this->PictureP->thePicture != nullptr) == Valid);
    }

    void Run(Input& In) {
        while (!In.AtEnd()) {
            switch (In.Byte() % 9) {
                case 0:
                    Make({Kind::Type, static_cast<char>(In.Byte()), TypingMaxLength, {}});
                    break;
                case 1: {
                    const char Letter = static_cast<char>(In.Byte());
                    Make({Kind::Type, Letter, In.Byte() % 4, {}});
                    break;
                }
                case 2: {
                    static const int MaxLengthsA[] = {0, 1, 2, 3, TypingMaxLength};
                    const char Letter = static_cast<char>(In.Byte());
                    Make({Kind::TypeWithoutDest, Letter, MaxLengthsA[In.Byte() % 5], {}});
                    break;
                }
                case 3:
                    Make({Kind::Replay, static_cast<char>(In.Byte()), 0, {}});
                    break;
                case 4:
                    Make({Kind::Reprocess, 0, 0, Accepted});
                    break;
                case 5: {
                    std::string Text;
                    for (int Length = In.Byte() % 32; Length > 0 && !In.AtEnd(); --Length) {
                        const char Letter = static_cast<char>(In.Byte());
                        if (Letter == '\0') break;
                        Text += Letter;
                    }
                    Make({Kind::ReprocessConst, 0, 0, Text});
                    break;
                }
                case 6:
                    if (!Accepted.empty()) {
                        Accepted.pop_back();
                        Make({Kind::Reprocess, 0, 0, Accepted});
                    }
                    break;
                case 7:
                    ResetAndRepeat();
                    break;
                case 8:
                    if (Make({Kind::Type, '\r', TypingMaxLength, {}}).Flags == KPAT_DoneBit) StartOver();
                    break;
            }
        }
    }

private:
    // Makes the call, keeps it for the next ResetAndRepeat, and adds what a
    // typed letter stored to the accepted text.
    Answer Make(const Call& TheCall) {
        Answer TheAnswer = Execute(TheCall);
        if (Log.size() < MaxLoggedCalls) Log.push_back({TheCall, TheAnswer});
        else LogComplete = false;
        const bool Stored = TheCall.What == Kind::Type && TheAnswer.Result > 0;
        if (Stored && TheCall.Letter != '\0' && Accepted.size() < MaxAcceptedText) Accepted += TheAnswer.Stored;
        return TheAnswer;
    }

    void ResetAndRepeat() {
        {
            EngineCall Guard;
            PictureP->ResetState();
        }
        if (LogComplete) {
            for (const auto& Entry : Log) EXPECT(Execute(Entry.first) == Entry.second);
        } else {
            Log.clear();
            LogComplete = true;
        }
    }

    void StartOver() {
        {
            EngineCall Guard;
            PictureP->ResetState();
        }
        Accepted.clear();
        Log.clear();
        LogComplete = true;
    }

    Answer Execute(const Call& TheCall) {
        switch (TheCall.What) {
            case Kind::Type:
            case Kind::TypeWithoutDest:
                return Type(TheCall.Letter, TheCall.MaxLength, TheCall.What == Kind::TypeWithoutDest);
            case Kind::Replay:
                return {Replay(TheCall.Letter), LastFlags, {}, -1};
            case Kind::Reprocess:
            case Kind::ReprocessConst:
                return Reprocess(TheCall.Text, TheCall.What == Kind::ReprocessConst);
        }
        picmask_fuzz::Breach("unknown call", __FILE__, __LINE__);
    }

    // Different on every call, so that no answer can depend on what the
    // storage or the flags held before.
    unsigned char NextFill() { return static_cast<unsigned char>(0x80 | (++Calls * 37)); }
    KPAT_FlagsType NextFlags() { return static_cast<KPAT_FlagsType>(0xA5 + Calls * 53); }

    // What every ProcessLetter answer of a valid picture satisfies.
    static void CheckAnswer(char Letter, int Result, KPAT_FlagsType Flags, int MaxLength) {
        EXPECT(Flags == 0 || Flags == KPAT_DoneBit || Flags == KPAT_FilledBit);
        EXPECT(Result >= 0 && Result <= std::max(MaxLength, 1));
        if (Letter == '\r') EXPECT(Result == 0);
        // The done bit reaches the caller for Enter only, and never with a taken letter.
        if (Flags == KPAT_DoneBit) EXPECT(Letter == '\r' && Result == 0);
        if (Flags == KPAT_FilledBit) EXPECT(Result > 0);
    }

    Answer Type(char Letter, int MaxLength, bool WithoutDest) {
        const std::size_t Room = static_cast<std::size_t>(std::max(MaxLength, 1)) + 1;
        const unsigned char Fill = NextFill();
        std::vector<unsigned char> BufferA(GuardSize + Room + GuardSize, Fill);
        unsigned char* StorageP = BufferA.data() + GuardSize;
        char* DestP = WithoutDest ? nullptr : reinterpret_cast<char*>(StorageP);
        const KPAT_FlagsType FlagsBefore = NextFlags();
        KPAT_FlagsType Flags = FlagsBefore;
        int Result;
        {
            EngineCall Guard;
            Result = PictureP->ProcessLetter(Letter, &Flags, True, DestP, MaxLength);
        }
        auto UntouchedFrom = [&](std::size_t First) {
            return std::all_of(BufferA.begin() + static_cast<long>(First), BufferA.end(),
                               [Fill](unsigned char Byte) { return Byte == Fill; });
        };
        Answer TheAnswer{Result, Flags, {}, -1};
        // No tree: nothing taken or stored, the flags as they were.
        if (!Valid) {
            EXPECT(Result == 0 && Flags == FlagsBefore && UntouchedFrom(0));
            TheAnswer.Flags = 0;  // what was passed in, which a repeat passes differently
            return TheAnswer;
        }
        CheckAnswer(Letter, Result, Flags, MaxLength);
        if (Result == 0 || WithoutDest) {
            EXPECT(UntouchedFrom(0));
            return TheAnswer;
        }
        // Exactly Result characters and the NUL, within the storage.
        EXPECT(std::all_of(BufferA.begin(), BufferA.begin() + GuardSize,
                           [Fill](unsigned char Byte) { return Byte == Fill; }));
        EXPECT(StorageP[Result] == '\0');
        EXPECT(UntouchedFrom(GuardSize + static_cast<std::size_t>(Result) + 1));
        EXPECT(StoredForLetter(static_cast<unsigned char>(Letter), StorageP[0]));
        for (int Index = 1; Index < Result; ++Index) EXPECT(IsLiteral(StorageP[Index]));
        TheAnswer.Stored.assign(StorageP, StorageP + Result);
        return TheAnswer;
    }

    int Replay(char Letter) {
        const KPAT_FlagsType FlagsBefore = NextFlags();
        KPAT_FlagsType Flags = FlagsBefore;
        int Result;
        {
            EngineCall Guard;
            Result = PictureP->ProcessLetter(Letter, &Flags, False, nullptr, 0);
        }
        LastFlags = Flags;
        if (!Valid) {
            EXPECT(Result == 0 && Flags == FlagsBefore);
            LastFlags = 0;  // what was passed in, which a repeat passes differently
            return Result;
        }
        CheckAnswer(Letter, Result, Flags, 0);
        return Result;
    }

    Answer Reprocess(const std::string& Text, bool ConstText) {
        // Exactly the text and its NUL, so that reading past the end is caught.
        std::unique_ptr<char[]> TextA(new char[Text.size() + 1]);
        std::memcpy(TextA.get(), Text.c_str(), Text.size() + 1);
        const char* BeginP = TextA.get();
        const char* EndP = BeginP + std::strlen(BeginP);
        KPAT_FlagsType Flags = NextFlags();
        const char* StopP;
        {
            EngineCall Guard;
            StopP = ConstText ? PictureP->ReprocessString(BeginP, &Flags)
                              : PictureP->ReprocessString(TextA.get(), &Flags);
        }
        EXPECT(std::memcmp(BeginP, Text.c_str(), Text.size() + 1) == 0);
        // No tree: null, with the flags at 0.
        if (!Valid) {
            EXPECT(StopP == nullptr && Flags == 0);
            return {0, Flags, {}, -1};
        }
        EXPECT(Flags == 0 || Flags == KPAT_DoneBit || Flags == KPAT_FilledBit);
        if (StopP == nullptr) {
            EXPECT(Flags != KPAT_DoneBit);
            if (BeginP == EndP) EXPECT(Flags == 0);
        } else {
            EXPECT(StopP >= BeginP && StopP < EndP);
            EXPECT(Flags != KPAT_FilledBit);
        }
        const long Stop = StopP == nullptr ? -1 : static_cast<long>(StopP - BeginP);

        // The same replay step by step, from a reset, stops at the same place.
        {
            EngineCall Guard;
            PictureP->ResetState();
        }
        long StepStop = -1;
        KPAT_FlagsType StepFlags = 0;
        for (const char* LetterP = BeginP; LetterP < EndP; ++LetterP) {
            const int Result = Replay(*LetterP);
            StepFlags = LastFlags;
            if (Result == 0) {
                StepStop = static_cast<long>(LetterP - BeginP);
                break;
            }
        }
        EXPECT(StepStop == Stop);
        if (Stop == -1 || BeginP[Stop] == '\r') EXPECT(StepFlags == Flags);
        return {static_cast<int>(StepStop), Flags, {}, Stop};
    }

    std::unique_ptr<KPAT_PictureClass> PictureP;
    bool Valid = false;
    std::string Accepted;
    std::vector<std::pair<Call, Answer>> Log;  // the calls since the last reset, with their answers
    bool LogComplete = true;
    unsigned Calls = 0;
    KPAT_FlagsType LastFlags = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    const picmask_fuzz::PictureAndRest Parts = picmask_fuzz::SplitAtNul(DataP, Size);
    const std::string& Picture = Parts.Picture;
    Session TheSession(Picture.c_str());
    Input Script(Parts.RestP, Parts.RestSize);
    TheSession.Run(Script);
    return 0;
}
