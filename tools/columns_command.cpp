// picmask check and picmask format on the columns of delimited input (CSV, TSV).
//
// check: the records of a block are split in order, and the values of the
// named columns kept in a table; with -j N a large block is cut into a
// share a thread instead, each split and checked by its thread (see
// ShareSink), and the findings printed in the order of the input, so the
// output is the same for any N and a quoted line end never falls between
// two threads.
//
// format: prints the input with the named fields formatted, every other
// byte as it was; a field that cannot be formatted is printed as it was and
// reported on standard error.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <picmask/checker.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include "column_records.h"
#include "commands.h"
#include "compiled_picture.h"
#include "exit_status.h"
#include "input_files.h"
#include "json_lines.h"
#include "messages.h"
#include "worker_pool.h"

namespace picmask_command {

namespace {

// A cache line of its own: the threads of a round count into their shares' counts.
struct alignas(64) ColumnCounts {
    unsigned long long Complete = 0;
    unsigned long long Incomplete = 0;
    unsigned long long Refused = 0;
    unsigned long long Empty = 0;  // passed by --allow-empty

    void Add(const ColumnCounts& Other) {
        Complete += Other.Complete;
        Incomplete += Other.Incomplete;
        Refused += Other.Refused;
        Empty += Other.Empty;
    }
};

const char* StatusName(picmask::ValueStatus Status) {
    switch (Status) {
        case picmask::ValueStatus::Complete:
            return "complete";
        case picmask::ValueStatus::Incomplete:
            return "incomplete";
        case picmask::ValueStatus::Refused:
            break;
    }
    return "refused";
}

// The column's name (when the file has a header) and the field's value, as a
// report shows them: phone '555-12x4'. A long value is cut, with "...".
std::string FieldShown(const std::string* NameP, const char* ValueP, std::size_t Length) {
    constexpr std::size_t kShownBytes = 60;
    std::string Shown = NameP != nullptr ? Escaped(NameP->data(), NameP->size()) + " " : std::string();
    const bool Cut = Length > kShownBytes;
    Shown += "'" + Escaped(ValueP, Cut ? kShownBytes : Length) + (Cut ? "...'" : "'");
    return Shown;
}

struct Value {
    const char* DataP;
    std::size_t Length;
};

// A record of the block: its values, Columns of them from ValueIndex, or
// the message that says why it is malformed.
struct TableRecord {
    unsigned long long Line;
    std::size_t ValueIndex;
    std::size_t MessageIndex;  // kNone for a record with values
};
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Finding {
    std::size_t Record;  // in the block's table
    std::size_t Column;
    picmask::ValueStatus Status;
    std::size_t Position;
    std::size_t ReasonOffset;  // in the share's reasons, NUL-ended
};

// What one thread found in its share of a block split in shares: its
// records' counts, findings and malformed records, lines counted from the
// share's first.
struct ShareEvent {
    unsigned long long Line;
    std::size_t Column;
    picmask::ValueStatus Status;
    std::size_t Position;
    std::size_t ReasonOffset;  // in the share's reasons, NUL-ended
    Value Field;
    std::size_t MessageIndex;  // a malformed record's message, or kNone for a finding
};
// A cache line of its own, as each thread counts into its share.
struct alignas(64) RecordShare {
    std::vector<ColumnCounts> Counts;
    std::vector<ShareEvent> Events;
    std::string Reasons;
    std::vector<std::string> Messages;
    unsigned long long Records = 0;
    bool OutOfMemory = false;
};

// What one thread found in its share of the table.
struct ShareResult {
    std::size_t Begin = 0;
    std::size_t End = 0;
    std::vector<ColumnCounts> Counts;
    std::vector<Finding> Findings;
    std::string Reasons;
    bool OutOfMemory = false;
};

class ColumnChecker final : public InputHandler, public RecordSink, private ShareTask, private ShareSink {
public:
    ColumnChecker(const CommandLine& Line, std::vector<std::vector<std::unique_ptr<picmask::Checker>>>& Checkers)
        : dLine(Line), dRecords(Line), dCheckers(Checkers), dAnswers(Checkers.size()), dRecordShares(Checkers.size()),
          dShares(Checkers.size()),
          dTotals(Line.Columns.size()), dFileCounts(Line.Columns.size()), dPool(Checkers.size()) {}

