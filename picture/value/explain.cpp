#include <kpat/value.h>

#include "text_out.h"
#include "walk.h"

namespace kpat {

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
            if (InLiteral) Out.Add("'");
            if (!AfterMask) Out.Add(" ");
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

// Writes each element on a line of its own, indented by its depth.
class Explainer : public KPAT_TreeVisitorClass {
public:
    explicit Explainer(SinkWriter& Out) : dOut(Out) {}

    void Line(const KPAT_ElementClass* ElementP, const char* LabelP = nullptr) {
        Indent();
        if (LabelP != nullptr) dOut.Add(LabelP);
        if (ElementP == nullptr) {
            dOut.Add("nothing\n");
            return;
        }
        ++dDepth;
        ElementP->Accept(*this);
        --dDepth;
    }

    void VisitFormat(const KPAT_FormatClass& Format) override {
        ExplainFormat(dOut, Format.FormatString());
    }
    void VisitSequence(const KPAT_SequenceClass& Sequence) override {
        dOut.Add("Sequence\n");
        Members(Sequence);
    }
    void VisitAlternate(const KPAT_AlternateClass& Alternate) override {
        dOut.Add("Alternate\n");
        Members(Alternate);
    }
    void VisitOptional(const KPAT_OptionalClass& Optional) override {
        dOut.Add("Optional\n");
        Line(Optional.Left(), "left: ");
        Line(Optional.Right(), "right: ");
    }
    void VisitRepetition(const KPAT_RepetitionClass& Repetition) override {
        dOut.Add("Repetition ");
        if (Repetition.RepeatCount() < 0) {
            dOut.Add("no limit\n");
        } else {
            dOut.Add("count ");
            AddNumber(dOut, static_cast<std::size_t>(Repetition.RepeatCount()));
            dOut.Add("\n");
        }
        Line(Repetition.Element());
    }

private:
    void Members(const KPAT_ListElementClass& List) {
        for (int Index = 0; Index < List.Members().getCount(); ++Index) Line(List.Members().at(Index));
    }
    void Indent() {
        static const char SpacesA[] = "                                ";
        for (std::size_t Left = static_cast<std::size_t>(dDepth) * 2; Left > 0;) {
            const std::size_t Piece = Left < sizeof SpacesA - 1 ? Left : sizeof SpacesA - 1;
            dOut.Add(SpacesA, Piece);
            Left -= Piece;
        }
    }

    SinkWriter& dOut;
    int dDepth = 0;
};

}  // namespace

bool ExplainPicture(const KPAT_PictureClass& Picture, TextSink Sink, void* Context) {
    if (Picture.thePicture == nullptr) return false;
    SinkWriter Out(Sink, Context);
    Explainer(Out).Line(Picture.thePicture);
    return true;
}

}  // namespace kpat
