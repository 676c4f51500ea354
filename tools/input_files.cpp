#include "input_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "exit_status.h"
#include "messages.h"

namespace picmask_command {

namespace {

const char kStandardInputName[] = "<stdin>";

// Reads one open input; returns its exit status.
int ReadOne(std::FILE* FileP, const char* NameP, LineReader& Reader, InputHandler& Handler) {
    // A name with a line end or other control bytes must not split a report.
    const std::string Shown = Escaped(NameP, std::strlen(NameP));
    Reader.Start(FileP);
    const int Status = Handler.ReadInput(Reader, Shown.c_str());
    if (Reader.Failed()) {
        std::fprintf(stderr, "picmask: error reading '%s': %s\n", Shown.c_str(),
                     std::strerror(Reader.Error()));
        return kError;
    }
    return Status;
}

// A first file that is not there but reads as a picture, where columns were
// named: a picture given as for lines.
bool LooksLikeAPicture(const CommandLine& Line, const char* NameP) {
    if (Line.Columns.empty() || std::strpbrk(NameP, "#?&@!{[*") == nullptr) return false;
    return picmask::DiagnosePicture(NameP).Compiles;
}

// The worst of two statuses: an error over values not complete.
int Worse(int Status, int Other) { return Other > Status ? Other : Status; }

}  // namespace

int ReadEachInput(const CommandLine& Line, LineReader& Reader, InputHandler& Handler) {
    if (Line.FileCount == 0) return ReadOne(stdin, kStandardInputName, Reader, Handler);
    int Status = kAllComplete;
    for (int Index = 0; Index < Line.FileCount; ++Index) {
        const char* NameP = Line.FileNamesPP[Index];
        if (std::strcmp(NameP, "-") == 0) {
            Status = Worse(Status, ReadOne(stdin, kStandardInputName, Reader, Handler));
            continue;
        }
        std::FILE* FileP = std::fopen(NameP, "rb");
        if (FileP == nullptr) {
            const int Error = errno;
            std::fprintf(stderr, "picmask: cannot open '%s': %s%s\n", Escaped(NameP, std::strlen(NameP)).c_str(),
                         std::strerror(Error),
                         Index == 0 && Error == ENOENT && LooksLikeAPicture(Line, NameP)
                             ? "; columns take their pictures with -f or -P, and a picture alone is for lines"
                             : "");
            Status = kError;
            continue;
        }
        Status = Worse(Status, ReadOne(FileP, NameP, Reader, Handler));
        std::fclose(FileP);
    }
    return Status;
}

}  // namespace picmask_command
