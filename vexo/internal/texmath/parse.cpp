// The TeX math reader.
//
// Index:
//   Commands      the dialect's commands other than symbols, and the environments
//   Tokens        reading characters and control sequences, with the token limit
//   Lists         a list of atoms up to a terminator; groups, arguments and scripts
//   Handlers      one per kind of command
//   Environments  matrices, cases and aligned
#include "vexo/internal/texmath/parse.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "vexo/base/format.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/texmath/symbols.h"

namespace vexo::texmath {

using base::Error;
using base::Fail;
using base::Result;
using detail::MathFont;

namespace {

// ===================================================================================== Commands

enum class Cmd : uint8_t {
  // Several commands may share one kind; the fields of CmdDef then tell them apart in
  // Parser::command.
  Frac, Binom, Sqrt, Left, Middle, Right, Big, Limits, NoLimits, Accent, OverLine, UnderLine,
  OverBrace, UnderBrace, Font, Text, OperatorName, NamedOp, Space, Style, Color, TextColor,
  Begin, End, Newline, FontSwitch, Boxed, Substack, Pmod, XArrow, Smash, Not, VarLim,
};

// What a command name stands for. The meaning of Arg depends on Kind, so a reader of it has to
// know the kind first.
struct CmdDef {
  Cmd Kind;
  // The style is stored plus one so that 0 can mean that none is forced, as for \frac.
  int Arg = 0;              // Frac: forced style + 1; Big: size; Space: mu; Style; Font; NamedOp: limits
  AtomClass Class = AtomClass::Ord;
  char32_t Char = 0;        // Accent
  std::string_view Text;    // NamedOp: the name as set
};

// Built once, on first use, and only read after that. The keys are views, so each name must live
// as long as the table: string literals do, and the composed names are kept in a static vector.
// Parser::command looks in the symbol table first, so a name in both would be taken as a symbol.
const std::unordered_map<std::string_view, CmdDef>& commandTable() {
  static const auto table = [] {
    std::unordered_map<std::string_view, CmdDef> t;
    t["frac"] = {Cmd::Frac};
    t["dfrac"] = {Cmd::Frac, 1 + int(MathStyle::Display)};
    t["tfrac"] = {Cmd::Frac, 1 + int(MathStyle::Text)};
    t["binom"] = {Cmd::Binom};
    t["sqrt"] = {Cmd::Sqrt};
    t["left"] = {Cmd::Left};
    t["middle"] = {Cmd::Middle};
    t["right"] = {Cmd::Right};
    const std::pair<std::string_view, AtomClass> sides[] = {
        {"", AtomClass::Ord}, {"l", AtomClass::Open}, {"r", AtomClass::Close}, {"m", AtomClass::Rel}};
    static const std::string_view bigs[] = {"big", "Big", "bigg", "Bigg"};
    static std::vector<std::string> names;  // the map's keys point into these
    // Four sizes times four sides make exactly 16 names. The reserve is needed for correctness:
    // growing the vector would move the strings, and the keys already in the map would dangle.
    // Raise it with any size or side that is added.
    names.reserve(16);
    for (int size = 1; size <= 4; ++size) {
      for (auto& [side, cls] : sides) {
        // Size 2 with side "l" gives "Bigl", an opening delimiter of size 2.
        names.push_back(std::string(bigs[size - 1]) + std::string(side));
        t[names.back()] = {Cmd::Big, size, cls};
      }
    }
    t["limits"] = {Cmd::Limits};
    t["nolimits"] = {Cmd::NoLimits};
    const std::pair<std::string_view, char32_t> accents[] = {
        {"hat", U'\u0302'},   {"check", U'\u030C'}, {"tilde", U'\u0303'}, {"acute", U'\u0301'},
        {"grave", U'\u0300'}, {"dot", U'\u0307'},   {"ddot", U'\u0308'},  {"breve", U'\u0306'},
        {"bar", U'\u0304'},   {"vec", U'\u20D7'},   {"mathring", U'\u030A'}};
    for (auto& [n, c] : accents) t[n] = {Cmd::Accent, 0, AtomClass::Ord, c};
    // Arg 1 marks an accent that stretches over its body; the plain accents above have 0.
    t["widehat"] = {Cmd::Accent, 1, AtomClass::Ord, U'\u0302'};
    t["widetilde"] = {Cmd::Accent, 1, AtomClass::Ord, U'\u0303'};
    t["overrightarrow"] = {Cmd::Accent, 1, AtomClass::Ord, U'\u2192'};
    t["overleftarrow"] = {Cmd::Accent, 1, AtomClass::Ord, U'\u2190'};
    t["overline"] = {Cmd::OverLine};
    t["underline"] = {Cmd::UnderLine};
    t["overbrace"] = {Cmd::OverBrace};
    t["underbrace"] = {Cmd::UnderBrace};
    t["mathrm"] = {Cmd::Font, int(MathFont::Roman)};
    t["mathit"] = {Cmd::Font, int(MathFont::Italic)};
    t["mathbf"] = {Cmd::Font, int(MathFont::Bold)};
    t["boldsymbol"] = {Cmd::Font, int(MathFont::BoldItalic)};
    t["mathcal"] = {Cmd::Font, int(MathFont::Script)};
    t["mathfrak"] = {Cmd::Font, int(MathFont::Fraktur)};
    t["mathbb"] = {Cmd::Font, int(MathFont::DoubleStruck)};
    t["mathsf"] = {Cmd::Font, int(MathFont::SansSerif)};
    t["mathtt"] = {Cmd::Font, int(MathFont::Monospace)};
    // The old switches: the alphabet for the rest of the group.
    t["rm"] = {Cmd::FontSwitch, int(MathFont::Roman)};
    t["bf"] = {Cmd::FontSwitch, int(MathFont::Bold)};
    t["it"] = {Cmd::FontSwitch, int(MathFont::Italic)};
    t["sf"] = {Cmd::FontSwitch, int(MathFont::SansSerif)};
    t["tt"] = {Cmd::FontSwitch, int(MathFont::Monospace)};
    t["text"] = {Cmd::Text};
    t["textrm"] = {Cmd::Text};
    t["boxed"] = {Cmd::Boxed};
    t["substack"] = {Cmd::Substack};
    t["pmod"] = {Cmd::Pmod};
    t["cfrac"] = {Cmd::Frac, 1 + int(MathStyle::Display)};
    t["xrightarrow"] = {Cmd::XArrow, 0, AtomClass::Rel, U'→'};
    t["xleftarrow"] = {Cmd::XArrow, 0, AtomClass::Rel, U'←'};
    t["xleftrightarrow"] = {Cmd::XArrow, 0, AtomClass::Rel, U'↔'};
    t["xRightarrow"] = {Cmd::XArrow, 0, AtomClass::Rel, U'⇒'};
    t["xLeftarrow"] = {Cmd::XArrow, 0, AtomClass::Rel, U'⇐'};
    t["xLeftrightarrow"] = {Cmd::XArrow, 0, AtomClass::Rel, U'⇔'};
    t["smash"] = {Cmd::Smash};
    t["not"] = {Cmd::Not};
    t["operatorname"] = {Cmd::OperatorName};
    // Named operators; those of the second list take limits in display style.
    for (std::string_view n : {"arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot", "coth", "csc",
                               "deg", "dim", "exp", "hom", "ker", "lg", "ln", "log", "sec", "sin",
                               "sinh", "tan", "tanh"}) {
      // n views a string literal, so it may serve both as the key and as the text to set.
      t[n] = {Cmd::NamedOp, int(Limits::Beside), AtomClass::Op, 0, n};
    }
    for (std::string_view n : {"det", "gcd", "inf", "lim", "max", "min", "Pr", "sup"}) {
      t[n] = {Cmd::NamedOp, int(Limits::Auto), AtomClass::Op, 0, n};
    }
    // Set like a named operator but with the class of a binary one, which also makes \limits after
    // it an error.
    t["bmod"] = {Cmd::NamedOp, int(Limits::Beside), AtomClass::Bin, 0, "mod"};
    t["liminf"] = {Cmd::NamedOp, int(Limits::Auto), AtomClass::Op, 0, "lim inf"};
    t["limsup"] = {Cmd::NamedOp, int(Limits::Auto), AtomClass::Op, 0, "lim sup"};
    t["injlim"] = {Cmd::NamedOp, int(Limits::Auto), AtomClass::Op, 0, "inj lim"};
    t["projlim"] = {Cmd::NamedOp, int(Limits::Auto), AtomClass::Op, 0, "proj lim"};
    // "lim" with a bar or an arrow: below for inf, above for sup, arrows below for the limits
    // of directed systems.
    t["varliminf"] = {Cmd::VarLim, 0, AtomClass::Op, 0};
    t["varlimsup"] = {Cmd::VarLim, 1, AtomClass::Op, 0};
    t["varinjlim"] = {Cmd::VarLim, 2, AtomClass::Op, U'→'};
    t["varprojlim"] = {Cmd::VarLim, 2, AtomClass::Op, U'←'};
    // Spaces are in mu, 18 to the em, so \quad is one em and \! moves back by 3 mu.
    t[","] = {Cmd::Space, 3};
    t[":"] = {Cmd::Space, 4};
    t[">"] = {Cmd::Space, 4};
    t[";"] = {Cmd::Space, 5};
    t["!"] = {Cmd::Space, -3};
    t[" "] = {Cmd::Space, 6};
    t["quad"] = {Cmd::Space, 18};
    t["qquad"] = {Cmd::Space, 36};
    t["displaystyle"] = {Cmd::Style, int(MathStyle::Display)};
    t["textstyle"] = {Cmd::Style, int(MathStyle::Text)};
    t["scriptstyle"] = {Cmd::Style, int(MathStyle::Script)};
    t["scriptscriptstyle"] = {Cmd::Style, int(MathStyle::ScriptScript)};
    t["color"] = {Cmd::Color};
    t["textcolor"] = {Cmd::TextColor};
    t["begin"] = {Cmd::Begin};
    t["end"] = {Cmd::End};
    // The key is a single backslash, the name that the token reader gives to \\.
    t["\\"] = {Cmd::Newline};
    return t;
  }();
  return table;
}

// An environment and the delimiters set around it, empty for none.
struct EnvDef {
  std::string_view Name, Left, Right;
};
// Any other difference between environments is decided by name in Parser::environment. A new entry
// gets centred columns and no column argument unless its name is added to the tests there.
constexpr EnvDef kEnvironments[] = {
    {"align", "", ""},    {"align*", "", ""},   {"aligned", "", ""}, {"array", "", ""},
    {"bmatrix", "[", "]"}, {"cases", "{", ""},  {"gather", "", ""},  {"gather*", "", ""},
    {"matrix", "", ""},   {"pmatrix", "(", ")"}, {"split", "", ""},  {"subarray", "", ""},
    {"vmatrix", "|", "|"},
};

struct NamedColor {
  std::string_view Name;
  uint32_t RGB;
};
constexpr NamedColor kColors[] = {
    {"black", 0x000000}, {"blue", 0x0000FF},  {"brown", 0xA52A2A},     {"cyan", 0x00FFFF},
    {"darkgray", 0x404040}, {"gray", 0x808080}, {"green", 0x008000}, {"grey", 0x808080},
    {"lightgray", 0xBFBFBF}, {"lime", 0x00FF00}, {"magenta", 0xFF00FF}, {"olive", 0x808000},
    {"orange", 0xFFA500}, {"pink", 0xFFC0CB}, {"purple", 0x800080}, {"red", 0xFF0000},
    {"teal", 0x008080},  {"violet", 0xEE82EE}, {"white", 0xFFFFFF},    {"yellow", 0xFFFF00},
};

// Tries the two named roles, then the colour table, then hexadecimal digits; names must match
// exactly, case included. The roles carry a kind and no RGB value. Returns nullopt for anything
// else, and the caller makes the error.
std::optional<TexColor> colorOf(std::string_view spec) {
  if (spec == "danger") return TexColor{TexColor::Danger};
  if (spec == "muted") return TexColor{TexColor::Muted};
  auto rgb = [](uint32_t v) {
    return TexColor{TexColor::Explicit, uint8_t(v >> 16), uint8_t(v >> 8 & 0xFF), uint8_t(v & 0xFF)};
  };
  for (auto& c : kColors) {
    if (c.Name == spec) return rgb(c.RGB);
  }
  // #rgb, #rrggbb, or rrggbb without the hash.
  bool hash = !spec.empty() && spec[0] == '#';
  std::string_view digits = hash ? spec.substr(1) : spec;
  // Three digits are taken only after a hash, six with or without one.
  if (hash ? digits.size() != 3 && digits.size() != 6 : digits.size() != 6) return std::nullopt;
  uint32_t v = 0;
  for (char ch : digits) {
    int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    // For #1af the value grows from 0x11 to 0x11AA to 0x11AAFF; six digits are shifted in once
    // each.
    v = v << 4 | uint32_t(d);
    if (digits.size() == 3) v = v << 4 | uint32_t(d);  // #rgb doubles each digit
  }
  return rgb(v);
}

// ======================================================================================= Tokens

struct Token {
  enum Type : uint8_t { End, Char, Command };
  // A token left at its defaults is the end of the input, which is what next returns when nothing
  // remains.
  Type Kind = End;
  char32_t Ch = 0;
  // A view into the source, so it needs no copy but must not outlive the source.
  std::string_view Name;  // a command without its backslash
  // The byte offset of the token's first character, a command's backslash included.
  int32_t Pos = 0;
  // Compares characters only, so the command \{ never passes for an opening brace.
  bool Is(char32_t c) const { return Kind == Char && Ch == c; }
  bool IsCmd(std::string_view n) const { return Kind == Command && Name == n; }
};

// ASCII only and independent of the locale: these are the characters that make up a command name
// of more than one character.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A recursive descent reader that builds the node tree in one pass. parseList collects atoms and
// leaves the terminator unread; whoever called it reads the terminator and decides whether it
// fits. The position, token count, nesting depth and current alphabet are members, so a method
// that changes the depth or the alphabet for a part of the input has to put it back. The first
// error ends the parse.
class Parser {
 public:
  Parser(std::string_view src, const ParseLimits& limits) : src_(src), limits_(limits) {}

