// kpat check: reports every value that is not complete, or counts them.
#include <cstdio>
#include <memory>
#include <new>

#include <kpat/picture.h>
#include <kpat/value.h>

#include "commands.h"
#include "compiled_picture.h"
#include "exit_status.h"
#include "input_files.h"
#include "messages.h"

namespace kpat_command {

namespace {

// Lines are held up to this length; a longer line is checked as a stream.
constexpr std::size_t kHeldLineLimit = 64 * 1024;

struct Counts {
    unsigned long long Complete = 0;
    unsigned long long Incomplete = 0;
    unsigned long long Refused = 0;
};

// Checks values a character at a time, so a line of any length is checked
// in full. The line is kept while it fits; a longer one is also replayed into
// a second copy of the picture as it goes, which then holds the state from
// which to tell what was expected.
class LineChecker final : public InputHandler {
public:
    LineChecker(KPAT_PictureClass& Picture, KPAT_PictureClass& Shadow, bool CountOnly)
        : dPicture(Picture), dShadow(Shadow), dCountOnly(CountOnly) {}

    bool ReadInput(LineReader& In, const char* NameP) override {
        bool AllComplete = true;
        unsigned long long Line = 0;
        for (int Byte = In.Get(); Byte != EOF; Byte = In.Get()) {
            ++Line;
            StartLine();
            for (; !In.AtLineEnd(Byte); Byte = In.Get()) {
                if (Byte == EOF) break;
                Offer(static_cast<char>(Byte));
            }
            if (!EndLine(NameP, Line)) AllComplete = false;
            if (Byte == EOF) break;
        }
        return AllComplete;
    }

    const Counts& Totals() const { return dCounts; }

private:
    void StartLine() {
        dPicture.ResetState();
        dHeld = 0;
        dShadowUsed = false;
        dPosition = 0;
        dRefused = false;
    }

    void Offer(char Letter) {
        if (dRefused) return;
        KPAT_FlagsType Flags = 0;
        if (dPicture.ProcessLetter(Letter, &Flags, False, nullptr, 0) == 0) {
            dRefused = true;
            dRefusedLetter = Letter;
            return;
        }
        if (dHeld == sizeof dHeldA) Flush();
        dHeldA[dHeld++] = Letter;
        ++dPosition;
    }

    // Hands the held characters to the second picture.
    void Flush() {
        if (!dShadowUsed) dShadow.ResetState();
        dShadowUsed = true;
        KPAT_FlagsType Flags = 0;
        for (std::size_t Index = 0; Index < dHeld; ++Index) {
            dShadow.ProcessLetter(dHeldA[Index], &Flags, False, nullptr, 0);
        }
        dHeld = 0;
    }

    bool EndLine(const char* NameP, unsigned long long Line) {
        bool Complete = false;
        if (!dRefused) {
            KPAT_FlagsType Flags = 0;
            dPicture.ProcessLetter('\r', &Flags, False, nullptr, 0);
            Complete = (Flags & KPAT_DoneBit) != 0;
        }
        if (Complete) {
            ++dCounts.Complete;
            return true;
        }
        ++(dRefused ? dCounts.Refused : dCounts.Incomplete);
        if (dCountOnly) return false;
        char ReasonA[kpat::ReasonSize];
        if (dShadowUsed) {
            Flush();
            kpat::DescribeNext(dShadow, ReasonA, sizeof ReasonA);
        } else {
            kpat::DescribeAfter(dPicture, dHeldA, dHeld, ReasonA, sizeof ReasonA);
        }
        if (dRefused) {
            std::printf("%s:%llu:%zu: %s, not %s\n", NameP, Line, dPosition + 1, ReasonA,
                        Quoted(dRefusedLetter).c_str());
        } else {
            std::printf("%s:%llu:%zu: incomplete, %s\n", NameP, Line, dPosition + 1, ReasonA);
        }
        return false;
    }

    KPAT_PictureClass& dPicture;
    KPAT_PictureClass& dShadow;
    bool dCountOnly;
    Counts dCounts;
    char dHeldA[kHeldLineLimit];
    std::size_t dHeld = 0;
    bool dShadowUsed = false;
    std::size_t dPosition = 0;  // characters taken so far in the line
    bool dRefused = false;
    char dRefusedLetter = 0;
};

}  // namespace

int RunCheck(const CommandLine& Line) {
    std::unique_ptr<KPAT_PictureClass> Picture = CompilePicture(Line.PictureTextP, stderr);
    if (!Picture) return kError;
    std::unique_ptr<KPAT_PictureClass> Shadow = CompileCopy(Line.PictureTextP);
    if (!Shadow) return kError;
    std::unique_ptr<LineChecker> Checker(
        new (std::nothrow) LineChecker(*Picture, *Shadow, Line.CountOnly));
    std::unique_ptr<LineReader> Reader(new (std::nothrow) LineReader);
    if (!Checker || !Reader) return ReportOutOfMemory();

    const int Status = ReadEachInput(Line, *Reader, *Checker);
    if (Line.CountOnly) {
        const Counts& Totals = Checker->Totals();
        std::printf("%llu complete, %llu incomplete, %llu refused\n", Totals.Complete,
                    Totals.Incomplete, Totals.Refused);
    }
    return Status;
}

}  // namespace kpat_command
