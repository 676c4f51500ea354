// picmask format: prints every line in the picture's form and reports those
// that cannot be formatted or come out incomplete. Forgiving by default (a
// separator with no place in the picture is left out), strict on request;
// with --keep a line that cannot be formatted is printed as it was.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include <picmask/picture.h>
#include <picmask/value.h>

#include "commands.h"
#include "compiled_picture.h"
#include "exit_status.h"
#include "input_files.h"
#include "messages.h"

namespace picmask_command {

namespace {

// The longest line that is formatted.
constexpr std::size_t kLineLimit = 64 * 1024;
// Room for the text one formatted line may grow to.
constexpr std::size_t kFormatLimit = 1024 * 1024;

// Formats whole lines; a line must fit in kLineLimit.
class LineFormatter final : public InputHandler {
public:
    LineFormatter(KPAT_PictureClass& Picture, picmask::FormatMode Mode, bool KeepUnformatted)
        : dPicture(Picture), dMode(Mode), dKeepUnformatted(KeepUnformatted) {}

    int ReadInput(LineReader& In, const char* NameP) override {
        bool AllComplete = true;
        unsigned long long Line = 0;
        for (int Byte = In.Get(); Byte != EOF; Byte = In.Get()) {
            ++Line;
            std::size_t Length = 0;
            bool TooLong = false;
            for (; !In.AtLineEnd(Byte); Byte = In.Get()) {
                if (Byte == EOF) break;
                if (Length < sizeof dLineA) {
                    dLineA[Length++] = static_cast<char>(Byte);
                    continue;
                }
                // Kept, a line too long to format goes out whole, as it streams by.
                if (dKeepUnformatted && !TooLong) std::fwrite(dLineA, 1, Length, stdout);
                if (dKeepUnformatted) std::fputc(Byte, stdout);
                TooLong = true;
            }
            // Each line keeps its own ending: LF, CRLF, or none at the end of the input.
            dEndingP = Byte == EOF ? "" : In.LineEnding();
            if (TooLong) {
                if (dKeepUnformatted) std::fputs(dEndingP, stdout);
                std::fflush(stdout);
                std::fprintf(stderr, "%s:%llu: line longer than %zu bytes, not formatted\n", NameP,
                             Line, kLineLimit);
                AllComplete = false;
            } else if (!FormatLine(NameP, Line, Length)) {
                AllComplete = false;
            }
            if (In.Interactive()) std::fflush(stdout);
            if (Byte == EOF) break;
        }
        return AllComplete ? kAllComplete : kSomeNotComplete;
    }

private:
    void PrintLine(const char* TextP, std::size_t Length) const {
        std::fwrite(TextP, 1, Length, stdout);
        std::fputs(dEndingP, stdout);
    }

    bool FormatLine(const char* NameP, unsigned long long Line, std::size_t Length) {
        dAnswer.Format(dPicture, dLineA, Length, dMode, kFormatLimit - 1);
        if (dAnswer.OutOfMemory()) throw std::bad_alloc();
        // A refused value (an output that check reads otherwise among them)
        // is not the picture's form of the value, so it is not printed.
        if (dAnswer.Status() != picmask::ValueStatus::Refused) {
            PrintLine(dAnswer.Text(), dAnswer.TextLength());
            if (dAnswer.Status() == picmask::ValueStatus::Complete) return true;
        } else if (dKeepUnformatted) {
            PrintLine(dLineA, Length);
        }
        // Reports go after the text, and stdout first, so that both read in order.
        std::fflush(stdout);
        std::fprintf(stderr, "%s:%llu:%zu: %s\n", NameP, Line, dAnswer.Column(), dAnswer.Reason());
        return false;
    }

    KPAT_PictureClass& dPicture;
    picmask::FormatMode dMode;
    bool dKeepUnformatted;
    const char* dEndingP = "\n";
    char dLineA[kLineLimit];
    picmask::ValueAnswer dAnswer;
};

}  // namespace

int RunFormat(const CommandLine& Line) {
    if (!Line.Columns.empty()) return RunColumnFormat(Line);
    std::unique_ptr<KPAT_PictureClass> Picture = CompilePicture(Line.PictureTextP, stderr);
    if (!Picture) return kError;
    std::unique_ptr<LineFormatter> Formatter(new (std::nothrow) LineFormatter(
        *Picture, Line.Strict ? picmask::FormatMode::Strict : picmask::FormatMode::Forgiving, Line.KeepUnformatted));
    std::unique_ptr<LineReader> Reader(new (std::nothrow) LineReader);
    if (!Formatter || !Reader) return ReportOutOfMemory();
    Reader->SkipByteOrderMark();
    return ReadEachInput(Line, *Reader, *Formatter);
}

}  // namespace picmask_command
