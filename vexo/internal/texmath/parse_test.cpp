/*
 * Checks the formula parser by turning what Parse returns into compact text and comparing that
 * with stored text. dump and dumpNode call each other to walk a tree: a list is its nodes joined
 * by spaces, and a node prints its child lists through dump again. The tests compare whole trees,
 * then error messages with their positions, then the limits on length, depth and tokens, and last
 * a file of dialect rows against Commands and a golden file. A change to the dump format therefore
 * touches both the expected strings of the first test and the golden file.
 */
#include "vexo/internal/texmath/parse.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "vexo/base/source_path.h"

namespace vexo::texmath {
namespace {

// A formula's tree as compact text: a symbol as itself, with its class when not Ord; every
// other node as a name and its parts.
std::string dump(const std::vector<Node>& list);

// The room a line break adds, as "[0.2]" in ems, or nothing.
std::string gap(const std::vector<double>& gaps, size_t i) {
  // A missing entry and a zero print alike, so the list of gaps may be shorter than the list of
  // breaks. The g format drops trailing zeros: 0.2 gives "[0.2]" and 1.0 gives "[1]".
  return i < gaps.size() && gaps[i] != 0 ? fmt::format("[{:g}]", gaps[i]) : "";
}

// Prints one node by its kind and hands its child lists back to dump, so the recursion is as deep
// as the tree. A field left out here is one the tree tests cannot see, so a new field on Node
// needs a place in this text.
std::string dumpNode(const Node& n) {
  // These three tables are indexed by the numeric value of the enumerators, so their order has to
  // follow the enums. The first entry of classes and of limits is empty, which keeps the plain
  // case short: an ordinary symbol is its character alone.
  static const char* const classes[] = {"", "/op", "/bin", "/rel", "/open", "/close", "/punct", "/inner"};
  static const char* const styles[] = {"display", "text", "script", "scriptscript"};
  static const char* const limits[] = {"", ":limits", ":nolimits"};
  switch (n.Kind) {
    case NodeKind::Symbol:
      // The limits suffix is printed only for symbols of class Op, so \int shows as ∫/op:nolimits
      // while a relation shows its class and no more.
      return n.Text + classes[int(n.Class)] + (n.Class == AtomClass::Op ? limits[int(n.Limit)] : "");
    case NodeKind::Operator: return "op(" + dump(n.Body) + ")" + limits[int(n.Limit)];
    case NodeKind::Group: return "{" + dump(n.Body) + "}";
    case NodeKind::Frac:
      // HasStyle tells a fraction with a forced style from one that follows its surroundings:
      // \dfrac ab prints displayfrac(𝑎; 𝑏) and \frac ab prints frac(𝑎; 𝑏). Without a bar the same
      // node is a binomial.
      return std::string(n.HasStyle ? styles[int(n.Style)] : "") + (n.Bar ? "frac(" : "binom(") + dump(n.Body) +
             "; " + dump(n.Den) + ")";
    case NodeKind::Sqrt: return "sqrt[" + dump(n.Index) + "](" + dump(n.Body) + ")";
    case NodeKind::Scripts:
      // The flags, not the length of the lists, decide whether a script is shown, so a script that
      // is present but empty still prints its parentheses. An empty base is legal too: ^2 gives
      // ()^(2).
      return "(" + dump(n.Body) + ")" + (n.HasSub ? "_(" + dump(n.Sub) + ")" : "") +
             (n.HasSup ? "^(" + dump(n.Sup) + ")" : "");
    case NodeKind::LeftRight: return "left" + n.Left + "(" + dump(n.Body) + ")right" + n.Right;
    case NodeKind::Middle: return "middle" + n.Text;
    case NodeKind::BigDelim: return "big" + std::to_string(n.Size) + n.Text + classes[int(n.Class)];
    // Bar has another sense here than in a fraction: true puts the accent above its body, false
    // prefixes "under". Text is the accent character itself, which for \hat is the combining
    // U+0302.
    case NodeKind::Accent: return (n.Bar ? "" : "under") + std::string(n.Stretchy ? "wide" : "accent") + n.Text + "(" + dump(n.Body) + ")";
    case NodeKind::OverLine: return "overline(" + dump(n.Body) + ")";
    case NodeKind::UnderLine: return "underline(" + dump(n.Body) + ")";
    case NodeKind::OverBrace: return "overbrace(" + dump(n.Body) + ")" + limits[int(n.Limit)];
    case NodeKind::UnderBrace: return "underbrace(" + dump(n.Body) + ")" + limits[int(n.Limit)];
    // A text node has two forms. Plain text sits in Text and prints in quotes; once math is mixed
    // in, Body holds the pieces in order, as in text(text"if " {style(text) 𝑟 −/bin 𝑗} text" is
    // odd").
    case NodeKind::Text: return n.Body.empty() ? "text\"" + n.Text + "\"" : "text(" + dump(n.Body) + ")";
    case NodeKind::Space: return fmt::format("space({})", n.Mu);
    case NodeKind::StyleChange: return std::string("style(") + styles[int(n.Style)] + ")";
    case NodeKind::Color: {
      // A role takes precedence over the numbers, so R, G and B are printed only for a colour
      // without one of these two roles. The short form #0F8 comes out as #00ff88.
      std::string c = n.Color.Role == TexColor::Danger  ? "danger"
                      : n.Color.Role == TexColor::Muted ? "muted"
                                                        : fmt::format("#{:02x}{:02x}{:02x}", n.Color.R, n.Color.G, n.Color.B);
      return "color " + c + "(" + dump(n.Body) + ")";
    }
    case NodeKind::Boxed: return "boxed(" + dump(n.Body) + ")";
    case NodeKind::Smash: return "smash" + n.Text + "(" + dump(n.Body) + ")";
    case NodeKind::XArrow: return "x" + n.Text + "(" + dump(n.Body) + "; " + dump(n.Den) + ")";
    case NodeKind::Array: {
      std::string spec;
      // The loop runs one step past the last column because n columns have n + 1 places for
      // vertical rules. VRules[c] counts the rules before column c, and the extra entry those
      // after the last. With columns cc and counts 1, 0, 2 the result is |cc||. Both lists are
      // checked separately since VRules may be the shorter.
      for (size_t c = 0; c <= n.Align.size(); ++c) {
        if (c < n.VRules.size()) spec += std::string(size_t(n.VRules[c]), '|');
        if (c < n.Align.size()) spec += n.Align[c];
      }
      // The fence on the left precedes the parenthesis that opens the rows, and the one on the
      // right follows its end. That is why pmatrix shows two parentheses on each side, and cases,
      // with no right fence, ends in a single one.
      std::string s = n.Text + "[" + spec + "]" + n.Left + "(";
      for (size_t r = 0; r < n.Rows.size(); ++r) {
        // Gap r - 1 belongs to the break between rows r - 1 and r. A gap after the last row is not
        // printed, so the [1ex] before \end{aligned} leaves no trace in the expected text.
        if (r) s += " \\\\" + gap(n.Gaps, r - 1) + " ";
        // An empty cell adds nothing between its separators, which explains the two spaces before
        // & in the expected text of a row that starts with &.
        for (size_t c = 0; c < n.Rows[r].size(); ++c) s += (c ? " & " : "") + dump(n.Rows[r][c]);
      }
      return s + ")" + n.Right;
    }
  }
  // Each case above returns, so only a kind without a case gets here; its question mark then makes
  // the comparison fail visibly.
  return "?";
}

// Nodes are joined by single spaces and an empty list gives an empty string, so an empty argument
// appears as a bare pair of parentheses.
std::string dump(const std::vector<Node>& list) {
  std::string s;
  for (const Node& n : list) s += (s.empty() ? "" : " ") + dumpNode(n);
  return s;
}

// The top level differs from a nested list: a formula is split into lines by \\, and this overload
// puts the gap of each break between the two lines it separates.
std::string dump(const Formula& f) {
  std::string s;
  for (size_t i = 0; i < f.Lines.size(); ++i) s += (i ? " \\\\" + gap(f.Gaps, i - 1) + " " : "") + dump(f.Lines[i]);
  return s;
}

// Each row pairs a source with its whole tree, so an unexpected extra node fails as surely as a
// wrong one. The rows also fix what the parser normalises: x'^2 gives one superscript list (′ 2),
// a typed hyphen becomes a minus of class Bin, 2pt becomes 0.2 em, and an enormous size stops at
// 100.
TEST(Parse, Trees) {
  struct {
    const char* source;
    const char* tree;
  } cases[] = {
      {"", ""},
      {"\\int_0^1 x^2\\,dx = \\frac{1}{3}",
       "(∫/op:nolimits)_(0)^(1) (𝑥)^(2) space(3) 𝑑 𝑥 =/rel frac(1; 3)"},
      {"a-b*c", "𝑎 −/bin 𝑏 ∗/bin 𝑐"},
      {"f''(x)", "(𝑓)^(′ ′) (/open 𝑥 )/close"},
      {"x'^2", "(𝑥)^(′ 2)"},
      {"x_1^2 + {}_a", "(𝑥)_(1)^(2) +/bin ({})_(𝑎)"},
      {"^2", "()^(2)"},
      {"\\frac12 \\dfrac ab \\tfrac{a}{b} \\binom nk", "frac(1; 2) displayfrac(𝑎; 𝑏) textfrac(𝑎; 𝑏) binom(𝑛; 𝑘)"},
      {"\\sqrt[3]{x} \\sqrt2 \\sqrt[{]}]{}", "sqrt[3](𝑥) sqrt[](2) sqrt[{]/close}]()"},
      {"\\left( \\frac ab \\middle| c \\right.", "left((frac(𝑎; 𝑏) middle| 𝑐)right."},
      {"\\left\\langle x \\right>", "left⟨(𝑥)right⟩"},
      {"\\bigl( \\Big\\| \\Biggm|", "big1(/open big2‖ big4|/rel"},
      {"\\sum\\limits_{i=1}^n \\int\\limits \\lim\\nolimits_x", "(∑/op:limits)_(𝑖 =/rel 1)^(𝑛) ∫/op:limits (op(l i m):nolimits)_(𝑥)"},
      {"\\hat x \\widehat{xy} \\vec{v}", "accent\u0302(𝑥) wide\u0302(𝑥 𝑦) accent\u20d7(𝑣)"},
      {"\\sum_0\\limits x^\\alpha_\\mathrm{m} \\frac\\pi2", "(∑/op:limits)_(0) (𝑥)_({m})^(𝛼) frac(𝜋; 2)"},
      // A script or a root takes a command with its arguments unbraced; any other argument takes
      // a command only when it has none.
      {"x^\\frac12 \\sqrt\\mathrm d \\frac\\sum\\sin \\mathrm\\, \\frac a'' \\hat\\displaystyle x",
       "(𝑥)^(frac(1; 2)) sqrt[]({d}) frac(∑/op; op(s i n):nolimits) {space(3)} (frac(𝑎; ()^(′)))^(′) accent\u0302(style(display)) 𝑥"},
      {"\\overbrace{a+b}^{n} \\underline x", "(overbrace(𝑎 +/bin 𝑏):limits)^(𝑛) underline(𝑥)"},
      {"\\mathbb{R} \\mathcal{L} \\mathfrak g \\mathrm{d} \\mathbf{v1} \\boldsymbol\\alpha \\mathit{\\Gamma}",
       "{ℝ} {ℒ} {𝔤} {d} {𝐯 𝟏} {𝜶} {𝛤}"},
      {"\\alpha\\Gamma h \\mathbb{1}", "𝛼 Γ ℎ {𝟙}"},
      {"\\text{a {b} \\$ 1}", "text\"a b $ 1\""},
      {"\\text{a~b \\& \\_}", "text\"a\u00A0b & _\""},
      {"\\text{a\\ldots b\\quad\\S\\textstyle 1}", "text\"a…b\u2003§1\""},
      // $…$ inside \text is math again, in text style, and may hold text of its own.
      {"\\text{if $r-j$ is odd}", "text(text\"if \" {style(text) 𝑟 −/bin 𝑗} text\" is odd\")"},
      {"\\text{for $x= x_0 \\in A$}", "text(text\"for \" {style(text) 𝑥 =/rel (𝑥)_(0) ∈/rel 𝐴})"},
      {"\\text{$\\text{a $b$}$}", "text({style(text) text(text\"a \" {style(text) 𝑏})})"},
      {"\\text1 \\text ab \\text\\% \\text~ \\Bigr{.} \\big{\\|}", "text\"1\" text\"a\" 𝑏 text\"%\" text\"\u00A0\" big2./close big1‖"},
      {"\\operatorname{rank} \\operatorname*{argmax}_x \\sin", "op(r a n k):nolimits (op(a r g m a x))_(𝑥) op(s i n):nolimits"},
      {"\\liminf", "op(l i m space(3) i n f)"},
      {"\\, \\: \\; \\! \\quad \\qquad ~ \\ ", "space(3) space(4) space(5) space(-3) space(18) space(36) space(6) space(6)"},
      {"\\displaystyle x \\scriptstyle y", "style(display) 𝑥 style(script) 𝑦"},
      {"a \\color{red} b {c \\color{danger} d} e", "𝑎 color #ff0000(𝑏 {𝑐 color danger(𝑑)} 𝑒)"},
      {"\\textcolor{#0F8}{x} \\textcolor{muted}y", "color #00ff88(𝑥) color muted(𝑦)"},
      {"\\begin{pmatrix} a & b \\\\ c & d \\\\ \\end{pmatrix}", "pmatrix[cc]((𝑎 & 𝑏 \\\\ 𝑐 & 𝑑))"},
      {"\\begin{cases} 1 & x>0 \\\\ 0 \\end{cases}", "cases[ll]{(1 & 𝑥 >/rel 0 \\\\ 0)"},
      {"\\begin{aligned} a &= b \\\\ &= c \\end{aligned}", "aligned[rl](𝑎 & =/rel 𝑏 \\\\  & =/rel 𝑐)"},
      {"\\begin{matrix}\\begin{bmatrix}1\\end{bmatrix}\\end{matrix} \\begin{vmatrix}\\end{vmatrix}",
       "matrix[c](bmatrix[c][(1)]) vmatrix[c]|()|"},
      {"a \\\\ b", "𝑎 \\\\ 𝑏"},
      // A size right after \\ adds room below the line; after a space it is text.
      {"a \\\\[2pt] b \\\\ [1em] c \\\\[ -.5 em ] d", "𝑎 \\\\[0.2] 𝑏 \\\\ [/open 1 𝑒 𝑚 ]/close 𝑐 \\\\[-0.5] 𝑑"},
      {"\\begin{aligned} a \\\\[18mu] b \\\\ c \\\\[1ex] \\end{aligned}", "aligned[r](𝑎 \\\\[1] 𝑏 \\\\ 𝑐)"},
      {"a \\\\[99999999in] b", "𝑎 \\\\[100] 𝑏"},
      {"x % comment\n+ 1", "𝑥 +/bin 1"},
      {"≤ α →", "≤/rel 𝛼 →/rel"},
      {"\\{ \\} \\| \\# \\%", "{/open }/close ‖ # %"},
  };
  for (const auto& c : cases) {
    auto f = Parse(c.source);
    // The assertion ends the whole test, because the next line reads the tree of a successful
    // result. The streamed message is evaluated only when the check fails, so error() is not
    // called on a success.
    ASSERT_TRUE(f) << c.source << ": " << f.error().Message();
    EXPECT_EQ(dump(*f), c.tree) << c.source;
  }
}

// Positions are zero-based offsets into the source. An unclosed construct is reported where it was
// opened, as with {a at 0, while a missing argument is reported where it was expected: \frac{1} is
// 8 characters long and fails at 8.
TEST(Parse, ErrorsNameTheFaultAndItsPlace) {
  struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"x + \\foo", "texmath: unknown command \\foo at 4"},
      {"\\frac{1}", "texmath: missing argument of \\frac at 8"},
      {"\\frac", "texmath: missing argument of \\frac at 5"},
      {"x^", "texmath: missing argument of ^ at 2"},
      {"x^2^3", "texmath: double superscript at 3"},
      {"x_1_2", "texmath: double subscript at 3"},
      {"x^2'", "texmath: double superscript at 3"},
      {"x' '", "texmath: double superscript at 3"},
      {"x'' ^2", "texmath: double superscript at 4"},
      {"{a", "texmath: missing } at 0"},
      {"a}", "texmath: unexpected } at 1"},
      {"a & b", "texmath: & outside an environment at 2"},
      {"{a \\\\ b}", "texmath: \\\\ inside a group at 3"},
      {"\\left( x", "texmath: missing \\right at 0"},
      {"x \\right)", "texmath: \\right without \\left at 2"},
      {"\\middle|", "texmath: \\middle without \\left at 0"},
      {"\\left x \\right)", "texmath: missing delimiter after \\left at 6"},
      {"\\big{", "texmath: missing delimiter after \\big at 5"},
      {"x \\limits", "texmath: \\limits must follow an operator at 2"},
      {"\\sqrt[3{x}", "texmath: missing ] at 5"},
      {"\\begin{tabular}", "texmath: unknown environment \"tabular\" at 6"},
      {"\\begin{matrix} a", "texmath: missing \\end{matrix} at 0"},
      {"\\begin{matrix} a \\end{pmatrix}", "texmath: \\begin{matrix} ended by \\end{pmatrix} at 21"},
      {"\\end{matrix}", "texmath: \\end without \\begin at 0"},
      {"\\color{chartreuse} x", "texmath: unknown colour \"chartreuse\" at 6"},
      {"\\color{#12} x", "texmath: unknown colour \"#12\" at 6"},
      {"\\text{a \\alpha}", "texmath: unknown command \\alpha in \\text at 8"},
      {"\\text{abc", "texmath: missing } after \\text at 0"},
      {"\\text{a#b}", "texmath: unexpected # in \\text at 7"},
      {"\\text{a & b}", "texmath: unexpected & in \\text at 8"},
      {"\\text{x^2}", "texmath: unexpected ^ in \\text at 7"},
      {"\\text{a_b}", "texmath: unexpected _ in \\text at 7"},
      {"\\text{a $x}", "texmath: missing $ closing the math in \\text at 8"},
      {"\\text{a $x$ b $y", "texmath: missing $ closing the math in \\text at 14"},
      {"\\text{a ${x$}$}", "texmath: unexpected $ at 11"},
      {"\\text^x", "texmath: missing { after \\text at 5"},
      {"\\text\\alpha", "texmath: missing { after \\text at 5"},
      {"\\big{(", "texmath: missing } after the delimiter of \\big at 6"},
      {"x^\\implies", "texmath: \\implies needs braces as the argument of ^ at 2"},
      {"a # b", "texmath: unexpected # at 2"},
      {"$x$", "texmath: unexpected $ at 0"},
      {"x \\", "texmath: \\ at the end of the formula at 2"},
      {"a \\\\[2zz] b", "texmath: bad size \"2zz\" after \\\\ at 4"},
      {"a \\\\[x] b", "texmath: bad size \"x\" after \\\\ at 4"},
      {"a \\\\[2 p t] b", "texmath: bad size \"2 p t\" after \\\\ at 4"},
      {"a \\\\[2pt", "texmath: missing ] at 4"},
      {"\\begin{matrix} a \\\\[] b \\end{matrix}", "texmath: bad size \"\" after \\\\ at 19"},
      {"a\xff", "texmath: invalid UTF-8 at 1"},
      {"a\x01", "texmath: control character at 1"},
      {"\\mathbb{\\frac}", "texmath: missing argument of \\frac at 13"},
      {"x^\\sqrt2", "texmath: \\sqrt needs braces as the argument of ^ at 2"},
      {"\\frac\\frac122", "texmath: \\frac needs braces as the argument of \\frac at 5"},
      {"\\mathrm\\mathbb R", "texmath: \\mathbb needs braces as the argument of \\mathrm at 7"},
      {"\\sqrt[3]\\frac12", "texmath: \\frac needs braces as the argument of \\sqrt at 8"},
      {"\\hat\\text{a}", "texmath: \\text needs braces as the argument of \\hat at 4"},
      {"\\overbrace{x}\\limits", "texmath: \\limits must follow an operator at 13"},
  };
  for (const auto& c : cases) {
    auto f = Parse(c.source);
    ASSERT_FALSE(f) << c.source;
    EXPECT_EQ(f.error().Message(), c.error) << c.source;
    // Callers can also read the position as a typed detail, so it is checked apart from the
    // message.
    const auto* d = base::As<ParseErrorDetail>(f.error());
    ASSERT_NE(d, nullptr);
    // The number wanted is whatever follows the last space of the expected message, for instance 4
    // in "unknown command \foo at 4". Each expected message must therefore end in its position.
    EXPECT_EQ(fmt::format("{}", d->Pos), std::string_view(c.error).substr(std::string_view(c.error).rfind(' ') + 1));
  }
}

