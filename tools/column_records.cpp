#include "column_records.h"

#include <cstring>
#include <new>

#include "messages.h"

namespace picmask_command {

namespace {

// The first block; a record longer than a block doubles it, up to the limit.
constexpr std::size_t kFirstBlockBytes = 1024 * 1024;
constexpr std::size_t kRecordLimit = 256 * 1024 * 1024;

const char kByteOrderMark[] = "\xef\xbb\xbf";

// A field number from 1, written in decimal digits only; 0 when Text is not one.
std::size_t FieldNumber(const std::string& Text) {
    std::size_t Number = 0;
    if (Text.empty() || Text.size() > 9) return 0;
    for (const char Digit : Text) {
        if (Digit < '0' || Digit > '9') return 0;
        Number = Number * 10 + static_cast<std::size_t>(Digit - '0');
    }
    return Number;
}

std::string ProblemText(const DelimitedRecord& Record) {
    const std::string Field = std::to_string(Record.ProblemField + 1);
    switch (Record.Problem) {
        case RecordProblem::QuoteInUnquotedField:
            return "a quote inside unquoted field " + Field + " (quote the field and double the quote)";
        case RecordProblem::TextAfterClosingQuote:
            return "text after the closing quote of field " + Field;
        case RecordProblem::QuoteNeverClosed:
            return "the quote that opens field " + Field + " is never closed";
        case RecordProblem::None:
            break;
    }
    return "";
}

}  // namespace

ColumnRecords::ColumnRecords(const CommandLine& Line) : dLine(Line), dSplitter(Line.Delimiter) {}

bool ColumnRecords::Allocate() {
    dCapacity = kFirstBlockBytes * static_cast<std::size_t>(dLine.Jobs);
    dBlockA.reset(new (std::nothrow) char[dCapacity]);
    dScratchA.reset(new (std::nothrow) char[dCapacity]);
    return dBlockA != nullptr && dScratchA != nullptr;
}

// Doubles the block, keeping what it holds; false at the limit or without memory.
bool ColumnRecords::Grow() {
    if (dCapacity >= kRecordLimit) return false;
    const std::size_t Capacity = dCapacity * 2;
    std::unique_ptr<char[]> BlockA(new (std::nothrow) char[Capacity]);
    std::unique_ptr<char[]> ScratchA(new (std::nothrow) char[Capacity]);
    if (BlockA == nullptr || ScratchA == nullptr) throw std::bad_alloc();
    std::memcpy(BlockA.get(), dBlockA.get(), dCapacity);
    dBlockA = std::move(BlockA);
    dScratchA = std::move(ScratchA);
    dCapacity = Capacity;
    return true;
}

namespace {

// The option that reads a header of one field as one that names Name, when
// another common delimiter splits it so: "--tsv", "-d ';'"; "" when none does.
std::string OtherDelimiterOption(const std::vector<FieldSpan>& Fields, const std::string& Name, char Delimiter) {
    if (Fields.size() != 1) return "";
    const std::string Header(Fields[0].ValueP, Fields[0].Length);
    for (const char Other : {';', '\t', '|', ','}) {
        if (Other == Delimiter) continue;
        std::size_t Start = 0;
        for (;;) {
            const std::size_t End = Header.find(Other, Start);
            if (Header.compare(Start, End == std::string::npos ? std::string::npos : End - Start, Name) == 0) {
                return Other == '\t' ? "--tsv" : Other == ',' ? "--csv" : std::string("-d '") + Other + "'";
            }
            if (End == std::string::npos) break;
            Start = End + 1;
        }
    }
    return "";
}

}  // namespace

// Finds each named column in the header (or, by number, in the first
// record); false, reported, when one is not there.
bool ColumnRecords::ResolveColumns(const DelimitedRecord& First, const char* NameP) {
    dFieldIndexes.clear();
    dColumnNames.clear();
    for (const ColumnPicture& Column : dLine.Columns) {
        std::size_t Index = First.Fields.size();
        if (dLine.Header) {
            for (std::size_t Field = 0; Field < First.Fields.size(); ++Field) {
                const FieldSpan& Span = First.Fields[Field];
                if (Column.Name.size() == Span.Length && std::memcmp(Column.Name.data(), Span.ValueP, Span.Length) == 0) {
                    Index = Field;
                    break;
                }
            }
        }
        if (Index == First.Fields.size()) {
            const std::size_t Number = FieldNumber(Column.Name);
            if (Number >= 1 && Number <= First.Fields.size()) Index = Number - 1;
        }
        if (Index == First.Fields.size()) {
            const std::string Shown = Escaped(Column.Name.data(), Column.Name.size());
            if (dLine.Header) {
                std::string Names;
                for (const FieldSpan& Span : First.Fields) {
                    Names += (Names.empty() ? "" : ", ") + Escaped(Span.ValueP, Span.Length);
                }
                const std::string Option = OtherDelimiterOption(First.Fields, Column.Name, dLine.Delimiter);
                dError = std::string(NameP) + ": no column '" + Shown + "'; the header names " + Names;
                if (!Option.empty()) dError += "; read with " + Option + ", it has one";
            } else {
                dError = std::string(NameP) + ": no field " + Shown + "; the first record has " +
                         std::to_string(First.Fields.size());
            }
            return false;
        }
        dFieldIndexes.push_back(Index);
        const FieldSpan& Span = First.Fields[Index];
        dColumnNames.push_back(dLine.Header ? std::string(Span.ValueP, Span.Length) : std::string());
    }
    return true;
}

// Hands one record to the sink as what it is.
void ColumnRecords::Take(const DelimitedRecord& Record, const char* RawP, std::size_t Length, RecordSink& Sink) {
    const unsigned long long Line = dNextLine;
    dNextLine += Record.LineEnds;
    if (IsEmptyLine(Record)) {
        Sink.Passthrough(RawP, Length);
        return;
    }
    if (Record.Problem != RecordProblem::None) {
        ++dMalformed;
        Sink.Malformed(Line, ProblemText(Record), RawP, Length);
        return;
    }
    if (Record.Fields.size() != dFieldCount) {
        ++dMalformed;
        const std::string Message = std::to_string(Record.Fields.size()) + " fields, where the " +
                                    (dLine.Header ? "header has " : "first record has ") +
                                    std::to_string(dFieldCount);
        Sink.Malformed(Line, Message, RawP, Length);
        return;
    }
    Sink.Values(Line, Record, dFieldIndexes, RawP, Length);
}

bool ColumnRecords::Read(LineReader& In, const char* NameP, RecordSink& Sink) {
    dError.clear();
    dNextLine = 1;
    dFieldCount = 0;
    dMalformed = 0;
    std::size_t Filled = 0;
    bool FirstBlock = true;
    for (;;) {
        const std::size_t Count = In.Read(dBlockA.get() + Filled, dCapacity - Filled);
        Filled += Count;
        // A terminal answers a line at a time: only its end ends the input.
        const bool AtEnd = In.Interactive() ? Count == 0 && In.AtEnd() : Filled < dCapacity;
        const char* P = dBlockA.get();
        const char* const EndP = P + Filled;
        if (FirstBlock && (Filled >= 3 || AtEnd)) {
            FirstBlock = false;
            if (Filled >= 3 && std::memcmp(P, kByteOrderMark, 3) == 0) {
                Sink.Passthrough(P, 3);
                P += 3;
            }
        }
        char* ScratchP = dScratchA.get();
        while (!FirstBlock && P < EndP) {
            const char* NextP = dSplitter.Split(P, EndP, AtEnd, ScratchP, dRecord);
            if (NextP == nullptr) break;
            const std::size_t Length = static_cast<std::size_t>(NextP - P);
            if (dFieldCount == 0 && !IsEmptyLine(dRecord)) {
                // The first record: the header, or the first of the values.
                dFieldCount = dRecord.Fields.size();
                if (!ResolveColumns(dRecord, NameP)) return false;
                if (dLine.Header) {
                    dNextLine += dRecord.LineEnds;
                    Sink.Passthrough(P, Length);
                    P = NextP;
                    continue;
                }
            }
            Take(dRecord, P, Length, Sink);
            P = NextP;
        }
        Sink.BlockEnd();
        if (AtEnd) return true;
        const std::size_t Used = static_cast<std::size_t>(P - dBlockA.get());
        Filled -= Used;
        std::memmove(dBlockA.get(), P, Filled);
        if (Filled == dCapacity && !Grow()) {
            dError = std::string(NameP) + ":" + std::to_string(dNextLine) + ": a record longer than " +
                     std::to_string(kRecordLimit / (1024 * 1024)) + " MiB; the rest is not read";
            return false;
        }
    }
}

}  // namespace picmask_command
