// The lint's warnings, each from the compiler's account of the picture (the
// source map) or from questions to the compiled tree and its states (the
// explorer).
#include <picmask/lint.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <picmask/picture.h>
#include <picmask/value.h>

#include "check_replay.h"
#include "explorer.h"
#include "growing_array.h"
#include "parser.h"
#include "source_map.h"
#include "text_out.h"
#include "walk.h"

namespace picmask {

namespace {

using lint_detail::Explorer;
using lint_detail::SourceMap;
using lint_detail::StopSignal;

// ---- Small questions to the tree ---------------------------------------------

KPAT_LetterSetClass FirstLetters(const KPAT_ElementClass& Element) {
    // The same query serves ShownFirst, which keeps dShown where this keeps dTaken. The second
    // argument has to stay alike in both, since WarnNeverChosen puts their answers into one
    // message.
    KPAT_NextLettersClass Next;
    Element.NextLetters(&Next, True);
    return Next.dTaken;
}


// Picture text as messages show it: bytes outside printable ASCII escaped.
template <class Writer>
void AddText(Writer& Out, const char* TextP, std::size_t Length) {
    // Unlike AddQuotedText this neither quotes nor shortens: the fixes use it for picture text
    // that is meant to be written as shown.
    for (std::size_t Index = 0; Index < Length; ++Index) AddEscaped(Out, static_cast<unsigned char>(TextP[Index]));
}

template <class Writer>
void AddQuotedText(Writer& Out, const char* TextP, std::size_t Length) {
    // The limit counts bytes of the text before escaping, so what is shown can be longer than 40
    // characters. A text of 41 bytes shows 40 and then '...'.
    constexpr std::size_t kShown = 40;
    Out.Add("'");
    for (std::size_t Index = 0; Index < Length && Index < kShown; ++Index) {
        AddEscaped(Out, static_cast<unsigned char>(TextP[Index]));
    }
    if (Length > kShown) Out.Add("...");
    Out.Add("'");
}

// ---- The lint ------------------------------------------------------------------

class Linter {
public:
    Linter(const char* PictureP, LintSink Sink, void* Context, LintStopAsk Stop, void* StopContext)
        : dPictureP(PictureP), dSink(Sink), dContext(Context), dStop(Stop, StopContext) {}
    // Both are owned here. Either may still be null, after a failed parse or a failed allocation,
    // and deleting null does nothing. The explorer refers to dStop, a member, which outlives this
    // body.
    ~Linter() {
        delete dRootCP;
        delete dExplorerP;
    }

    // Parses the picture once, then lets each check send its warnings as it finds them. CursorP is
    // left where the parse ended, and two later steps depend on that: the one for text left out
    // and the one for greedy parts.
    LintSummary Run() {
        const char* CursorP = dPictureP;
        KPAT_ParseContextClass Parse;
        // The map hears of the parse as its observer, so it has to be attached before KPAT_Parse.
        // The altered copies parsed further down get no observer, which keeps the map's spans on
        // the caller's picture.
        Parse.dObserverP = &dMap;
        dRootCP = KPAT_Parse(CursorP, Parse);
        // Without a tree there is nothing to ask, so no warnings are sent. The third value tells a
        // lack of memory from a picture that does not compile.
        if (dRootCP == nullptr) return {false, 0, Parse.dFailure == kpat_fOutOfMemory, false};
        dMap.Index();
        dExplorerP = new (std::nothrow) Explorer(dStop);
        // The lint goes on without an explorer: the checks that need one return early, and the
        // summary reports the lack of memory.
        if (dExplorerP == nullptr) dOutOfMemory = true;
        WarnTextLeftOut(CursorP);
        WarnRestsLeftOut();
        WarnCutCounts();
        WarnControlBytes();
        WarnShadowedAlternatives();
        // Leaving a part out of a picture that is compiled only in part
        // would compile other text: asked only of a picture compiled whole.
        if (*CursorP == '\0' && dMap.LeftOuts().Count() == 0) WarnGreedyParts();
        WarnUnreachableParts();
        // The map, the marked parts and the explorer each remember their own failed allocations,
        // so the answers are joined here, after the last check has run.
        const bool OutOfMemory = dOutOfMemory || dMap.OutOfMemory() || dExplained.OutOfMemory() ||
                                 (dExplorerP != nullptr && dExplorerP->OutOfMemory());
        return {true, dWarnings, OutOfMemory, dStop.WasStopped()};
    }

private:
    // ---- From the compiler ----

