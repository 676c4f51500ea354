// How the picmask command shows bytes, refused characters, pictures that do not
// compile and a lack of memory.
#ifndef PICMASK_TOOLS_MESSAGES_H
#define PICMASK_TOOLS_MESSAGES_H

#include <cstddef>
#include <cstdio>
#include <string>

#include <picmask/value.h>

namespace picmask_command {

// Bytes of a name or a picture as picmask::WriteShownText shows them.
std::string Escaped(const char* TextP, std::size_t Length);

// The picture and a caret under the byte at Column, as picmask::WriteCaretLines
// writes them.
std::string CaretLines(const char* PictureP, std::size_t Column);

// The picture with a caret under the column at which compiling failed.
void PrintDiagnosis(std::FILE* OutP, const char* PictureP, const picmask::Diagnosis& Diagnosis);

// Says "picmask: out of memory" on standard error; returns kError.
int ReportOutOfMemory();

}  // namespace picmask_command

#endif
