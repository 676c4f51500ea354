// The inputs of check and format: each FILE, or standard input.
#ifndef PICMASK_TOOLS_INPUT_FILES_H
#define PICMASK_TOOLS_INPUT_FILES_H

#include "command_line.h"
#include "line_reader.h"

namespace picmask_command {

// What a command does with the lines of one input.
class InputHandler {
public:
    // Reads every value of In; NameP is the input's name as reports show it.
    // Returns the input's exit status (kAllComplete, kSomeNotComplete, or
    // kError when the input could not be read as it should be).
    virtual int ReadInput(LineReader& In, const char* NameP) = 0;

protected:
    ~InputHandler() = default;
};

// Hands every FILE of Line (standard input for none or for '-') to Handler
// through Reader. Names a file that cannot be opened or read and goes on
// with the others. Returns kError when one could not be read, else
// kAllComplete or kSomeNotComplete as the values were.
int ReadEachInput(const CommandLine& Line, LineReader& Reader, InputHandler& Handler);

}  // namespace picmask_command

#endif
