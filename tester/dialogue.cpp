#include "dialogue.h"

#include <picmask/picture.h>
#include <picmask/value.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace picmask_tester {
namespace {

constexpr std::size_t BufferSize = 100;  // picture line and typed text, NUL included
constexpr int MaxLettersPerKey = 50;     // a letter and the literals filled in after it
constexpr int ExitStatus = 1;

enum class Outcome { Typing, InputComplete, Quit };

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
    // diagnosis as the picmask command gives it (the column and the reason, then
    // the picture with a caret under the column). Allocates nothing.
    void SayWhy(LineStatus Status, const char* PictureP) {
        // The picture's bytes shown as up to 4 characters each, and the caret line.
        char MessageA[8 * BufferSize + 64];
        if (Status == LineStatus::TooLong) {
            std::snprintf(MessageA, sizeof MessageA, "the picture line is longer than %zu characters\n",
                          BufferSize - 1);
            Write(MessageA);
            return;
        }
        // A line that holds a NUL is diagnosed up to its first NUL, where a
        // picture cannot go on.
        const std::size_t Length = std::strlen(PictureP) + (Status == LineStatus::HoldsNul ? 1 : 0);
        const picmask::Diagnosis Diagnosis = picmask::DiagnosePicture(PictureP, Length);
        if (Diagnosis.Compiles) {
            Write("out of memory\n");  // the picture compiles, but could not be built
            return;
        }
        picmask::DescribeDiagnosis(Diagnosis, MessageA, sizeof MessageA);
        Write(MessageA);
        Write("\n");
        // The caret lines as one text, gathered in the message buffer.
        struct Gathered {
            char* TextP;
            std::size_t Used;
            std::size_t Room;
        } Lines{MessageA, 0, sizeof MessageA - 1};
        picmask::WriteCaretLines(PictureP, Length, Diagnosis.Column,
                              [](void* LinesP, const char* TextP, std::size_t TextLength) {
                                  Gathered& Into = *static_cast<Gathered*>(LinesP);
                                  const std::size_t Taken = std::min(TextLength, Into.Room - Into.Used);
                                  std::memcpy(Into.TextP + Into.Used, TextP, Taken);
                                  Into.Used += Taken;
                              },
                              &Lines);
        MessageA[Lines.Used] = '\0';
        Write(MessageA);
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

}  // namespace picmask_tester
