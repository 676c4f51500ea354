// How the picture fuzz targets read an input: a picture up to the first NUL
// (or the whole input), then the bytes after it, which drive the target.
#ifndef KPAT_FUZZ_INPUT_H
#define KPAT_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kpat_fuzz {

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

}  // namespace kpat_fuzz

#endif
