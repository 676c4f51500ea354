// The cookbook of ready-made pictures: finding the file, reading it, and
// looking an entry up by name.
#include "cookbook.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <picmask/value.h>

#include "messages.h"

// Set by the build: the data directory relative to the installed program
// (the build folder has a link to the source's cookbook at the same place),
// and the installed data directory.
#ifndef PICMASK_COOKBOOK_RELATIVE_DIR
#define PICMASK_COOKBOOK_RELATIVE_DIR "../share/picmask"
#endif
#ifndef PICMASK_COOKBOOK_DATA_DIR
#define PICMASK_COOKBOOK_DATA_DIR "/usr/share/picmask"
#endif

namespace picmask_command {
namespace {

constexpr char kFileName[] = "cookbook.txt";
// A cookbook is a short text; anything longer is not one (or is a device).
constexpr std::size_t kSizeLimit = 4 * 1024 * 1024;

bool Exists(const std::string& Path) { return !Path.empty() && access(Path.c_str(), R_OK) == 0; }

// The directory of the running program, symbolic links resolved.
std::string ProgramDir() {
    char PathA[PATH_MAX];
    const ssize_t Length = readlink("/proc/self/exe", PathA, sizeof PathA - 1);
    if (Length <= 0) return "";
    std::string Path(PathA, static_cast<std::size_t>(Length));
    const std::size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? "" : Path.substr(0, Slash == 0 ? 1 : Slash);
}

// A listed picture or description: printable ASCII as it is, so that the
// picture can be copied as it stands; any other byte as \xNN, so that it
// cannot break a line or the terminal. (Messages quote text with Escaped.)
std::string Copyable(const std::string& Text) {
    std::string Shown;
    char EscapedA[5];
    for (const char Byte : Text) {
        const unsigned char Code = static_cast<unsigned char>(Byte);
        if (Code >= ' ' && Code <= '~') {
            Shown += Byte;
        } else {
            Shown.append(EscapedA, picmask::EscapeByte(Code, EscapedA));
        }
    }
    return Shown;
}

bool NameIsValid(const std::string& Name) {
    if (Name.empty()) return false;
    for (const char Byte : Name) {
        const bool Allowed =
            (Byte >= 'a' && Byte <= 'z') || (Byte >= '0' && Byte <= '9') || Byte == '-';
        if (!Allowed) return false;
    }
    return true;
}

bool ReadFile(const std::string& Path, std::string& Text, std::string& Error) {
    std::FILE* FileP = std::fopen(Path.c_str(), "rb");
    if (FileP == nullptr) {
        Error = "cannot open '" + Escaped(Path.data(), Path.size()) + "': " + std::strerror(errno);
        return false;
    }
    char BufferA[16 * 1024];
    for (std::size_t Got; (Got = std::fread(BufferA, 1, sizeof BufferA, FileP)) > 0;) {
        Text.append(BufferA, Got);
        if (Text.size() > kSizeLimit) {
            std::fclose(FileP);
            Error = "'" + Escaped(Path.data(), Path.size()) + "' is larger than a cookbook can be";
            return false;
        }
    }
    const bool Failed = std::ferror(FileP) != 0;
    const int ReadError = errno;
    std::fclose(FileP);
    if (Failed) {
        Error = "error reading '" + Escaped(Path.data(), Path.size()) + "': " + std::strerror(ReadError);
        return false;
    }
    return true;
}

}  // namespace

std::string FindCookbook(std::string& Tried) {
    std::vector<std::string> Candidates;
    const std::string Dir = ProgramDir();
    // A program reads its own installation's, wherever that was unpacked
    // (or, where it was built, the source tree's through a link).
    if (!Dir.empty())
        Candidates.push_back(Dir + "/" + PICMASK_COOKBOOK_RELATIVE_DIR + "/" + kFileName);
    Candidates.push_back(std::string(PICMASK_COOKBOOK_DATA_DIR) + "/" + kFileName);
    Tried.clear();
    for (const std::string& Candidate : Candidates) {
        if (Exists(Candidate)) return Candidate;
        Tried += (Tried.empty() ? "" : ", ") + Candidate;
    }
    return "";
}

bool ReadCookbook(const std::string& Path, std::vector<Entry>& Entries, std::string& Error) {
    std::string Text;
    if (!ReadFile(Path, Text, Error)) return false;
    const std::string Shown = Escaped(Path.data(), Path.size());
    Entries.clear();
    bool InEntry = false;
    bool HasPicture = false;
    bool HasAbout = false;
    std::size_t EntryLine = 0;
    auto Fail = [&](std::size_t Line, const std::string& Reason) {
        Error = Shown + ":" + std::to_string(Line) + ": " + Reason;
        return false;
    };
    auto EndEntry = [&]() {
        if (InEntry && !HasPicture)
            return Fail(EntryLine, "entry '" + Entries.back().Name + "' has no picture");
        InEntry = false;
        return true;
    };
    std::size_t Line = 0;
    for (std::size_t Start = 0; Start < Text.size();) {
        std::size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Row = Text.substr(Start, End - Start);
        Start = End + 1;
        ++Line;
        if (!Row.empty() && Row.back() == '\r') Row.pop_back();
        if (!Row.empty() && Row[0] == '#') continue;
        if (Row.empty()) {
            if (!EndEntry()) return false;
            continue;
        }
        const std::size_t Colon = Row.find(':');
        if (Colon == std::string::npos || (Colon + 1 < Row.size() && Row[Colon + 1] != ' ')) {
            return Fail(Line, "expected 'KEY: VALUE'");
        }
        const std::string Key = Row.substr(0, Colon);
        const std::string Value = Colon + 2 <= Row.size() ? Row.substr(Colon + 2) : "";
        if (Key == "name") {
            if (!EndEntry()) return false;
            if (!NameIsValid(Value)) {
                return Fail(Line, "name '" + Escaped(Value.data(), Value.size()) +
                                      "' is not lower case letters, digits and '-'");
            }
            for (const Entry& Other : Entries) {
                if (Other.Name == Value) return Fail(Line, "a second entry named '" + Value + "'");
            }
            Entries.push_back(Entry{Value, "", ""});
            InEntry = true;
            HasPicture = HasAbout = false;
            EntryLine = Line;
            continue;
        }
        if (Key != "about" && Key != "picture" && Key != "accept" && Key != "refuse") {
            return Fail(Line, "unknown key '" + Escaped(Key.data(), Key.size()) + "'");
        }
        if (!InEntry) return Fail(Line, "'" + Key + "' before the entry's 'name'");
        if (Key == "picture") {
            if (HasPicture)
                return Fail(Line, "a second picture in entry '" + Entries.back().Name + "'");
            if (Value.empty()) return Fail(Line, "empty picture");
            Entries.back().Picture = Value;
            HasPicture = true;
        } else if (Key == "about") {
            if (HasAbout)
                return Fail(Line, "a second 'about' in entry '" + Entries.back().Name + "'");
            Entries.back().About = Value;
            HasAbout = true;
        }
        // accept and refuse lines are examples for the tests and readers.
    }
    return EndEntry();
}

namespace {

// The files of $PICMASK_COOKBOOK, in order.
std::vector<std::string> OwnCookbooks() {
    std::vector<std::string> Paths;
    const char* ListP = std::getenv("PICMASK_COOKBOOK");
    if (ListP == nullptr) return Paths;
    const std::string List = ListP;
    for (std::size_t Start = 0; Start <= List.size();) {
        std::size_t End = List.find(':', Start);
        if (End == std::string::npos) End = List.size();
        if (End > Start) Paths.push_back(List.substr(Start, End - Start));
        Start = End + 1;
    }
    return Paths;
}

bool OnlyOwnCookbooks() {
    const char* OnlyP = std::getenv("PICMASK_COOKBOOK_ONLY");
    return OnlyP != nullptr && std::strcmp(OnlyP, "1") == 0;
}

// Entries of a later file take the place of earlier ones of the same name.
void Merge(std::vector<Entry>& Entries, std::vector<Entry>& More) {
    for (Entry& One : More) {
        bool Replaced = false;
        for (Entry& Old : Entries) {
            if (Old.Name == One.Name) {
                Old = One;
                Replaced = true;
            }
        }
        if (!Replaced) Entries.push_back(One);
    }
}

bool Load(std::vector<Entry>& Entries) {
    Entries.clear();
    const std::vector<std::string> Own = OwnCookbooks();
    std::string Error;
    if (!(OnlyOwnCookbooks() && !Own.empty())) {
        std::string Tried;
        const std::string Path = FindCookbook(Tried);
        if (Path.empty() && Own.empty()) {
            std::fprintf(stderr, "picmask: cannot find the cookbook of pictures (looked for %s)\n",
                         Escaped(Tried.data(), Tried.size()).c_str());
            return false;
        }
        if (!Path.empty() && !ReadCookbook(Path, Entries, Error)) {
            std::fprintf(stderr, "picmask: %s\n", Error.c_str());
            return false;
        }
    }
    for (const std::string& Path : Own) {
        if (!Exists(Path)) {
            std::fprintf(stderr, "picmask: cannot find the cookbook %s named by PICMASK_COOKBOOK\n",
                         Escaped(Path.data(), Path.size()).c_str());
            return false;
        }
        std::vector<Entry> More;
        if (!ReadCookbook(Path, More, Error)) {
            std::fprintf(stderr, "picmask: %s\n", Error.c_str());
            return false;
        }
        Merge(Entries, More);
    }
    return true;
}

// How far apart two names are: the edits (a letter added, left out or
// changed) that make one the other.
std::size_t Distance(const std::string& A, const std::string& B) {
    std::vector<std::size_t> Row(B.size() + 1);
    for (std::size_t J = 0; J <= B.size(); ++J) Row[J] = J;
    for (std::size_t I = 1; I <= A.size(); ++I) {
        std::size_t Diagonal = Row[0];
        Row[0] = I;
        for (std::size_t J = 1; J <= B.size(); ++J) {
            const std::size_t Above = Row[J];
            const std::size_t Changed = Diagonal + (A[I - 1] == B[J - 1] ? 0u : 1u);
            Row[J] = std::min({Row[J] + 1, Row[J - 1] + 1, Changed});
            Diagonal = Above;
        }
    }
    return Row[B.size()];
}

// The names a near miss was likely meant to be: those it begins, or those
// two edits or fewer away; at most five, in the cookbook's order.
std::string Suggestions(const std::vector<Entry>& Entries, const std::string& Name) {
    std::string Found;
    int Count = 0;
    for (const Entry& One : Entries) {
        const bool Begins = !Name.empty() && One.Name.compare(0, Name.size(), Name) == 0;
        if ((Begins || Distance(One.Name, Name) <= 2) && Count < 5) {
            Found += (Count == 0 ? "" : ", ") + One.Name;
            ++Count;
        }
    }
    return Found;
}

}  // namespace

bool PictureNamed(const char* NameP, std::string& Picture) {
    std::vector<Entry> Entries;
    if (!Load(Entries)) return false;
    for (const Entry& One : Entries) {
        if (One.Name == NameP) {
            Picture = One.Picture;
            return true;
        }
    }
    const std::string Near = Suggestions(Entries, NameP);
    std::fprintf(stderr, "picmask: no picture named '%s' in the cookbook", Escaped(NameP, std::strlen(NameP)).c_str());
    if (!Near.empty()) std::fprintf(stderr, "; did you mean %s?", Near.c_str());
    std::fprintf(stderr, "\nTry 'picmask --list-pictures'.\n");
    return false;
}

int ListPictures(std::FILE* OutP) {
    std::vector<Entry> Entries;
    if (!Load(Entries)) return 2;
    // Names, short pictures and descriptions line up in columns.
    constexpr std::size_t kPictureColumn = 24;
    std::size_t NameWidth = 0;
    std::size_t PictureWidth = 0;
    for (const Entry& One : Entries) {
        if (One.Name.size() > NameWidth) NameWidth = One.Name.size();
        if (One.Picture.size() <= kPictureColumn && One.Picture.size() > PictureWidth) {
            PictureWidth = One.Picture.size();
        }
    }
    for (const Entry& One : Entries) {
        const std::string Picture = Copyable(One.Picture);
        if (One.About.empty()) {
            std::fprintf(OutP, "%-*s  %s\n", static_cast<int>(NameWidth), One.Name.c_str(),
                         Picture.c_str());
        } else if (Picture.size() > PictureWidth) {
            // A longer picture goes on its line alone; the description
            // follows on the next, in its column, so the columns hold.
            std::fprintf(OutP, "%-*s  %s\n%*s  %-*s  %s\n", static_cast<int>(NameWidth), One.Name.c_str(),
                         Picture.c_str(), static_cast<int>(NameWidth), "", static_cast<int>(PictureWidth), "",
                         Copyable(One.About).c_str());
        } else {
            std::fprintf(OutP, "%-*s  %-*s  %s\n", static_cast<int>(NameWidth), One.Name.c_str(),
                         static_cast<int>(PictureWidth), Picture.c_str(),
                         Copyable(One.About).c_str());
        }
    }
    return 0;
}

}  // namespace picmask_command
