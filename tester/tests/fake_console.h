// A scripted console: picture lines and keys come from lists, and what the
// dialogue writes is kept both as a log and on an emulated screen that wraps
// like a VT100 (a character in the last column leaves the cursor on that row
// until the next one is written).
#ifndef PICMASK_TESTER_FAKE_CONSOLE_H
#define PICMASK_TESTER_FAKE_CONSOLE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console.h"

namespace picmask_tester {

class FakeConsole final : public Console {
public:
    // Width 0 makes an output that is not a screen.
    explicit FakeConsole(std::vector<std::string> LinesA = {}, std::vector<int> KeysA = {}, int Width = 80)
        : Lines(LinesA.begin(), LinesA.end()), Keys(KeysA.begin(), KeysA.end()), Columns(Width) {}

    int ReadKey() override {
        if (Keys.empty()) return KeyEnd;
        int Key = Keys.front();
        Keys.pop_front();
        return Key;
    }

    // A line is given as it is read: cut to the buffer when it does not fit.
    LineStatus ReadLine(char* BufferA, std::size_t Size) override {
        if (Lines.empty()) return LineStatus::End;
        std::string Line = Lines.front();
        Lines.pop_front();
        const std::size_t Kept = std::min(Line.size(), Size - 1);
        std::memcpy(BufferA, Line.data(), Kept);
        BufferA[Kept] = '\0';
        if (Kept < Line.size()) return LineStatus::TooLong;
        if (Line.find('\0') != std::string::npos) return LineStatus::HoldsNul;
        return LineStatus::Line;
    }

    void Write(const char* TextP) override { Show(TextP); }
    void Beep() override { Log += "<beep>"; }
    int Width() override { return Columns; }

    void ClearRows(int RowsUp) override {
        Log += "<clear " + std::to_string(RowsUp) + ">";
        if (Columns <= 0) ADD_FAILURE() << "cursor moved on an output that is not a screen";
        if (RowsUp > Row) ADD_FAILURE() << "moved " << RowsUp << " rows up from row " << Row;
        Row = std::max(0, Row - RowsUp);
        Column = 0;
        PendingWrap = false;
        Rows.resize(static_cast<std::size_t>(Row) + 1);
        Rows[static_cast<std::size_t>(Row)].clear();
    }

    // The screen's rows, joined by '\n'.
    std::string Screen() const {
        std::string Text;
        for (std::size_t I = 0; I < Rows.size(); ++I) Text += (I > 0 ? "\n" : "") + Rows[I];
        return Text;
    }

    std::string Log;
    std::size_t KeysLeft() const { return Keys.size(); }

private:
    void Show(const char* TextP) {
        Log += TextP;
        if (Columns > 0)
            for (; *TextP != '\0'; ++TextP) Put(*TextP);
    }

    void Put(char C) {
        if (C == '\n' || PendingWrap) {
            ++Row;
            Column = 0;
            PendingWrap = false;
        }
        Rows.resize(std::max(Rows.size(), static_cast<std::size_t>(Row) + 1));
        if (C == '\n') return;
        std::string& RowR = Rows[static_cast<std::size_t>(Row)];
        RowR.resize(std::max(RowR.size(), static_cast<std::size_t>(Column) + 1), ' ');
        RowR[static_cast<std::size_t>(Column)] = C;
        if (Column == Columns - 1) PendingWrap = true;
        else ++Column;
    }

    std::deque<std::string> Lines;
    std::deque<int> Keys;
    int Columns;
    std::vector<std::string> Rows{""};
    int Row = 0;
    int Column = 0;
    bool PendingWrap = false;
};

}  // namespace picmask_tester

#endif
