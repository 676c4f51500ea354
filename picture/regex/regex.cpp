// The export: the picture's automaton built and minimised, its states
// eliminated into an expression, written in the flavor asked for.
#include <picmask/regex.h>

#include <new>

#include <picmask/picture.h>

#include "automaton.h"
#include "expression.h"
#include "parser.h"
#include "structure.h"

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

RegexResult Refused(std::size_t States, RegexRefusal Why, const char* ReasonP = nullptr) {
    static const char* const ReasonsA[] = {
        "",
        "the picture does not compile",
        "no expression for this picture: no value completes it",
        "no expression for this picture: its automaton has more states than an expression is written for",
        "no expression for this picture: it would be longer than 65536 characters",
        "out of memory",
        "",
    };
    return {false, States, 0, false, ReasonP != nullptr ? ReasonP : ReasonsA[static_cast<int>(Why)], Why, false};
}

// The automaton and the stores, on the heap: they grow with the picture.
struct Work {
    Automaton Machine;
    ExpressionStore Eliminated;  // the states eliminated (or the chain written)
    ExpressionStore Spelled;     // the picture's structure spelt out
};

// The expression of the minimised automaton, the shorter of two: its states
// eliminated, and the picture's structure spelt out when that is shown to
// take the same values, written to Out with its length in *LengthP. False
// (and *RefusalP, with *ReasonP for a limit of the flavor's engine) when
// neither is written.
bool Shortest(KPAT_ElementClass& Root, Work& With, const Alphabet& Symbols, RegexFlavor Flavor, char* Out,
              std::size_t OutSize, std::size_t* LengthP, RegexRefusal* RefusalP, const char** ReasonP) {
    const Automaton& Machine = With.Machine;
    std::int32_t Eliminated = ExpressionStore::kNone;
    // A chain is written from its end, however long; other automata have
    // their states eliminated on a square table, within its limit.
    const bool Small = Machine.States() <= RegexMinimalStateLimit;
    bool OutOfMemory = false;
    const bool Chain = !Small && regex_detail::WriteChain(Machine, With.Eliminated, &Eliminated, &OutOfMemory);
    if (Small && !EliminateStates(Machine, With.Eliminated, &Eliminated)) {
        Eliminated = ExpressionStore::kNone;
        // It fails but for memory only when its expression grows too large.
        if (!With.Eliminated.Failed()) OutOfMemory = true;
    }
    // Without memory for either way the answer would depend on where
    // memory ran out: it is said instead.
    std::int32_t Spelled = ExpressionStore::kNone;
    if (With.Eliminated.OutOfMemory()) OutOfMemory = true;
    if (!OutOfMemory && (!regex_detail::SpellStructure(Root, Machine, Symbols, With.Spelled, &Spelled, &OutOfMemory) ||
                         !regex_detail::SameLanguage(Machine, With.Spelled, Spelled, &OutOfMemory))) {
        Spelled = ExpressionStore::kNone;
    }
    if (OutOfMemory) {
        *RefusalP = RegexRefusal::OutOfMemory;
        return false;
    }
    // Each written, the spelt one to Out and the other as a trial: its
    // length, and whether the engine takes it.
    struct Candidate {
        const ExpressionStore* StoreP;
        std::int32_t Expression;
        std::size_t Length;
        const char* PastLimit;
        bool Fits() const { return Expression != ExpressionStore::kNone && Length <= RegexLengthLimit && !PastLimit; }
    };
    Candidate CandidatesA[] = {{&With.Spelled, Spelled, 0, nullptr}, {&With.Eliminated, Eliminated, 0, nullptr}};
    for (Candidate& One : CandidatesA) {
        if (One.Expression == ExpressionStore::kNone) continue;
        const bool Spelt = One.StoreP == &With.Spelled;
        One.Length = regex_detail::WriteExpression(*One.StoreP, One.Expression, Symbols, Flavor, Spelt ? Out : nullptr,
                                                   Spelt ? OutSize : 0, &One.PastLimit);
        if (One.Length == regex_detail::kNoMemory) {
            *RefusalP = RegexRefusal::OutOfMemory;
            return false;
        }
    }
    // The shorter that fits; the spelt one when they are as long.
    const Candidate* BestP = nullptr;
    for (const Candidate& One : CandidatesA) {
        if (One.Fits() && (BestP == nullptr || One.Length < BestP->Length)) BestP = &One;
    }
    if (BestP != nullptr) {
        *LengthP = BestP->Length;
        if (BestP->StoreP == &With.Spelled) return true;
        *LengthP = regex_detail::WriteExpression(*BestP->StoreP, BestP->Expression, Symbols, Flavor, Out, OutSize,
                                                 ReasonP);
        if (*LengthP != regex_detail::kNoMemory) return true;
        *RefusalP = RegexRefusal::OutOfMemory;
        return false;
    }
    for (const Candidate& One : CandidatesA) {
        if (One.Expression != ExpressionStore::kNone && One.Length <= RegexLengthLimit && One.PastLimit) {
            *RefusalP = RegexRefusal::PastEngineLimit;
            *ReasonP = One.PastLimit;
            return false;
        }
    }
    // Neither: too many states for a table, or an expression past the limits.
    *RefusalP = !Small && !Chain ? RegexRefusal::TooManyStates : RegexRefusal::TooLong;
    return false;
}

RegexResult Export(KPAT_ElementClass& Root, RegexFlavor Flavor, char* Expression, std::size_t ExpressionSize) {
    Work* WorkP = new (std::nothrow) Work;
    if (WorkP == nullptr) return Refused(0, RegexRefusal::OutOfMemory);
    const Alphabet Symbols = AlphabetOf(Flavor);
    RegexResult Result = Refused(0, RegexRefusal::OutOfMemory);
    const Automaton::Outcome Built = WorkP->Machine.Build(Root, Symbols, RegexStateLimit);
    std::size_t Length = 0;
    RegexRefusal Why = RegexRefusal::OutOfMemory;
    const char* ReasonP = nullptr;
    if (Built == Automaton::Outcome::TooManyStates) {
        Result = Refused(WorkP->Machine.BuildLimit() + 1, RegexRefusal::TooManyStates);
        Result.BuildStopped = true;
    } else if (Built == Automaton::Outcome::Built && WorkP->Machine.Minimise()) {
        const std::size_t Minimal = WorkP->Machine.States();
        if (WorkP->Machine.Start() < 0) {
            Result = Refused(0, RegexRefusal::NoValue);
        } else if (!Shortest(Root, *WorkP, Symbols, Flavor, Expression, ExpressionSize, &Length, &Why, &ReasonP)) {
            Result = Refused(Minimal, Why, ReasonP);
        } else {
            Result = {true, Minimal, Length, Length >= ExpressionSize, "", RegexRefusal::None, false};
        }
    }
    delete WorkP;
    if (!Result.Exported && ExpressionSize > 0) Expression[0] = '\0';
    return Result;
}

}  // namespace

RegexResult ExportRegex(const char* Picture, RegexFlavor Flavor, char* Expression, std::size_t ExpressionSize) {
    // Done before the early returns, so that they too leave an empty text. With a size of 0
    // Expression is never written to.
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
    // The tree belongs to this function and is needed only until Export returns, since the
    // expression is already in the caller's buffer.
    delete RootCP;
    return Result;
}

}  // namespace picmask
