// The one read-only walk over a compiled tree. Every pass that needs to know
// which kind of element it holds (explaining, printing, lint, snapshots of
// the matching state) is a visitor: the element calls the method for its
// kind, and the visitor reaches the children through the const accessors
// of compound.h (Members(), Left(), Right(), Element()).
#ifndef KPAT_WALK_H
#define KPAT_WALK_H

#include "compound.h"
#include "format_element.h"

class KPAT_TreeVisitorClass {
public:
    virtual ~KPAT_TreeVisitorClass() = default;
    virtual void VisitFormat(const KPAT_FormatClass& Format) = 0;
    virtual void VisitSequence(const KPAT_SequenceClass& Sequence) = 0;
    virtual void VisitAlternate(const KPAT_AlternateClass& Alternate) = 0;
    virtual void VisitOptional(const KPAT_OptionalClass& Optional) = 0;
    virtual void VisitRepetition(const KPAT_RepetitionClass& Repetition) = 0;
};

// Calls Action(Element, Depth) for Root and then, depth first in the order
// of the picture, for every element under it; Root has depth 0. A missing
// right part of an optional element is not visited.
template <class ActionType>
void KPAT_ForEachElement(const KPAT_ElementClass& Root, ActionType&& Action) {
    class Preorder : public KPAT_TreeVisitorClass {
    public:
        explicit Preorder(ActionType& ActionIn) : dAction(ActionIn) {}
        void Walk(const KPAT_ElementClass* ElementP) {
            if (ElementP == nullptr) return;
            dAction(*ElementP, dDepth);
            ++dDepth;
            ElementP->Accept(*this);
            --dDepth;
        }
        void VisitFormat(const KPAT_FormatClass&) override {}
        void VisitSequence(const KPAT_SequenceClass& Sequence) override { WalkList(Sequence); }
        void VisitAlternate(const KPAT_AlternateClass& Alternate) override { WalkList(Alternate); }
        void VisitOptional(const KPAT_OptionalClass& Optional) override {
            Walk(Optional.Left());
            Walk(Optional.Right());
        }
        void VisitRepetition(const KPAT_RepetitionClass& Repetition) override {
            Walk(Repetition.Element());
        }

    private:
        void WalkList(const KPAT_ListElementClass& List) {
            for (int Index = 0; Index < List.Members().getCount(); ++Index) Walk(List.Members().at(Index));
        }
        ActionType& dAction;
        int dDepth = 0;
    };
    Preorder Walker(Action);
    Walker.Walk(&Root);
}

#endif
