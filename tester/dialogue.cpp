#include "dialogue.h"

#include <kpat/picture.h>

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

constexpr int EscapeKey = 27;
constexpr int BackspaceKey = 8;
constexpr int DeleteKey = 127;  // what the Backspace key of most terminals sends
constexpr int EnterKey = 13;
constexpr int LineFeedKey = 10;  // Enter from a pipe or Ctrl-J

enum class Outcome { Typing, InputComplete, Quit };

class Session {
public:
    explicit Session(Console& ConsoleR) : Con(ConsoleR) {}

    int Run() {
        // Locals rather than members, so that an overrun is caught as one.
        char PictureA[BufferSize];
        char ResultA[BufferSize];
        for (;;) {
            Print("\nEnter picture >");
            LineStatus Status = Con.ReadLine(PictureA, sizeof PictureA);
            if (Status == LineStatus::End) return ExitStatus;
            std::unique_ptr<KPAT_PictureClass> PictureP;
            if (Status == LineStatus::Line) PictureP.reset(new (std::nothrow) KPAT_PictureClass(PictureA));
            if (PictureP == nullptr || PictureP->valid != True) {
                Print("Error - invalid picture\n");
                continue;
            }
            Print("\n:");
            ResultA[0] = '\0';
            if (Type(*PictureP, ResultA) == Outcome::Quit) return ExitStatus;
        }
    }

private:
    Outcome Type(KPAT_PictureClass& PictureR, char* ResultA) {
        for (;;) {
            int Key = Con.ReadKey();
            Outcome Result = Outcome::Typing;
            if (Key == KeyEnd || Key == EscapeKey) {
                Result = Outcome::Quit;
            } else if (Key == KeyIgnored) {
                Con.Beep();  // never offered, so the picture's state is unchanged
            } else if (Key == BackspaceKey || Key == DeleteKey) {
                Backspace(PictureR, ResultA);
            } else {
                Result = Offer(PictureR, ResultA, Key == LineFeedKey ? EnterKey : Key);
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
        if (Key == 0 || (Room < 1 && Key != EnterKey)) {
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
        Print(MessageA);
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
            Print("\n:");  // no cursor movement: the line is written anew below
        } else {
            Con.ClearRows(Column > 0 ? (Column - 1) / Width : 0);
            Column = 0;
            Print(":");
        }
        Write(ResultA);
    }

    void Print(const char* TextP) {
        Con.Print(TextP);
        Track(TextP);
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
