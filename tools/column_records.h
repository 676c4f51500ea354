// The records of one delimited input (CSV, TSV), with the columns the
// command line names found in them: by the header's names, or by number.
// Check and format both read their input through it.
#ifndef PICMASK_TOOLS_COLUMN_RECORDS_H
#define PICMASK_TOOLS_COLUMN_RECORDS_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "delimited.h"
#include "line_reader.h"
#include "worker_pool.h"

namespace picmask_command {

// What a command does with the records of one input. Every byte of the
// input reaches exactly one of Passthrough, Malformed and Values, in order.
class RecordSink {
public:
    // Bytes that hold no values: a byte-order mark, the header, an empty line.
    virtual void Passthrough(const char* RawP, std::size_t Length) = 0;
    // A record that cannot be read as the others: Message says why.
    virtual void Malformed(unsigned long long Line, const std::string& Message, const char* RawP,
                           std::size_t Length) = 0;
    // A record, and its field for each named column (FieldIndexes, from 0).
    // Raw holds the record with its line end.
    virtual void Values(unsigned long long Line, const DelimitedRecord& Record,
                        const std::vector<std::size_t>& FieldIndexes, const char* RawP, std::size_t Length) = 0;
    // The records given since the last call stay readable until it ends.
    virtual void BlockEnd() = 0;
    // A sink that takes a block's records in shares, each split and handed
    // over by a thread of its pool (see ShareSink); null for one that takes
    // them one after the other.
    virtual class ShareSink* Shares() { return nullptr; }

protected:
    ~RecordSink() = default;
};

// Records in shares: a large block is cut at line ends into one share a
// thread, each split and handed to the sink by its thread, its lines
// counted from 0. A share that did not begin at a record's start (a cut
// that fell inside a quoted field) and those after it are dropped, and
// their records handed over again one after the other. EndShares gives the
// first line of each of the first Kept shares, whose records stand, in order.
class ShareSink {
public:
    virtual WorkerPool& Pool() = 0;
    virtual void StartShares(std::size_t Shares) = 0;
    virtual void ShareValues(std::size_t Share, std::size_t Worker, unsigned long long Line,
                             const DelimitedRecord& Record, const std::vector<std::size_t>& FieldIndexes) = 0;
    virtual void ShareMalformed(std::size_t Share, unsigned long long Line, const std::string& Message) = 0;
    // False when a share ran out of memory (the input is then not read on).
    virtual bool EndShares(const std::vector<unsigned long long>& FirstLines, std::size_t Kept) = 0;

protected:
    ~ShareSink() = default;
};

// What a byte range of a file holds for the ranges after it: whether its
// quotes are odd, and its LFs.
struct RangeScan {
    bool OddQuotes;
    unsigned long long LineFeeds;
};

// Scans [Start, End) of a regular file (the bytes there are); false for an
// input that is not one.
bool ScanByteRange(std::FILE* FileP, std::size_t Start, std::size_t End, RangeScan* ScanP);

class ColumnRecords : private ShareTask {
public:
    explicit ColumnRecords(const CommandLine& Line);

    // Room for the first block; false when there is none.
    bool Allocate();

    // Reads every record of In. False when the input could not be read to
    // its end as records (a named column missing, a record too long):
    // Error() then says why, after the input's name. Malformed records are
    // counted.
    bool Read(LineReader& In, const char* NameP, RecordSink& Sink);

    // Reads the records of a regular file that begin in [Start, End) of its
    // bytes (a byte range of a large file, for a task of its own), the
    // header read first from the file's start when there is one. InQuotes:
    // whether Start lies inside quotes (an odd number of quotes before it);
    // LinesBefore: the LFs before Start. *FirstP and *AfterP: where the
    // records taken begin and end, so that a caller can see that each range
    // began where the one before it ended (a malformed file may break the
    // count of quotes; read it whole then). False as Read is, and for an
    // input that is not a regular file.
    bool ReadRange(LineReader& In, const char* NameP, std::size_t Start, std::size_t End, bool InQuotes,
                   unsigned long long LinesBefore, RecordSink& Sink, std::size_t* FirstP, std::size_t* AfterP);

    // The field of each named column, from 0, and the header's name of it
    // ("" without a header), in the input being read.
    const std::vector<std::size_t>& FieldIndexes() const { return dFieldIndexes; }
    const std::vector<std::string>& ColumnNames() const { return dColumnNames; }
    unsigned long long MalformedRecords() const { return dMalformed; }
    const std::string& Error() const { return dError; }

private:
    // One thread's share of a block: the records that begin in [BeginP, LimitP).
    // A cache line of its own, as each thread writes its share's record.
    struct alignas(64) Part {
        const char* BeginP;
        const char* LimitP;
        char* ScratchP;
        const char* EndP;  // the first record not taken: LimitP, or one that goes past it
        unsigned long long Lines;
        unsigned long long Malformed;
        bool OddQuotes;  // the part [BeginP, LimitP) holds an odd number of quotes
        DelimitedRecord Record;
    };

    bool Grow();
    bool ReadMapped(const char* P, const char* EndP, const char* NameP, RecordSink& Sink);
    const char* PassByteOrderMark(const char* P, const char* EndP, RecordSink& Sink);
    bool TooLong(const char* NameP);
    const char* TakeBlock(const char* P, const char* EndP, bool AtEnd, const char* BaseP, const char* NameP,
                          RecordSink& Sink, bool* FailedP);
    bool ResolveColumns(const DelimitedRecord& Header, const char* NameP);
    void Take(const DelimitedRecord& Record, const char* RawP, std::size_t Length, RecordSink& Sink);
    // The message for a record that cannot be read as the others, or "".
    std::string MalformedMessage(const DelimitedRecord& Record) const;
    const char* SplitInShares(const char* P, const char* EndP, bool AtEnd, ShareSink& Sink, bool* FailedP);
    void RunShare(std::size_t Share, std::size_t Worker) noexcept override;

    const CommandLine& dLine;
    DelimitedSplitter dSplitter;
    std::unique_ptr<char[]> dBlockA;
    std::unique_ptr<char[]> dScratchA;
    std::size_t dCapacity = 0;
    const char* dBaseP = nullptr;  // the first byte of the block being taken: its scratch is at the same offsets
    DelimitedRecord dRecord;

    // The input being read.
    unsigned long long dNextLine = 1;
    std::size_t dFieldCount = 0;  // every record's, from the first; 0 before it
    std::vector<std::size_t> dFieldIndexes;
    std::vector<std::string> dColumnNames;
    unsigned long long dMalformed = 0;
    std::string dError;

    // The block being split in shares.
    std::vector<Part> dParts;
    ShareSink* dShareSinkP = nullptr;
    const char* dBlockEndP = nullptr;
    bool dBlockAtEnd = false;
    bool dCountingQuotes = false;  // the round counts the quotes of each part
    std::atomic<bool> dShareOutOfMemory{false};  // written by the threads of a round
};

}  // namespace picmask_command

#endif
