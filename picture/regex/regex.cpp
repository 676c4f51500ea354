// The export: the picture's automaton built and minimised, its states
// eliminated into an expression, written in the flavor asked for.
#include <picmask/regex.h>

#include <new>

#include <picmask/picture.h>

#include "automaton.h"
#include "expression.h"
#include "parser.h"

namespace picmask {

namespace {

using regex_detail::Alphabet;
using regex_detail::Automaton;
using regex_detail::ExpressionStore;

Alphabet AlphabetOf(RegexFlavor Flavor) {
    switch (Flavor) {
        case RegexFlavor::Pcre2: return {regex_detail::kByteSymbols, false, true};
        case RegexFlavor::EcmaScript:
        case RegexFlavor::JsonSchema: return {regex_detail::kCharacterSymbols, true, true};
        case RegexFlavor::Posix: break;
    }
    // A PostgreSQL text holds no NUL.
    return {regex_detail::kCharacterSymbols, true, false};
}

RegexResult Refused(std::size_t States, RegexRefusal Why) {
    static const char* const ReasonsA[] = {
        "",
        "the picture does not compile",
        "no expression for this picture: no value completes it",
        "no expression for this picture: its automaton has more states than an expression is written for",
        "no expression for this picture: it would be longer than 65536 characters",
        "out of memory",
    };
    return {false, States, 0, false, ReasonsA[static_cast<int>(Why)], Why, false};
}

// The automaton and the store, on the heap: both grow with the picture.
struct Work {
    Automaton Machine;
    ExpressionStore Store;
};

RegexResult Export(KPAT_ElementClass& Root, RegexFlavor Flavor, char* Expression, std::size_t ExpressionSize) {
    Work* WorkP = new (std::nothrow) Work;
    if (WorkP == nullptr) return Refused(0, RegexRefusal::OutOfMemory);
    const Alphabet Symbols = AlphabetOf(Flavor);
    RegexResult Result = Refused(0, RegexRefusal::OutOfMemory);
    const Automaton::Outcome Built = WorkP->Machine.Build(Root, Symbols, RegexStateLimit);
    std::int32_t Whole = ExpressionStore::kNone;
    if (Built == Automaton::Outcome::TooManyStates) {
        Result = Refused(WorkP->Machine.BuildLimit() + 1, RegexRefusal::TooManyStates);
        Result.BuildStopped = true;
    } else if (Built == Automaton::Outcome::Built && WorkP->Machine.Minimise()) {
        const std::size_t Minimal = WorkP->Machine.States();
        if (WorkP->Machine.Start() < 0) {
            Result = Refused(0, RegexRefusal::NoValue);
        } else if (Minimal > RegexMinimalStateLimit && !regex_detail::WriteChain(WorkP->Machine, WorkP->Store, &Whole)) {
            Result = Refused(Minimal, RegexRefusal::TooManyStates);
        } else if (Whole != ExpressionStore::kNone || EliminateStates(WorkP->Machine, WorkP->Store, &Whole)) {
            const std::size_t Length =
                regex_detail::WriteExpression(WorkP->Store, Whole, Symbols, Flavor, Expression, ExpressionSize);
            if (Length == regex_detail::kNoMemory) {
                Result = Refused(Minimal, RegexRefusal::OutOfMemory);
            } else if (Length > RegexLengthLimit) {
                Result = Refused(Minimal, RegexRefusal::TooLong);
            } else {
                Result = {true, Minimal, Length, Length >= ExpressionSize, "", RegexRefusal::None, false};
            }
        } else if (WorkP->Store.Failed() && !WorkP->Store.OutOfMemory()) {
            Result = Refused(Minimal, RegexRefusal::TooLong);
        } else {
            Result = Refused(Minimal, RegexRefusal::OutOfMemory);
        }
    }
    delete WorkP;
    if (!Result.Exported && ExpressionSize > 0) Expression[0] = '\0';
    return Result;
}

}  // namespace

RegexResult ExportRegex(const char* Picture, RegexFlavor Flavor, char* Expression, std::size_t ExpressionSize) {
    if (ExpressionSize > 0) Expression[0] = '\0';
    if (Picture == nullptr) return Refused(0, RegexRefusal::DoesNotCompile);
    // Compiled by the compiler itself, which tells a picture that does not
    // compile from one that found no memory.
    const char* CursorP = Picture;
    KPAT_ParseContextClass Context;
    KPAT_ElementClass* RootCP = KPAT_Parse(CursorP, Context);
    if (RootCP == nullptr) {
        return Refused(0, Context.dFailure == kpat_fOutOfMemory ? RegexRefusal::OutOfMemory
                                                                : RegexRefusal::DoesNotCompile);
    }
    const RegexResult Result = Export(*RootCP, Flavor, Expression, ExpressionSize);
    delete RootCP;
    return Result;
}

}  // namespace picmask