    // The top-level expression ends at a ']' or '}' that closes nothing, or
    // before a ';' that escapes nothing: what follows is not compiled.
    void WarnTextLeftOut(const char* StopP) {
        // Peeking moves a copy, so StopP still gives the column. An end token with the copy moved
        // means a final ';' was consumed; with the copy unmoved, the picture simply ended and no
        // warning is due.
        const char* PeekP = StopP;
        const signed char Token = kpat_NextChar(PeekP);
        if (Token == kpat_TokenEnd && PeekP != StopP) {
            Warn(StopP, "the ';' at the end escapes nothing and is left out", "write ';;' for a literal ';'");
        } else if (Token == kpat_TokenCloseGroup || Token == kpat_TokenCloseOptional) {
            Begin();
            dMessage.Add("everything from this '");
            // The token is turned back into the character as it is written, which serves both ']'
            // and '}' with one message.
            dMessage.AddByte(kpat_SpecialCharacter(Token));
            dMessage.Add("' on is left out: it closes nothing, so the picture ends before it");
            dFix.Add("remove it, or write ';");
            dFix.AddByte(kpat_SpecialCharacter(Token));
            dFix.Add("' for a literal");
            Send(StopP);
        }
    }

    // An optional part's rest that did not compile is left out, and with it
    // the rest of the enclosing expression.
    void WarnRestsLeftOut() {
        for (const SourceMap::LeftOut& Cut : dMap.LeftOuts()) {
            // A cut within a larger one lies in text already reported as left out, so only the
            // outermost is told.
            if (InsideAnotherCut(Cut)) continue;
            Begin();
            AddQuotedText(dMessage, Cut.StartP, static_cast<std::size_t>(Cut.EndP - Cut.StartP));
            dMessage.Add(" after the optional part is left out: it does not compile (");
            dMessage.Add(KPAT_FailureText(Cut.Failure, dPictureP, Cut.FailureP));
            dMessage.Add(" at column ");
            AddNumber(dMessage, Column(Cut.FailureP));
            dMessage.Add("), so the expression ends after the optional part");
            Send(Cut.StartP);
        }
    }

    // Cuts are few (one for each optional part whose rest fails), so the
    // pairs are compared directly.
    bool InsideAnotherCut(const SourceMap::LeftOut& Cut) const {
        for (const SourceMap::LeftOut& Other : dMap.LeftOuts()) {
            const bool Contains = Other.StartP <= Cut.StartP && Cut.EndP <= Other.EndP;
            // With cuts at offsets 3 to 10 and 5 to 10, the first contains the second and starts
            // earlier, so the second is skipped. Two equal ranges contain each other and neither
            // is larger; the address test then drops just one of them instead of both.
            const bool Larger = Other.StartP < Cut.StartP || Cut.EndP < Other.EndP;
            // Of two cuts of the same text, the first told stays.
            if (&Other != &Cut && Contains && (Larger || &Other < &Cut)) return true;
        }
        return false;
    }

    // Only five digits are read as a count.
    void WarnCutCounts() {
        for (const SourceMap::ShortCount& Cut : dMap.CountCuts()) {
            Begin();
            dMessage.Add("a count has at most five digits: '");
            // CountP up to DigitP is the count as read, and DigitP is the digit left over. For the
            // digits 123456 the count is 12345 and the repeated digit is 6.
            dMessage.Add(Cut.CountP, static_cast<std::size_t>(Cut.DigitP - Cut.CountP));
            dMessage.Add("' is the count and the digit '");
            dMessage.AddByte(*Cut.DigitP);
            dMessage.Add("' after it is what is repeated");
            dFix.Add("write a count up to 99999, and ';");
            dFix.AddByte(*Cut.DigitP);
            dFix.Add("' when a literal digit is meant to be repeated");
            Send(Cut.StarP);
        }
    }

