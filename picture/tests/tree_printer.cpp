#include "tree_printer.h"

#include <memory>

#include "compound.h"
#include "format.h"
#include "parser.h"

namespace {

std::string RunText(const char* FormatP) {
    static const char MaskA[] = "#?&@!";
    std::string Text = "\"";
    for (; *FormatP != '\0'; ++FormatP) {
        const unsigned char Byte = static_cast<unsigned char>(*FormatP);
        if (kpat_IsMaskCode(Byte)) {
            Text += MaskA[Byte - kpat_MaskDigit];
        } else {
            if (std::string("*[]{},#?&@!;").find(static_cast<char>(Byte)) != std::string::npos) Text += ';';
            Text += static_cast<char>(Byte);
        }
    }
    return Text + "\"";
}

std::string ListText(const char* Name, const KPAT_ElementListClass& List) {
    std::string Text = Name;
    Text += "(";
    for (int Index = 0; Index < List.getCount(); ++Index) {
        if (Index > 0) Text += ", ";
        Text += TreeText(List.at(Index));
    }
    return Text + ")";
}

}  // namespace

std::string TreeText(const KPAT_ElementClass* ElementP) {
    if (ElementP == nullptr) return "-";
    if (auto* FormatP = dynamic_cast<const KPAT_FormatClass*>(ElementP)) {
        return RunText(FormatP->FormatString());
    }
    if (auto* SequenceP = dynamic_cast<const KPAT_SequenceClass*>(ElementP)) {
        return ListText("Seq", SequenceP->Elements());
    }
    if (auto* AlternateP = dynamic_cast<const KPAT_AlternateClass*>(ElementP)) {
        return ListText("Alt", AlternateP->Alternatives());
    }
    if (auto* OptionalP = dynamic_cast<const KPAT_OptionalClass*>(ElementP)) {
        return "Opt(" + TreeText(OptionalP->Left()) + "; " + TreeText(OptionalP->Right()) + ")";
    }
    if (auto* RepetitionP = dynamic_cast<const KPAT_RepetitionClass*>(ElementP)) {
        return "Rep(" + std::to_string(RepetitionP->RepeatCount()) + ", " +
               TreeText(RepetitionP->Element()) + ")";
    }
    return "?";
}

std::string CompiledTree(const std::string& Picture) {
    const char* CursorP = Picture.c_str();
    std::unique_ptr<KPAT_ElementClass> Root(KPAT_Parse(CursorP));
    return Root ? TreeText(Root.get()) : "null";
}
