// The engine's side of the SQL functions: the backend's cache of compiled
// pictures and the answers of <picmask/value.h>, with the reasons worded as
// the picmask command words them. Nothing here throws or calls the server.
#include "bridge.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <picmask/checker.h>
#include <picmask/lint.h>
#include <picmask/picture.h>
#include <picmask/value.h>

namespace picmask_pg {

// A checker's table per cached picture; a constraint over many rows of one
// picture fills it once.
constexpr std::size_t kCheckerBudget = 64 * 1024;

// The tree for formatting, reasons and explaining; the checker, with the
// tree's answers, for whole values.
struct Picture {
    // One tree: the checker's, which also formats, words reasons and explains.
    picmask::Checker Fast;
    picmask::ValueAnswer Answer;  // the last check's or format's, composed by the engine
    // With its canonical table: a CHECK with canonical => true is a lookup per byte too.
    explicit Picture(const char* TextP) : Fast(TextP, kCheckerBudget, picmask::Checker::Canonical) {}
    bool Valid() { return Fast.Ready(); }
    KPAT_PictureClass& Compiled() { return *Fast.Picture(); }
};

namespace {

// A few slots, least recently used first out. Pictures and their text are
// malloc'd (the engine allocates with new), never in a memory context, so
// that the end of a query frees nothing of them.
constexpr int kCacheSlots = 16;
// Past this many bytes of picture text older pictures go, whatever their count.
constexpr std::size_t kCacheBytes = 1 << 20;

struct CacheSlot {
    char* TextOP = nullptr;  // the picture, NUL-terminated
    std::size_t Length = 0;
    Picture* PictureCP = nullptr;
    unsigned long long LastUse = 0;
};

CacheSlot gCache[kCacheSlots];
unsigned long long gClock = 0;
std::size_t gCachedBytes = 0;

void Evict(CacheSlot& Slot) {
    delete Slot.PictureCP;
    std::free(Slot.TextOP);
    gCachedBytes -= Slot.Length;
    Slot = CacheSlot();
}

// The least recently used picture other than KeepP, or null when there is none.
CacheSlot* LeastRecent(const CacheSlot* KeepP) {
    CacheSlot* OldestP = nullptr;
    for (CacheSlot& Slot : gCache) {
        if (&Slot == KeepP || Slot.PictureCP == nullptr) continue;
        if (OldestP == nullptr || Slot.LastUse < OldestP->LastUse) OldestP = &Slot;
    }
    return OldestP;
}

// An empty slot, made by evicting the least recently used picture if need be.
CacheSlot& FreeSlot() {
    for (CacheSlot& Slot : gCache) {
        if (Slot.PictureCP == nullptr) return Slot;
    }
    CacheSlot& Oldest = *LeastRecent(nullptr);
    Evict(Oldest);
    return Oldest;
}

// Keeps the picture, then drops the least recently used others while the
// text kept is over the budget.
void Keep(char* TextOP, std::size_t Length, Picture* PictureCP) {
    CacheSlot& Slot = FreeSlot();
    Slot = {TextOP, Length, PictureCP, ++gClock};
    gCachedBytes += Length;
    for (CacheSlot* OldP = LeastRecent(&Slot); gCachedBytes > kCacheBytes && OldP != nullptr;
         OldP = LeastRecent(&Slot)) {
        Evict(*OldP);
    }
}


// Every whole-value check goes through here: the compiled checker, which
// answers exactly as picmask::CheckValue does.
picmask::CheckResult CheckOne(Picture& P, const char* ValueP, std::size_t Length) {
    return P.Fast.Check(ValueP, Length);
}

struct ExplainBuffer {
    char* DataP;
    std::size_t Length;
    std::size_t Room;
};

void Collect(void* ContextP, const char* TextP, std::size_t Length) {
    ExplainBuffer& Buffer = *static_cast<ExplainBuffer*>(ContextP);
    if (Buffer.DataP != nullptr && Buffer.Length <= Buffer.Room &&
        Length <= Buffer.Room - Buffer.Length) {
        std::memcpy(Buffer.DataP + Buffer.Length, TextP, Length);
    }
    Buffer.Length += Length;
}

struct LintCollector {
    LintWarning* FirstP = nullptr;
    LintWarning** LastPP = &FirstP;
    bool OutOfMemory = false;
};

void CollectWarning(void* ContextP, const picmask::LintWarning& Warning) {
    LintCollector& Collector = *static_cast<LintCollector*>(ContextP);
    const std::size_t MessageSize = std::strlen(Warning.Message) + 1;
    const std::size_t FixSize = std::strlen(Warning.Fix) + 1;
    LintWarning* CopyP =
        static_cast<LintWarning*>(std::malloc(sizeof(LintWarning) + MessageSize + FixSize));
    if (CopyP == nullptr) {
        Collector.OutOfMemory = true;
        return;
    }
    char* MessageP = reinterpret_cast<char*>(CopyP + 1);
    char* FixP = MessageP + MessageSize;
    std::memcpy(MessageP, Warning.Message, MessageSize);
    std::memcpy(FixP, Warning.Fix, FixSize);
    *CopyP = {nullptr, Warning.Column, MessageP, FixP};
    *Collector.LastPP = CopyP;
    Collector.LastPP = &CopyP->NextOP;
}

}  // namespace

Found FindPicture(const char* TextP, std::size_t Length) {
    for (CacheSlot& Slot : gCache) {
        if (Slot.PictureCP != nullptr && Slot.Length == Length &&
            std::memcmp(Slot.TextOP, TextP, Length) == 0) {
            Slot.LastUse = ++gClock;
            return {Slot.PictureCP, false, ""};
        }
    }
    char* CopyOP = static_cast<char*>(std::malloc(Length + 1));
    if (CopyOP == nullptr) return {nullptr, true, ""};
    std::memcpy(CopyOP, TextP, Length);
    CopyOP[Length] = '\0';
    Picture* PictureCP = new (std::nothrow) Picture(CopyOP);
    if (PictureCP != nullptr && PictureCP->Valid()) {
        Keep(CopyOP, Length, PictureCP);
        return {PictureCP, false, ""};
    }
    // Not kept: the compile failed for the picture, or for want of memory,
    // in which case compiling it again for the diagnosis may succeed.
    const bool Made = PictureCP != nullptr;
    delete PictureCP;
    const picmask::Diagnosis Diagnosis = picmask::DiagnoseFailure(CopyOP);
    std::free(CopyOP);
    if (!Made || Diagnosis.Code == picmask::DiagnosisCode::OutOfMemory) return {nullptr, true, ""};
    Found Failed = {nullptr, false, ""};
    picmask::DescribeDiagnosis(Diagnosis, Failed.MessageA, sizeof Failed.MessageA);
    return Failed;
}

Status StatusOf(picmask::ValueStatus Answer) {
    switch (Answer) {
        case picmask::ValueStatus::Complete: return Status::Complete;
        case picmask::ValueStatus::Incomplete: return Status::Incomplete;
        case picmask::ValueStatus::Refused: return Status::Refused;
    }
    return Status::Refused;
}

const char* StatusName(Status Answer) {
    switch (Answer) {
        case Status::Complete: return "complete";
        case Status::Incomplete: return "incomplete";
        case Status::Refused: return "refused";
    }
    return "refused";
}

bool IsComplete(Picture& P, const char* ValueP, std::size_t Length, bool Canonical) {
    if (Canonical) return P.Fast.IsCanonical(ValueP, Length);
    return CheckOne(P, ValueP, Length).Status == picmask::ValueStatus::Complete;
}

const picmask::ValueAnswer& CheckDetail(Picture& P, const char* ValueP, std::size_t Length, bool Canonical) {
    if (Canonical) P.Answer.CheckCanonical(P.Compiled(), ValueP, Length);
    else P.Answer.Checked(P.Compiled(), ValueP, Length, CheckOne(P, ValueP, Length));
    return P.Answer;
}

const picmask::ValueAnswer& Format(Picture& P, const char* ValueP, std::size_t Length, bool Strict,
                                   std::size_t TextLimit) {
    P.Answer.Format(P.Compiled(), ValueP, Length, Strict ? picmask::FormatMode::Strict : picmask::FormatMode::Forgiving,
                    TextLimit);
    return P.Answer;
}

std::size_t Explain(Picture& P, char* OutP, std::size_t Room) {
    ExplainBuffer Buffer{OutP, 0, Room};
    picmask::ExplainPicture(P.Compiled(), Collect, &Buffer);
    return Buffer.Length;
}

void Lint(const char* PictureP, bool (*StopP)(void*), LintAnswer& Out) {
    LintCollector Collector;
    const picmask::LintSummary Summary = picmask::LintPicture(PictureP, CollectWarning, &Collector, StopP, nullptr);
    Out = {Summary.Compiles, Summary.OutOfMemory || Collector.OutOfMemory, Summary.Stopped, Collector.FirstP};
}

void FreeLint(LintWarning* FirstOP) {
    while (FirstOP != nullptr) {
        LintWarning* NextOP = FirstOP->NextOP;
        std::free(FirstOP);
        FirstOP = NextOP;
    }
}

void ShowBytes(const char* TextP, std::size_t Length, std::size_t Limit, char* OutP) {
    const std::size_t Shown = Length < Limit ? Length : Limit;
    std::size_t Used = 0;
    for (std::size_t Index = 0; Index < Shown; ++Index) {
        Used += picmask::EscapeByte(static_cast<unsigned char>(TextP[Index]), OutP + Used);
    }
    std::strcpy(OutP + Used, Shown < Length ? "..." : "");
}

}  // namespace picmask_pg
