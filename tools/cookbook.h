// The cookbook of ready-made pictures: where its file is, reading it, and
// naming an entry instead of writing its picture.
#ifndef PICMASK_TOOLS_COOKBOOK_H
#define PICMASK_TOOLS_COOKBOOK_H

#include <cstdio>
#include <string>
#include <vector>

namespace picmask_command {

struct Entry {
    std::string Name;
    std::string About;
    std::string Picture;
};

// The installed cookbook file: for a program still in its build tree, the
// source tree's file; else the one installed beside the program (its data
// directory relative to the binary), and last the data directory compiled
// in. Empty when none exists; Tried then lists the places looked at.
// $PICMASK_COOKBOOK names files of one's own (':' between them), read after
// it: an entry of such a file takes the place of an entry of the same name.
// With $PICMASK_COOKBOOK_ONLY set to 1, they are read alone.
std::string FindCookbook(std::string& Tried);

// Reads every entry of a cookbook file. On failure returns false with
// Error set to "FILE:LINE: reason" or the reason the file cannot be read.
bool ReadCookbook(const std::string& Path, std::vector<Entry>& Entries, std::string& Error);

// For the picmask command: sets Picture to the picture of the entry called
// Name. On failure writes the reason to standard error and returns false.
bool PictureNamed(const char* NameP, std::string& Picture);

// For the picmask command: writes one line for each entry (name, picture,
// description) and returns the exit status.
int ListPictures(std::FILE* OutP);

}  // namespace picmask_command

#endif
