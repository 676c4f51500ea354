// How the kpat command shows bytes, refused characters, pictures that do not
// compile and a lack of memory.
#ifndef KPAT_TOOLS_MESSAGES_H
#define KPAT_TOOLS_MESSAGES_H

#include <cstddef>
#include <cstdio>
#include <string>

#include <kpat/value.h>

namespace kpat_command {

// Bytes of a name or a picture as kpat::WriteShownText shows them.
std::string Escaped(const char* TextP, std::size_t Length);

// The picture and a caret under the byte at Column, as kpat::WriteCaretLines
// writes them.
std::string CaretLines(const char* PictureP, std::size_t Column);

// The picture with a caret under the column at which compiling failed.
void PrintDiagnosis(std::FILE* OutP, const char* PictureP, const kpat::Diagnosis& Diagnosis);

// Says "kpat: out of memory" on standard error; returns kError.
int ReportOutOfMemory();

}  // namespace kpat_command

#endif
