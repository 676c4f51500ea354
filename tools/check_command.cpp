// picmask check: reports every value that is not complete, or counts them.
//
// Values are checked whole by the compiled checker. The input is read in
// blocks and its lines found with memchr; with -j N the lines of a block are
// shared out among N threads, each with its own checker, and their reports
// are printed in the order of the input, so the output is the same for any N.
// A line longer than a block is checked as a stream by the tree instead.
// With -j a regular file is mapped instead of read; either way the shares
// go to threads kept for the whole command (worker_pool.h).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <picmask/checker.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include "commands.h"
#include "compiled_picture.h"
#include "exit_status.h"
#include "input_files.h"
#include "mapped_file.h"
#include "messages.h"
#include "worker_pool.h"

namespace picmask_command {

namespace {

// The bytes of input one thread takes at a time.
constexpr std::size_t kShareBytes = 1024 * 1024;
// The same in a mapped file, where a round of shares is never copied.
constexpr std::size_t kMappedShareBytes = 1024 * 1024;
constexpr std::size_t kMappedSharesPerThread = 4;

struct Counts {
    unsigned long long Complete = 0;
    unsigned long long Incomplete = 0;
    unsigned long long Refused = 0;

    void Add(const Counts& Other) {
        Complete += Other.Complete;
        Incomplete += Other.Incomplete;
        Refused += Other.Refused;
    }
};

// What one share of lines gave: its counts, and its reports ("COLUMN:
// reason\n") with their line numbers counted from the share's first line.
struct ShareResult {
    Counts Totals;
    unsigned long long Lines = 0;
    std::string Reports;
    std::vector<std::pair<unsigned long long, std::size_t>> Starts;  // line, offset in Reports
    bool OutOfMemory = false;  // the reports could not all be kept

    void Clear() {
        Totals = Counts();
        Lines = 0;
        Reports.clear();
        Starts.clear();
        OutOfMemory = false;
    }
};

// Judges whole lines with a checker, which also words the reason.
class LineJudge {
public:
    LineJudge(const char* PictureTextP, bool Canonical)
        : dChecker(PictureTextP, picmask::Checker::DefaultBudget,
                   Canonical ? picmask::Checker::Canonical : picmask::Checker::Plain),
          dCanonical(Canonical) {}
    bool Built() const { return dChecker.Ready(); }

    // The lines of [BeginP, EndP): each ends in LF (a CR before it belongs to
    // the line end), but for the last of the input, which may end without.
    void JudgeLines(const char* BeginP, const char* EndP, bool CountOnly, ShareResult& Result) {
        Result.Clear();
        while (BeginP < EndP) {
            const char* LineEndP =
                static_cast<const char*>(std::memchr(BeginP, '\n', static_cast<std::size_t>(EndP - BeginP)));
            const char* NextP = LineEndP != nullptr ? LineEndP + 1 : EndP;
            if (LineEndP == nullptr) LineEndP = EndP;
            // CRLF, or a CR that ends the input.
            if (LineEndP > BeginP && LineEndP[-1] == '\r') --LineEndP;
            JudgeLine(BeginP, static_cast<std::size_t>(LineEndP - BeginP), CountOnly, Result);
            BeginP = NextP;
        }
    }

