// PICMASK_API marks the classes and functions of picmask's public headers. A shared
// libpicmask is built with every other symbol hidden, so these alone are its
// interface; on ELF the same mark serves building and using the library.
#ifndef PICMASK_EXPORT_H
#define PICMASK_EXPORT_H

#if defined(__GNUC__)
#define PICMASK_API __attribute__((visibility("default")))
#else
#define PICMASK_API
#endif

#endif
