#include <kpat/lint.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include <kpat/picture.h>
#include <kpat/value.h>

#include "parser.h"
#include "check_replay.h"
#include "text_out.h"
#include "walk.h"

namespace kpat {

namespace {

constexpr unsigned char kEnter = static_cast<unsigned char>(KPAT_Enter);

// ---- Growing arrays ------------------------------------------------------------

// An array of plain entries that grows by doubling. A growth that finds no
// memory drops the entry and is remembered, so the lint can say so.
template <class Entry>
class GrowingArray {
public:
    GrowingArray() = default;
    ~GrowingArray() { delete[] dEntriesP; }
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;

    void Append(const Entry& Item) {
        if (dCount == dRoom && !Grow()) return;
        dEntriesP[dCount++] = Item;
    }
    std::size_t Count() const { return dCount; }
    Entry* begin() { return dEntriesP; }
    Entry* end() { return dEntriesP + dCount; }
    const Entry* begin() const { return dEntriesP; }
    const Entry* end() const { return dEntriesP + dCount; }
    const Entry& operator[](std::size_t Index) const { return dEntriesP[Index]; }
    bool OutOfMemory() const { return dOutOfMemory; }

private:
    bool Grow() {
        const std::size_t NewRoom = dRoom == 0 ? 16 : dRoom * 2;
        Entry* NewP = new (std::nothrow) Entry[NewRoom];
        if (NewP == nullptr) {
            dOutOfMemory = true;
            return false;
        }
        std::copy(dEntriesP, dEntriesP + dCount, NewP);
        delete[] dEntriesP;
        dEntriesP = NewP;
        dRoom = NewRoom;
        return true;
    }

    Entry* dEntriesP = nullptr;
    std::size_t dCount = 0;
    std::size_t dRoom = 0;
    bool dOutOfMemory = false;
};

// Element addresses compared as the library orders pointers.
bool Before(const KPAT_ElementClass* LeftP, const KPAT_ElementClass* RightP) {
    return std::less<const KPAT_ElementClass*>()(LeftP, RightP);
}

// ---- Where the parts of the tree were written ------------------------------

// What the compiler told about the picture text: the span of every element
// built, the brackets of optional parts, the text it left out.
class SourceMap : public KPAT_ParseObserverClass {
public:
    struct Span {
        const KPAT_ElementClass* ElementP;
        const char* StartP;
        const char* EndP;
        bool Repeated;       // brackets only: the optional part of '*[x]'
        std::size_t Order;   // when it was told, for the newest of one address
    };
    struct ShortCount {
        const char* StarP;
        const char* CountP;  // the first digit of the count
        const char* DigitP;  // the sixth digit, which is repeated
    };
    struct LeftOut {
        const char* StartP;
        const char* EndP;
        KPAT_ParseFailureType Failure;
        const char* FailureP;
    };

    void ElementBuilt(const KPAT_ElementClass& Element, const char* StartP, const char* EndP) override {
        dSpans.Append({&Element, StartP, EndP, false, dSpans.Count()});
    }
    void OptionalBrackets(const KPAT_ElementClass& Optional, const char* OpenP, const char* EndP,
                          bool Repeated) override {
        dBrackets.Append({&Optional, OpenP, EndP, Repeated, dBrackets.Count()});
    }
    void RestLeftOut(const char* RestP, const char* EndP, KPAT_ParseFailureType Failure,
                     const char* FailureP) override {
        dLeftOuts.Append({RestP, EndP, Failure, FailureP});
    }
    void CountCut(const char* StarP, const char* CountP, const char* DigitP) override {
        dCountCuts.Append({StarP, CountP, DigitP});
    }

