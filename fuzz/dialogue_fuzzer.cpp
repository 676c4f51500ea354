// Runs the tester's dialogue on a console whose keyboard is the input: the
// bytes go through the tester's own key and line reading, so picture lines
// and keys can have any value and any length. The console emulates a screen
// that wraps like a terminal and checks that the redraw after a Backspace
// goes back exactly to the row where the typed line began.
//
// Input: one byte of console set-up (bit 0: escape sequences are read as
// keys; bits 1 to 3: the screen width), then the bytes typed.
#include <cstdint>
#include <cstring>

#include "console.h"
#include "dialogue.h"
#include "fuzz_check.h"
#include "input.h"

namespace {

// The tester's buffers hold 100 characters with the NUL.
constexpr std::size_t TextBufferSize = 100;

class MemoryBytes final : public picmask_tester::InputBytes {
public:
    MemoryBytes(const std::uint8_t* DataP, std::size_t Size) : DataP(DataP), Size(Size) {}

protected:
    int Fetch(int) override { return Position < Size ? DataP[Position++] : End; }

private:
    const std::uint8_t* DataP;
    std::size_t Size;
    std::size_t Position = 0;
};

class FuzzConsole final : public picmask_tester::Console {
public:
    FuzzConsole(MemoryBytes& Bytes, bool Sequences, int Columns)
        : Bytes(Bytes), Sequences(Sequences), Columns(Columns) {}

    int ReadKey() override {
        const int Key = picmask_tester::ReadKeyFrom(Bytes, Sequences);
        EXPECT(Key == picmask_tester::KeyEnd || Key == picmask_tester::KeyIgnored || (Key >= 0 && Key <= 255));
        return Key;
    }

    picmask_tester::LineStatus ReadLine(char* BufferA, std::size_t Size) override {
        EXPECT(Size == TextBufferSize);
        const picmask_tester::LineStatus Status = picmask_tester::ReadLineFrom(Bytes, BufferA, Size, Sequences);
        if (Status == picmask_tester::LineStatus::Line) EXPECT(std::strlen(BufferA) < Size);
        // The line is echoed by the terminal and ends with the Enter typed.
        if (Status != picmask_tester::LineStatus::End) Show("\n");
        return Status;
    }

    void Write(const char* TextP) override { Show(TextP); }
    void Beep() override {}
    int Width() override { return Columns; }

    void ClearRows(int RowsUp) override {
        EXPECT(Columns > 0);
        EXPECT(RowsUp == Row - LineRow);
        Row = LineRow;
        Column = 0;
        PendingWrap = false;
        LineLength = 0;
    }

private:
    // Every byte but '\n' takes one column, as the terminal console shows it.
    // A line that begins with ':' is the typed text, which the buffer bounds.
    void Show(const char* TextP) {
        for (; *TextP != '\0'; ++TextP) {
            if (*TextP == '\n') {
                LineRow = Row = Row + 1;
                Column = 0;
                PendingWrap = false;
                LineLength = 0;
                continue;
            }
            if (LineLength == 0) TypedLine = *TextP == ':';
            ++LineLength;
            EXPECT(!TypedLine || LineLength <= TextBufferSize);  // ':' and at most 99 characters
            if (Columns <= 0) continue;
            if (PendingWrap) {
                ++Row;
                Column = 0;
                PendingWrap = false;
            }
            if (Column == Columns - 1) PendingWrap = true;
            else ++Column;
        }
    }

    MemoryBytes& Bytes;
    bool Sequences;
    int Columns;
    long Row = 0;      // rows from the top, the screen never scrolls
    long LineRow = 0;  // the row on which the current line began
    int Column = 0;
    bool PendingWrap = false;
    std::size_t LineLength = 0;  // characters written since the line began
    bool TypedLine = false;      // the line began with ':'
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    if (Size == 0) return 0;
    static const int WidthsA[] = {0, 1, 2, 3, 10, 40, 80, 132};
    const bool Sequences = (DataP[0] & 1) != 0;
    const int Width = WidthsA[(DataP[0] >> 1) & 7];
    MemoryBytes Bytes(DataP + 1, Size - 1);
    FuzzConsole Console(Bytes, Sequences, Width);
    EXPECT(picmask_tester::RunDialogue(Console) == 1);
    return 0;
}
