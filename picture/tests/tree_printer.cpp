/*
 * Turns a compiled tree into one line of text that a test can compare with a string. TreeText
 * visits an element with a fresh Printer, whose methods call TreeText again for the children, so
 * the recursion follows the tree. CompiledTree parses a picture and owns the tree while it is
 * printed.
 */
#include "tree_printer.h"

#include <memory>

#include "parser.h"
#include "walk.h"

namespace {

std::string RunText(const char* FormatP) {
    static const char MaskA[] = "#?&@!";
    std::string Text = "\"";
    for (; *FormatP != '\0'; ++FormatP) {
        const unsigned char Byte = static_cast<unsigned char>(*FormatP);
        if (kpat_IsMaskCode(Byte)) {
            // The mask codes run upward from kpat_MaskDigit in the order of MaskA, so the
            // difference is the index: 0 gives '#'.
            Text += MaskA[Byte - kpat_MaskDigit];
        } else {
            // A literal that is also syntax gets its ';' back, so a literal # cannot be read as
            // the digit mask.
            if (std::string("*[]{},#?&@!;").find(static_cast<char>(Byte)) != std::string::npos) Text += ';';
            Text += static_cast<char>(Byte);
        }
    }
    return Text + "\"";
}

std::string ListText(const char* Name, const KPAT_ListElementClass& List) {
    std::string Text = Name;
    Text += "(";
    for (int Index = 0; Index < List.Members().getCount(); ++Index) {
        if (Index > 0) Text += ", ";
        Text += TreeText(List.Members().at(Index));
    }
    return Text + ")";
}

class Printer : public KPAT_TreeVisitorClass {
public:
    // Stays "?" when Accept calls no visit method.
    std::string Text = "?";
    void VisitFormat(const KPAT_FormatClass& Format) override { Text = RunText(Format.FormatString()); }
    void VisitSequence(const KPAT_SequenceClass& Sequence) override { Text = ListText("Seq", Sequence); }
    void VisitAlternate(const KPAT_AlternateClass& Alternate) override { Text = ListText("Alt", Alternate); }
    void VisitOptional(const KPAT_OptionalClass& Optional) override {
        Text = "Opt(" + TreeText(Optional.Left()) + "; " + TreeText(Optional.Right()) + ")";
    }
    void VisitRepetition(const KPAT_RepetitionClass& Repetition) override {
        Text = "Rep(" + std::to_string(Repetition.RepeatCount()) + ", " + TreeText(Repetition.Element()) + ")";
    }
};

}  // namespace

std::string TreeText(const KPAT_ElementClass* ElementP) {
    if (ElementP == nullptr) return "-";
    Printer Print;
    ElementP->Accept(Print);
    return Print.Text;
}

std::string CompiledTree(const std::string& Picture) {
    const char* CursorP = Picture.c_str();
    std::unique_ptr<KPAT_ElementClass> Root(KPAT_Parse(CursorP));
    return Root ? TreeText(Root.get()) : "null";
}