    // Once the compile is over: orders the spans by element for the lookups.
    void Index() {
        SortByElement(dSpans);
        SortByElement(dBrackets);
    }
    // The newest entry for an element of the final tree is its own.
    const Span* SpanOf(const KPAT_ElementClass* ElementP) const { return Find(dSpans, ElementP); }
    const Span* BracketsOf(const KPAT_ElementClass* ElementP) const { return Find(dBrackets, ElementP); }
    bool OutOfMemory() const {
        return dSpans.OutOfMemory() || dBrackets.OutOfMemory() || dLeftOuts.OutOfMemory() ||
               dCountCuts.OutOfMemory();
    }

    const GrowingArray<LeftOut>& LeftOuts() const { return dLeftOuts; }
    const GrowingArray<ShortCount>& CountCuts() const { return dCountCuts; }

private:
    static void SortByElement(GrowingArray<Span>& Spans) {
        std::sort(Spans.begin(), Spans.end(), [](const Span& Left, const Span& Right) {
            if (Left.ElementP != Right.ElementP) return Before(Left.ElementP, Right.ElementP);
            return Left.Order < Right.Order;
        });
    }
    // The last of the entries for the address, which is the newest.
    static const Span* Find(const GrowingArray<Span>& Spans, const KPAT_ElementClass* ElementP) {
        const Span* AfterP = std::upper_bound(Spans.begin(), Spans.end(), ElementP,
                                              [](const KPAT_ElementClass* KeyP, const Span& Entry) {
                                                  return Before(KeyP, Entry.ElementP);
                                              });
        if (AfterP == Spans.begin() || AfterP[-1].ElementP != ElementP) return nullptr;
        return AfterP - 1;
    }

    GrowingArray<Span> dSpans;
    GrowingArray<Span> dBrackets;
    GrowingArray<LeftOut> dLeftOuts;
    GrowingArray<ShortCount> dCountCuts;
};

// ---- The states a tree can reach ---------------------------------------------

// One multiply and shift a word: fingerprints are made for every state explored.
void MixWord(std::uint64_t& Hash, std::int32_t Word) {
    Hash = (Hash ^ static_cast<std::uint32_t>(Word)) * 0x9e3779b97f4a7c15ull;
    Hash ^= Hash >> 29;
}
constexpr std::uint64_t kFingerprintSeed = 1469598103934665603ull;

// A fingerprint of the matching state of a subtree, from the words each
// element saves of its own state; it also marks the runs that have taken a
// letter, numbered in the order of the picture.
class StateWalk : public KPAT_TreeWalkerClass {
public:
    explicit StateWalk(bool* ReachedP = nullptr) : dReachedP(ReachedP) {}
    std::uint64_t Of(const KPAT_ElementClass& Element) {
        dHash = kFingerprintSeed;
        dFormats = 0;
        Walk(Element);
        return dHash == 0 ? 1 : dHash;
    }
    int Formats() const { return dFormats; }

