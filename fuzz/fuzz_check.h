// The check every fuzz target makes of what it finds. A target starts each
// input with
//
//     picmask_fuzz::CurrentInput Remembered(DataP, Size);
//
// and checks with EXPECT(Condition). A failed check prints the condition, its
// place and the whole input in hex, then aborts, so that the log alone is
// enough to reproduce the failure:
//
//     echo HEX | xxd -r -p > input && picmask_fuzz_TARGET input
#ifndef PICMASK_FUZZ_CHECK_H
#define PICMASK_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace picmask_fuzz {

// The input being run, for the report of a failed check.
inline const std::uint8_t* gInputP = nullptr;
inline std::size_t gInputSize = 0;

class CurrentInput {
public:
    CurrentInput(const std::uint8_t* DataP, std::size_t Size) {
        gInputP = DataP;
        gInputSize = Size;
    }
    ~CurrentInput() {
        gInputP = nullptr;
        gInputSize = 0;
    }
    CurrentInput(const CurrentInput&) = delete;
    CurrentInput& operator=(const CurrentInput&) = delete;
};

inline void PrintInputInHex(std::FILE* OutP) {
    std::fprintf(OutP, "fuzz input (%zu bytes, hex): ", gInputSize);
    for (std::size_t Index = 0; Index < gInputSize; ++Index) {
        std::fprintf(OutP, "%02x", gInputP[Index]);
    }
    std::fprintf(OutP, "\n");
}

[[noreturn]] inline void Breach(const char* WhatP, const char* FileP, int Line) {
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", FileP, Line, WhatP);
    PrintInputInHex(stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace picmask_fuzz

#define EXPECT(Condition)                                                         \
    do {                                                                          \
        if (!(Condition)) picmask_fuzz::Breach(#Condition, __FILE__, __LINE__);      \
    } while (0)

#endif
