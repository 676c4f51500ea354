#include "floors.h"

#include <cstdint>
#include <cstring>

namespace picmaskbench {

namespace {

// Eight bytes at a time (SWAR): a value's bytes are read as 64-bit words,
// the last one overlapping the one before, and every position of a word is
// judged at once.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

constexpr std::uint64_t EveryByte(unsigned Byte) { return 0x0101010101010101ull * Byte; }

// What a word at Offset of the shape must hold. Layout: 'd' a digit, 'a' a
// letter of either case, any other character itself.
struct Word {
    std::size_t Offset;
    std::uint64_t ExactMask;  // 0xFF at the positions of one byte
    std::uint64_t Exact;
    std::uint64_t Digits;     // 0x80 at the positions of a digit
    std::uint64_t Letters;    // 0x80 at the positions of a letter
};

constexpr Word WordOf(const char* Layout, std::size_t Offset) {
    Word W{Offset, 0, 0, 0, 0};
    for (std::size_t Index = 0; Index < 8; ++Index) {
        const unsigned Shift = static_cast<unsigned>(8 * Index);  // little-endian
        const char Symbol = Layout[Offset + Index];
        if (Symbol == 'd') {
            W.Digits |= std::uint64_t{0x80} << Shift;
        } else if (Symbol == 'a') {
            W.Letters |= std::uint64_t{0x80} << Shift;
        } else {
            W.ExactMask |= std::uint64_t{0xFF} << Shift;
            W.Exact |= std::uint64_t{static_cast<unsigned char>(Symbol)} << Shift;
        }
    }
    return W;
}

// The high bit of every byte of Value that lies in Low..High (both below 0x80).
inline std::uint64_t InRange(std::uint64_t Value, unsigned Low, unsigned High) {
    const std::uint64_t Seven = Value & ~kHighBits;
    const std::uint64_t AtLeastLow = Seven + EveryByte(0x80 - Low);
    const std::uint64_t AboveHigh = Seven + EveryByte(0x7F - High);
    return AtLeastLow & ~AboveHigh & ~Value & kHighBits;
}

// Nonzero when some byte of the word at W.Offset breaks the shape.
inline std::uint64_t Wrong(const char* Value, const Word& W) {
    std::uint64_t Bytes;
    std::memcpy(&Bytes, Value + W.Offset, sizeof Bytes);
    return ((Bytes ^ W.Exact) & W.ExactMask) | (W.Digits & ~InRange(Bytes, '0', '9')) |
           (W.Letters & ~InRange(Bytes | EveryByte(0x20), 'a', 'z'));
}

constexpr char kPhone[] = "(ddd) ddd-dddd";
constexpr Word kPhoneWords[] = {WordOf(kPhone, 0), WordOf(kPhone, 6)};

bool PhoneFloor(const char* Value, std::size_t Length) {
    if (Length != sizeof kPhone - 1) return false;
    return (Wrong(Value, kPhoneWords[0]) | Wrong(Value, kPhoneWords[1])) == 0;
}

constexpr char kCode[] = "aaa-dddd";
constexpr Word kCodeWord = WordOf(kCode, 0);

bool CodeFloor(const char* Value, std::size_t Length) {
    if (Length != sizeof kCode - 1) return false;
    return Wrong(Value, kCodeWord) == 0;
}

constexpr char kCard[] = "dddd dddd dddd dddd";
constexpr Word kCardWords[] = {WordOf(kCard, 0), WordOf(kCard, 8), WordOf(kCard, 11)};

bool CardFloor(const char* Value, std::size_t Length) {
    if (Length != sizeof kCard - 1) return false;
    return (Wrong(Value, kCardWords[0]) | Wrong(Value, kCardWords[1]) | Wrong(Value, kCardWords[2])) == 0;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the floors read words as little-endian"
#endif

}  // namespace

FloorFunction FloorFor(const char* WorkloadName) {
    struct Entry {
        const char* Name;
        FloorFunction Floor;
    };
    static const Entry kFloors[] = {{"phone", PhoneFloor}, {"code", CodeFloor}, {"card", CardFloor}};
    for (const Entry& E : kFloors) {
        if (std::strcmp(E.Name, WorkloadName) == 0) return E.Floor;
    }
    return nullptr;
}

}  // namespace picmaskbench