    void VisitFormat(const KPAT_FormatClass& Format) override {
        if (dReachedP != nullptr && Format.Matched() > 0) dReachedP[dFormats] = true;
        ++dFormats;
    }

protected:
    void Enter(const KPAT_ElementClass& Element, KPAT_ChildRole) override {
        std::int32_t WordsA[KPAT_MaxStateWords];
        const int Words = Element.StateWords();
        if (Words > KPAT_MaxStateWords) return;  // no element has more
        Element.SaveState(WordsA);
        for (int Index = 0; Index < Words; ++Index) MixWord(dHash, WordsA[Index]);
    }

private:
    bool* dReachedP;
    std::uint64_t dHash = 0;
    int dFormats = 0;
};

// One letter for each way the next letter can be taken: every literal that
// takes it, then one digit, one letter and one other character that only
// classes take. Letters alike in this way lead to the same state.
int Representatives(const KPAT_NextLettersClass& Next, char* OutA) {
    int Count = 0;
    KPAT_LetterSetClass Left = Next.dTaken;
    for (int Byte = (Next.dShown & Left).First(); Byte >= 0; Byte = (Next.dShown & Left).First()) {
        const unsigned char Code = static_cast<unsigned char>(Byte);
        OutA[Count++] = static_cast<char>(Code);
        Left.Remove(Code);
        if (kpat_IsLetter(Code)) {
            Left.Remove(kpat_UpperCase(Code));
            Left.Remove(static_cast<unsigned char>(Code | 0x20));
        }
    }
    struct Preferred {
        KPAT_LetterSetClass Class;
        const char* OrderP;
    };
    static const Preferred PreferredA[] = {
        {KPAT_LetterSetClass::Digits(), "1234567890"},
        {KPAT_LetterSetClass::Letters(), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const Preferred& Prefer : PreferredA) {
        if ((Left & Prefer.Class).Empty()) continue;
        const char* P = Prefer.OrderP;
        while (!Left.Has(static_cast<unsigned char>(*P))) ++P;
        OutA[Count++] = *P;
        Left = Left & ~Prefer.Class;
    }
    const int Other = Left.Has(' ') ? ' ' : Left.First();
    if (Other >= 0) OutA[Count++] = static_cast<char>(Other);
    return Count;
}

// Asks the caller now and then whether to stop; once told to, stays stopped.
class StopSignal {
public:
    StopSignal(LintStopAsk Ask, void* Context) : dAsk(Ask), dContext(Context) {}
    bool Stopped() {
        if (dStopped || dAsk == nullptr) return dStopped;
        // Asking costs a call; a lint's steps are short, so every 64th asks.
        if (++dCalls % 64 == 0) dStopped = dAsk(dContext);
        return dStopped;
    }
    bool WasStopped() const { return dStopped; }

private:
    LintStopAsk dAsk;
    void* dContext;
    unsigned dCalls = 0;
    bool dStopped = false;
};

// Explores the states an element reaches from its initial state, breadth
// first, offering the letters as replays. Finds the shortest values that
// complete it and the runs that some value reaches. Every exploration of one
// lint draws on one budget of letters offered, which bounds its time.
class Explorer {
public:
    static constexpr int kMaxNodes = 512;
    static constexpr long kLetterBudget = 300000;

    explicit Explorer(StopSignal& Stop) : dStop(Stop) {}
    ~Explorer() {
        delete[] dReachedOP;
        delete[] dSlotsOP;
        delete[] dSnapshotsOP;
    }
    Explorer(const Explorer&) = delete;
    Explorer& operator=(const Explorer&) = delete;

    // Explores until Wanted completing values are found, or all states (up
    // to kMaxNodes) are seen.
    void Explore(KPAT_ElementClass& Root, int Wanted) {
        dRootP = &Root;
        dCompletions = 0;
        dLimitHit = false;
        std::memset(dSeenA, 0, sizeof dSeenA);
        Root.ResetState();
        StateWalk Counter;
        Counter.Of(Root);
        dFormats = Counter.Formats();
        MakeRoomForReached();
        PrepareSnapshots(Root);
        dNodes = 0;
        AddNode(-1, 0, Fingerprint());
        for (int Head = 0; Head < dNodes && !dLimitHit; ++Head) {
            if (dStop.Stopped()) {
                dLimitHit = true;
                break;
            }
            Return(Head);
            KPAT_NextLettersClass Next;
            Root.NextLetters(&Next, False);
            if (Next.dDone.Has(kEnter) && dCompletions < kMaxCompletions) {
                dCompletionsA[dCompletions++] = Head;
                if (dCompletions == Wanted) return;
            }
            char LettersA[260];
            const int Count = Representatives(Next, LettersA);
            for (int Index = 0; Index < Count; ++Index) {
                if (Index > 0) Return(Head);
                KPAT_FlagsType Flags = 0;
                if (Root.ProcessLetter(LettersA[Index], &Flags, False, nullptr, 0) == 0) continue;
                AddNode(Head, LettersA[Index], Fingerprint());
            }
        }
    }

    // Every state was seen: what was not found does not exist.
    bool Exhausted() const { return !dLimitHit; }
    int Completions() const { return dCompletions; }
    // The letters of a completing value, at most Size - 1 and a NUL.
    std::size_t Completion(int Index, char* OutA, std::size_t Size) const {
        return Path(dCompletionsA[Index], OutA, Size);
    }
    // Whether the runs reached are known: false when there was no memory
    // to note them.
    bool KnowsReached() const { return dReachedOP != nullptr; }
    // Whether the Index-th run, in the order of the picture, took a letter.
    bool Reached(int FormatIndex) const { return dReachedOP[FormatIndex]; }
    bool OutOfMemory() const { return dOutOfMemory; }

private:
    static constexpr int kMaxCompletions = 8;
    static constexpr int kSlots = 4 * kMaxNodes;
    struct Node {
        int Parent;
        char Letter;
        int Depth;
    };

    // The tree's state hashed, and the runs that took a letter marked: from
    // the slots when they are listed (a loop instead of a walk), else by a walk.
    std::uint64_t Fingerprint() {
        if (!dSnapshotsActive) {
            StateWalk Walk(dReachedOP);
            return Walk.Of(*dRootP);
        }
        std::uint64_t Hash = kFingerprintSeed;
        std::int32_t WordsA[KPAT_MaxStateWords];
        int Run = 0;
        for (std::size_t Index = 0; Index < dSlots; ++Index) {
            const Slot& One = dSlotsOP[Index];
            const int Words = One.ElementP->StateWords();
            One.ElementP->SaveState(WordsA);
            for (int Word = 0; Word < Words; ++Word) MixWord(Hash, WordsA[Word]);
            if (One.RunP == nullptr) continue;
            if (dReachedOP != nullptr && One.RunP->Matched() > 0) dReachedOP[Run] = true;
            ++Run;
        }
        return Hash == 0 ? 1 : Hash;
    }
    // One mark for each run of the element explored, all cleared.
    void MakeRoomForReached() {
        const std::size_t Needed = static_cast<std::size_t>(dFormats) + 1;
        if (Needed > dReachedRoom) {
            delete[] dReachedOP;
            dReachedOP = new (std::nothrow) bool[Needed];
            dReachedRoom = dReachedOP != nullptr ? Needed : 0;
            if (dReachedOP == nullptr) dOutOfMemory = true;
        }
        if (dReachedOP != nullptr) std::memset(dReachedOP, 0, Needed);
    }
    // Adds a node for a state not seen before.
    void AddNode(int Parent, char Letter, std::uint64_t Hash) {
        std::size_t Slot = static_cast<std::size_t>(Hash % kSlots);
        while (dSeenA[Slot] != 0) {
            if (dSeenA[Slot] == Hash) return;
            Slot = (Slot + 1) % kSlots;
        }
        if (dNodes == kMaxNodes) {
            dLimitHit = true;
            return;
        }
        dSeenA[Slot] = Hash;
        dNodesA[dNodes] = {Parent, Letter, Parent < 0 ? 0 : dNodesA[Parent].Depth + 1};
        if (dSnapshotsActive) Save(dSnapshotsOP + static_cast<std::size_t>(dNodes) * dWords);
        ++dNodes;
    }
    std::size_t Path(int NodeIndex, char* OutA, std::size_t Size) const {
        std::size_t Length = static_cast<std::size_t>(dNodesA[NodeIndex].Depth);
        if (Length > Size - 1) Length = Size - 1;
        OutA[Length] = '\0';
        for (int Index = NodeIndex; Index > 0; Index = dNodesA[Index].Parent) {
            const std::size_t At = static_cast<std::size_t>(dNodesA[Index].Depth) - 1;
            if (At < Length) OutA[At] = dNodesA[Index].Letter;
        }
        return Length;
    }
    // Puts the tree back into the node's state: from its snapshot, or by
    // replaying its path. Either way it is charged as the replay, so that
    // what is explored does not depend on which was used.
    void Return(int NodeIndex) {
        const long Length = dNodesA[NodeIndex].Depth;
        dBudget -= Length + 1;
        if (dBudget < 0) dLimitHit = true;
        if (dSnapshotsActive) {
            Restore(dSnapshotsOP + static_cast<std::size_t>(NodeIndex) * dWords);
            return;
        }
        const std::size_t PathLength = Path(NodeIndex, dPathA, sizeof dPathA);
        KPAT_Replay(*dRootP, dPathA, PathLength);
    }

    // Room for a snapshot of every node, when the tree's state is small
    // enough; otherwise nodes are returned to by replay.
    void PrepareSnapshots(const KPAT_ElementClass& Root) {
        constexpr std::size_t kMaxSnapshotWords = 256 * 1024;
        std::size_t Elements = 0;
        std::size_t Words = 0;
        KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
            ++Elements;
            Words += static_cast<std::size_t>(Element.StateWords());
        });
        const std::size_t SnapshotWords = Words * kMaxNodes;
        if (SnapshotWords > kMaxSnapshotWords) {
            dSnapshotsActive = false;
            return;
        }
        if (Elements > dSlotRoom) {
            delete[] dSlotsOP;
            dSlotsOP = new (std::nothrow) Slot[Elements];
            dSlotRoom = dSlotsOP != nullptr ? Elements : 0;
        }
        if (SnapshotWords > dSnapshotRoom) {
            delete[] dSnapshotsOP;
            dSnapshotsOP = new (std::nothrow) std::int32_t[SnapshotWords > 0 ? SnapshotWords : 1];
            dSnapshotRoom = dSnapshotsOP != nullptr ? SnapshotWords : 0;
        }
        dSnapshotsActive = dSlotsOP != nullptr && dSnapshotsOP != nullptr;
        // Replay still explores the same states, but the caller hears of
        // every allocation that failed.
        if (!dSnapshotsActive) {
            dOutOfMemory = true;
            return;
        }
        dSlots = 0;
        dWords = 0;
        KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
            // The explorer drives this tree's state; the walk itself only reads.
            dSlotsOP[dSlots++] = {const_cast<KPAT_ElementClass*>(&Element), dWords,
                                  KPAT_ElementAs<KPAT_FormatClass>(Element)};
            dWords += static_cast<std::size_t>(Element.StateWords());
        });
    }
    void Save(std::int32_t* WordsA) const {
        for (std::size_t Index = 0; Index < dSlots; ++Index) {
            dSlotsOP[Index].ElementP->SaveState(WordsA + dSlotsOP[Index].FirstWord);
        }
    }
    void Restore(const std::int32_t* WordsA) {
        for (std::size_t Index = 0; Index < dSlots; ++Index) {
            dSlotsOP[Index].ElementP->RestoreState(WordsA + dSlotsOP[Index].FirstWord);
        }
    }

    struct Slot {
        KPAT_ElementClass* ElementP;
        std::size_t FirstWord;
        const KPAT_FormatClass* RunP;  // the element as a run, or null
    };

    KPAT_ElementClass* dRootP = nullptr;
    Slot* dSlotsOP = nullptr;  // the tree's elements with their snapshot words
    std::size_t dSlotRoom = 0;
    std::size_t dSlots = 0;
    std::size_t dWords = 0;
    std::int32_t* dSnapshotsOP = nullptr;  // kMaxNodes snapshots of dWords words
    std::size_t dSnapshotRoom = 0;
    bool dSnapshotsActive = false;
    Node dNodesA[kMaxNodes];
    int dNodes = 0;
    StopSignal& dStop;
    std::uint64_t dSeenA[kSlots];
    bool* dReachedOP = nullptr;
    std::size_t dReachedRoom = 0;
    bool dOutOfMemory = false;
    int dFormats = 0;
    int dCompletionsA[kMaxCompletions];
    int dCompletions = 0;
    bool dLimitHit = false;
    long dBudget = kLetterBudget;
    char dPathA[kMaxNodes + 1];
};

