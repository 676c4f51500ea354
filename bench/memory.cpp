#include "memory.h"

#include <benchmark/benchmark.h>
#include <picmask/checker.h>
#include <picmask/picture.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "prepared.h"

namespace picmaskbench {

namespace {

// Bytes of heap in use: small blocks and mapped ones. Exact only when
// glibc's per-thread cache is off (its blocks count as in use).
std::size_t HeapInUse() {
    const struct mallinfo2 Info = mallinfo2();
    return Info.uordblks + Info.hblkhd;
}

constexpr const char* kNoThreadCache = "GLIBC_TUNABLES=glibc.malloc.tcache_count=0";

}  // namespace

// The heap a checker of each huge picture holds, in a process of its own
// with glibc's thread cache off so that the figures are exact: the tree
// alone, the checker after construction, and the most it held after any
// check of its values (twice over). One line each: picture, tree, held, peak.
int MeasureMemory() {
    for (const Huge& H : HugeCases()) {
        std::size_t Before = HeapInUse();
        auto* TreeP = new KPAT_PictureClass(H.Picture);
        const std::size_t Tree = HeapInUse() - Before;
        delete TreeP;
        Before = HeapInUse();
        auto* CheckerP = new picmask::Checker(H.Picture);
        const std::size_t Held = HeapInUse() - Before;
        std::size_t Peak = Held;
        for (int Round = 0; Round < 2; ++Round) {
            for (const std::string& Value : H.Values) {
                benchmark::DoNotOptimize(CheckerP->Check(Value.data(), Value.size()));
                Peak = std::max(Peak, HeapInUse() - Before);
            }
        }
        delete CheckerP;
        std::printf("%s\t%zu\t%zu\t%zu\n", H.Picture, Tree, Held, Peak);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}


// Runs this program again to measure memory (see MeasureMemory).
std::map<std::string, Memory> ReadMemory() {
    std::map<std::string, Memory> Results;
    char PathA[4096];
    const ssize_t Length = readlink("/proc/self/exe", PathA, sizeof PathA - 1);
    if (Length <= 0) return Results;
    PathA[Length] = '\0';
    const std::string Command = std::string(kNoThreadCache) + " '" + PathA + "' --picmask_memory";
    FILE* PipeP = popen(Command.c_str(), "r");
    if (PipeP == nullptr) return Results;
    char LineA[512];
    while (std::fgets(LineA, sizeof LineA, PipeP) != nullptr) {
        char* TabP = std::strchr(LineA, '\t');
        if (TabP == nullptr) continue;
        Memory M;
        if (std::sscanf(TabP + 1, "%zu %zu %zu", &M.Tree, &M.Held, &M.Peak) == 3) {
            Results[std::string(LineA, TabP)] = M;
        }
    }
    pclose(PipeP);
    return Results;
}

}  // namespace picmaskbench
