#include "workloads.h"

namespace picmaskbench {

std::uint64_t Random::Next() {
    // xorshift64*: fixed output for a seed on every platform.
    dState ^= dState >> 12;
    dState ^= dState << 25;
    dState ^= dState >> 27;
    return dState * 0x2545F4914F6CDD1Dull;
}

namespace {

void Digits(Random& R, std::string& Out, unsigned Count) {
    for (unsigned I = 0; I < Count; ++I) Out += static_cast<char>('0' + R.Below(10));
}

// A literal word as a user might type it: mostly as written, sometimes in
// another case (literals match in either case).
void Word(Random& R, std::string& Out, const char* WordP) {
    const unsigned Style = R.Below(10);
    for (const char* P = WordP; *P != '\0'; ++P) {
        char C = *P;
        const bool Flip = Style == 8 || (Style == 9 && R.Chance(50));
        if (Flip && C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
        else if (Flip && C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
        Out += C;
    }
}

void Letter(Random& R, std::string& Out) {
    const char C = static_cast<char>('a' + R.Below(26));
    Out += R.Chance(70) ? static_cast<char>(C - 'a' + 'A') : C;
}

void MakePhone(Random& R, std::string& Out) {
    Out += '(';
    Digits(R, Out, 3);
    Out += ") ";
    Digits(R, Out, 3);
    Out += '-';
    Digits(R, Out, 4);
}

void MakeCard(Random& R, std::string& Out) {
    for (int Group = 0; Group < 4; ++Group) {
        if (Group > 0) Out += ' ';
        Digits(R, Out, 4);
    }
}

void MakeOptionalAreaPhone(Random& R, std::string& Out) {
    if (R.Chance(50)) {
        Out += '(';
        Digits(R, Out, 3);
        Out += ')';
    }
    Digits(R, Out, 3);
    Out += '-';
    Digits(R, Out, 4);
}

void MakeZip(Random& R, std::string& Out) {
    Digits(R, Out, 5);
    if (R.Chance(50)) {
        Out += '-';
        Digits(R, Out, 4);
    }
}

void MakeWeekday(Random& R, std::string& Out) {
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    Word(R, Out, kDays[R.Below(7)]);
}

void MakeDate(Random& R, std::string& Out) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Word(R, Out, kMonths[R.Below(12)]);
    Out += ' ';
    const unsigned Day = 1 + R.Below(31);
    Out += std::to_string(Day);
    Out += ", ";
    Out += std::to_string(1900 + R.Below(200));
}

void MakeNumber(Random& R, std::string& Out) { Digits(R, Out, R.Below(21)); }

void MakeCode(Random& R, std::string& Out) {
    for (int I = 0; I < 3; ++I) Letter(R, Out);
    Out += '-';
    Digits(R, Out, 4);
}

// Groups ended by ':', each of items ended by '-', each item a run of digits.
void MakeNested(Random& R, std::string& Out) {
    const unsigned Groups = R.Below(4);
    for (unsigned G = 0; G < Groups; ++G) {
        const unsigned Items = R.Below(4);
        for (unsigned I = 0; I < Items; ++I) {
            Digits(R, Out, R.Below(5));
            Out += '-';
        }
        Out += ':';
    }
}

// Letters and digits mixed, 8 to 40 of them.
void MakeAlphanumeric(Random& R, std::string& Out) {
    const unsigned Count = 8 + R.Below(33);
    for (unsigned I = 0; I < Count; ++I) {
        if (R.Chance(50)) {
            Digits(R, Out, 1);
        } else {
            Letter(R, Out);
        }
    }
}

// A long run of digits, 48 to 120 of them, for the cost per byte.
void MakeLongNumber(Random& R, std::string& Out) { Digits(R, Out, 48 + R.Below(73)); }

// Characters for a mutation: near misses (digits, letters, the pictures'
// literals) most of the time, any printable character otherwise.
char MutationChar(Random& R) {
    static const char kNear[] = "0123456789aAmMtTzZ()- :,/";
    if (R.Chance(80)) return kNear[R.Below(sizeof kNear - 1)];
    return static_cast<char>(' ' + R.Below(95));
}

}  // namespace

void Mutate(Random& R, std::string& Value, unsigned MinLength) {
    const unsigned Size = static_cast<unsigned>(Value.size());
    switch (R.Below(5)) {
        case 0:  // cut short
            if (Size > MinLength) Value.resize(MinLength + R.Below(Size - MinLength));
            break;
        case 1:  // one character changed
            if (Size > 0) {
                Value[R.Below(Size)] = MutationChar(R);
                break;
            }
            [[fallthrough]];
        case 2:  // one character inserted
            Value.insert(Value.begin() + R.Below(Size + 1), MutationChar(R));
            break;
        case 3:  // one character removed
            if (Size > 0) Value.erase(Value.begin() + R.Below(Size));
            break;
        default:  // one character appended
            Value += MutationChar(R);
            break;
    }
}

const std::vector<Workload>& Workloads() {
    static const std::vector<Workload> kWorkloads = {
        {"phone", "(###) ###-####", "\\([0-9]{3}\\) [0-9]{3}-[0-9]{4}", MakePhone, 0},
        {"phone-opt-area", "[(###)]###-####", "(\\([0-9]{3}\\))?[0-9]{3}-[0-9]{4}",
         MakeOptionalAreaPhone, 0},
        {"zip", "#####[-####]", "[0-9]{5}(-[0-9]{4})?", MakeZip, 0},
        // Alternatives are chosen by their first letter for good, so names
        // that share a first letter share a group.
        {"weekday", "{Mon,T{ue,hu},Wed,Fri,S{at,un}}",
         "([Mm][Oo][Nn]|[Tt]([Uu][Ee]|[Hh][Uu])|[Ww][Ee][Dd]|[Ff][Rr][Ii]|[Ss]([Aa][Tt]|[Uu][Nn]))",
         MakeWeekday, 0},
        {"date", "{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####",
         "([Jj]([Aa][Nn]|[Uu]([Nn]|[Ll]))|[Ff][Ee][Bb]|[Mm][Aa]([Rr]|[Yy])|[Aa]([Pp][Rr]|[Uu][Gg])"
         "|[Ss][Ee][Pp]|[Oo][Cc][Tt]|[Nn][Oo][Vv]|[Dd][Ee][Cc]) [0-9][0-9]?, [0-9]{4}",
         MakeDate, 0},
        {"digits", "*#", "[0-9]*", MakeNumber, 0},
        {"code", "&&&-####", "[A-Za-z]{3}-[0-9]{4}", MakeCode, 0},
        {"nested3", "*{*{*#-}:}", "(([0-9]*-)*:)*", MakeNested, 0},
        {"alnum", "*{#,?}", "[0-9A-Za-z]*", MakeAlphanumeric, 0},
        {"digits-long", "*#", "[0-9]*", MakeLongNumber, 40},
        {"card", "#### #### #### ####", "[0-9]{4} [0-9]{4} [0-9]{4} [0-9]{4}", MakeCard, 0},
    };
    return kWorkloads;
}

const Workload* FindWorkload(const std::string& Name) {
    for (const Workload& W : Workloads()) {
        if (Name == W.Name) return &W;
    }
    return nullptr;
}

std::vector<std::string> MakeValues(const Workload& W, std::size_t Count) {
    Random R(0x6B706174);  // fixed, so every run measures the same values
    std::vector<std::string> Values;
    Values.reserve(Count);
    for (std::size_t I = 0; I < Count; ++I) {
        std::string Value;
        W.MakeValid(R, Value);
        if (R.Chance(50)) Mutate(R, Value, W.MinLength);
        Values.push_back(std::move(Value));
    }
    return Values;
}

}  // namespace picmaskbench