    // The tokenizer reads a byte 1 to 11 as the token of its value, after
    // ';' too; a carriage return is a literal that Enter can never match.
    void WarnControlBytes() {
        static const char* const MeaningA[] = {
            "a repetition", "an optional part", "the end of an optional part", "a group",
            "the end of a group", "a separator of alternatives", "a digit", "a letter",
            "a letter made upper case", "any character", "any character made upper case",
        };
        // The scan starts again from the first byte and runs to the end token, so it also covers
        // text behind the point where the parse stopped.
        for (const char* CursorP = dPictureP;;) {
            const signed char Token = kpat_NextChar(CursorP);
            if (Token == kpat_TokenEnd) break;
            const unsigned char Byte = static_cast<unsigned char>(CursorP[-1]);
            // After kpat_NextChar the byte before the cursor is the last one consumed, which for
            // an escaped pair is the one after ';'. A special character written normally differs
            // from its token's value, so only a raw control byte is equal to it; the second
            // condition leaves out tokens that have no special character.
            if (Byte == static_cast<unsigned char>(Token) && kpat_SpecialCharacter(Token) != 0) {
                Begin();
                dMessage.Add("the control byte ");
                AddEscaped(dMessage, Byte);
                dMessage.Add(" reads as '");
                dMessage.AddByte(kpat_SpecialCharacter(Token));
                dMessage.Add("', ");
                // Tokens count from 1 and the table from 0, so byte 1 picks the first entry and
                // byte 11 the last. The table has to keep the order of the token values.
                dMessage.Add(MeaningA[Token - 1]);
                dMessage.Add(", even after ';'; no value can hold it as a literal");
                dFix.Add("write '");
                dFix.AddByte(kpat_SpecialCharacter(Token));
                dFix.Add("' if that is meant, else leave the byte out");
                // Points at the control byte itself, also when a ';' stands before it.
                Send(CursorP - 1);
            } else if (Token == static_cast<signed char>(KPAT_Enter)) {
                Warn(CursorP - 1, "a carriage return is a literal that no value can match: a '\\r' in a value is Enter",
                     "leave it out");
            }
        }
    }

    // ---- From the tree ----

    // An alternative is chosen for good by the first letter it takes, so one
    // whose first letters an earlier alternative takes is never, or only
    // sometimes, chosen.
    void WarnShadowedAlternatives() {
        // The walk covers the whole tree, so alternatives nested inside other alternatives are
        // compared among themselves too.
        KPAT_ForEachElement(*dRootCP, [&](const KPAT_ElementClass& Element, int) {
            if (const KPAT_AlternateClass* AlternateP = KPAT_ElementAs<KPAT_AlternateClass>(Element)) {
                WarnShadowedIn(*AlternateP);
            }
        });
    }