TEST(Parse, Limits) {
  // Limits this small can be met by short sources. The rows work in pairs around the edge: four
  // nested braces pass and the fifth, at offset 4, fails. A hundred letters pass the length check
  // but stop at token 31, offset 30. Brackets of \sqrt, \left and \color count towards the same
  // depth as braces.
  ParseLimits small{.MaxSource = 100, .MaxDepth = 4, .MaxTokens = 30};
  struct {
    std::string source;
    const char* error;  // null: accepted
  } cases[] = {
      {std::string(100, 'x'), "texmath: more than 30 tokens at 30"},
      {std::string(101, ' '), "texmath: formula longer than 100 bytes at 100"},
      {"{{{{x}}}}", nullptr},
      {"{{{{{x}}}}}", "texmath: groups nested deeper than 4 at 4"},
      {"\\sqrt[\\sqrt[\\sqrt[\\sqrt[\\sqrt[x]{}]{}]{}]{}]{}", "texmath: groups nested deeper than 4 at 29"},
      {"\\left(\\left(\\left(\\left(\\left(", "texmath: groups nested deeper than 4 at 24"},
      {"\\text{{{{{{x}}}}}}", "texmath: groups nested deeper than 4 at 10"},
      {"x^{x^{x^{x^{x^{x}}}}}", "texmath: groups nested deeper than 4 at 14"},
      // Each \color holds the rest of its list, one inside the other.
      {"\\color{red}a\\color{red}b\\color{red}c\\color{red}d", nullptr},
      {"{\\color{red}a\\color{red}b\\color{red}c\\color{red}d}", "texmath: groups nested deeper than 4 at 37"},
  };
  for (const auto& c : cases) {
    auto f = Parse(c.source, small);
    // A null error marks a source that lies exactly on a limit and must still parse.
    if (c.error == nullptr) {
      EXPECT_TRUE(f) << c.source << ": " << f.error().Message();
    } else {
      ASSERT_FALSE(f) << c.source;
      EXPECT_EQ(f.error().Message(), c.error) << c.source;
    }
  }
  // The defaults hold a long real formula and stop a deep one before the stack suffers.
  std::string deep(100000, '{');
  // This source breaks both the length and the depth limit. The length error is expected, which
  // shows that length is checked before any nesting begins.
  auto f = Parse(deep);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().Message(), "texmath: formula longer than 20000 bytes at 20000");
  // Half the permitted length, so only the depth limit can stop it: 64 braces are accepted and the
  // 65th, at offset 64, is refused.
  f = Parse(std::string(10000, '{'));
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().Message(), "texmath: groups nested deeper than 64 at 64");
  // A run of colour switches nests as braces do; unbounded, it overflowed a 2 MB stack.
  std::string colours;
  // Each switch is 11 bytes, so 1800 of them and the final x make 19801 bytes, just under the
  // 20000 allowed. Only the depth limit can stop them, at the 65th switch: 64 * 11 = 704.
  for (int i = 0; i < 1800; ++i) colours += "\\color{red}";
  f = Parse(colours + "x");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().Message(), "texmath: groups nested deeper than 64 at 704");
}