    // JudgeLines for a thread of its own: running out of memory there is
    // noted in the result, for the thread that joins it to report.
    void JudgeShare(const char* BeginP, const char* EndP, bool CountOnly, ShareResult& Result) noexcept {
        try {
            JudgeLines(BeginP, EndP, CountOnly, Result);
        } catch (const std::bad_alloc&) {
            Result.OutOfMemory = true;
        }
    }

private:
    void JudgeLine(const char* LineP, std::size_t Length, bool CountOnly, ShareResult& Result) {
        const unsigned long long Line = Result.Lines++;
        if (dCanonical && dChecker.IsCanonical(LineP, Length)) {
            ++Result.Totals.Complete;
            return;
        }
        const picmask::CheckResult Answer = dChecker.Check(LineP, Length);
        if (Answer.Status == picmask::ValueStatus::Complete) {
            if (!dCanonical) {
                ++Result.Totals.Complete;
                return;
            }
            // Complete, but not as typing stores it: refused, in the composer's words.
            ++Result.Totals.Refused;
            if (CountOnly) return;
            dAnswer.CheckCanonical(*dChecker.Picture(), LineP, Length);
            if (dAnswer.OutOfMemory()) throw std::bad_alloc();
            Report(Line, dAnswer.Column(), dAnswer.Reason(), Result);
            return;
        }
        ++(Answer.Status == picmask::ValueStatus::Refused ? Result.Totals.Refused : Result.Totals.Incomplete);
        if (CountOnly) return;
        char ReasonA[picmask::ReasonSize];
        dChecker.Describe(LineP, Length, Answer, ReasonA, sizeof ReasonA);
        Report(Line, Answer.Position + 1, ReasonA, Result);
    }

    static void Report(unsigned long long Line, std::size_t Column, const char* ReasonP, ShareResult& Result) {
        Result.Starts.emplace_back(Line, Result.Reports.size());
        Result.Reports += std::to_string(Column) + ": ";
        Result.Reports += ReasonP;
        Result.Reports += '\n';
    }

    picmask::Checker dChecker;
    bool dCanonical;
    picmask::ValueAnswer dAnswer;  // the canonical check's
};

// Checks one line a character at a time, for a line longer than a block.
// The line is kept while it fits; a longer one is also replayed into a second
// copy of the picture as it goes, which then holds the state from which to
// tell what was expected.
class StreamedLine {
public:
    StreamedLine(KPAT_PictureClass& Picture, KPAT_PictureClass& Shadow)
        : dPicture(Picture), dShadow(Shadow) {}

    void Start() {
        dPicture.ResetState();
        dHeld = 0;
        dShadowUsed = false;
        dPosition = 0;
        dRefused = false;
    }

    void Offer(char Letter) {
        if (dRefused) return;
        KPAT_FlagsType Flags = 0;
        if (dPicture.ProcessLetter(Letter, &Flags, False, nullptr, 0) == 0) {
            dRefused = true;
            dRefusedLetter = Letter;
            return;
        }
        if (dHeld == sizeof dHeldA) Flush();
        dHeldA[dHeld++] = Letter;
        ++dPosition;
    }

    // Counts the line and reports it as the block reports do.
    // A line this long is not held whole, so --canonical cannot read it
    // again: it is refused rather than passed unread.
    void End(const char* NameP, unsigned long long Line, bool CountOnly, bool Canonical, Counts& Totals) {
        bool Complete = false;
        if (!dRefused) {
            KPAT_FlagsType Flags = 0;
            dPicture.ProcessLetter(KPAT_Enter, &Flags, False, nullptr, 0);
            Complete = (Flags & KPAT_DoneBit) != 0;
        }
        if (Complete && Canonical) {
            ++Totals.Refused;
            if (!CountOnly) {
                std::printf("%s:%llu:1: complete, but too long for --canonical to read it whole\n",
                            NameP, Line);
            }
            return;
        }
        if (Complete) {
            ++Totals.Complete;
            return;
        }
        ++(dRefused ? Totals.Refused : Totals.Incomplete);
        if (CountOnly) return;
        // The picture that holds the state the refused letter came in.
        KPAT_PictureClass* AtStopP = &dPicture;
        if (dShadowUsed) {
            Flush();
            AtStopP = &dShadow;
        } else {
            picmask::ReplayText(dPicture, dHeldA, dHeld);
        }
        char ReasonA[picmask::ReasonSize];
        if (dRefused) {
            picmask::DescribeRefusedKey(*AtStopP, &dRefusedLetter, 1, ReasonA, sizeof ReasonA);
            std::printf("%s:%llu:%zu: %s\n", NameP, Line, dPosition + 1, ReasonA);
        } else {
            picmask::DescribeIncomplete(*AtStopP, ReasonA, sizeof ReasonA);
            std::printf("%s:%llu:%zu: %s\n", NameP, Line, dPosition + 1, ReasonA);
        }
    }

private:
    // Hands the held characters to the second picture.
    void Flush() {
        if (!dShadowUsed) dShadow.ResetState();
        dShadowUsed = true;
        KPAT_FlagsType Flags = 0;
        for (std::size_t Index = 0; Index < dHeld; ++Index) {
            dShadow.ProcessLetter(dHeldA[Index], &Flags, False, nullptr, 0);
        }
        dHeld = 0;
    }

