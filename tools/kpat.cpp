// kpat: check, format and explain values and pictures from the command line.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <kpat/lint.h>
#include <kpat/picture.h>
#include <kpat/value.h>

#ifndef KPAT_VERSION
#define KPAT_VERSION "unknown"
#endif

namespace {

enum ExitStatus { kAllComplete = 0, kSomeNot = 1, kUsage = 2 };

// Lines are held up to this length; a longer line is checked as a stream
// and refused by format.
constexpr std::size_t kLineLimit = 64 * 1024;
// Room for the text one formatted line may grow to.
constexpr std::size_t kFormatLimit = 1024 * 1024;

const char kUsageText[] =
    "Usage: kpat check [--count] PICTURE [FILE...]\n"
    "       kpat format PICTURE [FILE...]\n"
    "       kpat explain PICTURE\n"
    "       kpat lint PICTURE\n"
    "\n"
    "Checks values against a picture (an input mask such as '(###) ###-####'),\n"
    "formats raw values into the picture's form, or shows how a picture is read.\n"
    "Values are read one a line from each FILE, or from standard input when there\n"
    "is none or FILE is '-'; lines may end in LF or CRLF.\n"
    "\n"
    "  check    prints FILE:LINE:COLUMN: reason for every value that is not\n"
    "           complete, and nothing for those that are\n"
    "  format   prints every line formatted; lines that cannot be formatted, or\n"
    "           come out incomplete, are reported on standard error\n"
    "  explain  prints the compiled picture as a tree, one element a line, and\n"
    "           the lint's warnings under it\n"
    "  lint     warns of parts of the picture that cannot do what they seem to:\n"
    "           alternatives never chosen, optional parts and repetitions that\n"
    "           take what follows them, text the compiler leaves out, ...\n"
    "\n"
    "Options:\n"
    "  -c, --count    with check: print the number of complete, incomplete and\n"
    "                 refused values instead of the reports\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "Use '--' before a picture that begins with '-'.\n"
    "\n"
    "Exit status: 0 every value complete, 1 some value not complete, 2 usage\n"
    "error, a picture that does not compile, or a file that cannot be read.\n"
    "lint: 0 no warning, 1 warnings, 2 the picture does not compile.\n";

int UsageError(const char* MessageP, const char* DetailP = nullptr) {
    std::fprintf(stderr, "kpat: %s%s%s\nTry 'kpat --help'.\n", MessageP, DetailP ? " " : "",
                 DetailP ? DetailP : "");
    return kUsage;
}

// Bytes of a name or a picture as the reasons show them, quotes left as they are.
std::string Escaped(const char* TextP, std::size_t Length) {
    std::string Text;
    char EscapedA[5];
    for (std::size_t Index = 0; Index < Length; ++Index) {
        const unsigned char Byte = static_cast<unsigned char>(TextP[Index]);
        if (Byte == '\'') {
            Text += '\'';
        } else {
            Text.append(EscapedA, kpat::EscapeByte(Byte, EscapedA));
        }
    }
    return Text;
}

// A refused character, quoted as the reasons quote what was expected.
std::string Quoted(char Byte) {
    char EscapedA[5];
    const std::size_t Length = kpat::EscapeByte(static_cast<unsigned char>(Byte), EscapedA);
    return "'" + std::string(EscapedA, Length) + "'";
}

// The picture, and a caret under the byte at Column.
void PrintCaret(std::FILE* OutP, const char* PictureP, std::size_t Column) {
    const std::size_t Length = std::strlen(PictureP);
    const std::size_t Before = Column - 1 < Length ? Column - 1 : Length;
    const std::string Shown = Escaped(PictureP, Length);
    // The caret goes under the escaped form of the byte at the column.
    const std::size_t CaretAt = Escaped(PictureP, Before).size();
    std::fprintf(OutP, "    %s\n    %*s^\n", Shown.c_str(), static_cast<int>(CaretAt), "");
}

// The picture with a caret under the column at which compiling failed.
void PrintDiagnosis(std::FILE* OutP, const char* PictureP, const kpat::Diagnosis& Diagnosis) {
    std::fprintf(OutP, "kpat: picture does not compile at column %zu: %s\n", Diagnosis.Column,
                 Diagnosis.Reason);
    PrintCaret(OutP, PictureP, Diagnosis.Column);
}

// Reads a stream a buffer at a time; memory stays the same for any size.
class Reader {
public:
    explicit Reader(std::FILE* FileP) : dFileP(FileP) {}
    int Get() {
        if (dNext == dEnd && !Fill()) return EOF;
        return static_cast<unsigned char>(dBufferA[dNext++]);
    }
    int Peek() {
        if (dNext == dEnd && !Fill()) return EOF;
        return static_cast<unsigned char>(dBufferA[dNext]);
    }
    bool Failed() const { return std::ferror(dFileP) != 0; }
    // The error of the failed read, kept before anything else can change errno.
    int Error() const { return dError; }

private:
    bool Fill() {
        dNext = 0;
        dEnd = std::fread(dBufferA, 1, sizeof dBufferA, dFileP);
        if (dEnd == 0 && std::ferror(dFileP)) dError = errno;
        return dEnd > 0;
    }
    std::FILE* dFileP;
    int dError = 0;
    char dBufferA[64 * 1024];
    std::size_t dNext = 0;
    std::size_t dEnd = 0;
};

// Reads the next line's end: true for LF, CRLF, or a CR at the end of the
// stream. A '\r' anywhere else is a character of the value.
bool AtLineEnd(Reader& In, int Byte) {
    if (Byte == '\n') return true;
    if (Byte != '\r') return false;
    const int Next = In.Peek();
    if (Next == '\n') In.Get();
    return Next == '\n' || Next == EOF;
}

struct Counts {
    unsigned long long Complete = 0;
    unsigned long long Incomplete = 0;
    unsigned long long Refused = 0;
};

// Checks values a character at a time, so a line of any length is checked
// in full. The line is kept while it fits; a longer one is also replayed into
// a second copy of the picture as it goes, which then holds the state from
// which to tell what was expected.
class Checker {
public:
    Checker(KPAT_PictureClass& Picture, KPAT_PictureClass& Shadow, bool CountOnly)
        : dPicture(Picture), dShadow(Shadow), dCountOnly(CountOnly) {}