// ---- Small questions to the tree ---------------------------------------------

KPAT_LetterSetClass FirstLetters(const KPAT_ElementClass& Element) {
    KPAT_NextLettersClass Next;
    Element.NextLetters(&Next, True);
    return Next.dTaken;
}


// Picture text as messages show it: bytes outside printable ASCII escaped.
template <class Writer>
void AddText(Writer& Out, const char* TextP, std::size_t Length) {
    for (std::size_t Index = 0; Index < Length; ++Index) AddEscaped(Out, static_cast<unsigned char>(TextP[Index]));
}

template <class Writer>
void AddQuotedText(Writer& Out, const char* TextP, std::size_t Length) {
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
    ~Linter() {
        delete dRootCP;
        delete dExplorerP;
    }

    LintSummary Run() {
        const char* CursorP = dPictureP;
        KPAT_ParseContextClass Parse;
        Parse.dObserverP = &dMap;
        dRootCP = KPAT_Parse(CursorP, Parse);
        if (dRootCP == nullptr) return {false, 0, Parse.dFailure == kpat_fOutOfMemory, false};
        dMap.Index();
        dExplorerP = new (std::nothrow) Explorer(dStop);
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
        const bool OutOfMemory = dOutOfMemory || dMap.OutOfMemory() || dExplained.OutOfMemory() ||
                                 (dExplorerP != nullptr && dExplorerP->OutOfMemory());
        return {true, dWarnings, OutOfMemory, dStop.WasStopped()};
    }

private:
    // ---- From the compiler ----

    // The top-level expression ends at a ']' or '}' that closes nothing, or
    // before a ';' that escapes nothing: what follows is not compiled.
    void WarnTextLeftOut(const char* StopP) {
        const char* PeekP = StopP;
        const signed char Token = kpat_NextChar(PeekP);
        if (Token == kpat_TokenEnd && PeekP != StopP) {
            Warn(StopP, "the ';' at the end escapes nothing and is left out", "write ';;' for a literal ';'");
        } else if (Token == kpat_TokenCloseGroup || Token == kpat_TokenCloseOptional) {
            Begin();
            dMessage.Add("everything from this '");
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
        for (const char* CursorP = dPictureP;;) {
            const signed char Token = kpat_NextChar(CursorP);
            if (Token == kpat_TokenEnd) break;
            const unsigned char Byte = static_cast<unsigned char>(CursorP[-1]);
            if (Byte == static_cast<unsigned char>(Token) && kpat_SpecialCharacter(Token) != 0) {
                Begin();
                dMessage.Add("the control byte ");
                AddEscaped(dMessage, Byte);
                dMessage.Add(" reads as '");
                dMessage.AddByte(kpat_SpecialCharacter(Token));
                dMessage.Add("', ");
                dMessage.Add(MeaningA[Token - 1]);
                dMessage.Add(", even after ';'; no value can hold it as a literal");
                dFix.Add("write '");
                dFix.AddByte(kpat_SpecialCharacter(Token));
                dFix.Add("' if that is meant, else leave the byte out");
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
        KPAT_ForEachElement(*dRootCP, [&](const KPAT_ElementClass& Element, int) {
            if (const KPAT_AlternateClass* AlternateP = KPAT_ElementAs<KPAT_AlternateClass>(Element)) {
                WarnShadowedIn(*AlternateP);
            }
        });
    }

    void WarnShadowedIn(const KPAT_AlternateClass& Alternate) {
        const KPAT_ElementListClass& Members = Alternate.Members();
        // For each first letter, the first alternative that takes it: the
        // winner over a later one is the first that takes any of its letters.
        int FirstTakerA[256];
        std::fill(std::begin(FirstTakerA), std::end(FirstTakerA), -1);
        KPAT_LetterSetClass Earlier = KPAT_LetterSetClass::None();
        for (int Index = 0; Index < Members.getCount() && !dStop.Stopped(); ++Index) {
            KPAT_ElementClass& Member = *Members.at(Index);
            const KPAT_LetterSetClass First = FirstLetters(Member);
            const KPAT_LetterSetClass Shared = First & Earlier;
            Earlier = Earlier | First;
            int WinnerIndex = Index;
            for (int Byte = 0; Byte < 256; ++Byte) {
                if (!First.Has(static_cast<unsigned char>(Byte))) continue;
                if (FirstTakerA[Byte] < 0) {
                    FirstTakerA[Byte] = Index;
                } else if (FirstTakerA[Byte] < WinnerIndex) {
                    WinnerIndex = FirstTakerA[Byte];
                }
            }
            if (Shared.Empty()) continue;
            KPAT_ElementClass& Winner = *Members.at(WinnerIndex);
            // Named when it alone takes all the letters they share.
            dWinnerAloneP = FirstLetters(Winner).Contains(Shared) ? &Winner : nullptr;
            if (Shared.Contains(First)) {
                WarnNeverChosen(Member, Winner, Shared);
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

    void WarnNeverChosen(KPAT_ElementClass& Member, KPAT_ElementClass& Winner, const KPAT_LetterSetClass& Shared) {
        // When the earlier alternative is complete on a start of a value of
        // this one, it is a shorter prefix of it.
        char ValueA[64];
        std::size_t Length = 0;
        std::size_t PrefixLength = 0;
        if (ShortestValue(Member, ValueA, sizeof ValueA, &Length) && Length > 0) {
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
        if (kpat_IsMaskCode(Lead) || kpat_UpperCase(Lead) != kpat_UpperCase(static_cast<unsigned char>(MemberFormatP[0]))) {
            return false;
        }
        const SourceMap::Span* WinnerSpanP = dMap.SpanOf(&Winner);
        const SourceMap::Span* MemberSpanP = dMap.SpanOf(&Member);
        if (WinnerSpanP == nullptr || MemberSpanP == nullptr) return false;
        const char* WinnerRestP = WinnerSpanP->StartP;
        const char* MemberRestP = MemberSpanP->StartP;
        kpat_NextChar(WinnerRestP);
        kpat_NextChar(MemberRestP);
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
                if (BracketsP != nullptr && !BracketsP->Repeated) {
                    WarnIfGreedy(*BracketsP, "the optional part ", "be left out");
                }
            } else if (RepetitionP != nullptr && RepetitionP->RepeatCount() < 0) {
                const SourceMap::Span* SpanP = dMap.SpanOf(&Element);
                if (SpanP != nullptr) WarnIfGreedy(*SpanP, "the repetition ", "end");
            }
        });
    }

    void WarnIfGreedy(const SourceMap::Span& Part, const char* WhatP, const char* GivingUpP) {
        if (dExplorerP == nullptr) return;
        // The picture without the part.
        const std::size_t Total = std::strlen(dPictureP);
        const std::size_t Before = static_cast<std::size_t>(Part.StartP - dPictureP);
        const std::size_t After = static_cast<std::size_t>(Part.EndP - dPictureP);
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
        if (WithoutCP != nullptr && *CursorP == '\0') {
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
                    AddNumber(dMessage, Result.Position + 1);
                } else {
                    dMessage.Add("never complete");
                }
                dMessage.Add(", since it cannot ");
                dMessage.Add(GivingUpP);
                dMessage.Add(" on a letter it takes");
                if (!AddSwappedFix(Part, ValueA, Length)) {
                    dFix.Add("write what is always there first, so that a letter it takes is not also needed after it");
                }
                Send(Part.StartP);
                break;
            }
        }
        delete WithoutCP;
        delete[] WithoutOP;
    }

    // '[x]x...' becomes 'x[x]...' when that picture takes the value refused.
    bool AddSwappedFix(const SourceMap::Span& Part, const char* ValueA, std::size_t ValueLength) {
        if (*Part.StartP != '[') return false;
        const char* InnerP = Part.StartP + 1;
        const std::size_t InnerLength = static_cast<std::size_t>(Part.EndP - 1 - InnerP);
        if (std::strncmp(Part.EndP, InnerP, InnerLength) != 0) return false;
        // The same tokens: the rest must not cut a token of the repeated text.
        const char* CursorP = Part.EndP;
        while (CursorP < Part.EndP + InnerLength) kpat_NextChar(CursorP);
        if (CursorP != Part.EndP + InnerLength) return false;
        const std::size_t Total = std::strlen(dPictureP);
        char* FixedOP = new (std::nothrow) char[Total + 1];
        if (FixedOP == nullptr) {
            dOutOfMemory = true;
            return false;
        }
        const std::size_t Before = static_cast<std::size_t>(Part.StartP - dPictureP);
        std::memcpy(FixedOP, dPictureP, Before);
        std::memcpy(FixedOP + Before, InnerP, InnerLength);
        std::memcpy(FixedOP + Before + InnerLength, Part.StartP, InnerLength + 2);
        std::memcpy(FixedOP + Before + 2 * InnerLength + 2, Part.EndP + InnerLength,
                    Total - Before - 2 * InnerLength - 2 + 1);
        KPAT_ParseContextClass Parse;
        const char* FixedCursorP = FixedOP;
        KPAT_ElementClass* FixedCP = KPAT_Parse(FixedCursorP, Parse);
        if (Parse.dFailure == kpat_fOutOfMemory) dOutOfMemory = true;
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
        dExplorerP->Explore(*dRootCP, 0);
        if (!dExplorerP->Exhausted()) return;
        if (dExplorerP->Completions() == 0) {
            Warn(dPictureP, "no value completes this picture", "");
        }
        if (!dExplorerP->KnowsReached()) return;
        SortExplained();
        int FormatIndex = 0;
        KPAT_ForEachElement(*dRootCP, [&](const KPAT_ElementClass& Element, int) {
            if (KPAT_ElementAs<KPAT_FormatClass>(Element) == nullptr) return;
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
        KPAT_ForEachElement(Part, [&](const KPAT_ElementClass& Element, int) { dExplained.Append(&Element); });
    }
    void SortExplained() { std::sort(dExplained.begin(), dExplained.end(), Before); }
    bool IsExplained(const KPAT_ElementClass* ElementP) const {
        return std::binary_search(dExplained.begin(), dExplained.end(), ElementP, Before);
    }

    const char* StartOf(const KPAT_ElementClass& Element) const {
        const SourceMap::Span* SpanP = dMap.SpanOf(&Element);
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

    std::size_t Column(const char* WhereP) const { return static_cast<std::size_t>(WhereP - dPictureP) + 1; }

    void Begin() {
        dMessage = BoundedText(dMessageA, sizeof dMessageA);
        dFix = BoundedText(dFixA, sizeof dFixA);
    }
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
    StopSignal dStop;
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
    GrowingArray<const KPAT_ElementClass*> dExplained;
};

}  // namespace

LintSummary LintPicture(const char* Picture, LintSink Sink, void* Context) {
    return LintPicture(Picture, Sink, Context, nullptr, nullptr);
}

LintSummary LintPicture(const char* Picture, LintSink Sink, void* Context, LintStopAsk Stop,
                        void* StopContext) {
    if (Picture == nullptr) return {false, 0, false, false};
    Linter* LinterP = new (std::nothrow) Linter(Picture, Sink, Context, Stop, StopContext);
    if (LinterP == nullptr) return {true, 0, true, false};
    const LintSummary Summary = LinterP->Run();
    delete LinterP;
    return Summary;
}

}  // namespace kpat