    KPAT_PictureClass& dPicture;
    KPAT_PictureClass& dShadow;
    char dHeldA[64 * 1024];
    std::size_t dHeld = 0;
    bool dShadowUsed = false;
    std::size_t dPosition = 0;  // characters taken so far in the line
    bool dRefused = false;
    char dRefusedLetter = 0;
};

// A round of shares of lines, for the worker pool: share I is Bounds[I],
// checked by the judge of the thread that takes it into Results[I].
struct LineRound final : ShareTask {
    LineRound(std::vector<std::unique_ptr<LineJudge>>& Judges, bool CountOnly)
        : dJudges(Judges), dCountOnly(CountOnly) {}

    void RunShare(std::size_t Share, std::size_t Worker) noexcept override {
        dJudges[Worker]->JudgeShare(Bounds[Share].first, Bounds[Share].second, dCountOnly, Results[Share]);
    }

    std::vector<std::pair<const char*, const char*>> Bounds;
    std::vector<ShareResult> Results;

private:
    std::vector<std::unique_ptr<LineJudge>>& dJudges;
    bool dCountOnly;
};

// Reads each input a block at a time and shares the block's lines out.
class BlockChecker final : public InputHandler {
public:
    BlockChecker(std::vector<std::unique_ptr<LineJudge>>& Judges, StreamedLine& Long, bool CountOnly, bool Canonical)
        : dJudges(Judges), dLong(Long), dCountOnly(CountOnly), dCanonical(Canonical), dBlockRound(Judges, CountOnly),
          dPool(Judges.size()) {}

    // Room for a block of every thread's share; false when there is none.
    bool Allocate() {
        dCapacity = kShareBytes * dJudges.size();
        dBlockA.reset(new (std::nothrow) char[dCapacity]);
        return dBlockA != nullptr;
    }

    int ReadInput(LineReader& In, const char* NameP) override {
        dNameP = NameP;
        dLine = 0;
        const Counts Before = dTotals;
        if (dJudges.size() > 1 && !In.Interactive() && CheckMapped(In)) {
            const bool AllComplete = dTotals.Incomplete == Before.Incomplete && dTotals.Refused == Before.Refused;
            return AllComplete ? kAllComplete : kSomeNotComplete;
        }
        std::size_t Filled = 0;
        for (;;) {
            const std::size_t Count = In.Read(dBlockA.get() + Filled, dCapacity - Filled);
            Filled += Count;
            // A terminal answers a line at a time: its end is its own.
            const bool AtEnd = In.Interactive() ? Count == 0 && In.AtEnd() : Filled < dCapacity;
            const char* LastEndP = LastLineEnd(Filled);
            if (AtEnd) {
                CheckBlock(Filled);
                break;
            }
            if (LastEndP == nullptr && Filled < dCapacity) continue;  // a terminal's line goes on
            if (LastEndP == nullptr) {
                // Not one line end in a whole block: the line goes on as a stream.
                if (!StreamLongLine(In, Filled)) break;
                Filled = 0;
                continue;
            }
            const std::size_t Used = static_cast<std::size_t>(LastEndP - dBlockA.get());
            CheckBlock(Used);
            if (In.Interactive()) std::fflush(stdout);
            Filled -= Used;
            std::memmove(dBlockA.get(), LastEndP, Filled);
        }
        const bool AllComplete = dTotals.Incomplete == Before.Incomplete && dTotals.Refused == Before.Refused;
        return AllComplete ? kAllComplete : kSomeNotComplete;
    }