    // Returns false when some value was not complete.
    bool Run(Reader& In, const char* NameP) {
        bool AllComplete = true;
        unsigned long long Line = 0;
        for (int Byte = In.Get(); Byte != EOF; Byte = In.Get()) {
            ++Line;
            StartLine();
            for (; !AtLineEnd(In, Byte); Byte = In.Get()) {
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
    char dHeldA[kLineLimit];
    std::size_t dHeld = 0;
    bool dShadowUsed = false;
    std::size_t dPosition = 0;  // characters taken so far in the line
    bool dRefused = false;
    char dRefusedLetter = 0;
};

// Formats whole lines; a line must fit in kLineLimit.
class Formatter {
public:
    explicit Formatter(KPAT_PictureClass& Picture) : dPicture(Picture) {}

    bool Run(Reader& In, const char* NameP) {
        bool AllComplete = true;
        unsigned long long Line = 0;
        for (int Byte = In.Get(); Byte != EOF; Byte = In.Get()) {
            ++Line;
            std::size_t Length = 0;
            bool TooLong = false;
            for (; !AtLineEnd(In, Byte); Byte = In.Get()) {
                if (Byte == EOF) break;
                if (Length == sizeof dLineA) TooLong = true;
                else dLineA[Length++] = static_cast<char>(Byte);
            }
            if (TooLong) {
                std::fprintf(stderr, "%s:%llu: line longer than %zu bytes, not formatted\n", NameP,
                             Line, kLineLimit);
                AllComplete = false;
            } else if (!FormatLine(NameP, Line, Length)) {
                AllComplete = false;
            }
            if (Byte == EOF) break;
        }
        return AllComplete;
    }

private:
    bool FormatLine(const char* NameP, unsigned long long Line, std::size_t Length) {
        const kpat::FormatResult Result =
            kpat::FormatValue(dPicture, dLineA, Length, dOutputA, sizeof dOutputA);
        if (Result.CheckDisagrees) {
            ReportDisagreement(NameP, Line, Result);
            return false;
        }
        if (Result.Status != kpat::ValueStatus::Refused) {
            std::fwrite(dOutputA, 1, Result.Length, stdout);
            std::fputc('\n', stdout);
            if (Result.Status == kpat::ValueStatus::Complete) return true;
        }
        // Reports go after the text, and stdout first, so that both read in order.
        std::fflush(stdout);
        if (Result.OutputFull) {
            std::fprintf(stderr, "%s:%llu:%zu: formatted text longer than %zu bytes\n", NameP, Line,
                         Result.Position + 1, kFormatLimit - 1);
            return false;
        }
        // FormatValue left the picture where the typing stopped.
        char ReasonA[kpat::ReasonSize];
        kpat::DescribeNext(dPicture, ReasonA, sizeof ReasonA);
        if (Result.Status == kpat::ValueStatus::Refused) {
            std::fprintf(stderr, "%s:%llu:%zu: %s, not %s\n", NameP, Line, Result.Position + 1,
                         ReasonA, Quoted(dLineA[Result.Position]).c_str());
        } else {
            std::fprintf(stderr, "%s:%llu:%zu: incomplete, %s\n", NameP, Line, Result.Position + 1,
                         ReasonA);
        }
        return false;
    }

    // The formatted text is not what check would accept as formatting said:
    // it is not printed, and the report tells where check parts from it, at
    // a column of the formatted text.
    void ReportDisagreement(const char* NameP, unsigned long long Line, const kpat::FormatResult& Result) {
        std::fflush(stdout);
        const kpat::CheckResult& Checked = Result.Checked;
        char ReasonA[kpat::ReasonSize];
        kpat::DescribeAfter(dPicture, dOutputA, Checked.Position, ReasonA, sizeof ReasonA);
        const std::string Text = Escaped(dOutputA, Result.Length);
        std::fprintf(stderr, "%s:%llu:%zu: formatted as '%s', ", NameP, Line, Checked.Position + 1,
                     Text.c_str());
        switch (Checked.Status) {
            case kpat::ValueStatus::Refused:
                std::fprintf(stderr, "which check refuses at column %zu: %s, not %s\n",
                             Checked.Position + 1, ReasonA, Quoted(dOutputA[Checked.Position]).c_str());
                break;
            case kpat::ValueStatus::Incomplete:
                std::fprintf(stderr, "which check finds incomplete: %s\n", ReasonA);
                break;
            case kpat::ValueStatus::Complete:
                if (Result.Status == kpat::ValueStatus::Complete) {
                    std::fprintf(stderr, "which reads back another way: formatting it again changes it\n");
                } else {
                    std::fprintf(stderr, "which check finds complete though formatting did not complete it\n");
                }
                break;
        }
    }

    KPAT_PictureClass& dPicture;
    char dLineA[kLineLimit];
    char dOutputA[kFormatLimit];
};

void WriteOut(void*, const char* TextP, std::size_t Length) { std::fwrite(TextP, 1, Length, stdout); }

// ---- lint ----

// One warning: its column and sentence, the picture with a caret, the fix.
void PrintWarning(void* PictureP, const kpat::LintWarning& Warning) {
    std::printf("warning at column %zu: %s\n", Warning.Column, Warning.Message);
    PrintCaret(stdout, static_cast<const char*>(PictureP), Warning.Column);
    if (Warning.Fix[0] != '\0') std::printf("    fix: %s\n", Warning.Fix);
}

// Warns about a picture that compiles: 0 without warnings, 1 with some.
int LintCompiledPicture(const char* PictureTextP) {
    const kpat::LintSummary Summary = kpat::LintPicture(PictureTextP, PrintWarning, const_cast<char*>(PictureTextP));
    if (Summary.OutOfMemory) std::fprintf(stderr, "kpat: out of memory, not every question was asked\n");
    return Summary.Warnings > 0 ? kSomeNot : kAllComplete;
}

// explain: the tree, then the warnings under it.
int ExplainCommand(const KPAT_PictureClass& Picture, const char* PictureTextP) {
    kpat::ExplainPicture(Picture, WriteOut, nullptr);
    std::fflush(stdout);
    LintCompiledPicture(PictureTextP);
    return kAllComplete;
}

// Runs Action on every named file, or on standard input; 2 when a file
// could not be read, else 0 or 1 as the values were.
template <class Action>
int ForEachInput(int Count, char** NamesPP, Action& Run) {
    int Status = kAllComplete;
    auto One = [&](std::FILE* FileP, const char* NameP) {
        std::unique_ptr<Reader> In(new (std::nothrow) Reader(FileP));
        if (!In) {
            std::fprintf(stderr, "kpat: out of memory\n");
            Status = kUsage;
            return;
        }
        // A name with a line end or other control bytes must not split a report.
        const std::string Shown = Escaped(NameP, std::strlen(NameP));
        const bool AllComplete = Run.Run(*In, Shown.c_str());
        if (In->Failed()) {
            std::fprintf(stderr, "kpat: error reading '%s': %s\n", Shown.c_str(),
                         std::strerror(In->Error()));
            Status = kUsage;
        } else if (!AllComplete && Status == kAllComplete) {
            Status = kSomeNot;
        }
    };
    if (Count == 0) {
        One(stdin, "<stdin>");
        return Status;
    }
    for (int Index = 0; Index < Count; ++Index) {
        const char* NameP = NamesPP[Index];
        if (std::strcmp(NameP, "-") == 0) {
            One(stdin, "<stdin>");
            continue;
        }
        std::FILE* FileP = std::fopen(NameP, "rb");
        if (FileP == nullptr) {
            std::fprintf(stderr, "kpat: cannot open '%s': %s\n",
                         Escaped(NameP, std::strlen(NameP)).c_str(), std::strerror(errno));
            Status = kUsage;
            continue;
        }
        One(FileP, NameP);
        std::fclose(FileP);
    }
    return Status;
}

int Main(int argc, char** argv) {
    static const option LongOptionsA[] = {
        {"count", no_argument, nullptr, 'c'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    bool CountOnly = false;
    opterr = 0;
    for (int Option; (Option = getopt_long(argc, argv, "chV", LongOptionsA, nullptr)) != -1;) {
        switch (Option) {
            case 'c':
                CountOnly = true;
                break;
            case 'h':
                std::fputs(kUsageText, stdout);
                return kAllComplete;
            case 'V':
                std::printf("kpat %s\n", KPAT_VERSION);
                return kAllComplete;
            default: {
                // A long option is named as written; a short one by its letter,
                // which need not be the last of its cluster.
                const char* ArgumentP = argv[optind - 1];
                if (std::strncmp(ArgumentP, "--", 2) == 0) return UsageError("bad option", ArgumentP);
                const std::string Short = std::string("-") + static_cast<char>(optopt) +
                                          " (put '--' before a picture that begins with '-')";
                return UsageError("unknown option", Short.c_str());
            }
        }
    }
    if (optind >= argc) return UsageError("missing command: check, format, explain or lint");
    const std::string Command = argv[optind++];
    if (Command != "check" && Command != "format" && Command != "explain" && Command != "lint") {
        return UsageError("unknown command", Command.c_str());
    }
    if (optind >= argc) return UsageError("missing PICTURE after", Command.c_str());
    const char* PictureTextP = argv[optind++];
    if (CountOnly && Command != "check") return UsageError("--count goes with check only");
    if ((Command == "explain" || Command == "lint") && optind < argc) {
        return UsageError((Command + " takes one PICTURE only").c_str());
    }

    std::unique_ptr<KPAT_PictureClass> Picture(new (std::nothrow) KPAT_PictureClass(PictureTextP));
    if (!Picture) {
        std::fprintf(stderr, "kpat: out of memory\n");
        return kUsage;
    }
    if (!Picture->valid) {
        const kpat::Diagnosis Diagnosis = kpat::DiagnosePicture(PictureTextP);
        // explain's and lint's answer is the diagnosis; for the others it is an error.
        const bool Answer = Command == "explain" || Command == "lint";
        PrintDiagnosis(Answer ? stdout : stderr, PictureTextP, Diagnosis);
        return kUsage;
    }
    if (Command == "explain") return ExplainCommand(*Picture, PictureTextP);
    if (Command == "lint") return LintCompiledPicture(PictureTextP);

    const int FileCount = argc - optind;
    char** NamesPP = argv + optind;
    if (Command == "format") {
        std::unique_ptr<Formatter> Format(new (std::nothrow) Formatter(*Picture));
        if (!Format) {
            std::fprintf(stderr, "kpat: out of memory\n");
            return kUsage;
        }
        return ForEachInput(FileCount, NamesPP, *Format);
    }
    std::unique_ptr<KPAT_PictureClass> Shadow(new (std::nothrow) KPAT_PictureClass(PictureTextP));
    std::unique_ptr<Checker> Check(Shadow ? new (std::nothrow) Checker(*Picture, *Shadow, CountOnly)
                                          : nullptr);
    if (!Check) {
        std::fprintf(stderr, "kpat: out of memory\n");
        return kUsage;
    }
    const int Status = ForEachInput(FileCount, NamesPP, *Check);
    if (CountOnly) {
        const Counts& Totals = Check->Totals();
        std::printf("%llu complete, %llu incomplete, %llu refused\n", Totals.Complete,
                    Totals.Incomplete, Totals.Refused);
    }
    return Status;
}

}  // namespace

int main(int argc, char** argv) {
    const int Status = Main(argc, argv);
    // Output that could not be written is an error, not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kpat: error writing standard output: %s\n", std::strerror(errno));
        return kUsage;
    }
    return Status;
}
