// The bytes a picture tells apart: two bytes share a class when every
// position of every run takes both or neither, and neither or both are
// Enter, the one byte that compound elements look at. The passes that build
// an automaton of a picture step once a class instead of once a byte.
#ifndef PICMASK_BYTE_CLASSES_H
#define PICMASK_BYTE_CLASSES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "format_element.h"
#include "walk.h"

// Sets ClassOfA[Byte] for every byte and returns the number of classes,
// asking each position of the runs with the tree's own question. The runs'
// cursors are moved to ask them: reset the tree afterwards.
inline std::size_t KPAT_ByteClasses(KPAT_FormatClass* const* RunsA, std::size_t Runs, unsigned char* ClassOfA) {
    std::size_t Classes = 1;
    std::memset(ClassOfA, 0, 256);
    // Splits every class into its bytes inside Set and those outside.
    auto Refine = [&](const KPAT_LetterSetClass& Set) {
        int NewClassA[256 * 2];
        for (std::size_t Index = 0; Index < 2 * Classes; ++Index) NewClassA[Index] = -1;
        std::size_t Count = 0;
        for (int Byte = 0; Byte < 256; ++Byte) {
            int& NewClass = NewClassA[2 * ClassOfA[Byte] + (Set.Has(static_cast<unsigned char>(Byte)) ? 1 : 0)];
            if (NewClass < 0) NewClass = static_cast<int>(Count++);
            ClassOfA[Byte] = static_cast<unsigned char>(NewClass);
        }
        Classes = Count;
    };
    KPAT_LetterSetClass Enter = KPAT_LetterSetClass::None();
    Enter.Add(static_cast<unsigned char>(KPAT_Enter));
    Refine(Enter);
    // Runs repeat their positions ("###"): each set refines once.
    constexpr std::size_t kRememberedSets = 32;
    KPAT_LetterSetClass SeenA[kRememberedSets];
    std::size_t Seen = 0;
    auto Known = [&](const KPAT_LetterSetClass& Set) {
        for (std::size_t Index = 0; Index < Seen; ++Index) {
            if (SeenA[Index].Contains(Set) && Set.Contains(SeenA[Index])) return true;
        }
        if (Seen < kRememberedSets) SeenA[Seen++] = Set;
        return false;
    };
    for (std::size_t Index = 0; Index < Runs; ++Index) {
        KPAT_FormatClass& Run = *RunsA[Index];
        const std::int32_t Positions = static_cast<std::int32_t>(std::strlen(Run.FormatString()));
        for (std::int32_t Position = 0; Position < Positions; ++Position) {
            Run.RestoreState(&Position);
            KPAT_NextLettersClass Next;
            Run.NextLetters(&Next, False);
            if (!Known(Next.dTaken)) Refine(Next.dTaken);
        }
    }
    return Classes;
}

// The classes of every run of the tree under Root, as KPAT_ByteClasses
// gives them, with the tree reset after; 0 without memory for the list of
// the runs (there is always one class at least).
inline std::size_t KPAT_TreeByteClasses(KPAT_ElementClass& Root, unsigned char* ClassOfA) {
    std::size_t Runs = 0;
    KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
        if (KPAT_ElementAs<KPAT_FormatClass>(Element) != nullptr) ++Runs;
    });
    KPAT_FormatClass** RunsA = new (std::nothrow) KPAT_FormatClass*[Runs + 1];
    if (RunsA == nullptr) return 0;
    std::size_t Collected = 0;
    KPAT_ForEachElement(Root, [&](const KPAT_ElementClass& Element, int) {
        // Asking a run moves its cursor: the caller owns the tree.
        if (const KPAT_FormatClass* RunP = KPAT_ElementAs<KPAT_FormatClass>(Element)) {
            RunsA[Collected++] = const_cast<KPAT_FormatClass*>(RunP);
        }
    });
    const std::size_t Classes = KPAT_ByteClasses(RunsA, Runs, ClassOfA);
    delete[] RunsA;
    Root.ResetState();
    return Classes;
}

#endif
