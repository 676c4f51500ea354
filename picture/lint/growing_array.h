// The lint's growing arrays, and the order of element addresses it sorts by.
#ifndef KPAT_LINT_GROWING_ARRAY_H
#define KPAT_LINT_GROWING_ARRAY_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>

#include "element.h"

namespace kpat {
namespace lint_detail {

// An array of plain entries that grows by doubling. A growth that finds no
// memory drops the entry and is remembered, so the lint can say so.
template <class Entry>
class GrowingArray {
public:
    GrowingArray() = default;
    ~GrowingArray() { delete[] dEntriesP; }
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;

    void Append(const Entry& Item) {
        if (dCount == dRoom && !Grow()) return;
        dEntriesP[dCount++] = Item;
    }
    std::size_t Count() const { return dCount; }
    Entry* begin() { return dEntriesP; }
    Entry* end() { return dEntriesP + dCount; }
    const Entry* begin() const { return dEntriesP; }
    const Entry* end() const { return dEntriesP + dCount; }
    const Entry& operator[](std::size_t Index) const { return dEntriesP[Index]; }
    bool OutOfMemory() const { return dOutOfMemory; }

private:
    bool Grow() {
        const std::size_t NewRoom = dRoom == 0 ? 16 : dRoom * 2;
        Entry* NewP = new (std::nothrow) Entry[NewRoom];
        if (NewP == nullptr) {
            dOutOfMemory = true;
            return false;
        }
        std::copy(dEntriesP, dEntriesP + dCount, NewP);
        delete[] dEntriesP;
        dEntriesP = NewP;
        dRoom = NewRoom;
        return true;
    }

    Entry* dEntriesP = nullptr;
    std::size_t dCount = 0;
    std::size_t dRoom = 0;
    bool dOutOfMemory = false;
};

// Element addresses compared as the library orders pointers.
inline bool Before(const KPAT_ElementClass* LeftP, const KPAT_ElementClass* RightP) {
    return std::less<const KPAT_ElementClass*>()(LeftP, RightP);
}

}  // namespace lint_detail
}  // namespace kpat

#endif
