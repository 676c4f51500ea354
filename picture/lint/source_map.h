// Where the parts of a compiled tree were written in the picture, as the
// compiler tells it while it builds them.
#ifndef PICMASK_LINT_SOURCE_MAP_H
#define PICMASK_LINT_SOURCE_MAP_H

#include <algorithm>
#include <cstddef>

#include "growing_array.h"
#include "parser.h"

namespace picmask {
namespace lint_detail {

// What the compiler told about the picture text: the span of every element
// built, the brackets of optional parts, the text it left out.
class SourceMap : public KPAT_ParseObserverClass {
public:
    struct Span {
        const KPAT_ElementClass* ElementP;
        const char* StartP;
        const char* EndP;
        bool Repeated;       // brackets only: the optional part of '*[x]'
        std::size_t Order;   // when it was told, for the newest of one address
    };
    struct ShortCount {
        const char* StarP;
        const char* CountP;  // the first digit of the count
        const char* DigitP;  // the sixth digit, which is repeated
    };
    struct LeftOut {
        const char* StartP;
        const char* EndP;
        KPAT_ParseFailureType Failure;
        const char* FailureP;
    };

    void ElementBuilt(const KPAT_ElementClass& Element, const char* StartP, const char* EndP) override {
        dSpans.Append({&Element, StartP, EndP, false, dSpans.Count()});
    }
    void OptionalBrackets(const KPAT_ElementClass& Optional, const char* OpenP, const char* EndP,
                          bool Repeated) override {
        dBrackets.Append({&Optional, OpenP, EndP, Repeated, dBrackets.Count()});
    }
    void RestLeftOut(const char* RestP, const char* EndP, KPAT_ParseFailureType Failure,
                     const char* FailureP) override {
        dLeftOuts.Append({RestP, EndP, Failure, FailureP});
    }
    void CountCut(const char* StarP, const char* CountP, const char* DigitP) override {
        dCountCuts.Append({StarP, CountP, DigitP});
    }

    // Once the compile is over: orders the spans by element for the lookups.
    void Index() {
        SortByElement(dSpans);
        SortByElement(dBrackets);
    }
    // The newest entry for an element of the final tree is its own.
    const Span* SpanOf(const KPAT_ElementClass* ElementP) const { return Find(dSpans, ElementP); }
    const Span* BracketsOf(const KPAT_ElementClass* ElementP) const { return Find(dBrackets, ElementP); }
    bool OutOfMemory() const {
        return dSpans.OutOfMemory() || dBrackets.OutOfMemory() || dLeftOuts.OutOfMemory() ||
               dCountCuts.OutOfMemory();
    }

    const GrowingArray<LeftOut>& LeftOuts() const { return dLeftOuts; }
    const GrowingArray<ShortCount>& CountCuts() const { return dCountCuts; }

private:
    static void SortByElement(GrowingArray<Span>& Spans) {
        std::sort(Spans.begin(), Spans.end(), [](const Span& Left, const Span& Right) {
            if (Left.ElementP != Right.ElementP) return Before(Left.ElementP, Right.ElementP);
            return Left.Order < Right.Order;
        });
    }
    // The last of the entries for the address, which is the newest.
    static const Span* Find(const GrowingArray<Span>& Spans, const KPAT_ElementClass* ElementP) {
        const Span* AfterP = std::upper_bound(Spans.begin(), Spans.end(), ElementP,
                                              [](const KPAT_ElementClass* KeyP, const Span& Entry) {
                                                  return Before(KeyP, Entry.ElementP);
                                              });
        if (AfterP == Spans.begin() || AfterP[-1].ElementP != ElementP) return nullptr;
        return AfterP - 1;
    }

    GrowingArray<Span> dSpans;
    GrowingArray<Span> dBrackets;
    GrowingArray<LeftOut> dLeftOuts;
    GrowingArray<ShortCount> dCountCuts;
};

}  // namespace lint_detail
}  // namespace picmask

#endif
