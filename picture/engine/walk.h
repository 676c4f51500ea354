// The one read-only walk over a compiled tree. Every pass that needs to know
// which kind of element it holds (explaining, printing, lint, snapshots of
// the matching state) is a visitor: the element calls the method for its
// kind. KPAT_ForEachChild is the one list of an element's children; the
// walker and KPAT_ForEachElement are built on it.
#ifndef PICMASK_WALK_H
#define PICMASK_WALK_H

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

// Where an element stands in its parent.
enum class KPAT_ChildRole {
    Root,      // the tree's root: no parent
    Member,    // a member of a sequence or an alternate
    Left,      // an optional element's optional part
    Right,     // the rest after it; may be missing
    Repeated,  // a repetition's element
};

// Calls Action(ChildP, Role) for each child of Element in the order of the
// picture. An optional element without a rest gives a null right child.
template <class ActionType>
void KPAT_ForEachChild(const KPAT_ElementClass& Element, ActionType&& Action) {
    class Children : public KPAT_TreeVisitorClass {
    public:
        explicit Children(ActionType& ActionIn) : dAction(ActionIn) {}
        void VisitFormat(const KPAT_FormatClass&) override {}
        void VisitSequence(const KPAT_SequenceClass& Sequence) override { Members(Sequence); }
        void VisitAlternate(const KPAT_AlternateClass& Alternate) override { Members(Alternate); }
        void VisitOptional(const KPAT_OptionalClass& Optional) override {
            dAction(Optional.Left(), KPAT_ChildRole::Left);
            dAction(Optional.Right(), KPAT_ChildRole::Right);
        }
        void VisitRepetition(const KPAT_RepetitionClass& Repetition) override {
            dAction(Repetition.Element(), KPAT_ChildRole::Repeated);
        }

    private:
        void Members(const KPAT_ListElementClass& List) {
            for (int Index = 0; Index < List.Members().getCount(); ++Index) {
                dAction(List.Members().at(Index), KPAT_ChildRole::Member);
            }
        }
        ActionType& dAction;
    };
    Children Walker(Action);
    Element.Accept(Walker);
}

// A walk over a whole tree, depth first in the order of the picture. For
// each element: Enter, then the Visit method of its kind (so a walker knows
// the kind without asking), then its children, then Leave. A missing rest
// of an optional element is told to Missing. Every hook does nothing unless
// a walker overrides it; Depth() is the element's depth, the root's 0.
class KPAT_TreeWalkerClass : public KPAT_TreeVisitorClass {
public:
    void Walk(const KPAT_ElementClass& Root) { WalkOne(&Root, KPAT_ChildRole::Root); }

    void VisitFormat(const KPAT_FormatClass&) override {}
    void VisitSequence(const KPAT_SequenceClass&) override {}
    void VisitAlternate(const KPAT_AlternateClass&) override {}
    void VisitOptional(const KPAT_OptionalClass&) override {}
    void VisitRepetition(const KPAT_RepetitionClass&) override {}

protected:
    virtual void Enter(const KPAT_ElementClass& /*Element*/, KPAT_ChildRole /*Role*/) {}
    virtual void Leave(const KPAT_ElementClass& /*Element*/) {}
    virtual void Missing(KPAT_ChildRole /*Role*/) {}
    int Depth() const { return dDepth; }

private:
    void WalkOne(const KPAT_ElementClass* ElementP, KPAT_ChildRole Role) {
        if (ElementP == nullptr) {
            Missing(Role);
            return;
        }
        Enter(*ElementP, Role);
        ElementP->Accept(*this);
        ++dDepth;
        KPAT_ForEachChild(*ElementP, [this](const KPAT_ElementClass* ChildP, KPAT_ChildRole ChildRole) {
            WalkOne(ChildP, ChildRole);
        });
        --dDepth;
        Leave(*ElementP);
    }

    int dDepth = 0;
};

// Calls Action(Element, Depth) for Root and then, depth first in the order
// of the picture, for every element under it; Root has depth 0. A missing
// right part of an optional element is not visited.
template <class ActionType>
void KPAT_ForEachElement(const KPAT_ElementClass& Root, ActionType&& Action) {
    class Preorder : public KPAT_TreeWalkerClass {
    public:
        explicit Preorder(ActionType& ActionIn) : dAction(ActionIn) {}

    protected:
        void Enter(const KPAT_ElementClass& Element, KPAT_ChildRole) override { dAction(Element, Depth()); }

    private:
        ActionType& dAction;
    };
    Preorder Walker(Action);
    Walker.Walk(Root);
}

// The element as the kind asked for, or null: the visitor answers, no cast
// guesses. KPAT_ElementAs<KPAT_FormatClass>(Element).
template <class KindType>
const KindType* KPAT_ElementAs(const KPAT_ElementClass& Element) {
    class Asker : public KPAT_TreeVisitorClass {
    public:
        void VisitFormat(const KPAT_FormatClass& Format) override { Keep(&Format); }
        void VisitSequence(const KPAT_SequenceClass& Sequence) override { Keep(&Sequence); }
        void VisitAlternate(const KPAT_AlternateClass& Alternate) override { Keep(&Alternate); }
        void VisitOptional(const KPAT_OptionalClass& Optional) override { Keep(&Optional); }
        void VisitRepetition(const KPAT_RepetitionClass& Repetition) override { Keep(&Repetition); }
        const KindType* dFoundP = nullptr;

    private:
        void Keep(const KindType* FoundP) { dFoundP = FoundP; }
        void Keep(const void*) {}  // another kind
    };
    Asker Ask;
    Element.Accept(Ask);
    return Ask.dFoundP;
}

#endif
