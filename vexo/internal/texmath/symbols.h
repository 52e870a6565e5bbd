// Private to the texmath package: the dialect's symbol commands and the Unicode math alphabets.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vexo/internal/texmath/parse.h"

namespace vexo::texmath::detail {

inline constexpr uint8_t kGreek = 1;      // follows the math alphabet in force
inline constexpr uint8_t kBigOp = 2;      // a large operator
inline constexpr uint8_t kBeside = 4;     // its scripts sit beside it even in display style
inline constexpr uint8_t kDelimiter = 8;  // may follow \left, \right and the \big family

struct SymbolDef {
  std::string_view Name;  // the command without its backslash
  char32_t Char;
  AtomClass Class;
  uint8_t Flags;
};

// Every symbol command, sorted by name.
std::span<const SymbolDef> Symbols();
const SymbolDef* FindSymbol(std::string_view name);
// The class of a character typed as itself (≤, →); Ord when no command names it.
AtomClass ClassOfChar(char32_t c);

// The alphabets that \mathrm, \mathit, \mathbf, \boldsymbol, \mathcal, \mathfrak, \mathbb,
// \mathsf and \mathtt choose; Default is italic letters and lower-case Greek, upright capital
// Greek.
enum class MathFont : uint8_t { Default, Roman, Italic, Bold, BoldItalic, Script, Fraktur, DoubleStruck, SansSerif, Monospace };

// The character in the alphabet: Latin letters, digits and Greek move, everything else stays.
char32_t MathChar(char32_t c, MathFont f);

}  // namespace vexo::texmath::detail
