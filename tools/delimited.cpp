#include "delimited.h"

#include <cstdint>
#include <cstring>

namespace picmask_command {

namespace {

// Each byte of the word is Byte.
constexpr std::uint64_t Repeated(unsigned char Byte) { return 0x0101010101010101ull * Byte; }

// The high bit of each byte of Bytes that is zero, and of no other.
constexpr std::uint64_t ZeroBytes(std::uint64_t Bytes) {
    return ~(((Bytes & Repeated(0x7f)) + Repeated(0x7f)) | Bytes | Repeated(0x7f));
}

std::uint64_t LoadWord(const char* P) {
    std::uint64_t Word;
    std::memcpy(&Word, P, sizeof Word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    Word = __builtin_bswap64(Word);  // the first byte lowest, as below
#endif
    return Word;
}

// The index of the first marked byte of a word with a mark.
inline std::size_t FirstMarked(std::uint64_t Marks) { return static_cast<std::size_t>(__builtin_ctzll(Marks)) >> 3; }

// The marks of a word, fewer than eight as a rule: counted one by one
// rather than by a population count the target may lack.
inline unsigned long long CountMarked(std::uint64_t Marks) {
    unsigned long long Count = 0;
    for (; Marks != 0; Marks &= Marks - 1) ++Count;
    return Count;
}

// The first quote in [P, EndP), or EndP; the LFs before it are added to
// LineFeeds. Eight bytes at a time, a byte of Word ^ Repeated(B) being zero
// where that byte is B.
inline const char* NextQuote(const char* P, const char* EndP, unsigned long long& LineFeeds) {
    for (; EndP - P >= 8; P += 8) {
        const std::uint64_t Word = LoadWord(P);
        const std::uint64_t Quotes = ZeroBytes(Word ^ Repeated('"'));
        const std::uint64_t Feeds = ZeroBytes(Word ^ Repeated('\n'));
        if (Feeds != 0) LineFeeds += CountMarked(Feeds & (Quotes != 0 ? Quotes - 1 : ~0ull));
        if (Quotes != 0) return P + FirstMarked(Quotes);
    }
    for (; P < EndP && *P != '"'; ++P) LineFeeds += *P == '\n';
    return P;
}

}  // namespace

// The first delimiter, quote, CR or LF in [P, EndP), or EndP.
inline const char* DelimitedSplitter::NextSpecialByte(const char* P, const char* EndP) const {
    for (; EndP - P >= 8; P += 8) {
        const std::uint64_t Word = LoadWord(P);
        const std::uint64_t Marks = ZeroBytes(Word ^ dDelimiterWord) | ZeroBytes(Word ^ Repeated('"')) |
                                    ZeroBytes(Word ^ Repeated('\n')) | ZeroBytes(Word ^ Repeated('\r'));
        if (Marks != 0) return P + FirstMarked(Marks);
    }
    while (P < EndP && dClassA[static_cast<unsigned char>(*P)] == kPlain) ++P;
    return P;
}

DelimitedSplitter::DelimitedSplitter(char Delimiter)
    : dDelimiterWord(Repeated(static_cast<unsigned char>(Delimiter))), dDelimiter(Delimiter) {
    std::memset(dClassA, kPlain, sizeof dClassA);
    dClassA[static_cast<unsigned char>('"')] = kQuote;
    dClassA[static_cast<unsigned char>('\n')] = kLineFeed;
    dClassA[static_cast<unsigned char>('\r')] = kCarriageReturn;
    dClassA[static_cast<unsigned char>(Delimiter)] = kDelimiter;
}

const char* DelimitedSplitter::Split(const char* BeginP, const char* EndP, bool AtEnd, char*& ScratchP,
                                     DelimitedRecord& Out) const {
    Out.Fields.clear();
    Out.LineEnds = 0;
    Out.Problem = RecordProblem::None;
    char* Scratch = ScratchP;
    const auto NoteProblem = [&Out](RecordProblem Problem) {
        if (Out.Problem != RecordProblem::None) return;
        Out.Problem = Problem;
        Out.ProblemField = Out.Fields.size();
    };
    // Past the unquoted text at P: up to a delimiter, an LF or a CRLF (a lone
    // CR is a character, as in a line of values); null when that end may lie
    // past EndP.
    const auto ScanUnquoted = [&](const char* P) -> const char* {
        for (;;) {
            P = NextSpecialByte(P, EndP);
            if (P == EndP) return AtEnd ? P : nullptr;
            switch (dClassA[static_cast<unsigned char>(*P)]) {
                case kQuote:
                    NoteProblem(RecordProblem::QuoteInUnquotedField);
                    ++P;
                    continue;
                case kCarriageReturn:
                    if (P + 1 == EndP) return AtEnd ? P : nullptr;  // a CR that ends the input ends the line
                    if (P[1] == '\n') return P;
                    ++P;
                    continue;
                default:
                    return P;
            }
        }
    };

    const char* P = BeginP;
    for (;;) {
        // The field's parts, kept apart until they are stored in place: a
        // span on the stack filled in member by member and then copied
        // would make each load of the copy wait for those stores.
        const char* const RawP = P;
        const char* ValueP = P;
        std::size_t Length = 0;
        bool Quoted = false;
        if (P < EndP && *P == '"') {
            Quoted = true;
            const char* const ValueBeginP = ++P;
            const char* ValueEndP = nullptr;  // its closing quote
            char* WriteP = nullptr;  // the value's copy, once a doubled quote needs one
            while (ValueEndP == nullptr) {
                const char* QuoteP = NextQuote(P, EndP, Out.LineEnds);
                // A quote that ends the block may be the first of two.
                if (!AtEnd && QuoteP + 1 >= EndP) return nullptr;
                // Never closed: the rest of the input is the value.
                if (QuoteP == EndP) NoteProblem(RecordProblem::QuoteNeverClosed);
                if (WriteP != nullptr) {
                    std::memcpy(WriteP, P, static_cast<std::size_t>(QuoteP - P));
                    WriteP += QuoteP - P;
                }
                if (QuoteP + 1 < EndP && QuoteP[1] == '"') {
                    if (WriteP == nullptr) {
                        WriteP = Scratch;
                        std::memcpy(WriteP, ValueBeginP, static_cast<std::size_t>(QuoteP - ValueBeginP));
                        WriteP += QuoteP - ValueBeginP;
                    }
                    *WriteP++ = '"';
                    P = QuoteP + 2;
                    continue;
                }
                ValueEndP = QuoteP;
                P = QuoteP == EndP ? EndP : QuoteP + 1;
            }
            if (WriteP == nullptr) {
                ValueP = ValueBeginP;
                Length = static_cast<std::size_t>(ValueEndP - ValueBeginP);
            } else {
                ValueP = Scratch;
                Length = static_cast<std::size_t>(WriteP - Scratch);
            }
            // Text after the closing quote joins the value.
            const char* const TextP = P;
            P = ScanUnquoted(P);
            if (P == nullptr) return nullptr;
            if (P != TextP) {
                NoteProblem(RecordProblem::TextAfterClosingQuote);
                if (WriteP == nullptr) {
                    WriteP = Scratch;
                    std::memcpy(WriteP, ValueP, Length);
                    WriteP += Length;
                }
                std::memcpy(WriteP, TextP, static_cast<std::size_t>(P - TextP));
                WriteP += P - TextP;
                ValueP = Scratch;
                Length = static_cast<std::size_t>(WriteP - Scratch);
            }
            if (WriteP != nullptr) Scratch = WriteP;
        } else {
            P = ScanUnquoted(P);
            if (P == nullptr) return nullptr;
            Length = static_cast<std::size_t>(P - ValueP);
        }
        FieldSpan& Field = Out.Fields.emplace_back();
        Field.RawP = RawP;
        Field.RawLength = static_cast<std::size_t>(P - RawP);
        Field.ValueP = ValueP;
        Field.Length = Length;
        Field.Quoted = Quoted;
        // What ends the field: the input, a delimiter or a line end.
        if (P == EndP) break;
        if (*P == dDelimiter) {
            ++P;
            continue;
        }
        ++Out.LineEnds;
        P += (*P == '\r' && P + 1 < EndP) ? 2 : 1;
        break;
    }
    ScratchP = Scratch;
    return P;
}

bool NeedsQuotes(const char* ValueP, std::size_t Length, char Delimiter) {
    for (std::size_t Index = 0; Index < Length; ++Index) {
        const char Byte = ValueP[Index];
        if (Byte == Delimiter || Byte == '"' || Byte == '\r' || Byte == '\n') return true;
    }
    return false;
}

}  // namespace picmask_command
