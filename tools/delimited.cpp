#include "delimited.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Bit I of each mask marks byte I of the 64 at P.
inline void DelimitedSplitter::MarkSpecial(const char* P, SpecialMarks& Out) const {
    const __m128i Delimiter = _mm_set1_epi8(dDelimiter);
    const __m128i Quote = _mm_set1_epi8('"');
    const __m128i LineFeed = _mm_set1_epi8('\n');
    const __m128i Return = _mm_set1_epi8('\r');
    Out = {0, 0, 0, 0};
    for (int Part = 0; Part < 4; ++Part) {
        const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16 * Part));
        const auto Bits = [Part, Bytes](__m128i Byte) {
            const int Marked = _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Byte));
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(Marked)) << (16 * Part);
        };
        Out.Delimiters |= Bits(Delimiter);
        Out.Quotes |= Bits(Quote);
        Out.LineFeeds |= Bits(LineFeed);
        Out.Returns |= Bits(Return);
    }
}

namespace {

// The bits from First up to (not with) End, of a window's 64.
inline std::uint64_t BitsBetween(std::size_t First, std::size_t End) {
    const std::uint64_t FromFirst = First >= 64 ? 0 : ~std::uint64_t{0} << First;
    const std::uint64_t BeforeEnd = End >= 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} << End);
    return FromFirst & BeforeEnd;
}

// Bit I set when an odd number of the bits up to I are: the bytes inside
// quotes, each opening quote with them and each closing one not.
inline std::uint64_t PrefixXor(std::uint64_t Bits) {
    for (int Shift = 1; Shift < 64; Shift *= 2) Bits ^= Bits << Shift;
    return Bits;
}

}  // namespace

// The usual record, split from the marks of 64 bytes at a time, with few
// branches: quotes pair up (a doubled quote closes and opens again), so the
// bytes inside them are a prefix XOR of the quote marks, and the fields end
// at the delimiters outside them. It ends in an LF before EndP's last 64
// bytes, each quote opens a field, closes one or is doubled, and no CR
// stands alone outside quotes. Null, with nothing kept, for any other
// record, which Split then reads byte by byte.
const char* DelimitedSplitter::SplitUsual(const char* BeginP, const char* EndP, char*& ScratchP,
                                          DelimitedRecord& Out) const {
    const char* FieldP = BeginP;
    char* Scratch = ScratchP;  // kept only for a record split here
    unsigned long long LineEnds = 0;
    std::uint64_t InQuotesBefore = 0;  // all ones when the window begins inside quotes
    std::uint64_t StartsBefore = 1;    // bit 0 set when the window's first byte begins a field
    bool Doubled = false;              // some quoted value holds a doubled quote
    SpecialMarks Marks;
    for (const char* BaseP = BeginP; EndP - BaseP >= 64; BaseP += 64) {
        MarkSpecial(BaseP, Marks);
        const std::uint64_t InQuotes = PrefixXor(Marks.Quotes) ^ InQuotesBefore;
        const std::uint64_t Opening = Marks.Quotes & InQuotes;
        const std::uint64_t Closing = Marks.Quotes & ~InQuotes;
        // The record's end in this window: its LF, or the CR before it.
        const std::uint64_t FeedsOutside = Marks.LineFeeds & ~InQuotes;
        const bool Ends = FeedsOutside != 0;
        const std::size_t Feed = Ends ? static_cast<std::size_t>(__builtin_ctzll(FeedsOutside)) : 64;
        const bool CrLf = Ends && Feed > 0 && (Marks.Returns >> (Feed - 1) & 1) != 0;
        const std::size_t End = CrLf ? Feed - 1 : Feed;
        const std::uint64_t Scope = BitsBetween(0, Feed + 1);  // the record's bytes here
        const std::uint64_t FieldEnds =
            (Marks.Delimiters & ~InQuotes & BitsBetween(0, End)) | (Ends ? std::uint64_t{1} << End : 0);
        const std::uint64_t FieldStarts = (FieldEnds << 1) | StartsBefore;
        // A lone CR, a quote that is no field's opening, closing or doubled
        // one, and a closing quote whose next byte is in the next window.
        if ((Marks.Returns & ~InQuotes & BitsBetween(0, End)) != 0 ||
            (Opening & Scope & ~(FieldStarts | (Closing << 1))) != 0 ||
            ((Closing & Scope) << 1 & ~(FieldEnds | Opening)) != 0 || (Closing & Scope) >> 63 != 0) {
            return nullptr;
        }
        Doubled = Doubled || (Closing & (Opening >> 1) & Scope) != 0;
        LineEnds += CountMarked(Marks.LineFeeds & InQuotes & Scope);
        for (std::uint64_t Left = FieldEnds; Left != 0; Left &= Left - 1) {
            const char* const FieldEndP = BaseP + __builtin_ctzll(Left);
            // Made in place (a span copied from the stack would wait on its stores).
            const bool Quoted = *FieldP == '"';
            const std::size_t RawLength = static_cast<std::size_t>(FieldEndP - FieldP);
            FieldSpan& Field =
                Out.Fields.emplace_back(FieldP, RawLength, FieldP + Quoted, RawLength - 2 * std::size_t{Quoted}, Quoted);
            if (Quoted && Doubled && std::memchr(Field.ValueP, '"', Field.Length) != nullptr) {
                // Two quotes stand for one: the value is copied without the second.
                char* WriteP = Scratch;
                for (const char* ReadP = Field.ValueP; ReadP < FieldEndP - 1; ++ReadP) {
                    *WriteP++ = *ReadP;
                    if (*ReadP == '"') ++ReadP;
                }
                Field.ValueP = Scratch;
                Field.Length = static_cast<std::size_t>(WriteP - Scratch);
                Scratch = WriteP;
            }
            FieldP = FieldEndP + 1;
        }
        if (Ends) {
            Out.LineEnds = LineEnds + 1;
            ScratchP = Scratch;
            return BaseP + Feed + 1;
        }
        InQuotesBefore = InQuotes >> 63 != 0 ? ~std::uint64_t{0} : 0;
        StartsBefore = FieldEnds >> 63;
    }
    return nullptr;
}
#endif

const char* DelimitedSplitter::Split(const char* BeginP, const char* EndP, bool AtEnd, char*& ScratchP,
                                     DelimitedRecord& Out) const {
    Out.Fields.clear();
    Out.LineEnds = 0;
    Out.Problem = RecordProblem::None;
#if defined(__SSE2__)
    if (const char* NextP = SplitUsual(BeginP, EndP, ScratchP, Out)) return NextP;
    Out.Fields.clear();
    Out.LineEnds = 0;
#endif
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

bool HasOddQuotes(const char* P, const char* EndP) {
    std::uint64_t Odd = 0;
#if defined(__SSE2__)
    const __m128i Quote = _mm_set1_epi8('"');
    for (; EndP - P >= 16; P += 16) {
        const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        Odd ^= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Quote)));
    }
#endif
    for (; P < EndP; ++P) Odd ^= *P == '"' ? 1 : 0;
    return __builtin_parityll(Odd) != 0;
}

bool NeedsQuotes(const char* ValueP, std::size_t Length, char Delimiter) {
    for (std::size_t Index = 0; Index < Length; ++Index) {
        const char Byte = ValueP[Index];
        if (Byte == Delimiter || Byte == '"' || Byte == '\r' || Byte == '\n') return true;
    }
    return false;
}

}  // namespace picmask_command
