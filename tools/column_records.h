// The records of one delimited input (CSV, TSV), with the columns the
// command line names found in them: by the header's names, or by number.
// Check and format both read their input through it.
#ifndef PICMASK_TOOLS_COLUMN_RECORDS_H
#define PICMASK_TOOLS_COLUMN_RECORDS_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "delimited.h"
#include "line_reader.h"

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

protected:
    ~RecordSink() = default;
};

class ColumnRecords {
public:
    explicit ColumnRecords(const CommandLine& Line);

    // Room for the first block; false when there is none.
    bool Allocate();

    // Reads every record of In. False when the input could not be read to
    // its end as records (a named column missing, a record too long):
    // Error() then says why, after the input's name. Malformed records are
    // counted.
    bool Read(LineReader& In, const char* NameP, RecordSink& Sink);

    // The field of each named column, from 0, and the header's name of it
    // ("" without a header), in the input being read.
    const std::vector<std::size_t>& FieldIndexes() const { return dFieldIndexes; }
    const std::vector<std::string>& ColumnNames() const { return dColumnNames; }
    unsigned long long MalformedRecords() const { return dMalformed; }
    const std::string& Error() const { return dError; }

private:
    bool Grow();
    bool ResolveColumns(const DelimitedRecord& Header, const char* NameP);
    void Take(const DelimitedRecord& Record, const char* RawP, std::size_t Length, RecordSink& Sink);

    const CommandLine& dLine;
    DelimitedSplitter dSplitter;
    std::unique_ptr<char[]> dBlockA;
    std::unique_ptr<char[]> dScratchA;
    std::size_t dCapacity = 0;
    DelimitedRecord dRecord;

    // The input being read.
    unsigned long long dNextLine = 1;
    std::size_t dFieldCount = 0;  // every record's, from the first; 0 before it
    std::vector<std::size_t> dFieldIndexes;
    std::vector<std::string> dColumnNames;
    unsigned long long dMalformed = 0;
    std::string dError;
};

}  // namespace picmask_command

#endif
