// A growing array of plain entries for the passes that build tables after
// a picture is compiled (the lint, the expression export), and the order of
// element addresses they sort by.
#ifndef PICMASK_GROWING_ARRAY_H
#define PICMASK_GROWING_ARRAY_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>

#include "element.h"

namespace picmask {

// An array of plain entries that grows by doubling. A growth that finds no
// memory drops the entry and is remembered, so the caller can say so.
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
    // Count more entries, each Item; false (and remembered) without memory.
    bool AppendCopies(std::size_t Count, const Entry& Item) {
        while (dRoom - dCount < Count) {
            if (!Grow()) return false;
        }
        for (std::size_t Index = 0; Index < Count; ++Index) dEntriesP[dCount++] = Item;
        return true;
    }
    void Clear() { dCount = 0; }
    // Gives the memory back; empty after.
    void Release() {
        delete[] dEntriesP;
        dEntriesP = nullptr;
        dCount = dRoom = 0;
    }
    void Swap(GrowingArray& Other) {
        std::swap(dEntriesP, Other.dEntriesP);
        std::swap(dCount, Other.dCount);
        std::swap(dRoom, Other.dRoom);
        std::swap(dOutOfMemory, Other.dOutOfMemory);
    }
    void Pop() {
        if (dCount > 0) --dCount;
    }
    std::size_t Count() const { return dCount; }
    Entry& operator[](std::size_t Index) { return dEntriesP[Index]; }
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

}  // namespace picmask

#endif