    // Goes through the alternatives in order, keeping the union of the first letters seen so far
    // and, for each letter, who took it first. What an alternative shares with that union decides
    // between no warning, 'only sometimes' and 'never'.
    void WarnShadowedIn(const KPAT_AlternateClass& Alternate) {
        const KPAT_ElementListClass& Members = Alternate.Members();
        // For each first letter, the first alternative that takes it: the
        // winner over a later one is the first that takes any of its letters.
        int FirstTakerA[256];
        // -1 stands for a letter that no alternative has taken yet; 0 could not, being the index
        // of the first alternative.
        std::fill(std::begin(FirstTakerA), std::end(FirstTakerA), -1);
        KPAT_LetterSetClass Earlier = KPAT_LetterSetClass::None();
        for (int Index = 0; Index < Members.getCount() && !dStop.Stopped(); ++Index) {
            KPAT_ElementClass& Member = *Members.at(Index);
            const KPAT_LetterSetClass First = FirstLetters(Member);
            const KPAT_LetterSetClass Shared = First & Earlier;
            // Added only after Shared is computed, or each alternative would seem to share all its
            // letters with itself.
            Earlier = Earlier | First;
            // Starts at the alternative's own index and can only go down. With first letters {a},
            // {b} and {a,b}, the third finds taker 0 for a and taker 1 for b, so the winner is 0.
            int WinnerIndex = Index;
            for (int Byte = 0; Byte < 256; ++Byte) {
                if (!First.Has(static_cast<unsigned char>(Byte))) continue;
                // A letter keeps its first taker; a later alternative never replaces it, since the
                // earlier one is chosen.
                if (FirstTakerA[Byte] < 0) {
                    FirstTakerA[Byte] = Index;
                } else if (FirstTakerA[Byte] < WinnerIndex) {
                    WinnerIndex = FirstTakerA[Byte];
                }
            }
            // With nothing shared the winner index is still the alternative's own. Past this line
            // it belongs to an earlier one.
            if (Shared.Empty()) continue;
            KPAT_ElementClass& Winner = *Members.at(WinnerIndex);
            // Named when it alone takes all the letters they share.
            dWinnerAloneP = FirstLetters(Winner).Contains(Shared) ? &Winner : nullptr;
            // Shared is part of First, so containing it means the two are equal: no first letter
            // is left to choose this alternative by. With first letters {a,b} and only a taken
            // before, it can still be chosen by b, and the other branch applies.
            if (Shared.Contains(First)) {
                WarnNeverChosen(Member, Winner, Shared);
                // Runs inside this alternative would also turn up as unreachable later. The mark
                // keeps them from being told twice; the branch below leaves its runs unmarked
                // because a value may still reach them.
                MarkExplained(Member);
            } else {
                Begin();
                AddSource(dMessage, Member);
                dMessage.Add(" is chosen only when its first letter is not ");
                AddLetterItems(dMessage, Shared, KPAT_LetterSetClass::None(), false);
                dMessage.Add(": ");
                AddTakers(Winner);
                dMessage.Add(" those first");
                dFix.Add("give the alternatives different first letters, or put the one that takes fewer first");
                Send(StartOf(Member));
            }
        }
    }

    // Tries the shortest value of the shadowed alternative on the winner, to tell a plain clash of
    // first letters from a winner that is a shorter prefix. The second case gets its own message,
    // with a concrete value and the advice to swap the two.
    void WarnNeverChosen(KPAT_ElementClass& Member, KPAT_ElementClass& Winner, const KPAT_LetterSetClass& Shared) {
        // When the earlier alternative is complete on a start of a value of
        // this one, it is a shorter prefix of it.
        char ValueA[64];
        std::size_t Length = 0;
        std::size_t PrefixLength = 0;
        // With no value found, PrefixLength stays 0 and the general message is used.
        if (ShortestValue(Member, ValueA, sizeof ValueA, &Length) && Length > 0) {
            // Looks for a length at which the winner is complete and refuses the next letter. For
            // the value 'abc' and a winner 'ab', 1 letter is not complete, 2 are, and the third is
            // refused, so the prefix is 2. Being complete alone would not do: a winner that takes
            // further letters does not cut the value short there.
            for (std::size_t Taken = 1; Taken < Length; ++Taken) {
                const CheckResult Result = KPAT_CheckReplay(Winner, ValueA, Taken);
                if (Result.Status == ValueStatus::Complete && KPAT_CheckReplay(Winner, ValueA, Taken + 1).Status == ValueStatus::Refused) {
                    PrefixLength = Taken;
                    break;
                }
            }
        }
        Begin();
        AddSource(dMessage, Member);
        if (PrefixLength > 0) {
            dMessage.Add(" can never be completed as written: ");
            AddSource(dMessage, Winner);
            dMessage.Add(" before it takes ");
            AddQuotedText(dMessage, ValueA, PrefixLength);
            dMessage.Add(" and is complete, so ");
            AddQuotedText(dMessage, ValueA, Length);
            dMessage.Add(" is refused");
            dFix.Add("put ");
            AddSource(dFix, Member);
            dFix.Add(" before ");
            AddSource(dFix, Winner);
        } else {
            dMessage.Add(" can never be chosen: ");
            AddTakers(Winner);
            dMessage.Add(" ");
            AddLetterItems(dMessage, Shared, ShownFirst(Member) | ShownFirst(Winner), false);
            dMessage.Add(" first");
            // AddFactoredFix writes to dFix only once it is sure to succeed, so after false the
            // general advice starts on an empty text.
            if (!AddFactoredFix(Winner, Member)) {
                dFix.Add("give it a first letter of its own, or write the shared start once before a group of the rests");
            }
        }
        Send(StartOf(Member));
    }

