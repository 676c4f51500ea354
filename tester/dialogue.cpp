#include "dialogue.h"

#include <kpat/picture.h>
#include <kpat/value.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace kpat_tester {
namespace {

constexpr std::size_t BufferSize = 100;  // picture line and typed text, NUL included
constexpr int MaxLettersPerKey = 50;     // a letter and the literals filled in after it
constexpr int ExitStatus = 1;
constexpr char Indent[] = "    ";         // before the picture and the caret of a diagnosis, as kpat writes them

enum class Outcome { Typing, InputComplete, Quit };

// Appends Byte to Out at Length as the kpat command shows the bytes of a
// picture: as reasons show them, but a quote as itself. Out needs room for
// 4 more bytes and the NUL.
std::size_t AppendShown(char* Out, std::size_t Length, unsigned char Byte) {
    if (Byte != '\'') return Length + kpat::EscapeByte(Byte, Out + Length);
    Out[Length] = '\'';
    Out[Length + 1] = '\0';
    return Length + 1;
}

class Session {
public:
    explicit Session(Console& ConsoleR) : Con(ConsoleR) {}

    int Run() {
        // Locals rather than members, so that an overrun is caught as one.
        char PictureA[BufferSize];
        char ResultA[BufferSize];
        for (;;) {
            Write("\nEnter picture >");
            LineStatus Status = Con.ReadLine(PictureA, sizeof PictureA);
            // A line that begins with Escape ends the program, as Escape does while typing.
            if (Status == LineStatus::End || PictureA[0] == KeyEscape) return ExitStatus;
            std::unique_ptr<KPAT_PictureClass> PictureP;
            if (Status == LineStatus::Line) PictureP.reset(new (std::nothrow) KPAT_PictureClass(PictureA));
            if (PictureP == nullptr || PictureP->valid != True) {
                Write("Error - invalid picture\n");
                PictureP.reset();
                SayWhy(Status, PictureA);
                continue;
            }
            Write("\n:");
            ResultA[0] = '\0';
            if (Type(*PictureP, ResultA) == Outcome::Quit) return ExitStatus;
        }
    }

private:
    // Why the line is no picture: for a line that the compiler refuses, its
    // diagnosis as the kpat command gives it (the column and the reason, then
    // the picture with a caret under the column). Allocates nothing.
    void SayWhy(LineStatus Status, const char* PictureP) {
        char MessageA[4 * BufferSize + 64];  // the picture's bytes shown as up to 4 characters each
        if (Status == LineStatus::TooLong) {
            std::snprintf(MessageA, sizeof MessageA, "the picture line is longer than %zu characters\n",
                          BufferSize - 1);
            Write(MessageA);
            return;
        }
        if (Status == LineStatus::HoldsNul) {
            Write("the picture line holds a NUL byte\n");
            return;
        }
        const kpat::Diagnosis Diagnosis = kpat::DiagnosePicture(PictureP);
        if (Diagnosis.Compiles) {
            Write("out of memory\n");  // the picture compiles, but could not be built
            return;
        }
        std::snprintf(MessageA, sizeof MessageA, "picture does not compile at column %zu: %s\n", Diagnosis.Column,
                      Diagnosis.Reason);
        Write(MessageA);
        // The caret goes under the shown form of the byte at the column.
        const std::size_t Length = std::strlen(PictureP);
        const std::size_t Before = std::min(Diagnosis.Column - 1, Length);
        std::size_t Shown = 0;
        std::size_t CaretAt = 0;
        MessageA[0] = '\0';
        for (std::size_t Index = 0; Index < Length; ++Index) {
            if (Index == Before) CaretAt = Shown;
            Shown = AppendShown(MessageA, Shown, static_cast<unsigned char>(PictureP[Index]));
        }
        if (Before == Length) CaretAt = Shown;
        WriteIndented(MessageA);
        std::memset(MessageA, ' ', CaretAt);
        std::memcpy(MessageA + CaretAt, "^", 2);
        WriteIndented(MessageA);
    }

