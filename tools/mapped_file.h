// A regular file mapped into memory: its bytes read in place, nothing
// copied. The line checker's -j and the column checker use it.
#ifndef PICMASK_TOOLS_MAPPED_FILE_H
#define PICMASK_TOOLS_MAPPED_FILE_H

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace picmask_command {

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps what is left of the file from its current offset; false when it
    // cannot be mapped (then it is read as a stream).
    bool Map(std::FILE* FileP) {
        const int Descriptor = fileno(FileP);
        struct stat Status;
        if (Descriptor < 0 || fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode)) return false;
        const off_t Offset = lseek(Descriptor, 0, SEEK_CUR);
        if (Offset < 0 || Offset > Status.st_size) return false;
        dSize = static_cast<std::size_t>(Status.st_size);
        dOffset = static_cast<std::size_t>(Offset);
        if (dSize == 0) return true;
        void* AddressP = mmap(nullptr, dSize, PROT_READ, MAP_PRIVATE, Descriptor, 0);
        if (AddressP == MAP_FAILED) return false;
        madvise(AddressP, dSize, MADV_SEQUENTIAL);
        dDataP = static_cast<const char*>(AddressP);
        // Read to its end, as a stream would be: a second '-' finds nothing left.
        lseek(Descriptor, 0, SEEK_END);
        return true;
    }
    ~MappedFile() {
        if (dDataP != nullptr) munmap(const_cast<char*>(dDataP), dSize);
    }
    const char* Begin() const { return dDataP == nullptr ? nullptr : dDataP + dOffset; }
    const char* End() const { return dDataP == nullptr ? nullptr : dDataP + dSize; }

private:
    const char* dDataP = nullptr;
    std::size_t dSize = 0;
    std::size_t dOffset = 0;
};

}  // namespace picmask_command

#endif
