// Prints the records the splitter finds in standard input, one JSON array
// of field values a line ([] for an empty line, as Python's csv reads it),
// so that other readers' parses can be compared with it.
//   picmask_delimited_dump [DELIMITER]
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "delimited.h"
#include "json_lines.h"

int main(int argc, char** argv) {
    const char Delimiter = argc > 1 ? argv[1][0] : ',';
    const std::string Input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string Scratch(Input.size() + 1, '\0');
    const picmask_command::DelimitedSplitter Splitter(Delimiter);
    picmask_command::DelimitedRecord Record;
    const char* P = Input.data();
    const char* const EndP = P + Input.size();
    while (P < EndP) {
        char* ScratchP = &Scratch[0];
        P = Splitter.Split(P, EndP, true, ScratchP, Record);
        std::string Line = "[";
        const bool Empty = picmask_command::IsEmptyLine(Record);
        for (std::size_t Index = 0; Index < Record.Fields.size() && !Empty; ++Index) {
            if (Index > 0) Line += ',';
            picmask_command::AppendJsonString(Line, Record.Fields[Index].ValueP, Record.Fields[Index].Length);
        }
        Line += "]\n";
        std::fwrite(Line.data(), 1, Line.size(), stdout);
    }
    return 0;
}