    // For two runs that start with the same literal: that literal, then a
    // group of the two rests ('T{ue,hu}').
    bool AddFactoredFix(const KPAT_ElementClass& Winner, const KPAT_ElementClass& Member) {
        const KPAT_FormatClass* WinnerRunP = KPAT_ElementAs<KPAT_FormatClass>(Winner);
        const KPAT_FormatClass* MemberRunP = KPAT_ElementAs<KPAT_FormatClass>(Member);
        if (WinnerRunP == nullptr || MemberRunP == nullptr) return false;
        const char* WinnerFormatP = WinnerRunP->FormatString();
        const char* MemberFormatP = MemberRunP->FormatString();
        const unsigned char Lead = static_cast<unsigned char>(WinnerFormatP[0]);
        // Only a literal can be written once in front for both; a mask code is turned down. Case
        // is ignored, so 'Tue' and 'thu' count as sharing their lead, and the fix takes the
        // winner's spelling of it.
        if (kpat_IsMaskCode(Lead) || kpat_UpperCase(Lead) != kpat_UpperCase(static_cast<unsigned char>(MemberFormatP[0]))) {
            return false;
        }
        const SourceMap::Span* WinnerSpanP = dMap.SpanOf(&Winner);
        const SourceMap::Span* MemberSpanP = dMap.SpanOf(&Member);
        if (WinnerSpanP == nullptr || MemberSpanP == nullptr) return false;
        const char* WinnerRestP = WinnerSpanP->StartP;
        const char* MemberRestP = MemberSpanP->StartP;
        // Steps over one token rather than one byte, so that an escaped lead such as ';#' moves in
        // front of the group whole.
        kpat_NextChar(WinnerRestP);
        kpat_NextChar(MemberRestP);
        // A run of the lead alone has no rest, and the group would get an empty alternative.
        if (WinnerRestP == WinnerSpanP->EndP || MemberRestP == MemberSpanP->EndP) return false;
        dFix.Add("write ");
        AddText(dFix, WinnerSpanP->StartP, static_cast<std::size_t>(WinnerRestP - WinnerSpanP->StartP));
        dFix.Add("{");
        AddText(dFix, WinnerRestP, static_cast<std::size_t>(WinnerSpanP->EndP - WinnerRestP));
        dFix.Add(",");
        AddText(dFix, MemberRestP, static_cast<std::size_t>(MemberSpanP->EndP - MemberRestP));
        dFix.Add("}");
        return true;
    }

    // An optional part or a repetition without a count takes every letter
    // it can. Where it competes with what follows for the same letters, a
    // value written without it (found on a copy of the picture that leaves
    // it out) may be refused.
    void WarnGreedyParts() {
        KPAT_ForEachElement(*dRootCP, [&](const KPAT_ElementClass& Element, int) {
            const KPAT_RepetitionClass* RepetitionP = KPAT_ElementAs<KPAT_RepetitionClass>(Element);
            if (KPAT_ElementAs<KPAT_OptionalClass>(Element) != nullptr) {
                const SourceMap::Span* BracketsP = dMap.BracketsOf(&Element);
                // Brackets that are themselves repeated are passed over here. The span has to
                // cover the brackets as well, since WarnIfGreedy cuts exactly this text out of the
                // picture.
                if (BracketsP != nullptr && !BracketsP->Repeated) {
                    WarnIfGreedy(*BracketsP, "the optional part ", "be left out");
                }
            } else if (RepetitionP != nullptr && RepetitionP->RepeatCount() < 0) {
                const SourceMap::Span* SpanP = dMap.SpanOf(&Element);
                if (SpanP != nullptr) WarnIfGreedy(*SpanP, "the repetition ", "end");
            }
        });
    }