    const Counts& Totals() const { return dTotals; }

private:
    // With -j, a regular file: mapped, shared out a round at a time among
    // the pool's threads, each round's reports printed while the threads
    // check the next. False when the file cannot be mapped: nothing was
    // checked.
    bool CheckMapped(LineReader& In) {
        MappedFile File;
        if (!File.Map(In.File())) return false;
        // More shares than threads, so that one slow share does not hold a round.
        const std::size_t Shares = dJudges.size() * kMappedSharesPerThread;
        LineRound RoundsA[2] = {LineRound(dJudges, dCountOnly), LineRound(dJudges, dCountOnly)};
        for (LineRound& Each : RoundsA) Each.Results.resize(Shares);
        const RoundGuard Guard(dPool);
        const char* NextP = File.Begin();
        const char* const EndP = File.End();
        if (In.MarkPending() && NextP != nullptr) {
            NextP += LineReader::ByteOrderMarkLength(NextP, static_cast<std::size_t>(EndP - NextP));
        }
        bool Running = false;
        for (unsigned Round = 0;; Round ^= 1) {
            // Each share about kMappedShareBytes, ending at a line end.
            std::vector<std::pair<const char*, const char*>>& Bounds = RoundsA[Round].Bounds;
            Bounds.assign(Shares, {EndP, EndP});
            for (std::size_t Share = 0; Share < Shares && NextP < EndP; ++Share) {
                const char* ShareEndP = EndP;
                if (static_cast<std::size_t>(EndP - NextP) > kMappedShareBytes) {
                    const void* LfP = std::memchr(NextP + kMappedShareBytes, '\n',
                                                  static_cast<std::size_t>(EndP - NextP) - kMappedShareBytes);
                    ShareEndP = LfP != nullptr ? static_cast<const char*>(LfP) + 1 : EndP;
                }
                Bounds[Share] = {NextP, ShareEndP};
                NextP = ShareEndP;
            }
            if (Running) dPool.Wait();
            const bool More = Bounds[0].first != Bounds[0].second;
            if (More) dPool.Run(RoundsA[Round], Shares);
            if (Running) PrintRound(RoundsA[Round ^ 1].Results);
            Running = More;
            if (!More) break;
        }
        return true;
    }

    void PrintRound(const std::vector<ShareResult>& Results) {
        for (const ShareResult& Result : Results) {
            if (Result.OutOfMemory) throw std::bad_alloc();
        }
        for (const ShareResult& Result : Results) Print(Result);
    }

    // Just past the last LF of the block's first Filled bytes, or null.
    const char* LastLineEnd(std::size_t Filled) const {
        for (std::size_t Index = Filled; Index > 0; --Index) {
            if (dBlockA[Index - 1] == '\n') return dBlockA.get() + Index;
        }
        return nullptr;
    }

    // Checks the lines of the block's first Used bytes: split into shares at
    // line ends, one share a thread, and printed in order.
    void CheckBlock(std::size_t Used) {
        const std::size_t Shares = dJudges.size();
        std::vector<std::pair<const char*, const char*>>& Bounds = dBlockRound.Bounds;
        Bounds.resize(Shares);
        dBlockRound.Results.resize(Shares);
        const char* BeginP = dBlockA.get();
        const char* const EndP = BeginP + Used;
        for (std::size_t Share = 0; Share < Shares; ++Share) {
            const char* ShareEndP = EndP;
            if (Share + 1 < Shares && static_cast<std::size_t>(EndP - BeginP) > kShareBytes / 4) {
                const char* NominalP = BeginP + (EndP - BeginP) / (Shares - Share);
                const void* LfP = std::memchr(NominalP, '\n', static_cast<std::size_t>(EndP - NominalP));
                ShareEndP = LfP != nullptr ? static_cast<const char*>(LfP) + 1 : EndP;
            }
            Bounds[Share] = {BeginP, ShareEndP};
            BeginP = ShareEndP;
        }
        {
            const RoundGuard Guard(dPool);
            dPool.Run(dBlockRound, Shares);
        }
        PrintRound(dBlockRound.Results);
    }

