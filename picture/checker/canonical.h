// The canonical table: an automaton whose states are the typist's (the
// tree as typing left it, and the literals typing filled in that the value
// has yet to repeat), and which takes a byte only where typing stores that
// byte as itself. A value it takes whole and ends in a state that may end
// is exactly what typing it stores: picmask::IsCanonical's verdict, a
// table lookup per byte. Built whole when the checker is made, or not at
// all; bytes above 0x7f (whose characters typing takes whole) are left to
// the tree.
#ifndef PICMASK_CHECKER_CANONICAL_H
#define PICMASK_CHECKER_CANONICAL_H

#include <cstddef>
#include <cstdint>

#include <picmask/picture.h>

#include "growing_array.h"

namespace picmask {
namespace checker_detail {

class CanonicalTable {
public:
    // Built from Picture's tree, which it leaves in some other state, and
    // the check's byte classes (CheckClassOfA, 256 entries); null when the
    // automaton would exceed its limits, or when memory runs out
    // (*OutOfMemoryP then says so).
    static CanonicalTable* Build(KPAT_PictureClass& Picture, const unsigned char* CheckClassOfA,
                                 bool* OutOfMemoryP);
    ~CanonicalTable();

    enum class Verdict { Canonical, NotCanonical, AskTheTree };
    Verdict Judge(const unsigned char* ValueP, std::size_t Length) const;

    std::size_t States() const { return dStates; }
    std::size_t Bytes() const;

    CanonicalTable(const CanonicalTable&) = delete;
    CanonicalTable& operator=(const CanonicalTable&) = delete;

private:
    CanonicalTable() = default;
    bool Compress(const GrowingArray<std::uint16_t>& StepsA, const GrowingArray<bool>& MayEndA);

    static constexpr std::uint16_t kDead = 0xFFFF;
    static constexpr unsigned char kTreeClass = 0xFF;  // the class of bytes above 0x7f

    std::uint16_t* dTableA = nullptr;  // dStates rows of dClasses entries: the next state, or kDead
    bool* dMayEndA = nullptr;          // per state
    unsigned char dClassOfA[256] = {};
    std::size_t dStates = 0;
    std::size_t dClasses = 0;
};

}  // namespace checker_detail
}  // namespace picmask

#endif