    bool Allocate() { return dRecords.Allocate(); }

    int ReadInput(LineReader& In, const char* NameP) override {
        dNameP = NameP;
        dTroubled = false;
        for (ColumnCounts& Counts : dFileCounts) Counts = ColumnCounts();
        dRecordCount = 0;
        const bool ReadThrough = dRecords.Read(In, NameP, *this);
        if (!dRecords.Error().empty()) std::fprintf(stderr, "picmask: %s\n", dRecords.Error().c_str());
        dMalformed += dRecords.MalformedRecords();
        if (dLine.Json) PrintSummary(ReadThrough);
        bool AllComplete = true;
        for (std::size_t Column = 0; Column < dFileCounts.size(); ++Column) {
            dTotals[Column].Add(dFileCounts[Column]);
            AllComplete = AllComplete && dFileCounts[Column].Incomplete == 0 && dFileCounts[Column].Refused == 0;
        }
        if (!ReadThrough || dTroubled) return kError;
        return AllComplete ? kAllComplete : kSomeNotComplete;
    }

    // --count: each column's counts over every input.
    void PrintTotals() const {
        for (std::size_t Column = 0; Column < dTotals.size(); ++Column) {
            const ColumnCounts& Counts = dTotals[Column];
            const std::string Name = Escaped(dLine.Columns[Column].Name.data(), dLine.Columns[Column].Name.size());
            std::printf("%s: %llu complete, %llu incomplete, %llu refused", Name.c_str(), Counts.Complete,
                        Counts.Incomplete, Counts.Refused);
            if (dLine.AllowEmpty) std::printf(", %llu empty", Counts.Empty);
            std::printf("\n");
        }
        if (dMalformed > 0) std::printf("%llu malformed records\n", dMalformed);
    }

private:
    void Passthrough(const char*, std::size_t) override {}

    void Malformed(unsigned long long Line, const std::string& Message, const char*, std::size_t) override {
        dTroubled = true;
        dTable.push_back({Line, 0, dMessages.size()});
        dMessages.push_back(Message);
    }

    void Values(unsigned long long Line, const DelimitedRecord& Record, const std::vector<std::size_t>& FieldIndexes,
                const char*, std::size_t) override {
        ++dRecordCount;
        dTable.push_back({Line, dValues.size(), kNone});
        for (const std::size_t Field : FieldIndexes) {
            dValues.push_back({Record.Fields[Field].ValueP, Record.Fields[Field].Length});
        }
    }

    // A large block is split in shares, one a thread (see ShareSink).
    ShareSink* Shares() override { return this; }
    WorkerPool& Pool() override { return dPool; }

    void StartShares(std::size_t Count) override {
        for (std::size_t Share = 0; Share < Count; ++Share) {
            RecordShare& One = dRecordShares[Share];
            // Room after the counts, so that no other share's data shares their cache line.
            One.Counts.reserve(dLine.Columns.size() + 2);
            One.Counts.assign(dLine.Columns.size(), ColumnCounts());
            One.Events.clear();
            One.Reasons.clear();
            One.Messages.clear();
            One.Records = 0;
            One.OutOfMemory = false;
        }
    }

