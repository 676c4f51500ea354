#include "delimited.h"

#include <cstring>

namespace kpat_command {

namespace {

unsigned long long CountLineFeeds(const char* BeginP, const char* EndP) {
    unsigned long long Count = 0;
    while (BeginP < EndP) {
        const void* LfP = std::memchr(BeginP, '\n', static_cast<std::size_t>(EndP - BeginP));
        if (LfP == nullptr) break;
        ++Count;
        BeginP = static_cast<const char*>(LfP) + 1;
    }
    return Count;
}

}  // namespace

DelimitedSplitter::DelimitedSplitter(char Delimiter) : dDelimiter(Delimiter) {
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
        for (; P < EndP; ++P) {
            switch (dClassA[static_cast<unsigned char>(*P)]) {
                case kPlain:
                    continue;
                case kQuote:
                    NoteProblem(RecordProblem::QuoteInUnquotedField);
                    continue;
                case kCarriageReturn:
                    if (P + 1 == EndP) return AtEnd ? P : nullptr;  // a CR that ends the input ends the line
                    if (P[1] == '\n') return P;
                    continue;
                default:
                    return P;
            }
        }
        return AtEnd ? P : nullptr;
    };

    const char* P = BeginP;
    for (;;) {
        FieldSpan Field{P, 0, P, 0, false};
        if (P < EndP && *P == '"') {
            Field.Quoted = true;
            const char* const ValueBeginP = ++P;
            const char* ValueEndP = nullptr;  // its closing quote
            char* WriteP = nullptr;  // the value's copy, once a doubled quote needs one
            while (ValueEndP == nullptr) {
                const char* QuoteP =
                    static_cast<const char*>(std::memchr(P, '"', static_cast<std::size_t>(EndP - P)));
                // A quote that ends the block may be the first of two.
                if (QuoteP == nullptr ? !AtEnd : QuoteP + 1 == EndP && !AtEnd) return nullptr;
                if (QuoteP == nullptr) {
                    // Never closed: the rest of the input is the value.
                    NoteProblem(RecordProblem::QuoteNeverClosed);
                    QuoteP = EndP;
                }
                Out.LineEnds += CountLineFeeds(P, QuoteP);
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
                Field.ValueP = ValueBeginP;
                Field.Length = static_cast<std::size_t>(ValueEndP - ValueBeginP);
            } else {
                Field.ValueP = Scratch;
                Field.Length = static_cast<std::size_t>(WriteP - Scratch);
            }
            // Text after the closing quote joins the value.
            const char* const TextP = P;
            P = ScanUnquoted(P);
            if (P == nullptr) return nullptr;
            if (P != TextP) {
                NoteProblem(RecordProblem::TextAfterClosingQuote);
                if (WriteP == nullptr) {
                    WriteP = Scratch;
                    std::memcpy(WriteP, Field.ValueP, Field.Length);
                    WriteP += Field.Length;
                }
                std::memcpy(WriteP, TextP, static_cast<std::size_t>(P - TextP));
                WriteP += P - TextP;
                Field.ValueP = Scratch;
                Field.Length = static_cast<std::size_t>(WriteP - Scratch);
            }
            if (WriteP != nullptr) Scratch = WriteP;
        } else {
            P = ScanUnquoted(P);
            if (P == nullptr) return nullptr;
            Field.Length = static_cast<std::size_t>(P - Field.ValueP);
        }
        Field.RawLength = static_cast<std::size_t>(P - Field.RawP);
        Out.Fields.push_back(Field);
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

}  // namespace kpat_command
