#include <picmask/value.h>

#include "text_out.h"
#include "walk.h"

namespace picmask {

namespace {

void ExplainFormat(SinkWriter& Out, const char* FormatP) {
    static const char MaskA[] = "#?&@!";
    Out.Add("Format");
    if (*FormatP == '\0') Out.Add(" (empty)");
    bool InLiteral = false;
    bool AfterMask = false;
    for (; *FormatP != '\0'; ++FormatP) {
        const unsigned char Byte = static_cast<unsigned char>(*FormatP);
        if (kpat_IsMaskCode(Byte)) {
            // Runs of mask codes print together and literal runs in quotes: two digit codes, a '-'
            // and another digit code give "Format ## '-' #".
            if (InLiteral) Out.Add("'");
            if (!AfterMask) Out.Add(" ");
            // Right only while the mask codes run on from kpat_MaskDigit in the order of this
            // string.
            Out.Add(&MaskA[Byte - kpat_MaskDigit], 1);
            InLiteral = false;
            AfterMask = true;
        } else {
            if (!InLiteral) Out.Add(" '");
            AddEscaped(Out, Byte);
            InLiteral = true;
            AfterMask = false;
        }
    }
    if (InLiteral) Out.Add("'");
    Out.Add("\n");
}

// Writes each element on a line of its own, indented by its depth, the
// parts of an optional element labelled.
class Explainer : public KPAT_TreeWalkerClass {
public:
    explicit Explainer(SinkWriter& Out) : dOut(Out) {}

    void VisitFormat(const KPAT_FormatClass& Format) override { ExplainFormat(dOut, Format.FormatString()); }
    void VisitSequence(const KPAT_SequenceClass&) override { dOut.Add("Sequence\n"); }
    void VisitAlternate(const KPAT_AlternateClass&) override { dOut.Add("Alternate\n"); }
    void VisitOptional(const KPAT_OptionalClass&) override { dOut.Add("Optional\n"); }
    void VisitRepetition(const KPAT_RepetitionClass& Repetition) override {
        dOut.Add("Repetition ");
        // Tested before the cast below, which would turn -1 into a huge count.
        if (Repetition.RepeatCount() < 0) {
            dOut.Add("no limit\n");
        } else {
            dOut.Add("count ");
            AddNumber(dOut, static_cast<std::size_t>(Repetition.RepeatCount()));
            dOut.Add("\n");
        }
    }

protected:
    void Enter(const KPAT_ElementClass&, KPAT_ChildRole Role) override { Begin(Role); }
    void Missing(KPAT_ChildRole Role) override {
        Begin(Role);
        dOut.Add("nothing\n");
    }

private:
    // The indent and the label that start an element's line.
    void Begin(KPAT_ChildRole Role) {
        static const char SpacesA[] = "                                ";
        // Depth 3 gives 6 spaces; an indent longer than SpacesA goes out in several pieces.
        for (std::size_t Left = static_cast<std::size_t>(Depth()) * 2; Left > 0;) {
            const std::size_t Piece = Left < sizeof SpacesA - 1 ? Left : sizeof SpacesA - 1;
            dOut.Add(SpacesA, Piece);
            Left -= Piece;
        }
        if (Role == KPAT_ChildRole::Left) dOut.Add("left: ");
        if (Role == KPAT_ChildRole::Right) dOut.Add("right: ");
    }

    SinkWriter& dOut;
};

}  // namespace

bool ExplainPicture(const KPAT_PictureClass& Picture, TextSink Sink, void* Context) {
    // Returns before the sink is called, so a failure writes nothing.
    if (Picture.thePicture == nullptr) return false;
    SinkWriter Out(Sink, Context);
    Explainer(Out).Walk(*Picture.thePicture);
    return true;
}

}  // namespace picmask
