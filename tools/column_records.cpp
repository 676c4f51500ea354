#include "column_records.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mapped_file.h"
#include "messages.h"

namespace picmask_command {

namespace {

// The first block; a record longer than a block doubles it, up to the limit.
constexpr std::size_t kFirstBlockBytes = 1024 * 1024;
// Tested before doubling, so the block may end up larger: 3 jobs start at 3 MiB, reach 192 MiB and
// may still double to 384 MiB.
constexpr std::size_t kRecordLimit = 256 * 1024 * 1024;

const char kByteOrderMark[] = "\xef\xbb\xbf";

// A field number from 1, written in decimal digits only; 0 when Text is not one.
std::size_t FieldNumber(const std::string& Text) {
    std::size_t Number = 0;
    // Nine digits at most keep the sum below 2^32, so it cannot overflow even a 32-bit size_t.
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

// The command line is held by reference and must outlive this object.
ColumnRecords::ColumnRecords(const CommandLine& Line) : dLine(Line), dSplitter(Line.Delimiter) {}

bool ColumnRecords::Allocate() {
    // With threads, a block of a few MiB a thread, so that a round of shares is worth its wait.
    dCapacity = (dLine.Jobs > 1 ? 4 : 1) * kFirstBlockBytes * static_cast<std::size_t>(dLine.Jobs);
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
    // Lack of memory leaves as an exception, so false means the limit alone and Read can report
    // the record as too long. Neither old buffer has been replaced at this point.
    if (BlockA == nullptr || ScratchA == nullptr) throw std::bad_alloc();
    // The scratch text is not copied: Read grows after BlockEnd, and the unfinished record is
    // split again from its start.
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

std::string ColumnRecords::MalformedMessage(const DelimitedRecord& Record) const {
    if (Record.Problem != RecordProblem::None) return ProblemText(Record);
    if (Record.Fields.size() == dFieldCount) return "";
    return std::to_string(Record.Fields.size()) + " fields, where the " +
           (dLine.Header ? "header has " : "first record has ") + std::to_string(dFieldCount);
}

// Hands one record to the sink as what it is.
void ColumnRecords::Take(const DelimitedRecord& Record, const char* RawP, std::size_t Length, RecordSink& Sink) {
    const unsigned long long Line = dNextLine;
    dNextLine += Record.LineEnds;
    if (IsEmptyLine(Record)) {
        Sink.Passthrough(RawP, Length);
        return;
    }
    if (Record.Problem != RecordProblem::None || Record.Fields.size() != dFieldCount) {
        ++dMalformed;
        Sink.Malformed(Line, MalformedMessage(Record), RawP, Length);
        return;
    }
    Sink.Values(Line, Record, dFieldIndexes, RawP, Length);
}

namespace {

// A share is worth a thread from this many bytes on.
constexpr std::size_t kShareBytes = 64 * 1024;

}  // namespace

namespace {

// The first byte after the first LF from P on that lies outside quotes,
// InQuotes telling whether P does; EndP when there is none.
const char* AfterLineEnd(const char* P, const char* EndP, bool InQuotes) {
    for (; P < EndP; ++P) {
        if (*P == '"') InQuotes = !InQuotes;
        else if (*P == '\n' && !InQuotes) return P + 1;
    }
    return EndP;
}

}  // namespace

// Splits the records of [P, EndP) in shares, one a thread, cut at line
// ends; returns where the records the shares kept end (the rest is split
// one after the other). *FailedP: a share ran out of memory.
const char* ColumnRecords::SplitInShares(const char* P, const char* EndP, bool AtEnd, ShareSink& Sink,
                                         bool* FailedP) {
    const std::size_t Bytes = static_cast<std::size_t>(EndP - P);
    std::size_t Shares = std::min(Sink.Pool().Workers(), Bytes / kShareBytes);
    if (Shares == 0) return P;
    if (dParts.size() < Shares) dParts.resize(Shares);
    // Whether each nominal cut lies inside quotes: the parity of the quotes
    // before it, each share counting its own part in a first round. (A
    // malformed file may still cut a record: its share is then dropped.)
    for (std::size_t Share = 0; Share < Shares; ++Share) {
        dParts[Share].BeginP = P + Bytes * Share / Shares;
        dParts[Share].LimitP = P + Bytes * (Share + 1) / Shares;
        dParts[Share].OddQuotes = false;
    }
    if (Shares > 1) {
        const RoundGuard Guard(Sink.Pool());
        dCountingQuotes = true;
        Sink.Pool().Run(*this, Shares);
    }
    dCountingQuotes = false;
    bool InQuotes = false;
    const char* BeginP = P;
    for (std::size_t Share = 0; Share < Shares; ++Share) {
        Part& One = dParts[Share];
        InQuotes = InQuotes != One.OddQuotes;
        One.BeginP = BeginP;
        const char* CutP = EndP;
        if (Share + 1 < Shares) CutP = AfterLineEnd(One.LimitP, EndP, InQuotes);
        if (CutP < BeginP) CutP = BeginP;
        One.LimitP = CutP;
        // A record writes at most its own length at its scratch: each share's is its own bytes'.
        One.ScratchP = dScratchA.get() + (BeginP - dBaseP);
        BeginP = CutP;
    }
    dShareSinkP = &Sink;
    dBlockEndP = EndP;
    dBlockAtEnd = AtEnd;
    dShareOutOfMemory = false;
    Sink.StartShares(Shares);
    {
        const RoundGuard Guard(Sink.Pool());
        Sink.Pool().Run(*this, Shares);
    }
    // The shares stand while each began where the one before it ended.
    std::size_t Kept = 0;
    std::vector<unsigned long long> FirstLines;
    unsigned long long Line = dNextLine;
    const char* KeptEndP = P;
    for (std::size_t Share = 0; Share < Shares; ++Share) {
        const Part& One = dParts[Share];
        if (One.BeginP != KeptEndP) break;
        FirstLines.push_back(Line);
        Line += One.Lines;
        dMalformed += One.Malformed;
        KeptEndP = One.EndP;
        ++Kept;
        if (One.EndP != One.LimitP) break;
    }
    dNextLine = Line;
    *FailedP = !Sink.EndShares(FirstLines, Kept) || dShareOutOfMemory;
    return KeptEndP;
}

// A share's records, split and handed to the sink by the thread that takes
// it; in the first round of a block, the parity of the quotes in its part.
void ColumnRecords::RunShare(std::size_t Share, std::size_t Worker) noexcept {
    Part& One = dParts[Share];
    if (dCountingQuotes) {
        One.OddQuotes = HasOddQuotes(One.BeginP, One.LimitP);
        return;
    }
    const bool Last = One.LimitP == dBlockEndP;
    const char* CursorP = One.BeginP;
    char* ScratchP = One.ScratchP;
    unsigned long long Line = 0;
    One.Malformed = 0;
    try {
        while (CursorP < One.LimitP) {
            // Split no further than the share's bytes: a record that goes past
            // them is left for after the shares.
            const char* NextP = dSplitter.Split(CursorP, Last ? dBlockEndP : One.LimitP, Last && dBlockAtEnd,
                                                ScratchP, One.Record);
            if (NextP == nullptr) break;
            if (IsEmptyLine(One.Record)) {
                // No record: passed over.
            } else if (One.Record.Problem == RecordProblem::None && One.Record.Fields.size() == dFieldCount) {
                dShareSinkP->ShareValues(Share, Worker, Line, One.Record, dFieldIndexes);
            } else {
                ++One.Malformed;
                dShareSinkP->ShareMalformed(Share, Line, MalformedMessage(One.Record));
            }
            Line += One.Record.LineEnds;
            CursorP = NextP;
        }
    } catch (const std::bad_alloc&) {
        dShareOutOfMemory = true;
    }
    One.EndP = CursorP;
    One.Lines = Line;
}

bool ColumnRecords::Read(LineReader& In, const char* NameP, RecordSink& Sink) {
    dError.clear();
    dNextLine = 1;
    dFieldCount = 0;
    dMalformed = 0;
    // A regular file is read in place, a window at a time: nothing is
    // copied, and the threads of a round read their shares themselves.
    MappedFile File;
    if (!In.Interactive() && File.Map(In.File())) return ReadMapped(File.Begin(), File.End(), NameP, Sink);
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
            P = PassByteOrderMark(P, EndP, Sink);
        }
        if (!FirstBlock) {
            bool Failed = false;
            P = TakeBlock(P, EndP, AtEnd, dBlockA.get(), NameP, Sink, &Failed);
            if (Failed) return false;
        }
        Sink.BlockEnd();
        if (AtEnd) return true;
        const std::size_t Used = static_cast<std::size_t>(P - dBlockA.get());
        Filled -= Used;
        std::memmove(dBlockA.get(), P, Filled);
        if (Filled == dCapacity && !Grow()) return TooLong(NameP);
    }
}

bool ScanByteRange(std::FILE* FileP, std::size_t Start, std::size_t End, RangeScan* ScanP) {
    MappedFile File;
    if (!File.Map(FileP)) return false;
    const std::size_t Size = static_cast<std::size_t>(File.End() - File.Begin());
    End = std::min(End, Size);
    Start = std::min(Start, End);
    const char* const BeginP = File.Begin() + Start;
    const char* const EndP = File.Begin() + End;
    *ScanP = {HasOddQuotes(BeginP, EndP), static_cast<unsigned long long>(std::count(BeginP, EndP, '\n'))};
    return true;
}

bool ColumnRecords::ReadRange(LineReader& In, const char* NameP, std::size_t Start, std::size_t End, bool InQuotes,
                              unsigned long long LinesBefore, RecordSink& Sink, std::size_t* FirstP,
                              std::size_t* AfterP) {
    dError.clear();
    dFieldCount = 0;
    dMalformed = 0;
    MappedFile File;
    if (In.Interactive() || !File.Map(In.File())) {
        dError = std::string(NameP) + ": a byte range is read only of a regular file";
        return false;
    }
    const char* const BeginP = File.Begin();
    const char* const EndP = File.End();
    *FirstP = *AfterP = 0;
    if (BeginP == nullptr) return true;  // an empty file
    const std::size_t Size = static_cast<std::size_t>(EndP - BeginP);
    End = std::min(End, Size);
    Start = std::min(Start, End);
    // A record writes at most its own length at its scratch, which each record uses again.
    std::unique_ptr<char[]> ScratchA(new (std::nothrow) char[Size]);
    if (ScratchA == nullptr) throw std::bad_alloc();
    // The first record (past empty lines): the header, or the first of the values.
    const char* P = BeginP + LineReader::ByteOrderMarkLength(BeginP, Size);
    const char* ValuesP = P;
    unsigned long long HeaderLines = 0;
    while (P < EndP) {
        char* ScratchP = ScratchA.get();
        const char* NextP = dSplitter.Split(P, EndP, true, ScratchP, dRecord);
        HeaderLines += dRecord.LineEnds;
        if (!IsEmptyLine(dRecord)) {
            dFieldCount = dRecord.Fields.size();
            if (!ResolveColumns(dRecord, NameP)) return false;
            if (dLine.Header) ValuesP = NextP;
            break;
        }
        P = NextP;
    }
    // The first record that begins at Start or after it: after the first LF
    // outside quotes from the byte before Start on.
    P = BeginP + Start;
    if (Start > 0 && !(BeginP[Start - 1] == '\n' && !InQuotes)) P = AfterLineEnd(P, EndP, InQuotes);
    dNextLine = 1 + LinesBefore + static_cast<unsigned long long>(std::count(BeginP + Start, P, '\n'));
    if (P < ValuesP) {
        P = ValuesP;
        dNextLine = 1 + (dLine.Header ? HeaderLines : 0);
    }
    *FirstP = static_cast<std::size_t>(P - BeginP);
    while (P < BeginP + End) {
        char* ScratchP = ScratchA.get();
        const char* const NextP = dSplitter.Split(P, EndP, true, ScratchP, dRecord);
        Take(dRecord, P, static_cast<std::size_t>(NextP - P), Sink);
        P = NextP;
    }
    Sink.BlockEnd();
    *AfterP = static_cast<std::size_t>(P - BeginP);
    return true;
}

// The mapped bytes [P, EndP), a window of the block's capacity at a time;
// a record that goes past a window begins the next one.
bool ColumnRecords::ReadMapped(const char* P, const char* EndP, const char* NameP, RecordSink& Sink) {
    if (P == nullptr) {
        Sink.BlockEnd();  // an empty file
        return true;
    }
    P = PassByteOrderMark(P, EndP, Sink);
    for (;;) {
        const bool AtEnd = static_cast<std::size_t>(EndP - P) <= dCapacity;
        const char* const WindowEndP = AtEnd ? EndP : P + dCapacity;
        bool Failed = false;
        const char* const NextP = TakeBlock(P, WindowEndP, AtEnd, P, NameP, Sink, &Failed);
        if (Failed) return false;
        Sink.BlockEnd();
        if (AtEnd) return true;
        // No record ends in the window: a wider one, as a stream's block grows.
        if (NextP == P && !Grow()) return TooLong(NameP);
        P = NextP;
    }
}

// A UTF-8 byte-order mark at the start of the input is written back as it is.
const char* ColumnRecords::PassByteOrderMark(const char* P, const char* EndP, RecordSink& Sink) {
    if (EndP - P >= 3 && std::memcmp(P, kByteOrderMark, 3) == 0) {
        Sink.Passthrough(P, 3);
        P += 3;
    }
    return P;
}

bool ColumnRecords::TooLong(const char* NameP) {
    dError = std::string(NameP) + ":" + std::to_string(dNextLine) + ": a record longer than " +
             std::to_string(kRecordLimit / (1024 * 1024)) + " MiB; the rest is not read";
    return false;
}

// Takes the records of [P, EndP), a block that begins at BaseP (its scratch
// is at the same offsets of dScratchA): the header first, then in shares
// among the threads, and one by one what the shares leave. Returns where
// the records taken end; *FailedP when the header names no such column.
const char* ColumnRecords::TakeBlock(const char* P, const char* EndP, bool AtEnd, const char* BaseP,
                                     const char* NameP, RecordSink& Sink, bool* FailedP) {
    dBaseP = BaseP;
    char* ScratchP = dScratchA.get() + (P - BaseP);
    bool Shared = false;  // the block was split in shares, or records were taken one by one
    while (P < EndP) {
        if (!Shared && dFieldCount != 0 && Sink.Shares() != nullptr) {
            // Records taken so far in the block (the header's) are passed
            // through already. A round whose cut fell inside a quoted field
            // keeps the shares before it, and the rest is cut again.
            Shared = true;
            for (const char* FromP = nullptr; FromP != P && P < EndP;) {
                FromP = P;
                bool Failed = false;
                P = SplitInShares(P, EndP, AtEnd, *Sink.Shares(), &Failed);
                if (Failed) throw std::bad_alloc();
            }
            ScratchP = dScratchA.get() + (P - BaseP);
            if (P >= EndP) break;
        }
        const char* NextP = dSplitter.Split(P, EndP, AtEnd, ScratchP, dRecord);
        if (NextP == nullptr) break;
        const std::size_t Length = static_cast<std::size_t>(NextP - P);
        if (dFieldCount == 0 && !IsEmptyLine(dRecord)) {
            // The first record: the header, or the first of the values.
            dFieldCount = dRecord.Fields.size();
            if (!ResolveColumns(dRecord, NameP)) {
                *FailedP = true;
                return P;
            }
            if (dLine.Header) {
                dNextLine += dRecord.LineEnds;
                Sink.Passthrough(P, Length);
                P = NextP;
                continue;
            }
        }
        Take(dRecord, P, Length, Sink);
        Shared = true;  // the sink holds a record of the block: the rest goes in order
        P = NextP;
    }
    return P;
}

}  // namespace picmask_command
