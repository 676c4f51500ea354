// The automaton of a picture's complete values, built from the compiled
// tree itself: a state is a snapshot of the tree, a step is what the tree
// does with a symbol from that state. Every state is built, then the
// automaton is minimised.
#ifndef PICMASK_REGEX_AUTOMATON_H
#define PICMASK_REGEX_AUTOMATON_H

#include <cstddef>
#include <cstdint>

#include "element.h"
#include "growing_array.h"

namespace picmask {
namespace regex_detail {

// The symbols an expression reads: the 256 bytes, or the 128 ASCII
// characters and one symbol for each length of a character beyond ASCII,
// whose UTF-8 bytes every picture position treats alike.
constexpr int kByteSymbols = 256;
constexpr int kCharacterSymbols = 131;
constexpr int kWide2 = 128;  // U+0080 to U+07FF: two bytes
constexpr int kWide3 = 129;  // U+0800 to U+FFFF: three bytes
constexpr int kWide4 = 130;  // U+10000 to U+10FFFF: four bytes

struct Alphabet {
    int Symbols;      // kByteSymbols or kCharacterSymbols
    bool Characters;  // symbols 128 to 130 stand for characters beyond ASCII
    bool WithNul;     // a NUL may be in a value
};

// A set of symbols, one bit each.
struct SymbolSet {
    std::uint64_t WordsA[5] = {};
    void Add(int Symbol) { WordsA[Symbol >> 6] |= std::uint64_t{1} << (Symbol & 63); }
    bool Has(int Symbol) const { return (WordsA[Symbol >> 6] >> (Symbol & 63)) & 1; }
    void Join(const SymbolSet& Other) {
        for (int Word = 0; Word < 5; ++Word) WordsA[Word] |= Other.WordsA[Word];
    }
    bool operator==(const SymbolSet& Other) const {
        for (int Word = 0; Word < 5; ++Word) {
            if (WordsA[Word] != Other.WordsA[Word]) return false;
        }
        return true;
    }
};

class Automaton {
public:
    enum class Outcome { Built, TooManyStates, OutOfMemory };

    // Builds every state reachable from Root's initial state, at most
    // StateLimit of them, and no more than the numbers of kBuildNumbers
    // hold (each state keeps a step a class and its snapshot's words).
    // With ClassesP, its symbol classes are taken rather than found: those
    // of a whole picture serve for any part of it.
    Outcome Build(KPAT_ElementClass& Root, const Alphabet& Symbols, std::size_t StateLimit,
                  const Automaton* ClassesP = nullptr);
    // The most states the last Build could make.
    std::size_t BuildLimit() const { return dBuildLimit; }
    // Drops the states from which no value completes, then merges the
    // states no value tells apart. False without memory.
    bool Minimise();

    std::size_t States() const { return dAccepts.Count(); }
    int Symbols() const { return dSymbols; }
    // Symbols no position tells apart share a class, and steps are made
    // and kept once a class.
    std::size_t Classes() const { return dClasses; }
    // -1 when no value completes the picture (after Minimise).
    int Start() const { return dStart; }
    bool Accepts(int State) const { return dAccepts[static_cast<std::size_t>(State)]; }
    int ClassOf(int Symbol) const { return dClassOfA[Symbol]; }
    const SymbolSet& SymbolsOfClass(std::size_t Class) const { return dClassSymbols[Class]; }
    // The state after a symbol of Class, or -1.
    int NextOfClass(int State, std::size_t Class) const { return Step(static_cast<std::size_t>(State), Class); }
    // The state after Symbol, or -1: refused, or no value completes from there.
    int Next(int State, int Symbol) const { return Step(static_cast<std::size_t>(State), dClassOfA[Symbol]); }

private:
    bool Trim();
    bool TakeClasses(const Automaton& From);
    bool SetUpClasses(KPAT_ElementClass& Root, const Alphabet& Symbols);
    int Step(std::size_t State, std::size_t Class) const { return dNext[State * dClasses + Class]; }

    static constexpr std::size_t kBuildNumbers = std::size_t{1} << 22;

    int dSymbols = 0;
    std::size_t dBuildLimit = 0;
    std::size_t dClasses = 0;
    std::uint16_t dClassOfA[kByteSymbols] = {};
    std::int32_t dRepresentativeA[kByteSymbols] = {};  // a symbol of each class
    int dStart = 0;
    GrowingArray<SymbolSet> dClassSymbols;  // the symbols of each class
    GrowingArray<std::int32_t> dNext;  // States() rows of Classes() entries
    GrowingArray<bool> dAccepts;
};

}  // namespace regex_detail
}  // namespace picmask

#endif
