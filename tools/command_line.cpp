#include "command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cookbook.h"
#include "exit_status.h"

#ifndef PICMASK_VERSION
#define PICMASK_VERSION "unknown"
#endif

namespace picmask_command {

namespace {

const char kUsageText[] =
    "Usage: picmask check [--count] [--canonical] [--jobs N] PICTURE [FILE...]\n"
    "       picmask check --csv [OPTION...] -f NAME=PICTURE... [FILE...]\n"
    "       picmask format [--strict] [--keep] PICTURE [FILE...]\n"
    "       picmask format --csv [OPTION...] -f NAME=PICTURE... [FILE...]\n"
    "       picmask explain PICTURE\n"
    "       picmask lint PICTURE\n"
    "       picmask regex [--flavor pcre2|ecmascript|posix|json-schema] PICTURE\n"
    "       picmask --list-pictures\n"
    "       picmask help [COMMAND]\n"
    "\n"
    "Checks values against a picture (an input mask such as '(###) ###-####'),\n"
    "formats raw values into the picture's form, or shows how a picture is read.\n"
    "Values are read one a line from each FILE, or from standard input when there\n"
    "is none or FILE is '-'; lines may end in LF or CRLF. With columns named\n"
    "(-f, -P), the values are the fields of CSV or TSV records instead.\n"
    "\n"
    "  check    prints FILE:LINE:COLUMN: reason for every value that is not\n"
    "           complete, and nothing for those that are; for a field,\n"
    "           FILE:LINE:FIELD: NAME: reason, LINE the record's first line\n"
    "  format   prints every line formatted; lines that cannot be formatted, or\n"
    "           come out incomplete, are reported on standard error; with\n"
    "           columns, prints the input with those fields formatted, every\n"
    "           other byte as it was, and a field that cannot be formatted\n"
    "           as it was\n"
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
    "  -f, --field NAME=PICTURE\n"
    "                 with check and format: check the column NAME (a name of\n"
    "                 the header, or a field number from 1) against PICTURE;\n"
    "                 give it once for each column; implies --csv\n"
    "  -P, --field-picture-name NAME=ENTRY\n"
    "                 with check and format: the same, with the cookbook's\n"
    "                 picture ENTRY\n"
    "      --csv      with check and format: comma-separated records (RFC 4180:\n"
    "                 a field in double quotes may hold commas, doubled quotes\n"
    "                 and line ends); a header names the columns\n"
    "      --tsv      with check and format: tab-separated records, as --csv\n"
    "  -d, --delimiter C\n"
    "                 with check and format: records of fields separated by the\n"
    "                 byte C ('\\t' for a tab)\n"
    "      --no-header\n"
    "                 with check and format: the first record holds values;\n"
    "                 columns are named by number\n"
    "      --allow-empty\n"
    "                 with check and format: an empty field passes, as a NULL\n"
    "                 passes a CHECK constraint (by default it is a value like\n"
    "                 any other)\n"
    "      --canonical\n"
    "                 with check: a value passes only when it is complete and\n"
    "                 exactly what typing it stores (literals in the picture's\n"
    "                 case, & and ! upper case): 'Mon', not 'mon'; for stored data\n"
    "      --json     with check: JSON Lines for programs, one object for each\n"
    "                 finding and malformed record, and a summary for each file\n"
    "      --flavor F with regex: pcre2 (bytes, the default), ecmascript (a\n"
    "                 pattern attribute or RegExp with the 'v' flag) or posix\n"
    "                 (PostgreSQL's ~) or json-schema (a JSON Schema pattern,\n"
    "                 read alike by JavaScript, Python and Java validators)\n"
    "  -p, --picture-name NAME\n"
    "                 use the cookbook's picture NAME; no PICTURE is then given\n"
    "  -l, --list-pictures\n"
    "                 list the cookbook's pictures (name, picture, description)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "Use '--' before a picture that begins with '-'.\n"
    "\n"
    "Exit status: 0 every value complete, 1 some value not complete, 2 usage\n"
    "error, a picture that does not compile, a file that cannot be read, or a\n"
    "malformed record.\n"
    "lint: 0 no warning, 1 warnings, 2 the picture does not compile.\n"
    "regex: 0 the expression printed, 2 none (the reason on standard error).\n";

struct CommandName {
    const char* NameP;
    Command What;
};

// "help" is not in this table, because ParseCommandLine answers it itself before looking here and
// it never becomes a Command value.
const CommandName kCommandsA[] = {
    {"check", Command::Check},
    {"format", Command::Format},
    {"explain", Command::Explain},
    {"lint", Command::Lint},
    {"regex", Command::Regex},
};

struct FlavorName {
    const char* NameP;
    picmask::RegexFlavor Flavor;
};

const FlavorName kFlavorsA[] = {
    {"pcre2", picmask::RegexFlavor::Pcre2},
    {"ecmascript", picmask::RegexFlavor::EcmaScript},
    {"posix", picmask::RegexFlavor::Posix},
    {"json-schema", picmask::RegexFlavor::JsonSchema},
};

bool ReadFlavor(const char* NameP, picmask::RegexFlavor& Flavor) {
    for (const FlavorName& Entry : kFlavorsA) {
        if (std::strcmp(Entry.NameP, NameP) == 0) {
            Flavor = Entry.Flavor;
            return true;
        }
    }
    return false;
}

// Matches the whole word, so an abbreviation such as "form" is not taken for format; no match
// gives an empty result, which the caller reports.
std::optional<Command> CommandNamed(const char* NameP) {
    for (const CommandName& Entry : kCommandsA) {
        if (std::strcmp(Entry.NameP, NameP) == 0) return Entry.What;
    }
    return std::nullopt;
}

// Reports a usage error; the caller ends with kError.
void UsageError(const char* MessageP, const char* DetailP = nullptr) {
    std::fprintf(stderr, "picmask: %s%s%s\nTry 'picmask --help'.\n", MessageP, DetailP ? " " : "",
                 DetailP ? DetailP : "");
}

// The option that getopt_long did not take, in one wording: a long option
// as written up to any '=', a short one by its letter, which need not be
// the last of its cluster; a known long option given a value it does not
// take says so.
void ReportBadOption(char** argv, const option* LongOptionsP) {
    const char* ArgumentP = argv[optind - 1];
    if (std::strncmp(ArgumentP, "--", 2) == 0) {
        // Cutting at '=' leaves the bare name: "--colour=red" gives "colour".
        const std::string Name(ArgumentP + 2, std::strcspn(ArgumentP + 2, "="));
        // The walk ends at the entry with a null name, which the table must therefore keep as its
        // last.
        for (const option* OptionP = LongOptionsP; OptionP->name != nullptr; ++OptionP) {
            // "--count=3" ends here and prints "--count takes no value, not 3"; a name that is in
            // the table is thus not called unknown just because a value was attached.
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

// Whether an option of the help, its lines joined, says it goes "with
// NAME:" (or "with check and format:").
bool OptionIsFor(const std::string& Line, const std::string& Name) {
    const std::size_t With = Line.find("with ");
    // A missing "with " passes npos on as the colon's place, so one test below covers both
    // failures.
    const std::size_t Colon = With == std::string::npos ? With : Line.find(':', With);
    if (Colon == std::string::npos) return false;
    // The colon has to stand on the same line as "with ", otherwise a "with" in running text could
    // pair up with a colon further down.
    if (Line.find('\n', With) < Colon) return false;
    // Five is the length of "with ". From "with check and format:" this makes " check and format
    // ", and the spaces at both ends let the search below match whole words, including the first
    // and the last.
    const std::string Commands = " " + Line.substr(With + 5, Colon - With - 5) + " ";
    return Commands.find(" " + Name + " ") != std::string::npos;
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
        // Usage lines begin "Usage: picmask NAME " or "       picmask NAME "; a
        // command's paragraph "  NAME ", continued eleven spaces in.
        const bool Continues = Line.compare(0, 11, std::string(11, ' ')) == 0;
        const std::string Called = "picmask " + Name + " ";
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
        } else if (Line.compare(0, 3, "  -") == 0 || Line.compare(0, 8, "      --") == 0) {
            // An option with its continuation lines, which say whom it is for.
            std::string Option = Line + "\n";
            while (Start < Text.size() && Text.compare(Start, 17, std::string(17, ' ')) == 0) {
                End = Text.find('\n', Start);
                Option += Text.substr(Start, End - Start) + "\n";
                Start = End + 1;
            }
            if (OptionIsFor(Option, Name)) Options += Option;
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
// The limit as text for the error message; it has to be changed together with kMaxJobs.
const char kMaxJobsText[] = "256";

// A whole number from 1 to kMaxJobs, in decimal digits only.
bool ReadJobs(const char* TextP, int& Jobs) {
    // Collected apart from Jobs, which is therefore unchanged on failure. "256" passes; "0",
    // "257", "+4" and an empty text do not.
    int Value = 0;
    if (*TextP == '\0') return false;
    for (; *TextP != '\0'; ++TextP) {
        if (*TextP < '0' || *TextP > '9') return false;
        Value = Value * 10 + (*TextP - '0');
        // Tested after each digit, so Value never goes beyond 2569 and a long row of digits cannot
        // overflow the int.
        if (Value > kMaxJobs) return false;
    }
    if (Value < 1) return false;
    Jobs = Value;
    return true;
}

// Long options without a letter of their own.
enum : int {
    kFlavorOption = 1000,
    kFieldOption,
    kCsvOption,
    kTsvOption,
    kNoHeaderOption,
    kAllowEmptyOption,
    kJsonOption,
    kCanonicalOption,
};

// A column option set aside until the command is known. Kind remembers how it was written, because
// a Short one may still turn out to be a flavor; TextP is getopt's optarg and is not copied.
struct ColumnOption {
    enum Kinds { Short, Field, Entry } Kind;  // -f, --field, -P
    const char* TextP;                        // NAME=PICTURE or NAME=ENTRY
};

// The delimiter of --delimiter: one byte, or '\t' written out; 0 for none
// that can serve (a quote or a line end would split nothing soundly).
char ReadDelimiter(const char* TextP) {
    char Delimiter = 0;
    // The two characters backslash and t, as they arrive when the shell has not turned them into a
    // tab.
    if (std::strcmp(TextP, "\\t") == 0) {
        Delimiter = '\t';
    } else if (TextP[0] != '\0' && TextP[1] == '\0') {
        Delimiter = TextP[0];
    }
    return Delimiter == '"' || Delimiter == '\n' || Delimiter == '\r' ? 0 : Delimiter;
}

// Adds the column of NAME=PICTURE or NAME=ENTRY; false, reported, when it
// is not one.
bool ReadColumn(const ColumnOption& Given, std::vector<ColumnPicture>& Columns) {
    const char* EqualsP = std::strchr(Given.TextP, '=');
    const char* OptionP = Given.Kind == ColumnOption::Entry ? "--field-picture-name" : "--field";
    // Refuses a text without '=' and one with nothing before it, so a column's name is never
    // empty.
    if (EqualsP == nullptr || EqualsP == Given.TextP) {
        const std::string Message = std::string(OptionP) +
                                    (Given.Kind == ColumnOption::Entry ? " wants NAME=ENTRY, not" : " wants NAME=PICTURE, not");
        UsageError(Message.c_str(), Given.TextP);
        return false;
    }
    ColumnPicture Column;
    // The first '=' ends the name, so a picture may contain more of them: "a=b=c" is column "a"
    // with picture "b=c".
    Column.Name.assign(Given.TextP, static_cast<std::size_t>(EqualsP - Given.TextP));
    if (Given.Kind == ColumnOption::Entry) {
        // The text after '=' is looked up in the cookbook here, so from now on both kinds of
        // column carry a picture's text and are treated alike.
        if (!PictureNamed(EqualsP + 1, Column.Picture)) return false;
    } else {
        Column.Picture = EqualsP + 1;
    }
    Columns.push_back(std::move(Column));
    return true;
}

// Whether the options of delimited input go together; reports why not.
bool CheckColumnOptions(CommandLine& Line, bool NoHeader, bool PictureNameGiven) {
    // Delimiter is still 0 here unless --csv, --tsv or --delimiter was given; the default comma is
    // filled in further down.
    const bool Delimited = Line.Delimiter != 0 || NoHeader || Line.AllowEmpty;
    // Without columns, options for records have nothing to work on. The command decides the
    // message: check and format are told to name a column, the others that the options are not
    // theirs.
    if (Line.Columns.empty()) {
        if (Delimited && (Line.What == Command::Check || Line.What == Command::Format)) {
            UsageError("name the columns to check: -f NAME=PICTURE or -P NAME=ENTRY");
            return false;
        }
        if (Delimited) {
            UsageError("--csv, --tsv, --delimiter, --no-header and --allow-empty go with check and format only");
            return false;
        }
        if (Line.Json) {
            UsageError("--json goes with the columns of check (-f, -P) only");
            return false;
        }
        return true;
    }
    // From here on there are columns, which the caller collects for check and format alone, so the
    // command needs no further test except for --json.
    if (PictureNameGiven) {
        UsageError("-p names the picture of whole lines; name a column's with -P NAME=ENTRY");
        return false;
    }
    if (Line.Json && Line.What != Command::Check) {
        UsageError("--json goes with check only");
        return false;
    }
    // This is how -f and -P imply --csv: with no separator chosen, the records are split at
    // commas.
    if (Line.Delimiter == 0) Line.Delimiter = ',';
    Line.Header = !NoHeader;
    if (NoHeader) {
        for (const ColumnPicture& Column : Line.Columns) {
            // Accepts "1" or "12" and refuses "phone", "0" and "07". Looking at the first
            // character is fine because ReadColumn lets no empty name through.
            if (Column.Name.find_first_not_of("0123456789") != std::string::npos || Column.Name[0] == '0') {
                UsageError("with --no-header, columns are field numbers from 1, not", Column.Name.c_str());
                return false;
            }
        }
    }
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
        {"flavor", required_argument, nullptr, kFlavorOption},
        {"field", required_argument, nullptr, kFieldOption},
        {"field-picture-name", required_argument, nullptr, 'P'},
        {"csv", no_argument, nullptr, kCsvOption},
        {"tsv", no_argument, nullptr, kTsvOption},
        {"delimiter", required_argument, nullptr, 'd'},
        {"no-header", no_argument, nullptr, kNoHeaderOption},
        {"allow-empty", no_argument, nullptr, kAllowEmptyOption},
        {"json", no_argument, nullptr, kJsonOption},
        {"canonical", no_argument, nullptr, kCanonicalOption},
        {"list-pictures", no_argument, nullptr, 'l'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    CommandLine Line{};
    Line.Jobs = 1;
    Line.Flavor = picmask::RegexFlavor::Pcre2;
    Line.Header = true;
    bool FlavorGiven = false;
    bool NoHeader = false;
    // -f is --field, which check and format take: known once the command is.
    std::vector<ColumnOption> ColumnOptions;
    ExitStatus = kError;
    const char* PictureNameP = nullptr;
    opterr = 0;
    for (int Option; (Option = getopt_long(argc, argv, ":cj:skp:f:P:d:lhV", LongOptionsA, nullptr)) != -1;) {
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
                ColumnOptions.push_back({ColumnOption::Short, optarg});
                break;
            case kFieldOption:
                ColumnOptions.push_back({ColumnOption::Field, optarg});
                break;
            case 'P':
                ColumnOptions.push_back({ColumnOption::Entry, optarg});
                break;
            case kFlavorOption:
                if (!ReadFlavor(optarg, Line.Flavor)) {
                    UsageError("--flavor wants pcre2, ecmascript, posix or json-schema, not", optarg);
                    return std::nullopt;
                }
                FlavorGiven = true;
                break;
            case kCsvOption:
            case kTsvOption:
            case 'd':
                if (Line.Delimiter != 0) {
                    UsageError("one of --csv, --tsv and --delimiter at most");
                    return std::nullopt;
                }
                Line.Delimiter = Option == kCsvOption ? ',' : Option == kTsvOption ? '\t' : ReadDelimiter(optarg);
                if (Line.Delimiter == 0) {
                    UsageError("--delimiter wants one byte (or '\\t'), neither a quote nor a line end, not",
                               optarg);
                    return std::nullopt;
                }
                break;
            case kNoHeaderOption:
                NoHeader = true;
                break;
            case kAllowEmptyOption:
                Line.AllowEmpty = true;
                break;
            case kJsonOption:
                Line.Json = true;
                break;
            case kCanonicalOption:
                Line.Canonical = true;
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
                std::printf("picmask %s\n", PICMASK_VERSION);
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
        // picmask help [COMMAND]: the help, or what it says of one command.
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
    for (const ColumnOption& Given : ColumnOptions) {
        if (Given.Kind == ColumnOption::Short && Line.What == Command::Regex) {
            UsageError("-f is --field, for check and format; for a flavor write --flavor",
                       Given.TextP);
            return std::nullopt;
        } else if (Line.What != Command::Check && Line.What != Command::Format) {
            UsageError(Given.Kind == ColumnOption::Entry ? "--field-picture-name goes with check and format only"
                                                         : "--field goes with check and format only");
            return std::nullopt;
        } else if (!ReadColumn(Given, Line.Columns)) {
            return std::nullopt;
        }
    }
    if (!CheckColumnOptions(Line, NoHeader, PictureNameP != nullptr)) return std::nullopt;
    if (!Line.Columns.empty()) {
        // The columns' pictures are given: every argument is a file.
    } else if (PictureNameP != nullptr) {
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
    if (Line.Canonical && Line.What != Command::Check) {
        UsageError("--canonical goes with check only (format's output is canonical)");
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

}  // namespace picmask_command