    void ShareValues(std::size_t Share, std::size_t Worker, unsigned long long Line, const DelimitedRecord& Record,
                     const std::vector<std::size_t>& FieldIndexes) override {
        RecordShare& One = dRecordShares[Share];
        if (One.OutOfMemory) return;
        try {
            ++One.Records;
            for (std::size_t Column = 0; Column < FieldIndexes.size(); ++Column) {
                const FieldSpan& Field = Record.Fields[FieldIndexes[Column]];
                picmask::ValueStatus Status;
                std::size_t Position;
                const std::size_t ReasonOffset = One.Reasons.size();
                if (CheckField(Worker, Column, Field.ValueP, Field.Length, One.Counts[Column], One.Reasons, &Status,
                               &Position)) {
                    One.Events.push_back({Line, Column, Status, Position, ReasonOffset, {Field.ValueP, Field.Length}, kNone});
                }
            }
        } catch (const std::bad_alloc&) {
            One.OutOfMemory = true;
        }
    }

    void ShareMalformed(std::size_t Share, unsigned long long Line, const std::string& Message) override {
        RecordShare& One = dRecordShares[Share];
        if (One.OutOfMemory) return;
        try {
            One.Events.push_back({Line, 0, picmask::ValueStatus::Refused, 0, 0, {nullptr, 0}, One.Messages.size()});
            One.Messages.push_back(Message);
        } catch (const std::bad_alloc&) {
            One.OutOfMemory = true;
        }
    }

    // The kept shares' records, in order: their counts, then what they found.
    bool EndShares(const std::vector<unsigned long long>& FirstLines, std::size_t Kept) override {
        for (std::size_t Share = 0; Share < dShares.size(); ++Share) {
            if (dRecordShares[Share].OutOfMemory && Share < Kept) return false;
        }
        for (std::size_t Share = 0; Share < Kept; ++Share) {
            const RecordShare& One = dRecordShares[Share];
            for (std::size_t Column = 0; Column < dFileCounts.size(); ++Column) dFileCounts[Column].Add(One.Counts[Column]);
            dRecordCount += One.Records;
            for (const ShareEvent& Event : One.Events) {
                const unsigned long long Line = FirstLines[Share] + Event.Line;
                if (Event.MessageIndex != kNone) {
                    dTroubled = true;
                    PrintMalformed(Line, One.Messages[Event.MessageIndex]);
                } else {
                    PrintFindingAt(Line, Event.Column, Event.Field, Event.Status, Event.Position,
                                   One.Reasons.data() + Event.ReasonOffset);
                }
            }
        }
        return true;
    }

    void BlockEnd() override {
        RunShares();
        for (const ShareResult& Share : dShares) Print(Share);
        dTable.clear();
        dValues.clear();
        dMessages.clear();
        std::fflush(stdout);
    }

