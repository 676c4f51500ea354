// The CSV splitter on any bytes. The first byte chooses the delimiter, the
// rest is the input. Checked: the records cover the input exactly, in order;
// each field lies inside its record and each value inside the record or the
// scratch the record was given; a record cut short by the end of a block is
// put off, never split otherwise than in the whole input; and the values of
// a well-formed record, written back with quotes where they need them, read
// back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "delimited.h"
#include "fuzz_check.h"

namespace {

using picmask_command::DelimitedRecord;
using picmask_command::DelimitedSplitter;
using picmask_command::RecordProblem;

std::vector<std::string> ValuesOf(const DelimitedRecord& Record) {
    std::vector<std::string> Values;
    for (const picmask_command::FieldSpan& Field : Record.Fields) Values.emplace_back(Field.ValueP, Field.Length);
    return Values;
}

std::string WrittenBack(const std::vector<std::string>& Values, char Delimiter) {
    std::string Text;
    for (std::size_t Index = 0; Index < Values.size(); ++Index) {
        if (Index > 0) Text += Delimiter;
        const std::string& Value = Values[Index];
        if (!picmask_command::NeedsQuotes(Value.data(), Value.size(), Delimiter) && !(Values.size() == 1 && Value.empty())) {
            Text += Value;
            continue;
        }
        Text += '"';
        for (const char Byte : Value) Text += Byte == '"' ? std::string("\"\"") : std::string(1, Byte);
        Text += '"';
    }
    return Text + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    if (Size == 0) return 0;
    static const char kDelimitersA[] = {',', ';', '\t', '|', ' ', 'a'};
    const char Delimiter = kDelimitersA[DataP[0] % sizeof kDelimitersA];
    const std::string Input(reinterpret_cast<const char*>(DataP) + 1, Size - 1);
    const DelimitedSplitter Splitter(Delimiter);
    std::string Scratch(Input.size() + 1, '\0');
    DelimitedRecord Record, Cut;
    const char* const BeginP = Input.data();
    const char* const EndP = BeginP + Input.size();
    for (const char* P = BeginP; P < EndP;) {
        char* ScratchP = &Scratch[0];
        const char* NextP = Splitter.Split(P, EndP, true, ScratchP, Record);
        EXPECT(NextP != nullptr && NextP > P && NextP <= EndP);
        EXPECT(static_cast<std::size_t>(ScratchP - &Scratch[0]) <= static_cast<std::size_t>(NextP - P));
        EXPECT(!Record.Fields.empty());
        const char* FieldEndP = P;
        for (const picmask_command::FieldSpan& Field : Record.Fields) {
            EXPECT(Field.RawP >= FieldEndP && Field.RawP + Field.RawLength <= NextP);
            FieldEndP = Field.RawP + Field.RawLength;
            const bool InRecord = Field.ValueP >= P && Field.ValueP + Field.Length <= NextP;
            const bool InScratch = Field.ValueP >= &Scratch[0] && Field.ValueP + Field.Length <= ScratchP;
            EXPECT(InRecord || InScratch);
        }
        // Cut short anywhere, the record is put off or split the same.
        const std::vector<std::string> Values = ValuesOf(Record);
        for (const char* CutP = P; CutP <= NextP; CutP += 1 + (NextP - P) / 16) {
            const std::string Copy(P, CutP);  // a copy: past the cut nothing may be read
            std::string CutScratch(Copy.size() + 1, '\0');
            char* CutScratchP = &CutScratch[0];
            const char* CutNextP = Splitter.Split(Copy.data(), Copy.data() + Copy.size(), false, CutScratchP, Cut);
            if (CutNextP == nullptr) continue;
            EXPECT(CutNextP - Copy.data() == NextP - P);
            EXPECT(ValuesOf(Cut) == Values);
        }
        // A well-formed record reads back from its values written again.
        if (Record.Problem == RecordProblem::None && !picmask_command::IsEmptyLine(Record)) {
            const std::string Again = WrittenBack(Values, Delimiter);
            std::string AgainScratch(Again.size() + 1, '\0');
            char* AgainScratchP = &AgainScratch[0];
            const char* AgainEndP =
                Splitter.Split(Again.data(), Again.data() + Again.size(), true, AgainScratchP, Cut);
            EXPECT(AgainEndP == Again.data() + Again.size());
            EXPECT(ValuesOf(Cut) == Values);
            EXPECT(Cut.Problem == RecordProblem::None);
        }
        P = NextP;
    }
    return 0;
}