  Result<Formula> Run() {
    if (int64_t(src_.size()) > limits_.MaxSource) {
      return Fail(errAt(limits_.MaxSource, fmt::format("formula longer than {} bytes", limits_.MaxSource)));
    }
    Formula f;
    for (;;) {
      f.Lines.push_back(TRY(parseList(false)));
      Token t = TRY(next());
      if (t.Kind == Token::End) return f;
      if (!t.IsCmd("\\")) return Fail(unexpected(t));
      // The line has been pushed already, so the size is its number counted from one, as lineGap
      // expects.
      TRY(lineGap(f.Gaps, f.Lines.size()));
    }
  }

 private:
  // Puts the byte position both in the message and in a detail object, so a caller can get at it
  // without reading the text.
  Error errAt(int64_t pos, std::string what) const {
    return base::WithDetail(fmt::format("texmath: {} at {}", what, pos), std::make_shared<ParseErrorDetail>(pos));
  }

  // The error for a terminator where the enclosing construct does not take it.
  Error unexpected(const Token& t) const {
    if (t.Is('}')) return errAt(t.Pos, "unexpected }");
    if (t.Is('&')) return errAt(t.Pos, "& outside an environment");
    if (t.Is(']')) return errAt(t.Pos, "unexpected ]");
    if (t.Is('$')) return errAt(t.Pos, "unexpected $");
    if (t.IsCmd("\\")) return errAt(t.Pos, "\\\\ inside a group");
    if (t.IsCmd("right")) return errAt(t.Pos, "\\right without \\left");
    if (t.IsCmd("middle")) return errAt(t.Pos, "\\middle without \\left");
    if (t.IsCmd("end")) return errAt(t.Pos, "\\end without \\begin");
    return errAt(t.Pos, "unexpected end of formula");
  }

  // Exactly MaxTokens tokens are allowed; the next one fails. Code that reads the source directly
  // instead of through next calls this itself, or long raw text would escape the limit.
  Result<void> count(int32_t pos) {
    if (++tokens_ > limits_.MaxTokens) {
      return Fail(errAt(pos, fmt::format("more than {} tokens", limits_.MaxTokens)));
    }
    return {};
  }

