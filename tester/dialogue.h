// The tester's dialogue: ask for a picture, compile it, let the user type
// against it key by key, and start over after an accepted Enter.
#ifndef KPAT_TESTER_DIALOGUE_H
#define KPAT_TESTER_DIALOGUE_H

#include "console.h"

namespace kpat_tester {

// Runs the dialogue until Escape or the end of input and returns the exit
// status of the program, 1.
int RunDialogue(Console& ConsoleR);

}  // namespace kpat_tester

#endif