// The committed dialect: testdata/dialect.tsv holds a hand-written row for every command,
// and testdata/dialect.golden the tree each row gives (VEXO_UPDATE_GOLDENS=1 rewrites it).
TEST(Parse, DialectList) {
  std::ifstream in(base::SourcePath("vexo/internal/texmath/testdata/dialect.tsv"));
  ASSERT_TRUE(in);
  std::set<std::string> listed;
  std::string line, golden;
  while (std::getline(in, line)) {
    // A comment needs the space after its #. A row for the command # itself starts with # and a
    // tab, and so is kept.
    if (line.empty() || line.starts_with("# ")) continue;
    // Only the first tab splits the row; any later one stays part of the source.
    auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string command = line.substr(0, tab), source = line.substr(tab + 1);
    EXPECT_TRUE(listed.insert(command).second) << "listed twice: " << command;
    std::string probe = command.starts_with("begin{") ? "\\" + command : "\\" + command;
    EXPECT_NE(source.find(probe), std::string::npos) << "the row of " << command << " does not use it";
    auto f = Parse(source);
    ASSERT_TRUE(f) << source << ": " << f.error().Message();
    // Each row adds two lines to the golden text, the source and then the tree after a tab, in the
    // order of the rows. Reordering the rows therefore changes the golden file as well.
    golden += source + "\n\t" + dump(*f) + "\n";
  }
  auto commands = Commands();
  // Comparing whole sets works in both directions: a command without a row fails, and so does a
  // row whose command the parser does not list.
  EXPECT_EQ(listed, std::set<std::string>(commands.begin(), commands.end()));

  std::string path = base::SourcePath("vexo/internal/texmath/testdata/dialect.golden");
  // Only the exact value 1 rewrites the file. The stream is a temporary, so it is flushed and
  // closed at the end of its statement, before the file is opened again for reading below. An
  // updating run thus compares against what it has just written.
  if (const char* u = std::getenv("VEXO_UPDATE_GOLDENS"); u != nullptr && std::string_view(u) == "1") {
    std::ofstream(path, std::ios::binary) << golden;
  }
  // Binary mode for both writing and reading keeps line ends as they are on each platform. A file
  // that cannot be opened reads as an empty string, so the comparison fails once there are rows.
  std::ifstream want(path, std::ios::binary);
  std::stringstream ss;
  ss << want.rdbuf();
  EXPECT_EQ(golden, ss.str());
}

}  // namespace
}  // namespace vexo::texmath
