#include "prepared.h"

#include <picmask/value.h>

#include <cstdio>
#include <cstdlib>

namespace picmaskbench {

[[noreturn]] void Fail(const std::string& Message) {
    std::fprintf(stderr, "picmask-bench: %s\n", Message.c_str());
    std::exit(2);
}

namespace {

// Puts Value in double quotes for a message, with a backslash before quotes and backslashes: a"b
// becomes "a\"b". Other bytes, control characters included, pass through as they are.
std::string Quoted(const std::string& Value) {
    std::string Out = "\"";
    for (char C : Value) {
        if (C == '"' || C == '\\') Out += '\\';
        Out += C;
    }
    return Out + "\"";
}

// Types Value the way a user would and returns the keys pressed, or an empty
// string when the picture refuses a key or Enter.
std::string KeysFor(KPAT_PictureClass& Picture, const std::string& Value) {
    char TextA[512];
    std::string Keys;
    std::size_t Length = 0;
    KPAT_FlagsType Flags = 0;
    Picture.ResetState();
    while (Length < Value.size()) {
        // A call is made only while more than kTypingMaxLength bytes are left in TextA. With 512
        // and 50, a Length of 461 still passes and 462 gives up.
        if (Length + kTypingMaxLength >= sizeof TextA) return "";
        const int Stored =
            Picture.ProcessLetter(Value[Length], &Flags, True, TextA + Length, kTypingMaxLength);
        if (Stored <= 0) return "";
        // Only the pressed key is recorded, while Length moves over all that was stored. If '7'
        // stores "7-", Keys grows by one and Length by two, so the next key comes from after the
        // literal.
        Keys += Value[Length];
        Length += static_cast<std::size_t>(Stored);
    }
    // Literals filled in after the last key can carry Length past the end of Value, and then the
    // typed text is not this value.
    if (Length != Value.size()) return "";
    Picture.ProcessLetter('\r', &Flags, True, TextA + Length, kTypingMaxLength);
    // Enter must leave the done bit and no other; a further flag beside it also counts as a
    // refusal.
    if (Flags != KPAT_DoneBit) return "";
    return Keys + '\r';
}

// The checker must give CheckValue's status and position for every value, with
// the budget it is given and with the least one, or the run stops.
void CrossCheck(const char* Name, const char* Picture, picmask::Checker& Checker,
                KPAT_PictureClass& Reference, const std::vector<std::string>& Values) {
    picmask::Checker Least(Picture, 0);
    if (!Checker.Ready() || !Least.Ready()) Fail(std::string(Name) + ": no checker for " + Quoted(Picture));
    for (const std::string& Value : Values) {
        const picmask::CheckResult Want = picmask::CheckValue(Reference, Value.data(), Value.size());
        for (picmask::Checker* CheckerP : {&Checker, &Least}) {
            const picmask::CheckResult Got = CheckerP->Check(Value.data(), Value.size());
            if (Got.Status != Want.Status || Got.Position != Want.Position) {
                Fail(std::string(Name) + ": picmask::Checker" + (CheckerP == &Least ? " (least budget)" : "") +
                     " says " + Shown(Got) + " of " + Quoted(Value) + ", CheckValue " + Shown(Want));
            }
        }
    }
}

}  // namespace

const char* StatusName(picmask::ValueStatus Status) {
    static const char* const kNames[] = {"complete", "incomplete", "refused"};
    return kNames[static_cast<int>(Status)];
}

std::string Shown(const picmask::CheckResult& R) { return std::string(StatusName(R.Status)) + " at " + std::to_string(R.Position); }

bool IsComplete(KPAT_PictureClass& Picture, const std::string& Value) {
    return picmask::CheckValue(Picture, Value.data(), Value.size()).Status ==
           picmask::ValueStatus::Complete;
}

Prepared Prepare(const Workload& W) {
    Prepared P;
    P.W = &W;
    P.Picture = std::make_unique<KPAT_PictureClass>(W.Picture);
    if (!P.Picture->valid) Fail(std::string("the picture of ") + W.Name + " does not compile");
    P.Values = MakeValues(W, kValueSetSize);

    std::vector<bool> Complete;
    for (const std::string& Value : P.Values) {
        const bool ValueComplete = IsComplete(*P.Picture, Value);
        // The replay benchmark and the check must judge alike.
        KPAT_FlagsType Flags = 0;
        const bool Replayed = P.Picture->ReprocessString(Value.c_str(), &Flags) == nullptr;
        if (Replayed) P.Picture->ProcessLetter('\r', &Flags, False, nullptr, 0);
        if ((Replayed && Flags == KPAT_DoneBit) != ValueComplete) {
            Fail(std::string(W.Name) + ": CheckValue and a replay with Enter disagree on " +
                 Quoted(Value));
        }
        Complete.push_back(ValueComplete);
        P.CompleteCount += ValueComplete;
        P.ValueBytes += Value.size();
        if (ValueComplete) {
            std::string Keys = KeysFor(*P.Picture, Value);
            if (Keys.empty()) Fail(std::string(W.Name) + ": cannot type " + Quoted(Value));
            P.KeyCount += Keys.size();
            P.Keys.push_back(std::move(Keys));
        }
    }
    if (P.CompleteCount == 0 || P.CompleteCount == P.Values.size()) {
        Fail(std::string(W.Name) + ": the value set must hold valid and invalid values");
    }

    for (const Peer& Engine : Peers()) {
        std::string Error;
        std::unique_ptr<Matcher> M = Engine.Compile(W.Regex, &Error);
        if (!M) Fail(std::string(Engine.Name) + " cannot compile " + Quoted(W.Regex) + ": " + Error);
        for (std::size_t I = 0; I < P.Values.size(); ++I) {
            const std::string& Value = P.Values[I];
            if (M->FullMatch(Value.data(), Value.size()) != Complete[I]) {
                Fail(std::string(W.Name) + ": " + Engine.Name + " with " + Quoted(W.Regex) +
                     (Complete[I] ? " rejects " : " accepts ") + Quoted(Value) +
                     ", which the picture " + Quoted(W.Picture) +
                     (Complete[I] ? " completes" : " does not complete"));
            }
        }
        P.Matchers.push_back(std::move(M));
    }
    P.Checker = std::make_unique<picmask::Checker>(W.Picture);
    CrossCheck(W.Name, W.Picture, *P.Checker, *P.Picture, P.Values);
    return P;
}

// Reference and Checker are still null in the cases returned.
std::vector<Huge> HugeCases() {
    std::vector<Huge> Set;
    {
        Huge H;
        H.Name = "40000 digits";
        H.Picture = "*40000#";
        const std::string Digits(40000, '7');
        // In order: the exact count, one digit short, one too many, and the right length with a
        // letter at offset 20000.
        H.Values = {Digits, Digits.substr(1), Digits + "7", Digits.substr(0, 20000) + "x" + Digits.substr(20001)};
        Set.push_back(std::move(H));
    }
    {
        Huge H;
        H.Name = "three nested counts";
        H.Picture = "*9{*9{*9#-}:}";
        Random R(12);
        std::string Complete;
        for (int Group = 0; Group < 9; ++Group) {
            for (int Item = 0; Item < 9; ++Item) {
                for (int Digit = 0; Digit < 9; ++Digit) Complete += static_cast<char>('0' + R.Below(10));
                Complete += '-';
            }
            Complete += ':';
        }
        std::string Refused = Complete;
        // An item is 9 digits and a dash, 10 bytes; a group is 9 items and a colon, 91 bytes; the
        // whole is 819. Offset 700 is 63 bytes into the eighth group, on a digit, and the 500-byte
        // prefix above stops in the middle of an item.
        Refused[700] = 'x';
        H.Values = {Complete, Complete.substr(0, 500), Refused, Complete + "1"};
        Set.push_back(std::move(H));
    }
    for (Huge& H : Set) {
        for (const std::string& Value : H.Values) H.ValueBytes += Value.size();
    }
    return Set;
}

void PrepareHuge(std::vector<Huge>& Set) {
    for (Huge& H : Set) {
        H.Reference = std::make_unique<KPAT_PictureClass>(H.Picture);
        if (!H.Reference->valid) Fail(H.Name + ": the picture does not compile");
        H.Checker = std::make_unique<picmask::Checker>(H.Picture);
        // A checker of its own for the cross-check, so that the one measured
        // starts from its construction.
        picmask::Checker Other(H.Picture);
        CrossCheck(H.Name.c_str(), H.Picture, Other, *H.Reference, H.Values);
    }
}

}  // namespace picmaskbench
