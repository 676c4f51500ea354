// The tester's dialogue: ask for a picture, compile it, let the user type
// against it key by key, and start over after an accepted Enter.
#ifndef PICMASK_TESTER_DIALOGUE_H
#define PICMASK_TESTER_DIALOGUE_H

#include "console.h"

namespace picmask_tester {

// Runs the dialogue until Escape or the end of input and returns the exit
// status of the program, 1.
int RunDialogue(Console& ConsoleR);

}  // namespace picmask_tester

#endif