    // Removes the part from a copy of the picture, finds short values that complete the copy, and
    // offers them to the real picture. A value that the copy completes and the picture does not
    // shows the part taking letters meant for what follows.
    void WarnIfGreedy(const SourceMap::Span& Part, const char* WhatP, const char* GivingUpP) {
        if (dExplorerP == nullptr) return;
        // The picture without the part.
        const std::size_t Total = std::strlen(dPictureP);
        const std::size_t Before = static_cast<std::size_t>(Part.StartP - dPictureP);
        const std::size_t After = static_cast<std::size_t>(Part.EndP - dPictureP);
        // Before and After are offsets with After just past the part. For '[ab]c' they are 0 and 4
        // with Total 5, which leaves 2 bytes: the 'c' and the NUL. The second copy below takes
        // that NUL along.
        char* WithoutOP = new (std::nothrow) char[Total - (After - Before) + 1];
        if (WithoutOP == nullptr) {
            dOutOfMemory = true;
            return;
        }
        std::memcpy(WithoutOP, dPictureP, Before);
        std::memcpy(WithoutOP + Before, dPictureP + After, Total - After + 1);
        const char* CursorP = WithoutOP;
        KPAT_ParseContextClass Parse;
        KPAT_ElementClass* WithoutCP = KPAT_Parse(CursorP, Parse);
        if (Parse.dFailure == kpat_fOutOfMemory) dOutOfMemory = true;
        // Taking a part out can leave text that does not compile, or only up to some point. Its
        // values would then prove nothing, so no warning is given.
        if (WithoutCP != nullptr && *CursorP == '\0') {
            // Up to four values are tried because the shortest may pass while a longer one fails.
            // This replaces the results of the previous exploration and draws on the same letter
            // budget.
            dExplorerP->Explore(*WithoutCP, 4);
            char ValueA[64];
            for (int Index = 0; Index < dExplorerP->Completions(); ++Index) {
                const std::size_t Length = dExplorerP->Completion(Index, ValueA, sizeof ValueA);
                const CheckResult Result = KPAT_CheckReplay(*dRootCP, ValueA, Length);
                if (Result.Status == ValueStatus::Complete) continue;
                Begin();
                dMessage.Add(WhatP);
                AddQuotedText(dMessage, Part.StartP, static_cast<std::size_t>(Part.EndP - Part.StartP));
                dMessage.Add(" takes letters that what follows it needs: ");
                AddQuotedText(dMessage, ValueA, Length);
                dMessage.Add(", a value without it, is ");
                if (Result.Status == ValueStatus::Refused) {
                    dMessage.Add("refused at column ");
                    // Position counts from 0, while columns in messages count from 1.
                    AddNumber(dMessage, Result.Position + 1);
                } else {
                    dMessage.Add("never complete");
                }
                dMessage.Add(", since it cannot ");
                dMessage.Add(GivingUpP);
                dMessage.Add(" on a letter it takes");
                // Tried before Send, because the fix is part of the same warning. On false nothing
                // has been written to dFix.
                if (!AddSwappedFix(Part, ValueA, Length)) {
                    dFix.Add("write what is always there first, so that a letter it takes is not also needed after it");
                }
                Send(Part.StartP);
                // One refused value is enough: each part gets at most one warning.
                break;
            }
        }
        // The explorer may still hold pointers into this tree. That does no harm as long as its
        // next use is Explore, which sets its root and its runs anew before reading them.
        delete WithoutCP;
        delete[] WithoutOP;
    }