  // Math mode: white space and comments are skipped.
  Result<Token> next() {
    // White space and comments may alternate, so the loop goes on until neither is found. A
    // comment stops at its newline, which the next round skips as white space.
    while (at_ < src_.size()) {
      char c = src_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++at_;
      } else if (c == '%') {
        while (at_ < src_.size() && src_[at_] != '\n') ++at_;
      } else {
        break;
      }
    }
    Token t;
    t.Pos = int32_t(at_);
    // The end is returned before it is counted, so it can be read again and again at no cost.
    if (at_ >= src_.size()) return t;
    TRY(count(t.Pos));
    if (src_[at_] == '\\') {
      size_t start = ++at_;
      if (at_ >= src_.size()) return Fail(errAt(t.Pos, "\\ at the end of the formula"));
      if (isLetter(src_[at_])) {
        while (at_ < src_.size() && isLetter(src_[at_])) ++at_;
      } else {
        // A command that is not made of letters is one whole character, decoded so that a
        // multi-byte one is not cut. A backslash before a line break fails here as a control
        // character.
        at_ += size_t(TRY(rune(at_)).size);
      }
      t.Kind = Token::Command;
      // Spaces after the name are left in place. The next call skips them, but lineGap looks at
      // the source right where the name ends.
      t.Name = src_.substr(start, at_ - start);
      return t;
    }
    auto r = TRY(rune(at_));
    at_ += size_t(r.size);
    t.Kind = Token::Char;
    t.Ch = r.rune;
    return t;
  }

