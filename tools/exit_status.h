// The picmask command's exit statuses.
#ifndef PICMASK_TOOLS_EXIT_STATUS_H
#define PICMASK_TOOLS_EXIT_STATUS_H

namespace picmask_command {

enum ExitStatus {
    kAllComplete = 0,      // every value complete (or nothing to check: --help, explain)
    kSomeNotComplete = 1,  // some value incomplete or refused
    kError = 2,            // no answer: a usage error, a picture that does not compile, a file
                           // that cannot be read, output that cannot be written, no memory
};

}  // namespace picmask_command

#endif