    // Checks the records of [Share.Begin, Share.End) with the checkers of
    // the thread that takes the share.
    void RunShare(std::size_t ShareIndex, std::size_t Worker) noexcept override {
        ShareResult& Share = dShares[ShareIndex];
        try {
            const std::size_t Columns = dLine.Columns.size();
            for (std::size_t Index = Share.Begin; Index < Share.End; ++Index) {
                const TableRecord& Record = dTable[Index];
                if (Record.MessageIndex != kNone) continue;
                for (std::size_t Column = 0; Column < Columns; ++Column) {
                    const Value& Field = dValues[Record.ValueIndex + Column];
                    picmask::ValueStatus Status;
                    std::size_t Position;
                    const std::size_t ReasonOffset = Share.Reasons.size();
                    if (CheckField(Worker, Column, Field.DataP, Field.Length, Share.Counts[Column], Share.Reasons,
                                   &Status, &Position)) {
                        Share.Findings.push_back({Index, Column, Status, Position, ReasonOffset});
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            Share.OutOfMemory = true;
        }
    }

    // Checks one field with the worker's checkers and counts it; a value not
    // complete (unless only counted) gives its status, position and reason,
    // NUL-ended, appended to Reasons, and true.
    bool CheckField(std::size_t Worker, std::size_t Column, const char* ValueP, std::size_t Length,
                    ColumnCounts& Counts, std::string& Reasons, picmask::ValueStatus* StatusP, std::size_t* PositionP) {
        if (Length == 0 && dLine.AllowEmpty) {
            ++Counts.Empty;
            return false;
        }
        picmask::Checker& Checker = *dCheckers[Worker][Column];
        // Most values pass: the verdict alone first, which is sooner.
        if (dLine.Canonical ? Checker.IsCanonical(ValueP, Length) : Checker.IsComplete(ValueP, Length)) {
            ++Counts.Complete;
            return false;
        }
        const picmask::CheckResult Answer = Checker.Check(ValueP, Length);
        if (Answer.Status == picmask::ValueStatus::Complete) {
            // Canonical only: complete, but not as typing stores it: refused, in the composer's words.
            ++Counts.Refused;
            if (dLine.CountOnly) return false;
            picmask::ValueAnswer& Canonical = dAnswers[Worker];
            Canonical.CheckCanonical(*Checker.Picture(), ValueP, Length);
            if (Canonical.OutOfMemory()) throw std::bad_alloc();
            *StatusP = picmask::ValueStatus::Refused;
            *PositionP = Canonical.Position();
            Reasons.append(Canonical.Reason(), Canonical.ReasonLength() + 1);
            return true;
        }
        ++(Answer.Status == picmask::ValueStatus::Refused ? Counts.Refused : Counts.Incomplete);
        if (dLine.CountOnly) return false;
        char ReasonA[picmask::ReasonSize];
        Checker.Describe(ValueP, Length, Answer, ReasonA, sizeof ReasonA);
        *StatusP = Answer.Status;
        *PositionP = Answer.Position;
        Reasons.append(ReasonA, std::strlen(ReasonA) + 1);
        return true;
    }

    // Shares the table out, a share a thread, among the pool's threads.
    // Running out of memory in any share is passed on once all are done.
    void RunShares() {
        const std::size_t Jobs = dShares.size();
        const std::size_t Records = dTable.size();
        // Small tables are not worth the threads: one share takes them all,
        // and the pool runs it here.
        const bool Parallel = Jobs > 1 && Records >= 4 * Jobs;
        for (std::size_t Job = 0; Job < Jobs; ++Job) {
            ShareResult& Share = dShares[Job];
            Share.Begin = Parallel ? Records * Job / Jobs : Job == 0 ? 0 : Records;
            Share.End = Parallel ? Records * (Job + 1) / Jobs : Records;
            Share.Counts.assign(dLine.Columns.size(), ColumnCounts());
            Share.Findings.clear();
            Share.Reasons.clear();
            Share.OutOfMemory = false;
        }
        {
            const RoundGuard Guard(dPool);
            dPool.Run(*this, Parallel ? Jobs : 1);
        }
        for (const ShareResult& Share : dShares) {
            if (Share.OutOfMemory) throw std::bad_alloc();
        }
    }

    // The share's records in order: malformed ones and findings.
    void Print(const ShareResult& Share) {
        for (std::size_t Column = 0; Column < dFileCounts.size(); ++Column) dFileCounts[Column].Add(Share.Counts[Column]);
        std::size_t Next = 0;
        for (std::size_t Index = Share.Begin; Index < Share.End; ++Index) {
            const TableRecord& Record = dTable[Index];
            if (Record.MessageIndex != kNone) PrintMalformed(Record.Line, dMessages[Record.MessageIndex]);
            for (; Next < Share.Findings.size() && Share.Findings[Next].Record == Index; ++Next) {
                PrintFinding(Share.Findings[Next], Share.Reasons.data() + Share.Findings[Next].ReasonOffset);
            }
        }
    }

    std::size_t FieldNumber(std::size_t Column) const { return dRecords.FieldIndexes()[Column] + 1; }

    void PrintFinding(const Finding& Found, const char* ReasonP) {
        const TableRecord& Record = dTable[Found.Record];
        PrintFindingAt(Record.Line, Found.Column, dValues[Record.ValueIndex + Found.Column], Found.Status,
                       Found.Position, ReasonP);
    }

    void PrintFindingAt(unsigned long long Line, std::size_t Column, const Value& Field, picmask::ValueStatus Status,
                        std::size_t Position, const char* ReasonP) {
        const std::string& Name = dRecords.ColumnNames()[Column];
        if (!dLine.Json) {
            std::printf("%s:%llu:%zu: %s: %s\n", dNameP, Line, FieldNumber(Column),
                        FieldShown(dLine.Header ? &Name : nullptr, Field.DataP, Field.Length).c_str(), ReasonP);
            return;
        }
        std::string Json = "{\"type\":\"finding\",\"data\":{\"path\":";
        AppendPath(Json);
        Json += ",\"line\":" + std::to_string(Line) + ",\"field\":" + std::to_string(FieldNumber(Column)) +
                ",\"name\":";
        if (dLine.Header) {
            AppendJsonData(Json, Name.data(), Name.size());
        } else {
            Json += "null";
        }
        Json += ",\"value\":";
        AppendJsonData(Json, Field.DataP, Field.Length);
        Json += ",\"status\":\"";
        Json += StatusName(Status);
        // Reasons show bytes that are not UTF-8 escaped: they are text.
        Json += "\",\"column\":" + std::to_string(Position + 1) + ",\"reason\":";
        AppendJsonString(Json, ReasonP, std::strlen(ReasonP));
        Json += "}}\n";
        std::fwrite(Json.data(), 1, Json.size(), stdout);
    }

    void PrintMalformed(unsigned long long Line, const std::string& Message) {
        if (!dLine.Json) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s:%llu: malformed record: %s\n", dNameP, Line, Message.c_str());
            return;
        }
        std::string Json = "{\"type\":\"malformed\",\"data\":{\"path\":";
        AppendPath(Json);
        Json += ",\"line\":" + std::to_string(Line) + ",\"message\":";
        AppendJsonString(Json, Message.data(), Message.size());
        Json += "}}\n";
        std::fwrite(Json.data(), 1, Json.size(), stdout);
    }

    void PrintSummary(bool ReadThrough) {
        std::string Json = "{\"type\":\"summary\",\"data\":{\"path\":";
        AppendPath(Json);
        Json += ",\"read_through\":";
        Json += ReadThrough ? "true" : "false";
        Json += ",\"records\":" + std::to_string(dRecordCount) +
                ",\"malformed\":" + std::to_string(dRecords.MalformedRecords()) + ",\"columns\":[";
        for (std::size_t Column = 0; Column < dFileCounts.size(); ++Column) {
            const ColumnCounts& Counts = dFileCounts[Column];
            const std::string& Given = dLine.Columns[Column].Name;
            Json += Column == 0 ? "{\"column\":" : ",{\"column\":";
            AppendJsonData(Json, Given.data(), Given.size());
            Json += ",\"complete\":" + std::to_string(Counts.Complete) +
                    ",\"incomplete\":" + std::to_string(Counts.Incomplete) +
                    ",\"refused\":" + std::to_string(Counts.Refused) + ",\"empty\":" + std::to_string(Counts.Empty) +
                    "}";
        }
        Json += "]}}\n";
        std::fwrite(Json.data(), 1, Json.size(), stdout);
    }

    // The input's name as reports show it (its control bytes escaped).
    void AppendPath(std::string& Json) const { AppendJsonData(Json, dNameP, std::strlen(dNameP)); }

    const CommandLine& dLine;
    ColumnRecords dRecords;
    std::vector<std::vector<std::unique_ptr<picmask::Checker>>>& dCheckers;  // [thread][column]
    std::vector<picmask::ValueAnswer> dAnswers;  // [thread]: the canonical check's
    std::vector<RecordShare> dRecordShares;       // [share] of a block split in shares
    std::vector<ShareResult> dShares;
    std::vector<TableRecord> dTable;
    std::vector<Value> dValues;
    std::vector<std::string> dMessages;
    std::vector<ColumnCounts> dTotals;
    std::vector<ColumnCounts> dFileCounts;
    unsigned long long dRecordCount = 0;
    unsigned long long dMalformed = 0;
    const char* dNameP = "";
    bool dTroubled = false;
    // Last, so that it ends (its round finished) before what its rounds use.
    WorkerPool dPool;
};

// Room for the text one formatted field may grow to.
constexpr std::size_t kFormatLimit = 1024 * 1024;

class ColumnFormatter final : public InputHandler, public RecordSink {
public:
    ColumnFormatter(const CommandLine& Line, std::vector<std::unique_ptr<KPAT_PictureClass>>& Pictures)
        : dLine(Line), dRecords(Line), dPictures(Pictures),
          dMode(Line.Strict ? picmask::FormatMode::Strict : picmask::FormatMode::Forgiving) {}

    bool Allocate() { return dRecords.Allocate(); }

    int ReadInput(LineReader& In, const char* NameP) override {
        dNameP = NameP;
        dTroubled = false;
        dAllComplete = true;
        const bool ReadThrough = dRecords.Read(In, NameP, *this);
        if (!dRecords.Error().empty()) std::fprintf(stderr, "picmask: %s\n", dRecords.Error().c_str());
        if (!ReadThrough || dTroubled) return kError;
        return dAllComplete ? kAllComplete : kSomeNotComplete;
    }

private:
    void Passthrough(const char* RawP, std::size_t Length) override { std::fwrite(RawP, 1, Length, stdout); }

    void Malformed(unsigned long long Line, const std::string& Message, const char* RawP,
                   std::size_t Length) override {
        std::fwrite(RawP, 1, Length, stdout);
        std::fflush(stdout);
        std::fprintf(stderr, "%s:%llu: malformed record: %s\n", dNameP, Line, Message.c_str());
        dTroubled = true;
    }

    // The record with each named field formatted: a field named twice is
    // formatted by the first column that names it.
    void Values(unsigned long long Line, const DelimitedRecord& Record, const std::vector<std::size_t>& FieldIndexes,
                const char* RawP, std::size_t Length) override {
        const char* WrittenP = RawP;
        for (std::size_t Field = 0; Field < Record.Fields.size(); ++Field) {
            std::size_t Column = 0;
            while (Column < FieldIndexes.size() && FieldIndexes[Column] != Field) ++Column;
            if (Column == FieldIndexes.size()) continue;
            const FieldSpan& Span = Record.Fields[Field];
            std::fwrite(WrittenP, 1, static_cast<std::size_t>(Span.RawP - WrittenP), stdout);
            WrittenP = Span.RawP + Span.RawLength;
            FormatField(Line, Column, Field, Span);
        }
        std::fwrite(WrittenP, 1, static_cast<std::size_t>(RawP + Length - WrittenP), stdout);
        PrintReports();
    }

    void BlockEnd() override { std::fflush(stdout); }

    // Writes the field formatted, quoted when it was or must be; or as it
    // was, reported unless it is an empty one that is allowed.
    void FormatField(unsigned long long Line, std::size_t Column, std::size_t Field, const FieldSpan& Span) {
        if (Span.Length == 0 && dLine.AllowEmpty) {
            std::fwrite(Span.RawP, 1, Span.RawLength, stdout);
            return;
        }
        dAnswer.Format(*dPictures[Column], Span.ValueP, Span.Length, dMode, kFormatLimit - 1);
        if (dAnswer.OutOfMemory()) throw std::bad_alloc();
        if (dAnswer.Status() == picmask::ValueStatus::Complete) {
            WriteField(dAnswer.Text(), dAnswer.TextLength(), Span.Quoted);
            return;
        }
        std::fwrite(Span.RawP, 1, Span.RawLength, stdout);
        dAllComplete = false;
        const std::string& Name = dRecords.ColumnNames()[Column];
        dReports += std::string(dNameP) + ":" + std::to_string(Line) + ":" + std::to_string(Field + 1) + ": " +
                    FieldShown(dLine.Header ? &Name : nullptr, Span.ValueP, Span.Length) + ": " +
                    std::string(dAnswer.Reason(), dAnswer.ReasonLength()) + "\n";
    }

    // The reports of a record, once the record is out, so that standard
    // output and standard error read in order.
    void PrintReports() {
        if (dReports.empty()) return;
        std::fflush(stdout);
        std::fputs(dReports.c_str(), stderr);
        dReports.clear();
    }

    void WriteField(const char* TextP, std::size_t Length, bool WasQuoted) {
        if (!WasQuoted && !NeedsQuotes(TextP, Length, dLine.Delimiter)) {
            std::fwrite(TextP, 1, Length, stdout);
            return;
        }
        std::fputc('"', stdout);
        for (std::size_t Index = 0; Index < Length; ++Index) {
            if (TextP[Index] == '"') std::fputc('"', stdout);
            std::fputc(TextP[Index], stdout);
        }
        std::fputc('"', stdout);
    }

    const CommandLine& dLine;
    ColumnRecords dRecords;
    std::vector<std::unique_ptr<KPAT_PictureClass>>& dPictures;
    picmask::FormatMode dMode;
    picmask::ValueAnswer dAnswer;
    std::string dReports;
    const char* dNameP = "";
    bool dTroubled = false;
    bool dAllComplete = true;
};

}  // namespace

int RunColumnCheck(const CommandLine& Line) {
    // Each picture compiles, or says why not, before any input is read.
    for (const ColumnPicture& Column : Line.Columns) {
        if (!CompilePicture(Column.Picture.c_str(), stderr)) return kError;
    }
    std::vector<std::vector<std::unique_ptr<picmask::Checker>>> Checkers(static_cast<std::size_t>(Line.Jobs));
    for (std::vector<std::unique_ptr<picmask::Checker>>& JobCheckers : Checkers) {
        for (const ColumnPicture& Column : Line.Columns) {
            std::unique_ptr<picmask::Checker> Checker(new (std::nothrow) picmask::Checker(
                Column.Picture.c_str(), picmask::Checker::DefaultBudget,
                Line.Canonical ? picmask::Checker::Canonical : picmask::Checker::Plain));
            if (!Checker || !Checker->Ready()) return ReportOutOfMemory();
            JobCheckers.push_back(std::move(Checker));
        }
    }
    std::unique_ptr<ColumnChecker> Checker(new (std::nothrow) ColumnChecker(Line, Checkers));
    std::unique_ptr<LineReader> Reader(new (std::nothrow) LineReader);
    if (!Checker || !Reader || !Checker->Allocate()) return ReportOutOfMemory();
    const int Status = ReadEachInput(Line, *Reader, *Checker);
    if (Line.CountOnly && !Line.Json) Checker->PrintTotals();
    return Status;
}

int RunColumnFormat(const CommandLine& Line) {
    std::vector<std::unique_ptr<KPAT_PictureClass>> Pictures;
    for (const ColumnPicture& Column : Line.Columns) {
        std::unique_ptr<KPAT_PictureClass> Picture = CompilePicture(Column.Picture.c_str(), stderr);
        if (!Picture) return kError;
        Pictures.push_back(std::move(Picture));
    }
    std::unique_ptr<ColumnFormatter> Formatter(new (std::nothrow) ColumnFormatter(Line, Pictures));
    std::unique_ptr<LineReader> Reader(new (std::nothrow) LineReader);
    if (!Formatter || !Reader || !Formatter->Allocate()) return ReportOutOfMemory();
    return ReadEachInput(Line, *Reader, *Formatter);
}

}  // namespace picmask_command
