// The expression export on any picture, its PCRE2 expression run by PCRE2
// against picmask::CheckValue on the values that follow.
//
// Input: the picture string up to the first NUL byte (all of the input when
// there is none; at most 32 bytes, one count of at most 4), then values
// until the input ends, each a length byte L (taken modulo 32) and L bytes.
// For one input in eight (by a hash of the picture, so that a rerun does the
// same) the character flavors are exported too and must say the same of the
// picture: exported or not, and why, but for each flavor's own limits (its
// length, its engine's). They cost twice what PCRE2's does, and
// the unit tests run them in their own engines.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <picmask/picture.h>
#include <picmask/regex.h>
#include <picmask/value.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

constexpr std::size_t MaxPicture = 32;  // the automaton is built whole: keep pictures short

// Counts multiply states: a count of two digits, or two counts, build
// automata of thousands of states, which the unit tests cover and which
// under the sanitizers cost seconds each; a count above 4 of nested
// optional parts costs tens of milliseconds, and 2 to 4 reach the same
// code. A star is '*' or the control byte that reads as one.
bool HasLargeCount(const std::string& Picture) {
    const auto Digit = [&](std::size_t At) { return At < Picture.size() && Picture[At] >= '0' && Picture[At] <= '9'; };
    int Counts = 0;
    for (std::size_t Index = 0; Index < Picture.size(); ++Index) {
        if ((Picture[Index] != '*' && Picture[Index] != '\x01') || !Digit(Index + 1)) continue;
        if (Picture[Index + 1] > '4' || Digit(Index + 2) || ++Counts > 1) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    const picmask_fuzz::PictureAndRest Parts = picmask_fuzz::SplitAtNul(DataP, Size);
    if (Parts.Picture.size() > MaxPicture || HasLargeCount(Parts.Picture)) return 0;
    static std::vector<char> ExpressionA(picmask::RegexLengthLimit + 1);
    const picmask::RegexResult Result =
        picmask::ExportRegex(Parts.Picture.c_str(), picmask::RegexFlavor::Pcre2, ExpressionA.data(), ExpressionA.size());
    EXPECT(!Result.OutputFull);
    EXPECT(Result.Exported == (Result.Refusal == picmask::RegexRefusal::None));
    EXPECT(Result.Refusal != picmask::RegexRefusal::OutOfMemory);
    KPAT_PictureClass Picture(Parts.Picture.c_str());
    EXPECT((Result.Refusal == picmask::RegexRefusal::DoesNotCompile) == (Picture.valid != True));
    std::uint32_t Hash = 2166136261u;
    for (const char Byte : Parts.Picture) Hash = (Hash ^ static_cast<unsigned char>(Byte)) * 16777619u;
    for (const picmask::RegexFlavor Flavor : {picmask::RegexFlavor::EcmaScript, picmask::RegexFlavor::Posix}) {
        if (Hash % 8 != 0) break;
        static std::vector<char> OtherA(picmask::RegexLengthLimit + 1);
        const picmask::RegexResult Other = picmask::ExportRegex(Parts.Picture.c_str(), Flavor, OtherA.data(), OtherA.size());
        // Each flavor's length and its engine's limits are its own.
        const auto OwnLimit = [](picmask::RegexRefusal Why) {
            return Why == picmask::RegexRefusal::TooLong || Why == picmask::RegexRefusal::PastEngineLimit;
        };
        EXPECT(Other.Exported == Result.Exported || OwnLimit(Other.Refusal) || OwnLimit(Result.Refusal));
        EXPECT(!Other.Exported || std::strlen(OtherA.data()) == Other.Length);
    }
    if (!Result.Exported) return 0;
    EXPECT(std::strlen(ExpressionA.data()) == Result.Length);

    int Error = 0;
    PCRE2_SIZE Offset = 0;
    pcre2_code* CodeP = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(ExpressionA.data()), Result.Length, 0, &Error,
                                      &Offset, nullptr);
    EXPECT(CodeP != nullptr);
    pcre2_match_data* MatchP = pcre2_match_data_create_from_pattern(CodeP, nullptr);
    picmask_fuzz::ByteReader In(Parts.RestP, Parts.RestSize);
    // The empty value first, then the input's.
    std::string Value;
    for (bool First = true; First || !In.AtEnd(); First = false) {
        if (!First) {
            const std::size_t Length = In.Byte() % 32;
            Value.assign(reinterpret_cast<const char*>(In.Here()), std::min(Length, In.Left()));
            In.Skip(Length);
        }
        const bool Complete =
            picmask::CheckValue(Picture, Value.data(), Value.size()).Status == picmask::ValueStatus::Complete;
        const bool Matches =
            pcre2_match(CodeP, reinterpret_cast<PCRE2_SPTR>(Value.data()), Value.size(), 0, 0, MatchP, nullptr) >= 0;
        EXPECT(Matches == Complete);
    }
    pcre2_match_data_free(MatchP);
    pcre2_code_free(CodeP);
    return 0;
}
