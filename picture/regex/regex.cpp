// The export: the picture's automaton built and minimised, its states
// eliminated into an expression, written in the flavor asked for.
#include <kpat/regex.h>

#include <new>

#include <kpat/picture.h>

#include "automaton.h"
#include "expression.h"

namespace kpat {

namespace {

using regex_detail::Alphabet;
using regex_detail::Automaton;
using regex_detail::ExpressionStore;

Alphabet AlphabetOf(RegexFlavor Flavor) {
    switch (Flavor) {
        case RegexFlavor::Pcre2: return {regex_detail::kByteSymbols, false, true};
        case RegexFlavor::EcmaScript: return {regex_detail::kCharacterSymbols, true, true};
        case RegexFlavor::Posix: break;
    }
    // A PostgreSQL text holds no NUL.
    return {regex_detail::kCharacterSymbols, true, false};
}

RegexResult Refused(std::size_t States, const char* ReasonP) { return {false, States, 0, false, ReasonP}; }

// The automaton and the store, on the heap: both grow with the picture.
struct Work {
    Automaton Machine;
    ExpressionStore Store;
};

RegexResult Export(KPAT_ElementClass& Root, RegexFlavor Flavor, char* Expression, std::size_t ExpressionSize) {
    Work* WorkP = new (std::nothrow) Work;
    if (WorkP == nullptr) return Refused(0, "out of memory");
    const Alphabet Symbols = AlphabetOf(Flavor);
    RegexResult Result = Refused(0, "out of memory");
    const Automaton::Outcome Built = WorkP->Machine.Build(Root, Symbols, RegexStateLimit);
    const std::size_t States = WorkP->Machine.States();
    std::int32_t Whole = ExpressionStore::kNone;
    if (Built == Automaton::Outcome::TooManyStates) {
        Result = Refused(States, "no expression for this picture: its automaton has more than 4000 states");
    } else if (Built == Automaton::Outcome::Built && WorkP->Machine.Minimise()) {
        const std::size_t Minimal = WorkP->Machine.States();
        if (WorkP->Machine.Start() < 0) {
            Result = Refused(Minimal, "no expression for this picture: no value completes it");
        } else if (Minimal > RegexMinimalStateLimit) {
            Result = Refused(Minimal, "no expression for this picture: its minimal automaton has more than 1500 states");
        } else if (EliminateStates(WorkP->Machine, WorkP->Store, &Whole)) {
            const std::size_t Length =
                regex_detail::WriteExpression(WorkP->Store, Whole, Symbols, Flavor, Expression, ExpressionSize);
            if (Length > RegexLengthLimit) {
                Result = Refused(Minimal, "no expression for this picture: it would be longer than 65536 characters");
            } else {
                Result = {true, Minimal, Length, Length >= ExpressionSize, ""};
            }
        } else if (!WorkP->Store.Failed()) {
            Result = Refused(Minimal, "out of memory");
        } else {
            Result = Refused(Minimal, "no expression for this picture: it would be longer than 65536 characters");
        }
    }
    delete WorkP;
    if (!Result.Exported && ExpressionSize > 0) Expression[0] = '\0';
    return Result;
}

}  // namespace

RegexResult ExportRegex(const char* Picture, RegexFlavor Flavor, char* Expression, std::size_t ExpressionSize) {
    if (ExpressionSize > 0) Expression[0] = '\0';
    if (Picture == nullptr) return Refused(0, "the picture does not compile");
    KPAT_PictureClass* CompiledP = new (std::nothrow) KPAT_PictureClass(Picture);
    if (CompiledP == nullptr) return Refused(0, "out of memory");
    const RegexResult Result = CompiledP->valid == True
                                   ? Export(*CompiledP->thePicture, Flavor, Expression, ExpressionSize)
                                   : Refused(0, "the picture does not compile");
    delete CompiledP;
    return Result;
}

}  // namespace kpat
