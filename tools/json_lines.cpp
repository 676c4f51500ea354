#include "json_lines.h"

namespace picmask_command {

namespace {

const char kHexDigitsA[] = "0123456789abcdef";
const char kBase64A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& Out, const unsigned char* BytesP, std::size_t Length) {
    // Each step packs up to three bytes into 24 bits and writes four digits; absent bytes count as
    // zero and their digits become '='. The single byte 0x4d gives the group 0x4d0000, digits 19
    // and 16, so "TQ==".
    for (std::size_t Index = 0; Index < Length; Index += 3) {
        const std::size_t Left = Length - Index;
        const unsigned long Group = static_cast<unsigned long>(BytesP[Index]) << 16 |
                                    (Left > 1 ? static_cast<unsigned long>(BytesP[Index + 1]) << 8 : 0) |
                                    (Left > 2 ? BytesP[Index + 2] : 0);
        Out += kBase64A[(Group >> 18) & 63];
        Out += kBase64A[(Group >> 12) & 63];
        Out += Left > 1 ? kBase64A[(Group >> 6) & 63] : '=';
        Out += Left > 2 ? kBase64A[Group & 63] : '=';
    }
}

}  // namespace

bool IsUtf8(const char* BytesP, std::size_t Length) {
    const auto* P = reinterpret_cast<const unsigned char*>(BytesP);
    const unsigned char* const EndP = P + Length;
    while (P < EndP) {
        const unsigned char Lead = *P++;
        if (Lead < 0x80) continue;
        std::size_t More = 0;
        unsigned char Low = 0x80, High = 0xbf;  // the range of the second byte
        // 0xc0 and 0xc1 are refused, as they could only spell values below 0x80.
        if (Lead >= 0xc2 && Lead <= 0xdf) {
            More = 1;
        } else if (Lead >= 0xe0 && Lead <= 0xef) {
            More = 2;
            if (Lead == 0xe0) Low = 0xa0;   // no overlong form
            if (Lead == 0xed) High = 0x9f;  // no surrogate
        } else if (Lead >= 0xf0 && Lead <= 0xf4) {
            More = 3;
            if (Lead == 0xf0) Low = 0x90;
            if (Lead == 0xf4) High = 0x8f;  // nothing past U+10FFFF
        } else {
            return false;
        }
        // The length test must come first, since it keeps *P inside the input. E0 80 80 fails here
        // because 0x80 is below Low.
        if (static_cast<std::size_t>(EndP - P) < More || *P < Low || *P > High) return false;
        for (std::size_t Index = 1; Index < More; ++Index) {
            if (P[Index] < 0x80 || P[Index] > 0xbf) return false;
        }
        P += More;
    }
    return true;
}

void AppendJsonString(std::string& Out, const char* TextP, std::size_t Length) {
    Out += '"';
    for (std::size_t Index = 0; Index < Length; ++Index) {
        const unsigned char Byte = static_cast<unsigned char>(TextP[Index]);
        switch (Byte) {
            case '"': Out += "\\\""; break;
            case '\\': Out += "\\\\"; break;
            case '\n': Out += "\\n"; break;
            case '\r': Out += "\\r"; break;
            case '\t': Out += "\\t"; break;
            default:
                if (Byte < 0x20 || Byte == 0x7f) {
                    Out += "\\u00";
                    Out += kHexDigitsA[Byte >> 4];
                    Out += kHexDigitsA[Byte & 15];
                } else {
                    Out += static_cast<char>(Byte);
                }
        }
    }
    Out += '"';
}

void AppendJsonData(std::string& Out, const char* BytesP, std::size_t Length) {
    // Empty input counts as UTF-8 and gives {"text":""}.
    if (IsUtf8(BytesP, Length)) {
        Out += "{\"text\":";
        AppendJsonString(Out, BytesP, Length);
    } else {
        Out += "{\"bytes\":\"";
        AppendBase64(Out, reinterpret_cast<const unsigned char*>(BytesP), Length);
        Out += '"';
    }
    Out += '}';
}

}  // namespace picmask_command