    void Print(const ShareResult& Result) {
        const std::string& Reports = Result.Reports;
        for (const auto& [Line, Offset] : Result.Starts) {
            const std::size_t End = Reports.find('\n', Offset) + 1;
            std::printf("%s:%llu:", dNameP, dLine + Line + 1);
            std::fwrite(Reports.data() + Offset, 1, End - Offset, stdout);
        }
        dLine += Result.Lines;
        dTotals.Add(Result.Totals);
    }

    // Checks a line that begins with the block's Filled bytes and goes on
    // in the input; false when the input ended with it.
    bool StreamLongLine(LineReader& In, std::size_t Filled) {
        dLong.Start();
        // The block ends in a CR that may begin a CRLF: read on through In.
        std::size_t Held = Filled;
        int Byte = EOF;
        if (Held > 0 && dBlockA[Held - 1] == '\r') {
            --Held;
            Byte = '\r';
        }
        for (std::size_t Index = 0; Index < Held; ++Index) dLong.Offer(dBlockA[Index]);
        if (Byte == EOF) Byte = In.Get();
        for (; Byte != EOF && !In.AtLineEnd(Byte); Byte = In.Get()) dLong.Offer(static_cast<char>(Byte));
        dLong.End(dNameP, ++dLine, dCountOnly, dCanonical, dTotals);
        return Byte != EOF && In.Peek() != EOF;
    }

    std::vector<std::unique_ptr<LineJudge>>& dJudges;
    StreamedLine& dLong;
    bool dCountOnly;
    bool dCanonical;
    LineRound dBlockRound;
    std::unique_ptr<char[]> dBlockA;
    std::size_t dCapacity = 0;
    const char* dNameP = "";
    unsigned long long dLine = 0;  // lines of the input before the block
    Counts dTotals;
    // Last, so that it ends (its round finished) before what its rounds use.
    WorkerPool dPool;
};

}  // namespace

int RunCheck(const CommandLine& Line) {
    if (!Line.Columns.empty()) return RunColumnCheck(Line);
    std::unique_ptr<KPAT_PictureClass> Picture = CompilePicture(Line.PictureTextP, stderr);
    if (!Picture) return kError;
    std::unique_ptr<KPAT_PictureClass> Shadow = CompileCopy(Line.PictureTextP);
    if (!Shadow) return kError;
    std::vector<std::unique_ptr<LineJudge>> Judges;
    for (int Job = 0; Job < Line.Jobs; ++Job) {
        std::unique_ptr<LineJudge> Judge(new (std::nothrow) LineJudge(Line.PictureTextP, Line.Canonical));
        if (!Judge || !Judge->Built()) return ReportOutOfMemory();
        Judges.push_back(std::move(Judge));
    }
    std::unique_ptr<StreamedLine> Long(new (std::nothrow) StreamedLine(*Picture, *Shadow));
    std::unique_ptr<BlockChecker> Checker(
        Long ? new (std::nothrow) BlockChecker(Judges, *Long, Line.CountOnly, Line.Canonical) : nullptr);
    std::unique_ptr<LineReader> Reader(new (std::nothrow) LineReader);
    if (!Checker || !Reader || !Checker->Allocate()) return ReportOutOfMemory();
    Reader->SkipByteOrderMark();

    const int Status = ReadEachInput(Line, *Reader, *Checker);
    if (Line.CountOnly) {
        const Counts& Totals = Checker->Totals();
        std::printf("%llu complete, %llu incomplete, %llu refused\n", Totals.Complete,
                    Totals.Incomplete, Totals.Refused);
    }
    return Status;
}

}  // namespace picmask_command