    // '[x]x...' becomes 'x[x]...' when that picture takes the value refused.
    bool AddSwappedFix(const SourceMap::Span& Part, const char* ValueA, std::size_t ValueLength) {
        if (*Part.StartP != '[') return false;
        const char* InnerP = Part.StartP + 1;
        // Leaves out the closing ']'. In '[ab]abc' the inner text is 'ab', 2 bytes long.
        const std::size_t InnerLength = static_cast<std::size_t>(Part.EndP - 1 - InnerP);
        // The comparison stops at the NUL, so a picture that ends too early after the part just
        // fails to match.
        if (std::strncmp(Part.EndP, InnerP, InnerLength) != 0) return false;
        // The same tokens: the rest must not cut a token of the repeated text.
        const char* CursorP = Part.EndP;
        while (CursorP < Part.EndP + InnerLength) kpat_NextChar(CursorP);
        if (CursorP != Part.EndP + InnerLength) return false;
        const std::size_t Total = std::strlen(dPictureP);
        // The text is only rearranged, so the length stays the same.
        char* FixedOP = new (std::nothrow) char[Total + 1];
        if (FixedOP == nullptr) {
            dOutOfMemory = true;
            return false;
        }
        const std::size_t Before = static_cast<std::size_t>(Part.StartP - dPictureP);
        // Four pieces in order: what precedes the part, the inner text, the part with its
        // brackets, and the remainder with its NUL. For '[ab]abc' that is nothing, 'ab', '[ab]'
        // and 'c', giving 'ab[ab]c'; the last copy takes 7 - 0 - 4 - 2 + 1 = 2 bytes.
        std::memcpy(FixedOP, dPictureP, Before);
        std::memcpy(FixedOP + Before, InnerP, InnerLength);
        std::memcpy(FixedOP + Before + InnerLength, Part.StartP, InnerLength + 2);
        std::memcpy(FixedOP + Before + 2 * InnerLength + 2, Part.EndP + InnerLength,
                    Total - Before - 2 * InnerLength - 2 + 1);
        KPAT_ParseContextClass Parse;
        const char* FixedCursorP = FixedOP;
        KPAT_ElementClass* FixedCP = KPAT_Parse(FixedCursorP, Parse);
        if (Parse.dFailure == kpat_fOutOfMemory) dOutOfMemory = true;
        // The rearranged picture is suggested only when it compiles to its end and completes the
        // very value that was refused.
        const bool Takes = FixedCP != nullptr && *FixedCursorP == '\0' &&
                           KPAT_CheckReplay(*FixedCP, ValueA, ValueLength).Status == ValueStatus::Complete;
        if (Takes) {
            dFix.Add("write ");
            AddText(dFix, FixedOP, Total);
            dFix.Add(", which takes ");
            AddQuotedText(dFix, ValueA, ValueLength);
        }
        delete FixedCP;
        delete[] FixedOP;
        return Takes;
    }

    // Runs that no value reaches, and a picture that no value completes.
    void WarnUnreachableParts() {
        if (dExplorerP == nullptr) return;
        // The explorer counts a completion before comparing it with the number wanted, so 0 is
        // never met and it goes on to the last state or a limit.
        dExplorerP->Explore(*dRootCP, 0);
        // When a limit was hit, be it states, letters or a stop by the caller, something not found
        // may still exist, and neither warning below could be justified.
        if (!dExplorerP->Exhausted()) return;
        if (dExplorerP->Completions() == 0) {
            Warn(dPictureP, "no value completes this picture", "");
        }
        if (!dExplorerP->KnowsReached()) return;
        // IsExplained searches by halves and needs the sorted order, so this has to come before
        // the walk.
        SortExplained();
        int FormatIndex = 0;
        KPAT_ForEachElement(*dRootCP, [&](const KPAT_ElementClass& Element, int) {
            if (KPAT_ElementAs<KPAT_FormatClass>(Element) == nullptr) return;
            // The explorer numbers runs in the order it walks them. The index therefore has to
            // advance for every run, also for one that is then skipped as explained, or all later
            // answers would belong to the wrong run.
            const bool Reached = dExplorerP->Reached(FormatIndex++);
            if (Reached || IsExplained(&Element)) return;
            Begin();
            AddSource(dMessage, Element);
            dMessage.Add(" can never be reached: no value gets this far");
            Send(StartOf(Element));
        });
    }

    // ---- Helpers ----

    bool ShortestValue(KPAT_ElementClass& Element, char* ValueA, std::size_t Size, std::size_t* LengthP) {
        if (dExplorerP == nullptr) return false;
        // States are explored breadth first, so the first completing value has the fewest letters.
        // Asking for one ends the exploration there.
        dExplorerP->Explore(Element, 1);
        if (dExplorerP->Completions() == 0) return false;
        *LengthP = dExplorerP->Completion(0, ValueA, Size);
        return true;
    }

    KPAT_LetterSetClass ShownFirst(const KPAT_ElementClass& Element) {
        KPAT_NextLettersClass Next;
        Element.NextLetters(&Next, True);
        return Next.dShown;
    }

    // Who takes an alternative's first letters: the earlier one when it alone does.
    void AddTakers(const KPAT_ElementClass& Winner) {
        // WarnShadowedIn sets this pointer anew for each alternative that shares letters. Null
        // means that no single earlier alternative takes all of them, so none is named.
        if (dWinnerAloneP == nullptr) {
            dMessage.Add("the alternatives before it take");
            return;
        }
        AddSource(dMessage, Winner);
        dMessage.Add(" before it takes");
    }

