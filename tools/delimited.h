// Records of delimited text (CSV, TSV), split as RFC 4180 and real exports
// write them: fields between delimiters, a field in double quotes may hold
// delimiters, line ends and doubled quotes, records end in LF or CRLF.
//
// The splitter is lenient where a file is malformed, so that the records
// after a fault stay where they are: a quote inside an unquoted field is a
// character, text after a closing quote joins the field, and each such
// record says what was wrong with it.
#ifndef PICMASK_TOOLS_DELIMITED_H
#define PICMASK_TOOLS_DELIMITED_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picmask_command {

enum class RecordProblem {
    None,
    QuoteInUnquotedField,   // a"b
    TextAfterClosingQuote,  // "a"b
    QuoteNeverClosed,       // "a... to the end of the input
};

struct FieldSpan {
    FieldSpan() = default;
    FieldSpan(const char* Raw, std::size_t RawBytes, const char* Value, std::size_t ValueBytes, bool IsQuoted)
        : RawP(Raw), RawLength(RawBytes), ValueP(Value), Length(ValueBytes), Quoted(IsQuoted) {}

    const char* RawP;  // the field as written, its quotes included
    std::size_t RawLength;
    const char* ValueP;  // its value: no quotes, doubled quotes made one
    std::size_t Length;
    bool Quoted;
};

struct DelimitedRecord {
    std::vector<FieldSpan> Fields;
    // The LFs read, those inside quotes and the one that ends the record.
    unsigned long long LineEnds = 0;
    RecordProblem Problem = RecordProblem::None;
    std::size_t ProblemField = 0;  // the first field with the problem, from 0
};

class DelimitedSplitter {
public:
    explicit DelimitedSplitter(char Delimiter);

    // Splits the record that begins at BeginP. Returns the first byte after
    // its line end, or null when it goes on past EndP and AtEnd says that
    // more input may follow (nothing is then kept from this call). A value
    // that has to lose doubled quotes is written at ScratchP, which moves on
    // past it; a record never writes more there than its own length.
    const char* Split(const char* BeginP, const char* EndP, bool AtEnd, char*& ScratchP,
                      DelimitedRecord& Out) const;

    char Delimiter() const { return dDelimiter; }

private:
    enum ByteClass : unsigned char { kPlain, kDelimiter, kQuote, kLineFeed, kCarriageReturn };
    const char* NextSpecialByte(const char* P, const char* EndP) const;
#if defined(__SSE2__)
    struct SpecialMarks {
        std::uint64_t Delimiters, Quotes, LineFeeds, Returns;
    };
    void MarkSpecial(const char* P, SpecialMarks& Out) const;
    const char* SplitUsual(const char* BeginP, const char* EndP, char*& ScratchP, DelimitedRecord& Out) const;
#endif

    unsigned char dClassA[256];
    std::uint64_t dDelimiterWord;  // the delimiter in each byte
    char dDelimiter;
};

// Whether the record is an empty line, which holds no record.
inline bool IsEmptyLine(const DelimitedRecord& Record) {
    return Record.Fields.size() == 1 && Record.Fields[0].RawLength == 0;
}

// Whether [P, EndP) holds an odd number of double quotes.
bool HasOddQuotes(const char* P, const char* EndP);

// Whether a value must be quoted to be written as one field: it holds the
// delimiter, a quote, a CR or an LF.
bool NeedsQuotes(const char* ValueP, std::size_t Length, char Delimiter);

}  // namespace picmask_command

#endif
