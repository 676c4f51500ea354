#include "command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cookbook.h"
#include "exit_status.h"

#ifndef KPAT_VERSION
#define KPAT_VERSION "unknown"
#endif

namespace kpat_command {

namespace {

const char kUsageText[] =
    "Usage: kpat check [--count] [--jobs N] PICTURE [FILE...]\n"
    "       kpat format [--strict] [--keep] PICTURE [FILE...]\n"
    "       kpat explain PICTURE\n"
    "       kpat lint PICTURE\n"
    "       kpat regex [--flavor pcre2|ecmascript|posix] PICTURE\n"
    "       kpat --list-pictures\n"
    "       kpat help [COMMAND]\n"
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
    "  regex    prints an anchored regular expression that accepts exactly the\n"
    "           values check calls complete\n"
    "\n"
    "Options:\n"
    "  -c, --count    with check: print the number of complete, incomplete and\n"
    "                 refused values instead of the reports\n"
    "  -j, --jobs N   with check: share the lines out among N threads; the\n"
    "                 output is the same for any N (default 1)\n"
    "  -s, --strict   with format: type each value as the terminal tester does; a\n"
    "                 separator the picture has no place for (a space, a tab,\n"
    "                 ASCII punctuation) stops formatting instead of being left\n"
    "                 out, as it is by default\n"
    "  -k, --keep     with format: print a line that cannot be formatted as it was\n"
    "                 (it is still reported), so that every input line gives one\n"
    "                 output line\n"
    "  -f, --flavor F with regex: pcre2 (bytes, the default), ecmascript (a\n"
    "                 pattern attribute or RegExp with the 'v' flag) or posix\n"
    "                 (PostgreSQL's ~)\n"
    "  -p, --picture-name NAME\n"
    "                 use the cookbook's picture NAME; no PICTURE is then given\n"
    "  -l, --list-pictures\n"
    "                 list the cookbook's pictures (name, picture, description)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "Use '--' before a picture that begins with '-'.\n"
    "\n"
    "Exit status: 0 every value complete, 1 some value not complete, 2 usage\n"
    "error, a picture that does not compile, or a file that cannot be read.\n"
    "lint: 0 no warning, 1 warnings, 2 the picture does not compile.\n"
    "regex: 0 the expression printed, 2 none (the reason on standard error).\n";

struct CommandName {
    const char* NameP;
    Command What;
};

const CommandName kCommandsA[] = {
    {"check", Command::Check},
    {"format", Command::Format},
    {"explain", Command::Explain},
    {"lint", Command::Lint},
    {"regex", Command::Regex},
};

struct FlavorName {
    const char* NameP;
    kpat::RegexFlavor Flavor;
};

const FlavorName kFlavorsA[] = {
    {"pcre2", kpat::RegexFlavor::Pcre2},
    {"ecmascript", kpat::RegexFlavor::EcmaScript},
    {"posix", kpat::RegexFlavor::Posix},
};

bool ReadFlavor(const char* NameP, kpat::RegexFlavor& Flavor) {
    for (const FlavorName& Entry : kFlavorsA) {
        if (std::strcmp(Entry.NameP, NameP) == 0) {
            Flavor = Entry.Flavor;
            return true;
        }
    }
    return false;
}

std::optional<Command> CommandNamed(const char* NameP) {
    for (const CommandName& Entry : kCommandsA) {
        if (std::strcmp(Entry.NameP, NameP) == 0) return Entry.What;
    }
    return std::nullopt;
}

// Reports a usage error; the caller ends with kError.
void UsageError(const char* MessageP, const char* DetailP = nullptr) {
    std::fprintf(stderr, "kpat: %s%s%s\nTry 'kpat --help'.\n", MessageP, DetailP ? " " : "",
                 DetailP ? DetailP : "");
}

// The option that getopt_long did not take, in one wording: a long option
// as written up to any '=', a short one by its letter, which need not be
// the last of its cluster; a known long option given a value it does not
// take says so.
void ReportBadOption(char** argv, const option* LongOptionsP) {
    const char* ArgumentP = argv[optind - 1];
    if (std::strncmp(ArgumentP, "--", 2) == 0) {
        const std::string Name(ArgumentP + 2, std::strcspn(ArgumentP + 2, "="));
        for (const option* OptionP = LongOptionsP; OptionP->name != nullptr; ++OptionP) {
            if (Name == OptionP->name && OptionP->has_arg == no_argument && std::strchr(ArgumentP, '=') != nullptr) {
                return UsageError(("--" + Name + " takes no value, not").c_str(), std::strchr(ArgumentP, '=') + 1);
            }
        }
        return UsageError("unknown option", ("--" + Name).c_str());
    }
    const std::string Short = std::string("-") + static_cast<char>(optopt) +
                              " (put '--' before a picture that begins with '-')";
    UsageError("unknown option", Short.c_str());
}

// Prints what the help says of one command: its usage line, its paragraph
// and the options that go with it, all taken from the help text itself.
bool PrintCommandHelp(const char* NameP, std::FILE* OutP) {
    const std::string Text = kUsageText;
    const std::string Name = NameP;
    bool Known = false;
    bool InParagraph = false;
    std::string Usage;
    std::string Paragraph;
    std::string Options;
    for (std::size_t Start = 0; Start < Text.size();) {
        std::size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        const std::string Line = Text.substr(Start, End - Start);
        Start = End + 1;
        // Usage lines begin "Usage: kpat NAME " or "       kpat NAME "; a
        // command's paragraph "  NAME ", continued eleven spaces in.
        const bool Continues = Line.compare(0, 11, std::string(11, ' ')) == 0;
        const std::string Called = "kpat " + Name + " ";
        if (Line.compare(0, 7 + Called.size(), "Usage: " + Called) == 0 ||
            Line.compare(0, 7 + Called.size(), std::string(7, ' ') + Called) == 0) {
            Usage += Line + "\n";
            Known = true;
        }
        if (Continues && InParagraph) {
            Paragraph += Line + "\n";
            continue;
        }
        InParagraph = false;
        if (Line.compare(0, Name.size() + 3, "  " + Name + " ") == 0) {
            Paragraph += Line + "\n";
            InParagraph = true;
        } else if (Line.find("with " + Name + ":") != std::string::npos && Line.compare(0, 3, "  -") == 0) {
            Options += Line + "\n";
            // Its continuation lines follow it into the options.
            while (Start < Text.size() && Text.compare(Start, 17, std::string(17, ' ')) == 0) {
                End = Text.find('\n', Start);
                Options += Text.substr(Start, End - Start) + "\n";
                Start = End + 1;
            }
        }
    }
    if (!Known) return false;
    // The usage lines keep their place under "Usage:".
    if (Usage.compare(0, 6, "Usage:") != 0) Usage.replace(0, 6, "Usage:");
    std::fprintf(OutP, "%s\n%s", Usage.c_str(), Paragraph.c_str());
    if (!Options.empty()) std::fprintf(OutP, "\nOptions:\n%s", Options.c_str());
    return true;
}

// More threads than this would only share the same cores more finely.
constexpr int kMaxJobs = 256;
const char kMaxJobsText[] = "256";

// A whole number from 1 to kMaxJobs, in decimal digits only.
bool ReadJobs(const char* TextP, int& Jobs) {
    int Value = 0;
    if (*TextP == '\0') return false;
    for (; *TextP != '\0'; ++TextP) {
        if (*TextP < '0' || *TextP > '9') return false;
        Value = Value * 10 + (*TextP - '0');
        if (Value > kMaxJobs) return false;
    }
    if (Value < 1) return false;
    Jobs = Value;
    return true;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(int argc, char** argv, int& ExitStatus) {
    static const option LongOptionsA[] = {
        {"count", no_argument, nullptr, 'c'},
        {"strict", no_argument, nullptr, 's'},
        {"keep", no_argument, nullptr, 'k'},
        {"jobs", required_argument, nullptr, 'j'},
        {"picture-name", required_argument, nullptr, 'p'},
        {"flavor", required_argument, nullptr, 'f'},
        {"list-pictures", no_argument, nullptr, 'l'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    CommandLine Line{};
    Line.Jobs = 1;
    Line.Flavor = kpat::RegexFlavor::Pcre2;
    bool FlavorGiven = false;
    ExitStatus = kError;
    const char* PictureNameP = nullptr;
    opterr = 0;
    for (int Option; (Option = getopt_long(argc, argv, ":cj:skp:f:lhV", LongOptionsA, nullptr)) != -1;) {
        switch (Option) {
            case 'c':
                Line.CountOnly = true;
                break;
            case 's':
                Line.Strict = true;
                break;
            case 'k':
                Line.KeepUnformatted = true;
                break;
            case 'j':
                if (!ReadJobs(optarg, Line.Jobs)) {
                    UsageError("--jobs wants a number of threads from 1 to", kMaxJobsText);
                    return std::nullopt;
                }
                break;
            case 'p':
                PictureNameP = optarg;
                break;
            case 'f':
                if (!ReadFlavor(optarg, Line.Flavor)) {
                    UsageError("--flavor wants pcre2, ecmascript or posix, not", optarg);
                    return std::nullopt;
                }
                FlavorGiven = true;
                break;
            case 'l':
                ExitStatus = ListPictures(stdout);
                return std::nullopt;
            case ':':
                UsageError("missing NAME after", argv[optind - 1]);
                return std::nullopt;
            case 'h':
                std::fputs(kUsageText, stdout);
                ExitStatus = kAllComplete;
                return std::nullopt;
            case 'V':
                std::printf("kpat %s\n", KPAT_VERSION);
                ExitStatus = kAllComplete;
                return std::nullopt;
            default:
                ReportBadOption(argv, LongOptionsA);
                return std::nullopt;
        }
    }
    if (optind >= argc) {
        UsageError("missing command: check, format, explain, lint or regex");
        return std::nullopt;
    }
    const char* CommandNameP = argv[optind++];
    if (std::strcmp(CommandNameP, "help") == 0) {
        // kpat help [COMMAND]: the help, or what it says of one command.
        if (optind == argc) {
            std::fputs(kUsageText, stdout);
            ExitStatus = kAllComplete;
        } else if (optind + 1 < argc) {
            UsageError("help takes one COMMAND at most");
        } else if (PrintCommandHelp(argv[optind], stdout)) {
            ExitStatus = kAllComplete;
        } else {
            UsageError("no help for", argv[optind]);
        }
        return std::nullopt;
    }
    const std::optional<Command> What = CommandNamed(CommandNameP);
    if (!What) {
        UsageError("unknown command", CommandNameP);
        return std::nullopt;
    }
    Line.What = *What;
    if (PictureNameP != nullptr) {
        // A named picture lives as long as the program.
        static std::string NamedPicture;
        if (!PictureNamed(PictureNameP, NamedPicture)) return std::nullopt;
        Line.PictureTextP = NamedPicture.c_str();
    } else if (optind < argc) {
        Line.PictureTextP = argv[optind++];
    } else {
        UsageError("missing PICTURE after", CommandNameP);
        return std::nullopt;
    }
    if (Line.CountOnly && Line.What != Command::Check) {
        UsageError("--count goes with check only");
        return std::nullopt;
    }
    if (Line.Jobs != 1 && Line.What != Command::Check) {
        UsageError("--jobs goes with check only");
        return std::nullopt;
    }
    if (Line.Strict && Line.What != Command::Format) {
        UsageError("--strict goes with format only");
        return std::nullopt;
    }
    if (Line.KeepUnformatted && Line.What != Command::Format) {
        UsageError("--keep goes with format only");
        return std::nullopt;
    }
    if (FlavorGiven && Line.What != Command::Regex) {
        UsageError("--flavor goes with regex only");
        return std::nullopt;
    }
    const bool OnePicture = Line.What == Command::Explain || Line.What == Command::Lint || Line.What == Command::Regex;
    if (OnePicture && optind < argc) {
        const std::string Message = std::string(CommandNameP) + " takes one PICTURE only";
        UsageError(Message.c_str());
        return std::nullopt;
    }
    Line.FileCount = argc - optind;
    Line.FileNamesPP = argv + optind;
    return Line;
}

}  // namespace kpat_command
