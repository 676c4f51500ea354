// How the picture fuzz targets read an input: a picture up to the first NUL
// (or the whole input), then the bytes after it, which drive the target and
// are read a byte at a time.
#ifndef PICMASK_FUZZ_INPUT_H
#define PICMASK_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace picmask_fuzz {

// The bytes that drive a target; past the end every byte reads as 0.
class ByteReader {
public:
    ByteReader(const std::uint8_t* DataP, std::size_t Size) : dDataP(DataP), dSize(Size) {}
    bool AtEnd() const { return dPosition >= dSize; }
    std::uint8_t Byte() { return AtEnd() ? 0 : dDataP[dPosition++]; }
    std::size_t Left() const { return AtEnd() ? 0 : dSize - dPosition; }
    const std::uint8_t* Here() const { return dDataP + dPosition; }
    void Skip(std::size_t Count) { dPosition += std::min(Count, Left()); }

private:
    const std::uint8_t* dDataP;
    std::size_t dSize;
    std::size_t dPosition = 0;
};

struct PictureAndRest {
    std::string Picture;
    const std::uint8_t* RestP;
    std::size_t RestSize;
};

inline PictureAndRest SplitAtNul(const std::uint8_t* DataP, std::size_t Size) {
    const void* NulP = std::memchr(DataP, 0, Size);
    const std::size_t PictureSize =
        NulP != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(NulP) - DataP) : Size;
    const std::size_t Skipped = PictureSize + (NulP != nullptr ? 1 : 0);
    return {std::string(reinterpret_cast<const char*>(DataP), PictureSize), DataP + Skipped, Size - Skipped};
}

// The repetitions a picture has: '*' or the control byte that reads as
// one. Each nests its steps in the one around it; past a handful they cost
// the tree's walks time and reach no code that fewer do not.
inline std::size_t Repetitions(const std::string& Picture) {
    std::size_t Count = 0;
    for (const char Byte : Picture) Count += Byte == '*' || Byte == '\x01' ? 1 : 0;
    return Count;
}

}  // namespace picmask_fuzz

#endif