    // Runs under a part already warned about are not warned about again.
    // The set is sorted once, after every warning that marks parts is given.
    void MarkExplained(const KPAT_ElementClass& Part) {
        // A part inside another marked part is appended twice; the search is not disturbed by
        // duplicates.
        KPAT_ForEachElement(Part, [&](const KPAT_ElementClass& Element, int) { dExplained.Append(&Element); });
    }
    // Sorting and searching have to use the same order, here Before. Anything appended after this
    // would break the search.
    void SortExplained() { std::sort(dExplained.begin(), dExplained.end(), Before); }
    bool IsExplained(const KPAT_ElementClass* ElementP) const {
        return std::binary_search(dExplained.begin(), dExplained.end(), ElementP, Before);
    }

    const char* StartOf(const KPAT_ElementClass& Element) const {
        const SourceMap::Span* SpanP = dMap.SpanOf(&Element);
        // An element without a span is placed at the start of the picture, which gives column 1.
        return SpanP != nullptr ? SpanP->StartP : dPictureP;
    }

    template <class Writer>
    void AddSource(Writer& Out, const KPAT_ElementClass& Element) {
        const SourceMap::Span* SpanP = dMap.SpanOf(&Element);
        if (SpanP == nullptr) {
            Out.Add("a part");
            return;
        }
        AddQuotedText(Out, SpanP->StartP, static_cast<std::size_t>(SpanP->EndP - SpanP->StartP));
    }

    // WhereP has to point into dPictureP itself. A pointer into one of the rearranged copies would
    // give a meaningless column.
    std::size_t Column(const char* WhereP) const { return static_cast<std::size_t>(WhereP - dPictureP) + 1; }

    // Sets both writers back to the start of their buffers, so that a warning without a fix does
    // not carry over the one before it.
    void Begin() {
        dMessage = BoundedText(dMessageA, sizeof dMessageA);
        dFix = BoundedText(dFixA, sizeof dFixA);
    }
    // The texts lie in the linter's own buffers, which the next Begin reuses.
    void Send(const char* WhereP) {
        const LintWarning Warning = {Column(WhereP), dMessageA, dFixA};
        dSink(dContext, Warning);
        ++dWarnings;
    }
    void Warn(const char* WhereP, const char* MessageP, const char* FixP) {
        Begin();
        dMessage.Add(MessageP);
        dFix.Add(FixP);
        Send(WhereP);
    }

    const char* dPictureP;
    LintSink dSink;
    void* dContext;
    // The explorer holds a reference to this one signal, so a stop asked for during an exploration
    // also ends the loops here and shows in the summary.
    StopSignal dStop;
    // Its spans point into dPictureP, so the caller's text has to stay in place until Run is done.
    SourceMap dMap;
    KPAT_ElementClass* dRootCP = nullptr;
    Explorer* dExplorerP = nullptr;
    std::size_t dWarnings = 0;
    bool dOutOfMemory = false;
    char dMessageA[512];
    char dFixA[256];
    BoundedText dMessage{dMessageA, sizeof dMessageA};
    BoundedText dFix{dFixA, sizeof dFixA};
    const KPAT_ElementClass* dWinnerAloneP = nullptr;
    // Addresses only, owned by the tree; sorted once by SortExplained before the first search.
    GrowingArray<const KPAT_ElementClass*> dExplained;
};

}  // namespace

LintSummary LintPicture(const char* Picture, LintSink Sink, void* Context) {
    // With no function to ask, StopSignal never reports a stop.
    return LintPicture(Picture, Sink, Context, nullptr, nullptr);
}

LintSummary LintPicture(const char* Picture, LintSink Sink, void* Context, LintStopAsk Stop,
                        void* StopContext) {
    // A null picture is answered as one that did not compile, without warnings and without a lack
    // of memory.
    if (Picture == nullptr) return {false, 0, false, false};
    Linter* LinterP = new (std::nothrow) Linter(Picture, Sink, Context, Stop, StopContext);
    if (LinterP == nullptr) return {true, 0, true, false};
    const LintSummary Summary = LinterP->Run();
    delete LinterP;
    return Summary;
}

}  // namespace picmask
