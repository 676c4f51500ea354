// KPAT_API marks the classes and functions of kpat's public headers. A shared
// libkpat is built with every other symbol hidden, so these alone are its
// interface; on ELF the same mark serves building and using the library.
#ifndef KPAT_EXPORT_H
#define KPAT_EXPORT_H

#if defined(__GNUC__)
#define KPAT_API __attribute__((visibility("default")))
#else
#define KPAT_API
#endif

#endif
