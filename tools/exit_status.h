// The kpat command's exit statuses.
#ifndef KPAT_TOOLS_EXIT_STATUS_H
#define KPAT_TOOLS_EXIT_STATUS_H

namespace kpat_command {

enum ExitStatus {
    kAllComplete = 0,      // every value complete (or nothing to check: --help, explain)
    kSomeNotComplete = 1,  // some value incomplete or refused
    kError = 2,            // no answer: a usage error, a picture that does not compile, a file
                           // that cannot be read, output that cannot be written, no memory
};

}  // namespace kpat_command

#endif