    void WriteIndented(const char* TextP) {
        Write(Indent);
        Write(TextP);
        Write("\n");
    }

    Outcome Type(KPAT_PictureClass& PictureR, char* ResultA) {
        for (;;) {
            int Key = Con.ReadKey();
            Outcome Result = Outcome::Typing;
            if (Key == KeyEnd || Key == KeyEscape) {
                Result = Outcome::Quit;
            } else if (Key == KeyIgnored) {
                Con.Beep();  // never offered, so the picture's state is unchanged
            } else if (Key == KeyBackspace || Key == KeyDelete) {
                Backspace(PictureR, ResultA);
            } else {
                Result = Offer(PictureR, ResultA, Key == KeyLineFeed ? KeyEnter : Key);
            }
            if (Result != Outcome::Typing) return Result;
        }
    }

    Outcome Offer(KPAT_PictureClass& PictureR, char* ResultA, int Key) {
        std::size_t Length = std::strlen(ResultA);
        int Room = static_cast<int>(BufferSize - 1 - Length);  // characters that still fit before the NUL
        // A NUL cannot be part of a NUL-terminated text, and a letter needs
        // room for itself; such keys are refused without asking the picture.
        // Enter stores nothing and is always offered.
        if (Key == KeyNul || (Room < 1 && Key != KeyEnter)) {
            Con.Beep();
            return Outcome::Typing;
        }
        char* CursorP = ResultA + Length;
        KPAT_FlagsType Flags = 0;
        int Stored = PictureR.ProcessLetter(static_cast<char>(Key), &Flags, True,
                                            Room >= 1 ? CursorP : nullptr,
                                            std::min(Room, MaxLettersPerKey));
        if (Stored > 0) {
            Write(CursorP);
            return Outcome::Typing;
        }
        if ((Flags & KPAT_DoneBit) != 0) return Outcome::InputComplete;
        Con.Beep();
        // The refused letter may have moved the tree on: rebuild it from the text.
        Replay(PictureR, ResultA);
        return Outcome::Typing;
    }

    void Backspace(KPAT_PictureClass& PictureR, char* ResultA) {
        std::size_t Length = std::strlen(ResultA);
        if (Length == 0) return;
        ResultA[Length - 1] = '\0';
        if (Replay(PictureR, ResultA)) Redraw(ResultA);
    }

    // Returns false, after saying so, when the replay stopped.
    bool Replay(KPAT_PictureClass& PictureR, char* ResultA) {
        KPAT_FlagsType Flags = 0;
        char* BadP = PictureR.ReprocessString(ResultA, &Flags);
        if (BadP == nullptr) return true;
        char MessageA[32];
        std::snprintf(MessageA, sizeof MessageA, "\nBad reparse at %c\n", *BadP);
        Write(MessageA);
        return false;
    }

    // Shows ':' and the text once, in place of the rows that the line has
    // taken so far. The line began at column 1, so its last character is on
    // row (Column - 1) / Width below the first: a terminal that has just
    // filled the last column keeps the cursor on that row until the next
    // character is written.
    void Redraw(const char* ResultA) {
        int Width = Con.Width();
        if (Width <= 0) {
            Write("\n:");  // no cursor movement: the line is written anew below
        } else {
            Con.ClearRows(Column > 0 ? (Column - 1) / Width : 0);
            Column = 0;
            Write(":");
        }
        Write(ResultA);
    }

    void Write(const char* TextP) {
        Con.Write(TextP);
        Track(TextP);
    }

    // Counts the characters written since the last line end.
    void Track(const char* TextP) {
        for (; *TextP != '\0'; ++TextP) Column = *TextP == '\n' ? 0 : Column + 1;
    }

    Console& Con;
    int Column = 0;
};

}  // namespace

int RunDialogue(Console& ConsoleR) { return Session(ConsoleR).Run(); }

}  // namespace kpat_tester
