// The symbol tables of the dialect and the Unicode math alphabets.
#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "vexo/internal/texmath/symbols.h"

namespace vexo::texmath::detail {

namespace {

using C = AtomClass;
// Flags are bits and may be combined: N is 2 | 4 = 6, so an integral sign passes a test for kBigOp
// as well as one for kBeside, while a sum, with B, passes only the first.
constexpr uint8_t G = kGreek, B = kBigOp, N = kBigOp | kBeside, D = kDelimiter;

// Sorted by name at first use.
const SymbolDef kSymbolTable[] = {
    // Greek: lower case italic and upper case upright by default, as TeX sets them.
    {"alpha", U'α', C::Ord, G}, {"beta", U'β', C::Ord, G}, {"gamma", U'γ', C::Ord, G},
    {"delta", U'δ', C::Ord, G}, {"epsilon", U'ϵ', C::Ord, G}, {"varepsilon", U'ε', C::Ord, G},
    {"zeta", U'ζ', C::Ord, G}, {"eta", U'η', C::Ord, G}, {"theta", U'θ', C::Ord, G},
    {"vartheta", U'ϑ', C::Ord, G}, {"iota", U'ι', C::Ord, G}, {"kappa", U'κ', C::Ord, G},
    {"varkappa", U'ϰ', C::Ord, G}, {"lambda", U'λ', C::Ord, G}, {"mu", U'μ', C::Ord, G},
    {"nu", U'ν', C::Ord, G}, {"xi", U'ξ', C::Ord, G}, {"omicron", U'ο', C::Ord, G},
    {"pi", U'π', C::Ord, G}, {"varpi", U'ϖ', C::Ord, G}, {"rho", U'ρ', C::Ord, G},
    {"varrho", U'ϱ', C::Ord, G}, {"sigma", U'σ', C::Ord, G}, {"varsigma", U'ς', C::Ord, G},
    {"tau", U'τ', C::Ord, G}, {"upsilon", U'υ', C::Ord, G}, {"phi", U'ϕ', C::Ord, G},
    {"varphi", U'φ', C::Ord, G}, {"chi", U'χ', C::Ord, G}, {"psi", U'ψ', C::Ord, G},
    {"omega", U'ω', C::Ord, G}, {"Gamma", U'Γ', C::Ord, G}, {"Delta", U'Δ', C::Ord, G},
    {"Theta", U'Θ', C::Ord, G}, {"Lambda", U'Λ', C::Ord, G}, {"Xi", U'Ξ', C::Ord, G},
    {"Pi", U'Π', C::Ord, G}, {"Sigma", U'Σ', C::Ord, G}, {"Upsilon", U'Υ', C::Ord, G},
    {"Phi", U'Φ', C::Ord, G}, {"Psi", U'Ψ', C::Ord, G}, {"Omega", U'Ω', C::Ord, G},
    // Italic capitals.
    {"varGamma", U'𝛤', C::Ord, 0}, {"varDelta", U'𝛥', C::Ord, 0}, {"varTheta", U'𝛩', C::Ord, 0},
    {"varLambda", U'𝛬', C::Ord, 0}, {"varXi", U'𝛯', C::Ord, 0}, {"varPi", U'𝛱', C::Ord, 0},
    {"varSigma", U'𝛴', C::Ord, 0}, {"varUpsilon", U'𝛶', C::Ord, 0}, {"varPhi", U'𝛷', C::Ord, 0},
    {"varPsi", U'𝛹', C::Ord, 0}, {"varOmega", U'𝛺', C::Ord, 0},
    // Letter-like and miscellaneous.
    {"infty", U'∞', C::Ord, 0}, {"partial", U'∂', C::Ord, G}, {"nabla", U'∇', C::Ord, G},
    {"forall", U'∀', C::Ord, 0}, {"exists", U'∃', C::Ord, 0}, {"nexists", U'∄', C::Ord, 0},
    {"emptyset", U'∅', C::Ord, 0}, {"varnothing", U'∅', C::Ord, 0}, {"hbar", U'ℏ', C::Ord, 0},
    {"ell", U'ℓ', C::Ord, 0}, {"Re", U'ℜ', C::Ord, 0}, {"Im", U'ℑ', C::Ord, 0},
    {"aleph", U'ℵ', C::Ord, 0}, {"wp", U'℘', C::Ord, 0}, {"prime", U'′', C::Ord, 0},
    {"angle", U'∠', C::Ord, 0}, {"triangle", U'△', C::Ord, 0}, {"neg", U'¬', C::Ord, 0},
    {"lnot", U'¬', C::Ord, 0}, {"top", U'⊤', C::Ord, 0}, {"bot", U'⊥', C::Ord, 0},
    {"imath", U'ı', C::Ord, 0}, {"jmath", U'ȷ', C::Ord, 0}, {"dagger", U'†', C::Bin, 0},
    {"ddagger", U'‡', C::Bin, 0}, {"S", U'§', C::Ord, 0}, {"P", U'¶', C::Ord, 0},
    {"clubsuit", U'♣', C::Ord, 0}, {"diamondsuit", U'♢', C::Ord, 0}, {"heartsuit", U'♡', C::Ord, 0},
    {"spadesuit", U'♠', C::Ord, 0}, {"flat", U'♭', C::Ord, 0}, {"natural", U'♮', C::Ord, 0},
    {"sharp", U'♯', C::Ord, 0}, {"checkmark", U'✓', C::Ord, 0}, {"degree", U'°', C::Ord, 0},
    {"ldots", U'…', C::Inner, 0}, {"cdots", U'⋯', C::Inner, 0}, {"vdots", U'⋮', C::Ord, 0},
    {"ddots", U'⋱', C::Inner, 0}, {"dots", U'…', C::Inner, 0},
    // amsmath's dots by what they stand between: commas, binary operators, products, integrals.
    {"dotsc", U'…', C::Inner, 0}, {"dotso", U'…', C::Inner, 0}, {"dotsb", U'⋯', C::Inner, 0},
    {"dotsm", U'⋯', C::Inner, 0}, {"dotsi", U'⋯', C::Inner, 0},
    // Escaped characters.
    {"{", U'{', C::Open, D}, {"}", U'}', C::Close, D}, {"|", U'‖', C::Ord, D},
    {"#", U'#', C::Ord, 0}, {"%", U'%', C::Ord, 0}, {"&", U'&', C::Ord, 0},
    {"_", U'_', C::Ord, 0}, {"$", U'$', C::Ord, 0},
    // Binary operators.
    {"pm", U'±', C::Bin, 0}, {"mp", U'∓', C::Bin, 0}, {"times", U'×', C::Bin, 0},
    {"div", U'÷', C::Bin, 0}, {"cdot", U'⋅', C::Bin, 0}, {"circ", U'∘', C::Bin, 0},
    {"bullet", U'∙', C::Bin, 0}, {"ast", U'∗', C::Bin, 0}, {"star", U'⋆', C::Bin, 0},
    {"cup", U'∪', C::Bin, 0}, {"cap", U'∩', C::Bin, 0}, {"sqcup", U'⊔', C::Bin, 0},
    {"sqcap", U'⊓', C::Bin, 0}, {"uplus", U'⊎', C::Bin, 0}, {"setminus", U'∖', C::Bin, 0},
    {"smallsetminus", U'∖', C::Bin, 0}, {"wedge", U'∧', C::Bin, 0}, {"land", U'∧', C::Bin, 0},
    {"vee", U'∨', C::Bin, 0}, {"lor", U'∨', C::Bin, 0}, {"oplus", U'⊕', C::Bin, 0},
    {"ominus", U'⊖', C::Bin, 0}, {"otimes", U'⊗', C::Bin, 0}, {"oslash", U'⊘', C::Bin, 0},
    {"odot", U'⊙', C::Bin, 0}, {"diamond", U'⋄', C::Bin, 0}, {"bigcirc", U'◯', C::Bin, 0},
    {"amalg", U'⨿', C::Bin, 0}, {"wr", U'≀', C::Bin, 0}, {"triangleleft", U'◃', C::Bin, 0},
    {"triangleright", U'▹', C::Bin, 0}, {"bigtriangleup", U'△', C::Bin, 0},
    {"bigtriangledown", U'▽', C::Bin, 0},
    // Relations.
    {"le", U'≤', C::Rel, 0}, {"leq", U'≤', C::Rel, 0}, {"ge", U'≥', C::Rel, 0},
    {"geq", U'≥', C::Rel, 0}, {"ne", U'≠', C::Rel, 0}, {"neq", U'≠', C::Rel, 0},
    {"leqslant", U'⩽', C::Rel, 0}, {"geqslant", U'⩾', C::Rel, 0}, {"equiv", U'≡', C::Rel, 0},
    {"approx", U'≈', C::Rel, 0}, {"approxeq", U'≊', C::Rel, 0}, {"sim", U'∼', C::Rel, 0},
    {"simeq", U'≃', C::Rel, 0}, {"cong", U'≅', C::Rel, 0}, {"propto", U'∝', C::Rel, 0},
    {"asymp", U'≍', C::Rel, 0}, {"doteq", U'≐', C::Rel, 0}, {"ll", U'≪', C::Rel, 0},
    {"gg", U'≫', C::Rel, 0}, {"prec", U'≺', C::Rel, 0}, {"succ", U'≻', C::Rel, 0},
    {"preceq", U'⪯', C::Rel, 0}, {"succeq", U'⪰', C::Rel, 0}, {"subset", U'⊂', C::Rel, 0},
    {"supset", U'⊃', C::Rel, 0}, {"subseteq", U'⊆', C::Rel, 0}, {"supseteq", U'⊇', C::Rel, 0},
    {"subsetneq", U'⊊', C::Rel, 0}, {"supsetneq", U'⊋', C::Rel, 0}, {"sqsubseteq", U'⊑', C::Rel, 0},
    {"sqsupseteq", U'⊒', C::Rel, 0}, {"in", U'∈', C::Rel, 0}, {"notin", U'∉', C::Rel, 0},
    {"ni", U'∋', C::Rel, 0}, {"owns", U'∋', C::Rel, 0}, {"mid", U'∣', C::Rel, 0},
    {"nmid", U'∤', C::Rel, 0}, {"parallel", U'∥', C::Rel, 0}, {"nparallel", U'∦', C::Rel, 0},
    {"perp", U'⊥', C::Rel, 0}, {"models", U'⊨', C::Rel, 0}, {"vdash", U'⊢', C::Rel, 0},
    {"dashv", U'⊣', C::Rel, 0}, {"vDash", U'⊨', C::Rel, 0}, {"smile", U'⌣', C::Rel, 0},
    {"frown", U'⌢', C::Rel, 0}, {"bowtie", U'⋈', C::Rel, 0}, {"coloneqq", U'≔', C::Rel, 0},
    {"triangleq", U'≜', C::Rel, 0}, {"lesssim", U'≲', C::Rel, 0}, {"gtrsim", U'≳', C::Rel, 0},
    {"nless", U'≮', C::Rel, 0}, {"ngtr", U'≯', C::Rel, 0}, {"nleq", U'≰', C::Rel, 0},
    {"ngeq", U'≱', C::Rel, 0}, {"nsim", U'≁', C::Rel, 0}, {"ncong", U'≇', C::Rel, 0},
    {"nsubseteq", U'⊈', C::Rel, 0}, {"nsupseteq", U'⊉', C::Rel, 0},
    // Arrows (relations).
    {"to", U'→', C::Rel, 0}, {"rightarrow", U'→', C::Rel, 0}, {"leftarrow", U'←', C::Rel, 0},
    {"gets", U'←', C::Rel, 0}, {"leftrightarrow", U'↔', C::Rel, 0}, {"Rightarrow", U'⇒', C::Rel, 0},
    {"Leftarrow", U'⇐', C::Rel, 0}, {"Leftrightarrow", U'⇔', C::Rel, 0},
    {"longrightarrow", U'⟶', C::Rel, 0}, {"longleftarrow", U'⟵', C::Rel, 0},
    {"longleftrightarrow", U'⟷', C::Rel, 0}, {"Longrightarrow", U'⟹', C::Rel, 0},
    {"Longleftarrow", U'⟸', C::Rel, 0}, {"Longleftrightarrow", U'⟺', C::Rel, 0},
    {"implies", U'⟹', C::Rel, 0}, {"impliedby", U'⟸', C::Rel, 0}, {"iff", U'⟺', C::Rel, 0},
    {"mapsto", U'↦', C::Rel, 0}, {"longmapsto", U'⟼', C::Rel, 0}, {"hookrightarrow", U'↪', C::Rel, 0},
    {"hookleftarrow", U'↩', C::Rel, 0}, {"uparrow", U'↑', C::Rel, D}, {"downarrow", U'↓', C::Rel, D},
    {"updownarrow", U'↕', C::Rel, D}, {"Uparrow", U'⇑', C::Rel, D}, {"Downarrow", U'⇓', C::Rel, D},
    {"Updownarrow", U'⇕', C::Rel, D}, {"nearrow", U'↗', C::Rel, 0}, {"searrow", U'↘', C::Rel, 0},
    {"swarrow", U'↙', C::Rel, 0}, {"nwarrow", U'↖', C::Rel, 0}, {"rightleftharpoons", U'⇌', C::Rel, 0},
    {"leftharpoonup", U'↼', C::Rel, 0}, {"rightharpoonup", U'⇀', C::Rel, 0},
    {"leftharpoondown", U'↽', C::Rel, 0}, {"rightharpoondown", U'⇁', C::Rel, 0},
    // Big operators.
    {"sum", U'∑', C::Op, B}, {"prod", U'∏', C::Op, B}, {"coprod", U'∐', C::Op, B},
    {"int", U'∫', C::Op, N}, {"iint", U'∬', C::Op, N}, {"iiint", U'∭', C::Op, N},
    {"oint", U'∮', C::Op, N}, {"bigcup", U'⋃', C::Op, B}, {"bigcap", U'⋂', C::Op, B},
    {"bigvee", U'⋁', C::Op, B}, {"bigwedge", U'⋀', C::Op, B}, {"bigoplus", U'⨁', C::Op, B},
    {"bigotimes", U'⨂', C::Op, B}, {"bigodot", U'⨀', C::Op, B}, {"biguplus", U'⨄', C::Op, B},
    {"bigsqcup", U'⨆', C::Op, B},
    // Delimiters.
    {"langle", U'⟨', C::Open, D}, {"rangle", U'⟩', C::Close, D}, {"lbrace", U'{', C::Open, D},
    {"rbrace", U'}', C::Close, D}, {"lbrack", U'[', C::Open, D}, {"rbrack", U']', C::Close, D},
    {"lvert", U'|', C::Open, D}, {"rvert", U'|', C::Close, D}, {"lVert", U'‖', C::Open, D},
    {"rVert", U'‖', C::Close, D}, {"vert", U'|', C::Ord, D}, {"Vert", U'‖', C::Ord, D},
    {"lfloor", U'⌊', C::Open, D}, {"rfloor", U'⌋', C::Close, D}, {"lceil", U'⌈', C::Open, D},
    {"rceil", U'⌉', C::Close, D}, {"lgroup", U'⟮', C::Open, D}, {"rgroup", U'⟯', C::Close, D},
    {"backslash", U'\\', C::Ord, D},
    // Punctuation.
    {"colon", U':', C::Punct, 0},
};

}  // namespace

// The sorted copy is built on the first call, which the language makes safe between threads, and
// lives until the program ends, so spans and pointers into it stay valid. The source table keeps
// its own order, since ClassOfChar depends on it.
std::span<const SymbolDef> Symbols() {
  static const auto sorted = [] {
    std::vector<SymbolDef> v(std::begin(kSymbolTable), std::end(kSymbolTable));
    // Names compare by character code, so capitals come before lower case and { after z. The sort
    // is not stable, so a name must appear only once in the table; otherwise it is open which of
    // its rows FindSymbol returns.
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
    return v;
  }();
  return sorted;
}

// Looks a command up by binary search, with the same ordering that Symbols sorts by; the two must
// change together. The name comes without its backslash, and an unknown one gives a null pointer.
const SymbolDef* FindSymbol(std::string_view name) {
  auto s = Symbols();
  auto it = std::lower_bound(s.begin(), s.end(), name, [](auto& d, std::string_view n) { return d.Name < n; });
  // lower_bound gives the first name not less than the one sought, which need not be equal: alph
  // lands on alpha and has to be turned down here. The end is tested first because it cannot be
  // dereferenced.
  return it != s.end() && it->Name == name ? &*it : nullptr;
}

// Answers from a second index over the same table, sorted by character and built once at first
// use. Row order matters here: △ is named by triangle (Ord) and later by bigtriangleup (Bin), so a
// typed △ is Ord; likewise ⊥ is Ord through bot, not Rel through perp. Moving such rows changes
// how typed characters are classed.
AtomClass ClassOfChar(char32_t c) {
  static const auto byChar = [] {
    // A character that several commands name takes the class of the first.
    std::vector<std::tuple<char32_t, size_t, AtomClass>> v;
    // The row number stands between character and class so that equal characters sort by their
    // place in the table. Without it the tie would be settled by the numeric value of the class.
    for (size_t i = 0; i < std::size(kSymbolTable); ++i) v.push_back({kSymbolTable[i].Char, i, kSymbolTable[i].Class});
    std::sort(v.begin(), v.end());
    return v;
  }();
  // The search compares the character alone and stops at the first of several equal entries, which
  // is the one with the lowest row number.
  auto it = std::lower_bound(byChar.begin(), byChar.end(), c, [](auto& e, char32_t v) { return std::get<0>(e) < v; });
  return it != byChar.end() && std::get<0>(*it) == c ? std::get<2>(*it) : AtomClass::Ord;
}

namespace {

// Letters the alphabets of the Mathematical Alphanumeric Symbols block leave out, because they
// were encoded earlier in Letterlike Symbols.
char32_t hole(char32_t c) {
  // The argument is the code point that plain arithmetic on an alphabet gives, not the letter
  // typed. Italic h is 0x1D434 + 26 + 7 = 0x1D455, which the block leaves unassigned, so it is
  // replaced by 0x210E. Only the italic, script, fraktur and double-struck alphabets have such
  // gaps; a result from another alphabet passes through unchanged.
  switch (c) {
    case 0x1D455: return 0x210E;  // italic h
    case 0x1D49D: return 0x212C;  // script B
    case 0x1D4A0: return 0x2130;  // E
    case 0x1D4A1: return 0x2131;  // F
    case 0x1D4A3: return 0x210B;  // H
    case 0x1D4A4: return 0x2110;  // I
    case 0x1D4A7: return 0x2112;  // L
    case 0x1D4A8: return 0x2133;  // M
    case 0x1D4AD: return 0x211B;  // R
    // From here on the script letters are lower case: they start at 0x1D49C + 26 = 0x1D4B6, and e
    // lies 4 further, at 0x1D4BA.
    case 0x1D4BA: return 0x212F;  // e
    case 0x1D4BC: return 0x210A;  // g
    case 0x1D4C4: return 0x2134;  // o
    case 0x1D506: return 0x212D;  // fraktur C
    case 0x1D50B: return 0x210C;  // H
    case 0x1D50C: return 0x2111;  // I
    case 0x1D515: return 0x211C;  // R
    case 0x1D51D: return 0x2128;  // Z
    case 0x1D53A: return 0x2102;  // double-struck C
    case 0x1D53F: return 0x210D;  // H
    case 0x1D545: return 0x2115;  // N
    case 0x1D547: return 0x2119;  // P
    case 0x1D548: return 0x211A;  // Q
    case 0x1D549: return 0x211D;  // R
    case 0x1D551: return 0x2124;  // Z
    default: return c;
  }
}

// The first capital of each alphabet of Latin letters; lower case follows 26 later.
char32_t latinBase(MathFont f) {
  // Each base starts a run of 52 code points, A to Z and then a to z, so a letter is found by
  // adding its offset. Some places in a run are gaps, so the sum has to go through hole before it
  // is used.
  switch (f) {
    case MathFont::Italic: return 0x1D434;
    case MathFont::Bold: return 0x1D400;
    case MathFont::BoldItalic: return 0x1D468;
    case MathFont::Script: return 0x1D49C;
    case MathFont::Fraktur: return 0x1D504;
    case MathFont::DoubleStruck: return 0x1D538;
    case MathFont::SansSerif: return 0x1D5A0;
    case MathFont::Monospace: return 0x1D670;
    // Roman and Default have no run of their own and must not get this far: MathChar returns early
    // for the one and turns the other into Italic. A base of 0 would turn letters into control
    // characters and other low code points.
    default: return 0;
  }
}

// Greek in the math alphabets: capitals Α…Ω (with ϴ in the gap after Ρ), ∇, then α…ω, ∂, ϵ, ϑ,
// ϰ, ϕ, ϱ, ϖ.
int greekIndex(char32_t c) {
  // The result is a place from 0 to 57 in a layout that the bold, italic and bold italic Greek
  // alphabets share, so one index serves them all. Α is 0 and Ω is 24. 0x3A2 is unassigned in the
  // Greek block, but its place, 17, exists in the math alphabets.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return int(c - 0x391);
  // The capital theta symbol fills the place that 0x3A2 leaves open, between Ρ at 16 and Σ at 18.
  if (c == 0x3F4) return 17;
  if (c == 0x2207) return 25;
  // The 25 code points from α to ω include the final sigma and take places 26 to 50.
  if (c >= 0x3B1 && c <= 0x3C9) return 26 + int(c - 0x3B1);
  // The order of this list is the order of the block, since the place is 51 plus the position
  // here. The symbol ϕ is fifth and gets 55, whereas the letter φ, 0x3C6, gets 47 from the range
  // above; the two stay distinct in each alphabet.
  constexpr char32_t tail[] = {0x2202, 0x3F5, 0x3D1, 0x3F0, 0x3D5, 0x3F1, 0x3D6};
  for (int i = 0; i < 7; ++i) {
    if (c == tail[i]) return 51 + i;
  }
  // Zero is a valid place, that of Α, so a character outside the layout needs a negative answer.
  return -1;
}

}  // namespace

// Goes by the character alone and does not consult the flags in the symbol table. It tries Latin
// letters, then digits, then Greek, and returns anything else as it came. A character already in a
// math alphabet, such as the 𝛤 of varGamma, matches none of these and keeps its shape in each
// font.
char32_t MathChar(char32_t c, MathFont f) {
  // Roman is the plain character, and this covers Greek too: a lower-case α stays upright here,
  // though Default would slant it.
  if (f == MathFont::Roman) return c;
  bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
  if (upper || lower) {
    // Default has no alphabet in latinBase, and unstyled letters are set in italics, so it borrows
    // that one.
    MathFont latin = f == MathFont::Default ? MathFont::Italic : f;
    // Double-struck R is 0x1D538 + 17 = 0x1D549, a gap that hole turns into ℝ, 0x211D. Lower case
    // skips the 26 capitals first.
    return hole(latinBase(latin) + (lower ? 26 : 0) + (upper ? c - 'A' : c - 'a'));
  }
  if (c >= '0' && c <= '9') {
    // Digits have fewer alphabets than letters. Bold italic shares the upright bold digits, so 1
    // becomes 0x1D7CE + 1 = 0x1D7CF in both.
    if (f == MathFont::Bold || f == MathFont::BoldItalic) return 0x1D7CE + (c - '0');
    if (f == MathFont::DoubleStruck) return 0x1D7D8 + (c - '0');
    if (f == MathFont::SansSerif) return 0x1D7E2 + (c - '0');
    if (f == MathFont::Monospace) return 0x1D7F6 + (c - '0');
    // Default, italic, script and fraktur have no digits of their own, so the digit stays plain,
    // as in x^2.
    return c;
  }
  int g = greekIndex(c);
  if (g < 0) return c;
  // Places below 26 are the capitals and also ∇ at 25, so ∇ stays upright by default, while ∂ at
  // 51 counts as lower case and is slanted.
  bool capital = g < 26;
  switch (f) {
    // For α the place is 26, which gives 0x1D6E2 + 26 = 0x1D6FC, the italic 𝛼; Γ is returned
    // unchanged.
    case MathFont::Default: return capital ? c : 0x1D6E2 + g;  // lower case italic
    // Unlike Default, an explicit italic slants capitals too: Γ has place 2 and becomes 0x1D6E4,
    // the 𝛤 that varGamma names directly.
    case MathFont::Italic: return 0x1D6E2 + g;
    case MathFont::Bold: return 0x1D6A8 + g;
    // Capitals come from the upright bold alphabet and only the rest from bold italic: Γ gives
    // 0x1D6AA and α gives 0x1D71C + 26 = 0x1D736. Latin capitals differ, as the branch above
    // slants them along with the small letters.
    case MathFont::BoldItalic: return capital ? 0x1D6A8 + g : 0x1D71C + g;
    default: return c;  // script, fraktur, double-struck, sans-serif and monospace: upright Greek
  }
}

}  // namespace vexo::texmath::detail