  // The room that \\[2pt] adds below the line or row just ended, the nth, kept in ems in
  // gaps; nothing when no [ follows at once. The size is a number and a unit of TeX's, relative
  // ones taken as the typesetter sets them (a point a tenth of an em); it is bounded, as a
  // formula's lines are.
  Result<void> lineGap(std::vector<double>& gaps, size_t nth) {
    if (at_ >= src_.size() || src_[at_] != '[') return {};
    size_t open = at_;
    size_t close = src_.find(']', open);
    if (close == std::string_view::npos) return Fail(errAt(int64_t(open), "missing ]"));
    std::string_view size = src_.substr(open + 1, close - open - 1);
    auto bad = [&] { return Fail(errAt(int64_t(open), fmt::format("bad size {} after \\\\", base::Quote(size.substr(0, 20))))); };
    // The bracket is read past next, so each of its characters is charged as a token: five for
    // [2pt].
    for (size_t i = open; i <= close; ++i) TRY(count(int32_t(i)));
    auto skip = [&](size_t i) {
      while (i < size.size() && size[i] == ' ') ++i;
      return i;
    };
    size_t i = skip(0);
    double sign = 1;
    if (i < size.size() && (size[i] == '-' || size[i] == '+')) sign = size[i] == '-' ? -1 : 1, i = skip(i + 1);
    double number = 0, scale = 1;
    bool digits = false, point = false;
    // Reads digits with at most one point; a second point stops the loop and then fails as a unit.
    // For 1.5 the number is 1, then scale drops to 0.1 and 5 * 0.1 is added.
    for (; i < size.size() && ((size[i] >= '0' && size[i] <= '9') || (size[i] == '.' && !point)); ++i) {
      if (size[i] == '.') {
        point = true;
      } else {
        digits = true;
        if (point) scale /= 10;
        // The cap keeps a very long row of digits from growing to infinity. It is far above the
        // final bound for most units, and the clamp below settles the rest.
        number = std::min(number * (point ? 1 : 10) + (size[i] - '0') * (point ? scale : 1), 1e6);
      }
    }
    i = skip(i);
    // At least one digit, two bytes of unit and then nothing but spaces are required.
    if (!digits || i + 2 > size.size() || skip(i + 2) != size.size()) return bad();
    // Ems for one unit, with ten points to the em: an inch is 72.27 points, so 7.227 ems. By this
    // table 2pt comes to 0.2.
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"em", 1},           {"ex", 0.431},       {"mu", 1.0 / 18},
        {"pt", 0.1},         {"mm", 0.7227 / 2.54}, {"cm", 7.227 / 2.54},
        {"in", 7.227},       {"bp", 0.1 * 803 / 800}, {"pc", 1.2},
        {"dd", 0.1 * 1238 / 1157}, {"cc", 0.1 * 14856 / 1157}, {"nd", 0.1 * 685 / 642},
        {"nc", 0.1 * 1370 / 107},  {"sp", 0.1 / 65536},       {"px", 0.1 * 803 / 800}};
    std::string_view unit = size.substr(i, 2);
    for (auto& [name, ems] : kUnits) {
      if (name == unit) {
        at_ = close + 1;
        // Earlier lines without a size of their own are filled with zero. gaps ends at the last
        // line that has one, so it may be shorter than the list of lines.
        gaps.resize(std::max(gaps.size(), nth));
        gaps[nth - 1] = std::clamp(sign * number * ems, -kMaxGap, kMaxGap);
        return {};
      }
    }
    return bad();
  }
  // The bound holds for negative sizes as well, which pull lines together.
  static constexpr double kMaxGap = 100;  // ems

  // Decodes one character and checks it. A replacement character typed in the source is longer
  // than one byte, so the size tells it from a decoding failure. Math mode skips tabs and line
  // breaks before it gets here; elsewhere they are refused with the other control characters.
  Result<base::DecodedRune> rune(size_t at) const {
    auto r = base::DecodeRune(src_.substr(at));
    if (r.rune == base::kRuneError && r.size == 1) return Fail(errAt(int64_t(at), "invalid UTF-8"));
    if (r.rune < 0x20 || r.rune == 0x7F) return Fail(errAt(int64_t(at), "control character"));
    return r;
  }

  // Looks at the next token by reading it and then putting back the position and the count, so
  // that it is charged once, when it is really read. Errors in that token show up here already.
  Result<Token> peek() {
    size_t at = at_;
    int64_t tokens = tokens_;
    auto t = next();
    at_ = at, tokens_ = tokens;
    return t;
  }

  // ======================================================================================= Lists

  // Counts one level of nesting for as long as it lives.
  struct Nest {
    explicit Nest(int& d) : depth(d) { ++depth; }
    ~Nest() { --depth; }
    int& depth;
  };
  // The check that goes with Nest: call this first, then create a Nest that lives as long as the
  // nested part. It tests without counting, so leaving out the Nest would let the depth go
  // unnoticed.
  Result<void> enter(int32_t pos) {
    if (depth_ >= limits_.MaxDepth) {
      return Fail(errAt(pos, fmt::format("groups nested deeper than {}", limits_.MaxDepth)));
    }
    return {};
  }

  // Inside math that \text switched back to, a $ ends the list too.
  bool ends(const Token& t, bool bracket) const {
    return t.Kind == Token::End || t.Is('}') || t.Is('&') || (bracket && t.Is(']')) || (inTextMath_ > 0 && t.Is('$')) ||
           t.IsCmd("\\") || t.IsCmd("end") || t.IsCmd("right") || t.IsCmd("middle");
  }

  // Atoms up to a terminator, which is left unread. In brackets (an optional argument) a ]
  // ends the list too.
  Result<std::vector<Node>> parseList(bool bracket) {
    std::vector<Node> list;
    for (;;) {
      Token t = TRY(peek());
      if (ends(t, bracket)) return list;
      TRY(next());
      // The switch has to be caught here, where the rest of the list can still be read as its
      // body. For a\bf bc the list becomes a and one group holding b and c.
      if (auto it = commandTable().find(t.Name); t.Kind == Token::Command && it != commandTable().end() &&
                                                 it->second.Kind == Cmd::FontSwitch) {
        // An alphabet for the rest of the list, nested like a group as \color is.
        Node n = atom(NodeKind::Group, t.Pos);
        TRY(enter(t.Pos));
        Nest nest(depth_);
        MathFont saved = font_;
        font_ = MathFont(it->second.Arg);
        // Not wrapped in TRY, which would return before the alphabet is restored.
        auto body = parseList(bracket);
        font_ = saved;
        if (!body) return std::unexpected(body.error());
        n.Body = std::move(*body);
        list.push_back(std::move(n));
        // The inner call stopped at the terminator of this list, so nothing is left to read here.
        return list;
      }
      if (t.IsCmd("color")) {
        // Colours the rest of the list: a level of nesting like a group, or a run of
        // switches would nest the tree (and the stack) a level each.
        Node n = atom(NodeKind::Color, t.Pos);
        n.Color = TRY(colorArgument(t));
        TRY(enter(t.Pos));
        Nest nest(depth_);
        // bracket is passed on so that a ] still closes an optional argument whose colour was
        // switched.
        n.Body = TRY(parseList(bracket));
        list.push_back(std::move(n));
        return list;
      }
      TRY(element(list, t));
    }
  }

  // The braced list that follows an opening brace, up to its closing brace.
  Result<std::vector<Node>> groupBody(const Token& open) {
    TRY(enter(open.Pos));
    Nest nest(depth_);
    auto body = TRY(parseList(false));
    Token close = TRY(next());
    if (close.Kind == Token::End) return Fail(errAt(open.Pos, "missing }"));
    if (!close.Is('}')) return Fail(unexpected(close));
    return body;
  }

  // How a command takes an argument that is not braced. A script and a root without a degree
  // take one atom, which may be a command with arguments of its own (x^\frac12); every other
  // command takes one token alone, so a command without arguments (\frac a\sin, \mathrm\sum)
  // but not one with them (\frac a\frac12 needs braces).
  enum class Bare : uint8_t { Atom, Token };

  // A command's argument: a braced group, or what Bare allows.
  Result<std::vector<Node>> argument(const Token& of, Bare bare = Bare::Token) {
    Token t = TRY(next());
    if (t.Is('{')) return groupBody(t);
    bool prime = t.Is('\'') && bare == Bare::Token;
    // These tokens cannot begin an argument: terminators, scripts, a prime where an atom is wanted
    // (x^'), and \color, which needs the rest of a list to work on.
    if (ends(t, false) || t.Is('^') || t.Is('_') || (t.Is('\'') && !prime) || t.IsCmd("color")) {
      return Fail(errAt(t.Pos, fmt::format("missing argument of {}", describe(of))));
    }
    // Characters pass without this test, so \frac12 takes 1 and then 2.
    if (t.Kind == Token::Command && !(bare == Bare::Atom ? bareAtom(t.Name) : bareToken(t.Name))) {
      return Fail(errAt(t.Pos, fmt::format("{} needs braces as the argument of {}", describe(t), describe(of))));
    }
    // An unbraced argument costs a level like a braced one, since its element may take arguments
    // in turn.
    TRY(enter(t.Pos));
    Nest nest(depth_);
    std::vector<Node> one;
    if (prime) {
      // A prime on nothing, without the primes or superscript that follow it.
      Node s = atom(NodeKind::Scripts, t.Pos);
      s.HasSup = true;
      s.Sup.push_back(symbol(U'′', AtomClass::Ord, t.Pos, false));
      one.push_back(std::move(s));
      return one;
    }
    TRY(element(one, t));
    return one;
  }

  // An argument whose letters take the given alphabet.
  Result<std::vector<Node>> argumentIn(MathFont font, const Token& of) {
    MathFont saved = font_;
    font_ = font;
    auto body = argument(of);
    font_ = saved;
    return body;
  }

  // Whether a command may stand as a script or root without braces, as in x^\alpha or
  // \sqrt\frac12: symbols other than the big operators that take limits, fractions, text and
  // the alphabets.
  static bool bareAtom(std::string_view name) {
    // The spaced arrows: TeX puts thick spaces around them, which no script holds alone.
    if (name == "iff" || name == "implies" || name == "impliedby") return false;
    // A symbol qualifies unless it is a big operator whose limits go above and below; big
    // operators with scripts set beside them are allowed.
    if (const detail::SymbolDef* s = detail::FindSymbol(name)) {
      return !(s->Flags & detail::kBigOp) || (s->Flags & detail::kBeside);
    }
    auto it = commandTable().find(name);
    if (it == commandTable().end()) return true;  // the unknown command's own error follows
    Cmd k = it->second.Kind;
    return k == Cmd::Frac || k == Cmd::Binom || k == Cmd::Text || (k == Cmd::Font && name != "boldsymbol");
  }

  // Whether a command may stand as any other command's argument without braces: one that takes
  // no arguments.
  static bool bareToken(std::string_view name) {
    // Unlike bareAtom this takes any symbol, big operators included.
    if (detail::FindSymbol(name) != nullptr) return true;
    auto it = commandTable().find(name);
    if (it == commandTable().end()) return true;  // the unknown command's own error follows
    Cmd k = it->second.Kind;
    return k == Cmd::NamedOp || k == Cmd::VarLim || k == Cmd::Space || k == Cmd::Style || k == Cmd::Limits ||
           k == Cmd::NoLimits;
  }

  // The token as typed, for messages: \frac or a single character.
  static std::string describe(const Token& t) {
    if (t.Kind == Token::Command) return "\\" + std::string(t.Name);
    std::string s;
    base::AppendRune(s, t.Ch);
    return s;
  }

  Node atom(NodeKind kind, int32_t pos) const {
    Node n;
    n.Kind = kind;
    n.Pos = pos;
    return n;
  }

  // A node for one character. With alphabet set, the letter of the current alphabet is looked up
  // now and stored as the final character; the node keeps no other record of the alphabet. Pass
  // false for operators, delimiters and letters that must not follow a surrounding \mathbf.
  Node symbol(char32_t c, AtomClass cls, int32_t pos, bool alphabet) const {
    Node n = atom(NodeKind::Symbol, pos);
    n.Class = cls;
    base::AppendRune(n.Text, alphabet ? detail::MathChar(c, font_) : c);
    return n;
  }

  // ASCII punctuation with the class TeX gives it; - and * become the minus and asterisk
  // operators.
  static std::optional<std::pair<char32_t, AtomClass>> asciiOperator(char32_t c) {
    switch (c) {
      case '-': return std::pair{U'−', AtomClass::Bin};
      case '*': return std::pair{U'∗', AtomClass::Bin};
      case '+': return std::pair{c, AtomClass::Bin};
      case '=': case '<': case '>': case ':': return std::pair{c, AtomClass::Rel};
      case '(': case '[': return std::pair{c, AtomClass::Open};
      case ')': case ']': case '!': case '?': return std::pair{c, AtomClass::Close};
      case ',': case ';': return std::pair{c, AtomClass::Punct};
      default: return std::nullopt;
    }
  }

  // One item of a list from its first token.
  Result<void> element(std::vector<Node>& list, const Token& t) {
    if (t.Kind == Token::Command) return command(list, t);
    switch (t.Ch) {
      case '^':
      case '_':
        return script(list, t);
      case '\'':
        return primes(list, t);
      case '{': {
        Node g = atom(NodeKind::Group, t.Pos);
        g.Body = TRY(groupBody(t));
        list.push_back(std::move(g));
        return {};
      }
      case '~': {
        Node s = atom(NodeKind::Space, t.Pos);
        // A tie is a space of the same width as the one made by a backslash and a space.
        s.Mu = 6;
        list.push_back(std::move(s));
        return {};
      }
      case '#':
      case '$':
      case '`':
      case '"':
        return Fail(errAt(t.Pos, fmt::format("unexpected {}", describe(t))));
      default:
        if (auto a = asciiOperator(t.Ch)) {
          list.push_back(symbol(a->first, a->second, t.Pos, false));
          return {};
        }
        break;
    }
    // Only ASCII letters and digits and characters below U+0400 go through the alphabet. Later
    // characters, among them the math operators, stay as typed.
    bool ascii = t.Ch < 0x80;
    bool alnum = ascii && (isLetter(char(t.Ch)) || (t.Ch >= '0' && t.Ch <= '9'));
    // Other characters typed as themselves: Greek follows the alphabet; symbols keep the
    // class of the command that names them.
    list.push_back(symbol(t.Ch, ascii ? AtomClass::Ord : detail::ClassOfChar(t.Ch), t.Pos,
                          alnum || (!ascii && t.Ch < 0x400)));
    return {};
  }

  // The node that a script attaches to: the last atom, made a Scripts node.
  Node& scriptsOf(std::vector<Node>& list, int32_t pos) {
    // A second script joins the node made by the first, so x_a^b has one Scripts node with both
    // slots filled.
    if (!list.empty() && list.back().Kind == NodeKind::Scripts) return list.back();
    Node s = atom(NodeKind::Scripts, pos);
    // Spaces and style changes carry nothing to attach to. After one of them, or at the start of a
    // list, the script gets a node with an empty body.
    if (!list.empty() && list.back().Kind != NodeKind::StyleChange && list.back().Kind != NodeKind::Space) {
      // The node starts where its base starts, not at the ^ or _.
      s.Pos = list.back().Pos;
      s.Body.push_back(std::move(list.back()));
      list.pop_back();
    }
    list.push_back(std::move(s));
    return list.back();
  }

  Result<void> script(std::vector<Node>& list, const Token& t) {
    bool sup = t.Ch == '^';
    // The reference stays valid while the argument is read, because argument fills a vector of its
    // own and leaves list alone.
    Node& s = scriptsOf(list, t.Pos);
    if (sup ? s.HasSup : s.HasSub) return Fail(errAt(t.Pos, sup ? "double superscript" : "double subscript"));
    auto arg = TRY(argument(t, Bare::Atom));
    auto& slot = sup ? s.Sup : s.Sub;
    slot.insert(slot.end(), std::make_move_iterator(arg.begin()), std::make_move_iterator(arg.end()));
    (sup ? s.HasSup : s.HasSub) = true;
    return {};
  }

  // x' is x^{\prime}; more primes and a superscript right after them, with no space between,
  // join them.
  Result<void> primes(std::vector<Node>& list, const Token& t) {
    Node& s = scriptsOf(list, t.Pos);
    // Covers x^2' as well as a prime typed apart from an earlier one, as in x' '.
    if (s.HasSup) return Fail(errAt(t.Pos, "double superscript"));
    s.HasSup = true;
    s.Sup.push_back(symbol(U'′', AtomClass::Ord, t.Pos, false));
    // Looks at the raw source on purpose. Going through peek would skip spaces, and x' ^2 would be
    // joined instead of being refused as a double superscript.
    auto adjacent = [&](char c) { return at_ < src_.size() && src_[at_] == c; };
    while (adjacent('\'')) {
      Token p = TRY(next());
      s.Sup.push_back(symbol(U'′', AtomClass::Ord, p.Pos, false));
    }
    if (adjacent('^')) {
      Token p = TRY(next());
      // For x''^2 the superscript ends up as two primes followed by the 2.
      auto arg = TRY(argument(p, Bare::Atom));
      s.Sup.insert(s.Sup.end(), std::make_move_iterator(arg.begin()), std::make_move_iterator(arg.end()));
    }
    return {};
  }

  // ==================================================================================== Handlers

  Result<void> command(std::vector<Node>& list, const Token& t) {
    if (const detail::SymbolDef* s = detail::FindSymbol(t.Name)) {
      Node n = symbol(s->Char, s->Class, t.Pos, (s->Flags & detail::kGreek) != 0);
      // The limits placement matters for big operators alone, so other symbols keep the node's
      // default.
      if (s->Flags & detail::kBigOp) n.Limit = (s->Flags & detail::kBeside) ? Limits::Beside : Limits::Auto;
      list.push_back(std::move(n));
      return {};
    }
    auto it = commandTable().find(t.Name);
    if (it == commandTable().end()) return Fail(errAt(t.Pos, fmt::format("unknown command \\{}", t.Name)));
    const CmdDef& d = it->second;
    switch (d.Kind) {
      case Cmd::Frac:
      case Cmd::Binom: {
        Node n = atom(NodeKind::Frac, t.Pos);
        n.Body = TRY(argument(t));
        n.Den = TRY(argument(t));
        if (d.Arg > 0) n.Style = MathStyle(d.Arg - 1), n.HasStyle = true;
        // A binomial is a fraction without its bar and in parentheses.
        if (d.Kind == Cmd::Binom) n.Bar = false, n.Left = "(", n.Right = ")";
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Sqrt: {
        Node n = atom(NodeKind::Sqrt, t.Pos);
        bool indexed = false;
        if (Token p = TRY(peek()); p.Is('[')) {
          indexed = true;
          TRY(next());
          TRY(enter(p.Pos));
          // The level ends with this block, so the radicand that follows is not counted as being
          // inside the degree.
          Nest nest(depth_);
          n.Index = TRY(parseList(true));
          Token close = TRY(next());
          if (close.Kind == Token::End) return Fail(errAt(p.Pos, "missing ]"));
          if (!close.Is(']')) return Fail(unexpected(close));
        }
        // With a degree the root follows the stricter rule of other commands: \sqrt\frac12 is
        // accepted, \sqrt[3]\frac12 needs braces.
        n.Body = TRY(argument(t, indexed ? Bare::Token : Bare::Atom));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Left: return leftRight(list, t);
      case Cmd::Middle:
      case Cmd::Right:
      case Cmd::End:
      case Cmd::Newline:
        return Fail(unexpected(t));
      case Cmd::Big: {
        Node n = atom(NodeKind::BigDelim, t.Pos);
        n.Text = TRY(delimiter(t, true));
        n.Size = d.Arg;
        n.Class = d.Class;
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Limits:
      case Cmd::NoLimits: {
        // The operator itself, or one that already has its scripts.
        Node* op = list.empty() ? nullptr : &list.back();
        // In \sum_a\limits the operator has already been moved into the Scripts node, so it is
        // looked for there.
        if (op != nullptr && op->Kind == NodeKind::Scripts) op = op->Body.empty() ? nullptr : &op->Body.back();
        // The kind is tested too, because braces also carry the operator class but are not
        // operators that \limits may change.
        bool isOp = op != nullptr && op->Class == AtomClass::Op &&
                    (op->Kind == NodeKind::Symbol || op->Kind == NodeKind::Operator);
        if (!isOp) return Fail(errAt(t.Pos, fmt::format("\\{} must follow an operator", t.Name)));
        op->Limit = d.Kind == Cmd::Limits ? Limits::Above : Limits::Beside;
        return {};
      }
      case Cmd::Accent: {
        Node n = atom(NodeKind::Accent, t.Pos);
        base::AppendRune(n.Text, d.Char);
        n.Stretchy = d.Arg == 1;
        n.Body = TRY(argument(t));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::OverLine:
      case Cmd::UnderLine:
      case Cmd::OverBrace:
      case Cmd::UnderBrace: {
        NodeKind k = d.Kind == Cmd::OverLine    ? NodeKind::OverLine
                     : d.Kind == Cmd::UnderLine ? NodeKind::UnderLine
                     : d.Kind == Cmd::OverBrace ? NodeKind::OverBrace
                                                : NodeKind::UnderBrace;
        Node n = atom(k, t.Pos);
        // The same class and placement as an operator under \limits, so that a script on the brace
        // is treated as a limit.
        if (k == NodeKind::OverBrace || k == NodeKind::UnderBrace) n.Class = AtomClass::Op, n.Limit = Limits::Above;
        n.Body = TRY(argument(t));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Font: {
        Node n = atom(NodeKind::Group, t.Pos);
        n.Body = TRY(argumentIn(MathFont(d.Arg), t));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Text: {
        Node n = atom(NodeKind::Text, t.Pos);
        auto runs = TRY(text(t));
        // Plain text is kept in the node itself. Only text that contains math has its runs as
        // children, so a reader of the node has to handle both forms.
        if (runs.size() == 1 && runs[0].Kind == NodeKind::Text) {
          n.Text = std::move(runs[0].Text);
        } else {
          n.Body = std::move(runs);
        }
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::OperatorName: {
        Node n = atom(NodeKind::Operator, t.Pos);
        n.Class = AtomClass::Op;
        n.Limit = Limits::Beside;
        if (Token p = TRY(peek()); p.Is('*')) {
          TRY(next());
          n.Limit = Limits::Auto;
        }
        n.Body = TRY(argumentIn(MathFont::Roman, t));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::NamedOp: {
        Node n = atom(NodeKind::Operator, t.Pos);
        n.Class = d.Class;
        n.Limit = Limits(d.Arg);
        for (char c : d.Text) {
          // A space inside a name, as in "lim sup", becomes a thin space of 3 mu.
          if (c == ' ') {
            Node s = atom(NodeKind::Space, t.Pos);
            s.Mu = 3;
            n.Body.push_back(std::move(s));
          } else {
            // The letters do not follow the alphabet in force, so \sin looks the same inside
            // \mathbf.
            n.Body.push_back(symbol(char32_t(c), AtomClass::Ord, t.Pos, false));
          }
        }
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Space: {
        Node n = atom(NodeKind::Space, t.Pos);
        n.Mu = d.Arg;
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Style: {
        Node n = atom(NodeKind::StyleChange, t.Pos);
        n.Style = MathStyle(d.Arg);
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Color:  // handled by parseList, which gives it the rest of the list
      case Cmd::TextColor: {
        Node n = atom(NodeKind::Color, t.Pos);
        n.Color = TRY(colorArgument(t));
        n.Body = TRY(argument(t));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Begin: return environment(list, t);
      case Cmd::FontSwitch: return {};  // handled by parseList, which gives it the rest of the list
      case Cmd::Boxed: {
        Node n = atom(NodeKind::Boxed, t.Pos);
        n.Body = TRY(argument(t));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Substack: return substack(list, t);
      case Cmd::Pmod: {
        // A wide space, then "(mod n)" with the word upright.
        Node wide = atom(NodeKind::Space, t.Pos);
        wide.Mu = 18;
        list.push_back(std::move(wide));
        list.push_back(symbol(U'(', AtomClass::Open, t.Pos, false));
        Node mod = atom(NodeKind::Group, t.Pos);
        for (char c : std::string_view("mod")) mod.Body.push_back(symbol(char32_t(c), AtomClass::Ord, t.Pos, false));
        list.push_back(std::move(mod));
        Node gap = atom(NodeKind::Space, t.Pos);
        gap.Mu = 6;
        list.push_back(std::move(gap));
        Node arg = atom(NodeKind::Group, t.Pos);
        arg.Body = TRY(argument(t));
        list.push_back(std::move(arg));
        list.push_back(symbol(U')', AtomClass::Close, t.Pos, false));
        return {};
      }
      case Cmd::XArrow: {
        Node n = atom(NodeKind::XArrow, t.Pos);
        n.Class = AtomClass::Rel;
        base::AppendRune(n.Text, d.Char);
        // The optional argument goes to Den and the required one to Body; without brackets Den
        // stays empty.
        if (Token p = TRY(peek()); p.Is('[')) n.Den = TRY(bracketed(p));
        n.Body = TRY(argument(t));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Smash: {
        Node n = atom(NodeKind::Smash, t.Pos);
        n.Text = "tb";
        if (Token p = TRY(peek()); p.Is('[')) {
          // [t] smashes the height, [b] the depth; anything else both.
          size_t close = src_.find(']', size_t(p.Pos));
          // The option is searched for in the source and not parsed as math. Peeking did not move
          // the position, so the characters from [ to ] are charged here and at_ is set past them.
          if (close == std::string_view::npos) return Fail(errAt(p.Pos, "missing ]"));
          std::string_view which = src_.substr(size_t(p.Pos) + 1, close - size_t(p.Pos) - 1);
          for (size_t i = size_t(p.Pos); i <= close; ++i) TRY(count(int32_t(i)));
          bool top = which.find('t') != std::string_view::npos, bottom = which.find('b') != std::string_view::npos;
          // Equal flags mean that both or neither letter was given, and either way the whole is
          // smashed.
          n.Text = top == bottom ? "tb" : top ? "t" : "b";
          at_ = close + 1;
        }
        n.Body = TRY(argument(t));
        list.push_back(std::move(n));
        return {};
      }
      case Cmd::Not: return negation(list, t);
      case Cmd::VarLim: {
        // The word is one group, so that the line or arrow spans all three letters.
        Node lim = atom(NodeKind::Group, t.Pos);
        for (char c : std::string_view("lim")) lim.Body.push_back(symbol(char32_t(c), AtomClass::Ord, t.Pos, false));
        Node mark = atom(d.Arg == 0 ? NodeKind::UnderLine : d.Arg == 1 ? NodeKind::OverLine : NodeKind::Accent, t.Pos);
        if (d.Arg == 2) {
          base::AppendRune(mark.Text, d.Char);
          mark.Stretchy = true;
          mark.Bar = false;  // under
        }
        mark.Body.push_back(std::move(lim));
        Node n = atom(NodeKind::Operator, t.Pos);
        n.Class = AtomClass::Op;
        n.Limit = Limits::Auto;
        n.Body.push_back(std::move(mark));
        list.push_back(std::move(n));
        return {};
      }
    }
    return {};
  }

  // An optional argument in brackets, its [ peeked.
  Result<std::vector<Node>> bracketed(const Token& open) {
    TRY(next());
    TRY(enter(open.Pos));
    Nest nest(depth_);
    auto body = TRY(parseList(true));
    Token close = TRY(next());
    if (close.Kind == Token::End) return Fail(errAt(open.Pos, "missing ]"));
    if (!close.Is(']')) return Fail(unexpected(close));
    return body;
  }

  // \substack{a \\ b}: lines stacked in a script, one centred column.
  Result<void> substack(std::vector<Node>& list, const Token& t) {
    Token open = TRY(next());
    if (!open.Is('{')) return Fail(errAt(open.Pos, "missing { after \\substack"));
    TRY(enter(open.Pos));
    Nest nest(depth_);
    Node n = atom(NodeKind::Array, t.Pos);
    n.Text = "subarray";
    n.Align = "c";
    // Each round reads one line as a row with a single cell. An & is not taken, as there is only
    // one column.
    for (;;) {
      std::vector<std::vector<Node>> row;
      row.push_back(TRY(parseList(false)));
      n.Rows.push_back(std::move(row));
      Token end = TRY(next());
      if (end.IsCmd("\\")) continue;
      if (end.Is('}')) break;
      if (end.Kind == Token::End) return Fail(errAt(open.Pos, "missing }"));
      return Fail(unexpected(end));
    }
    if (n.Rows.size() > 1 && n.Rows.back()[0].empty()) n.Rows.pop_back();
    list.push_back(std::move(n));
    return {};
  }

  // \not before a relation: its negated form where Unicode has one, else the relation with a
  // slash over it.
  Result<void> negation(std::vector<Node>& list, const Token& t) {
    static constexpr std::pair<char32_t, char32_t> kNegated[] = {
        {U'=', U'≠'}, {U'<', U'≮'}, {U'>', U'≯'}, {U'∈', U'∉'}, {U'∋', U'∌'}, {U'≡', U'≢'}, {U'⊂', U'⊄'},
        {U'⊃', U'⊅'}, {U'⊆', U'⊈'}, {U'⊇', U'⊉'}, {U'≤', U'≰'}, {U'≥', U'≱'}, {U'∼', U'≁'}, {U'≃', U'≄'},
        {U'≅', U'≇'}, {U'≈', U'≉'}, {U'∣', U'∤'}, {U'∥', U'∦'}, {U'≺', U'⊀'}, {U'≻', U'⊁'}, {U'⊢', U'⊬'},
        {U'⊨', U'⊭'}, {U'∃', U'∄'}, {U'→', U'↛'}, {U'←', U'↚'}, {U'↔', U'↮'}, {U'⇒', U'⇏'}, {U'⇐', U'⇍'},
        {U'⇔', U'⇎'}, {U'⊑', U'⋢'}, {U'⊒', U'⋣'},
    };
    Token p = TRY(peek());
    if (ends(p, false) || p.Is('^') || p.Is('_') || p.Is('\'') || p.IsCmd("color")) {
      // Nothing to negate: the slash alone.
      list.push_back(symbol(U'\u0338', AtomClass::Rel, t.Pos, false));
      return {};
    }
    // The next item is read into a list of its own, so that its form can be examined before
    // anything reaches list.
    TRY(next());
    std::vector<Node> one;
    TRY(element(one, p));
    if (one.size() != 1 || one[0].Kind != NodeKind::Symbol) {
      // Not one symbol: the slash over the start of what follows.
      list.push_back(symbol(U'\u0338', AtomClass::Rel, t.Pos, false));
      list.insert(list.end(), std::make_move_iterator(one.begin()), std::make_move_iterator(one.end()));
      return {};
    }
    Node n = std::move(one[0]);
    // A symbol's text is its character after the alphabet was applied, and that is what the table
    // is searched for. \not= gives ≠; a character without an entry is followed by the combining
    // slash.
    char32_t c = base::DecodeRune(n.Text).rune;
    auto it = std::find_if(std::begin(kNegated), std::end(kNegated), [&](auto& e) { return e.first == c; });
    n.Text.clear();
    if (it != std::end(kNegated)) {
      base::AppendRune(n.Text, it->second);
    } else {
      base::AppendRune(n.Text, c);
      base::AppendRune(n.Text, U'\u0338');
    }
    // The result begins at \not, not at the relation.
    n.Pos = t.Pos;
    list.push_back(std::move(n));
    return {};
  }

  // The delimiter after \left, \middle, \right or the \big family; the \big family also takes
  // it braced, as its argument.
  Result<std::string> delimiter(const Token& of, bool braced = false) {
    Token t = TRY(next());
    if (braced && t.Is('{')) {
      // The inner call leaves braced at false, so just one pair of braces is accepted.
      std::string d = TRY(delimiter(of));
      Token close = TRY(next());
      if (!close.Is('}')) return Fail(errAt(close.Pos, fmt::format("missing }} after the delimiter of {}", describe(of))));
      return d;
    }
    std::string out;
    if (t.Kind == Token::Char && t.Ch < 0x80 && std::string_view("()[]|/.<>").find(char(t.Ch)) != std::string_view::npos) {
      // The angle signs stand for angle brackets here, while elsewhere in math they are relations.
      // A full stop is passed on as it is.
      base::AppendRune(out, t.Ch == '<' ? U'⟨' : t.Ch == '>' ? U'⟩' : t.Ch);
      return out;
    }
    if (t.Kind == Token::Command) {
      const detail::SymbolDef* s = detail::FindSymbol(t.Name);
      if (s != nullptr && (s->Flags & detail::kDelimiter)) {
        base::AppendRune(out, s->Char);
        return out;
      }
    }
    return Fail(errAt(t.Pos, fmt::format("missing delimiter after {}", describe(of))));
  }

  // Reads from \left to its matching \right. Pairs inside are consumed by nested calls, so the
  // first \right seen here is the right one. Each \middle becomes a node in the same body.
  Result<void> leftRight(std::vector<Node>& list, const Token& t) {
    Node n = atom(NodeKind::LeftRight, t.Pos);
    n.Class = AtomClass::Inner;
    n.Left = TRY(delimiter(t));
    TRY(enter(t.Pos));
    Nest nest(depth_);
    for (;;) {
      // \middle ends the inner list, so an alphabet or colour switched before it does not carry
      // over to the part after it.
      auto part = TRY(parseList(false));
      n.Body.insert(n.Body.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
      Token end = TRY(next());
      if (end.IsCmd("middle")) {
        Node m = atom(NodeKind::Middle, end.Pos);
        m.Text = TRY(delimiter(end));
        n.Body.push_back(std::move(m));
        continue;
      }
      if (end.IsCmd("right")) {
        n.Right = TRY(delimiter(end));
        list.push_back(std::move(n));
        return {};
      }
      if (end.Kind == Token::End) return Fail(errAt(t.Pos, "missing \\right"));
      return Fail(unexpected(end));
    }
  }

  // The characters of a braced argument taken as a name: letters, digits and #, and for an
  // environment a * at the end.
  Result<std::string> word(const Token& of, bool starred = false) {
    Token open = TRY(next());
    if (!open.Is('{')) return Fail(errAt(open.Pos, fmt::format("missing {{ after {}", describe(of))));
    std::string w;
    for (;;) {
      Token t = TRY(next());
      if (t.Is('}')) return w;
      bool ok = t.Kind == Token::Char && t.Ch < 0x80 &&
                (isLetter(char(t.Ch)) || (t.Ch >= '0' && t.Ch <= '9') || t.Ch == '#' ||
                 (starred && t.Ch == '*' && !w.empty() && at_ < src_.size() && src_[at_] == '}'));
      if (!ok) return Fail(errAt(t.Kind == Token::End ? open.Pos : t.Pos, fmt::format("bad name after {}", describe(of))));
      w += char(t.Ch);
    }
  }

  Result<TexColor> colorArgument(const Token& of) {
    // Taken before the argument is read, so that an unknown colour is reported where the argument
    // starts.
    int32_t pos = TRY(peek()).Pos;
    std::string spec = TRY(word(of));
    auto c = colorOf(spec);
    if (!c) return Fail(errAt(pos, fmt::format("unknown colour \"{}\"", spec)));
    return *c;
  }

  // The braced text of \text, read as it stands: spaces count, only escaped special
  // characters are commands, and $…$ switches back to math (in text style). The runs of text
  // come out as Text nodes, each stretch of math as a Group.
  Result<std::vector<Node>> text(const Token& of) {
    Token open = TRY(next());
    std::vector<Node> runs;
    std::string out;
    // Wraps a string as the single run of the result and hands over runs itself, so it may be used
    // only in a return.
    auto one = [&](std::string s) {
      Node n = atom(NodeKind::Text, open.Pos);
      n.Text = std::move(s);
      runs.push_back(std::move(n));
      return std::move(runs);
    };
    if (!open.Is('{')) {
      // One character, or one escaped special character, as an unbraced argument is one token.
      if (open.Kind == Token::Char && std::u32string_view(U"}^_&#$").find(open.Ch) == std::u32string_view::npos) {
        if (open.Ch == '~') return one("\u00A0");
        base::AppendRune(out, open.Ch);
        return one(std::move(out));
      }
      // next gives an escaped character as a command with a name of one character, which is
      // exactly the text to set.
      if (open.Kind == Token::Command && open.Name.size() == 1 && std::string_view("{}$%&_# ").find(open.Name[0]) != std::string_view::npos) {
        return one(std::string(open.Name));
      }
      return Fail(errAt(open.Pos, "missing { after \\text"));
    }
    size_t runAt = at_;
    // Closes the text collected so far. It does nothing when there is none, so text that starts or
    // ends with math gets no empty runs.
    auto endRun = [&] {
      if (out.empty()) return;
      Node n = atom(NodeKind::Text, int32_t(runAt));
      n.Text = std::move(out);
      out.clear();
      runs.push_back(std::move(n));
    };
    int depth = 0;
    while (at_ < src_.size()) {
      size_t pos = at_;
      // The loop reads characters past next, which would drop the spaces, so it charges a token
      // for every step itself.
      TRY(count(int32_t(pos)));
      char c = src_[at_];
      if (c == '}' && depth == 0) {
        // Only a brace at depth 0 ends the text. Inner braces have to balance but are not set.
        ++at_;
        endRun();
        if (runs.empty()) return one("");
        return runs;
      }
      if (c == '$') {
        endRun();
        TRY(enter(int32_t(pos)));
        Nest nest(depth_);
        ++at_;
        ++inTextMath_;
        MathFont saved = font_;
        // Math inside text starts from the default alphabet, whatever surrounds the \text. The
        // alphabet and the count of open dollar signs are both put back before an error can
        // return.
        font_ = MathFont::Default;
        auto math = parseList(false);
        font_ = saved;
        --inTextMath_;
        if (!math) return std::unexpected(math.error());
        Token close = TRY(next());
        if (close.Kind == Token::End || close.Is('}')) return Fail(errAt(int64_t(pos), "missing $ closing the math in \\text"));
        if (!close.Is('$')) return Fail(unexpected(close));
        Node g = atom(NodeKind::Group, int32_t(pos));
        Node style = atom(NodeKind::StyleChange, int32_t(pos));
        style.Style = MathStyle::Text;
        g.Body.push_back(std::move(style));
        g.Body.insert(g.Body.end(), std::make_move_iterator(math->begin()), std::make_move_iterator(math->end()));
        runs.push_back(std::move(g));
        // The next run of text starts after the closing $, and its position should say so.
        runAt = at_;
        continue;
      }
      if (c == '{' || c == '}') {
        depth += c == '{' ? 1 : -1;
        if (depth > limits_.MaxDepth) return Fail(errAt(int64_t(pos), fmt::format("groups nested deeper than {}", limits_.MaxDepth)));
        ++at_;
        continue;
      }
      if (c == '\\') {
        char e = at_ + 1 < src_.size() ? src_[at_ + 1] : '\0';
        if (std::string_view("{}$%&_# ").find(e) == std::string_view::npos || e == '\0') {
          size_t end = at_ + 1;
          while (end < src_.size() && isLetter(src_[end])) ++end;
          // Takes at least one character after the backslash, so that an unknown \! is named in
          // the message.
          std::string_view name = src_.substr(at_ + 1, std::max(end, at_ + 2) - at_ - 1);
          if (!textCommand(name, out)) return Fail(errAt(int64_t(pos), fmt::format("unknown command \\{} in \\text", name)));
          at_ = end;
          while (at_ < src_.size() && src_[at_] == ' ') ++at_;  // spaces after a command's name
          continue;
        }
        out += e;
        at_ += 2;
        continue;
      }
      if (c == '\n' || c == '\r' || c == '\t') {
        out += ' ';
        ++at_;
        continue;
      }
      // As in TeX's text: a tie is a space that does not break; these mean nothing there.
      if (c == '~') {
        out += "\u00A0";
        ++at_;
        continue;
      }
      if (c == '#' || c == '&' || c == '^' || c == '_') {
        return Fail(errAt(int64_t(pos), fmt::format("unexpected {} in \\text", c)));
      }
      auto r = TRY(rune(at_));
      out.append(src_.substr(at_, size_t(r.size)));
      at_ += size_t(r.size);
    }
    return Fail(errAt(of.Pos, "missing } after \\text"));
  }

  // The commands that text takes, as TeX's text does: a few symbols, the quads and the styles
  // (which change nothing there). Appends what the command sets; false for any other.
  static bool textCommand(std::string_view name, std::string& out) {
    static constexpr std::string_view kSymbols[] = {"P", "S", "checkmark", "degree", "dots", "ldots", "lbrack", "rbrack", "vdots"};
    if (std::find(std::begin(kSymbols), std::end(kSymbols), name) != std::end(kSymbols)) {
      // The lookup is used without a check, so a name added to kSymbols must be in the symbol
      // table as well.
      base::AppendRune(out, detail::FindSymbol(name)->Char);
      return true;
    }
    if (name == "quad" || name == "qquad") {
      // \quad is one em space and \qquad is two.
      out += name == "quad" ? "\u2003" : "\u2003\u2003";
      return true;
    }
    return name == "displaystyle" || name == "textstyle" || name == "scriptstyle" || name == "scriptscriptstyle";
  }

  // ================================================================================ Environments

  Result<void> environment(std::vector<Node>& list, const Token& t) {
    int32_t namePos = TRY(peek()).Pos;
    std::string name = TRY(word(t, true));
    const EnvDef* env = nullptr;
    for (auto& e : kEnvironments) {
      if (e.Name == name) env = &e;
    }
    if (env == nullptr) return Fail(errAt(namePos, fmt::format("unknown environment \"{}\"", name)));
    TRY(enter(t.Pos));
    Nest nest(depth_);
    Node n = atom(NodeKind::Array, t.Pos);
    n.Text = name;
    n.Left = env->Left;
    n.Right = env->Right;
    bool spec = name == "array" || name == "subarray";
    if (spec) TRY(columnSpec(n, t));
    std::vector<std::vector<Node>> row;
    for (;;) {
      row.push_back(TRY(parseList(false)));
      Token end = TRY(next());
      if (end.Is('&')) continue;
      n.Rows.push_back(std::move(row));
      // The vector was moved from, so it is cleared to be certainly empty before the next row.
      row.clear();
      if (end.IsCmd("\\")) {
        TRY(lineGap(n.Gaps, n.Rows.size()));
        continue;
      }
      if (end.IsCmd("end")) {
        int32_t at = TRY(peek()).Pos;
        std::string closing = TRY(word(end, true));
        // The names must match with the star included, so align* is not closed by \end{align}.
        if (closing != name) {
          return Fail(errAt(at, fmt::format("\\begin{{{}}} ended by \\end{{{}}}", name, closing)));
        }
        break;
      }
      if (end.Kind == Token::End) return Fail(errAt(t.Pos, fmt::format("missing \\end{{{}}}", name)));
      return Fail(unexpected(end));
    }
    // A \\ before \end starts no row.
    if (n.Rows.size() > 1 && n.Rows.back().size() == 1 && n.Rows.back()[0].empty()) n.Rows.pop_back();
    size_t columns = 0;
    // Rows may differ in length, so the longest one sets the number of columns.
    for (auto& r : n.Rows) columns = std::max(columns, r.size());
    if (name == "split" && columns > 2) return Fail(errAt(t.Pos, "split has at most 2 columns"));
    // Cells past an array's columns are centred, as everywhere but in cases and the aligns.
    bool align = name == "aligned" || name == "align" || name == "align*" || name == "split";
    // Fills in the alignment of columns not given yet. Three columns of aligned become "rlr",
    // three of cases "lll", and an array declared as lr with a third column "lrc".
    for (size_t c = n.Align.size(); c < columns; ++c) n.Align += name == "cases" ? 'l' : align ? (c % 2 == 0 ? 'r' : 'l') : 'c';
    list.push_back(std::move(n));
    return {};
  }

  // The columns of array and subarray: l, c or r each, with | (or : for a dashed one, drawn
  // solid here) for a rule between them.
  Result<void> columnSpec(Node& n, const Token& of) {
    Token open = TRY(next());
    if (!open.Is('{')) return Fail(errAt(open.Pos, fmt::format("missing {{ after \\begin{{{}}}", n.Text)));
    // VRules counts the rules before the first column and after each declared one, so it has one
    // entry more than there are letters: |c||r gives 1, 2 and 0 with "cr". Columns beyond the
    // declared ones get no entry.
    n.VRules.push_back(0);
    for (;;) {
      Token t = TRY(next());
      if (t.Is('}')) break;
      if (t.Is('|') || t.Is(':')) {
        ++n.VRules.back();
      } else if (t.Is('l') || t.Is('c') || t.Is('r')) {
        n.Align += char(t.Ch);
        n.VRules.push_back(0);
      } else {
        return Fail(errAt(t.Kind == Token::End ? of.Pos : t.Pos, fmt::format("bad column of \\begin{{{}}}", n.Text)));
      }
    }
    if (n.Text == "subarray" && n.Align.size() != 1) return Fail(errAt(open.Pos, "subarray has one column"));
    return {};
  }

  // Tokens hold views into this, so the text has to stay in place for the whole parse.
  std::string_view src_;
  ParseLimits limits_;
  size_t at_ = 0;
  int64_t tokens_ = 0;
  int depth_ = 0;
  int inTextMath_ = 0;  // $…$ inside \text, one another
  // The alphabet that symbol applies. \mathbf and its kin set it for an argument, the old switches
  // for the rest of a list, and math inside \text resets it.
  MathFont font_ = MathFont::Default;
};

}  // namespace

// Each call has a parser of its own, so calls share nothing but the constant tables.
Result<Formula> Parse(std::string_view source, const ParseLimits& limits) {
  return Parser(source, limits).Run();
}

// Names come without their backslash and environments in the form begin{cases}, sorted as one
// list. It is built from the tables the parser itself uses, so it follows any change to them.
std::vector<std::string> Commands() {
  std::vector<std::string> out;
  for (auto& s : detail::Symbols()) out.emplace_back(s.Name);
  for (auto& [name, _] : commandTable()) out.emplace_back(name);
  for (auto& e : kEnvironments) out.push_back("begin{" + std::string(e.Name) + "}");
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vexo::texmath
