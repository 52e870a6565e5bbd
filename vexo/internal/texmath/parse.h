// The TeX math reader: a formula's source read into a tree of atoms that layout typesets.
// The dialect is fixed: the commands listed in testdata/dialect.tsv and nothing else, no macro
// definitions. Letters come out as Unicode math alphanumerics (italic by default, or in the
// alphabet that \mathbb, \mathbf and their kin choose). Errors carry the byte offset where the
// fault lies; length, nesting and token count are bounded, so hostile input costs little.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::texmath {

// TeX's classes of atoms, which decide the spacing between neighbours.
enum class AtomClass : uint8_t { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

enum class MathStyle : uint8_t { Display, Text, Script, ScriptScript };

// Where an operator puts its scripts: Auto above and below in display style only.
enum class Limits : uint8_t { Auto, Above, Beside };

// A colour that \color or \textcolor gives: an explicit one, or a role the renderer resolves
// against its theme.
struct TexColor {
  enum RoleKind : uint8_t { Explicit = 0, Danger = 1, Muted = 2 };
  RoleKind Role = Explicit;
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TexColor&) const = default;
};

enum class NodeKind : uint8_t {
  Symbol,       // Text: one character; Class
  Operator,     // Body: an operator's upright name (\sin, \operatorname); Limits
  Group,        // Body: a braced group, one Ord atom
  Frac,         // Body over Den; Bar; Left and Right delimiters (\binom); Style when forced
  Sqrt,         // Body; Index (empty: a square root)
  Scripts,      // Body: the base (zero or one node); Sub and Sup, each absent when empty
  LeftRight,    // Left, Body, Right; Middle nodes inside the body
  Middle,       // Text: the delimiter
  BigDelim,     // Text: the delimiter; Size 1 to 4; Class
  Accent,       // Text: the accent character; Body; Stretchy (the wide accents)
  OverLine,     // Body
  UnderLine,    // Body
  OverBrace,    // Body; an operator whose superscript goes above it
  UnderBrace,   // Body; an operator whose subscript goes below it
  Text,         // Text: text-mode characters; or, when it holds math, Body: its runs (Text
                // nodes) and each $…$ inside it (a Group in text style)
  Space,        // Mu: width in eighteenths of an em (negative: a backspace)
  StyleChange,  // Style: from here to the end of the enclosing list
  Color,        // Color; Body
  Array,        // Text: the environment; Rows of cells; Align per column; Left and Right;
                // VRules (array, subarray)
  Boxed,        // Body, framed
  Smash,        // Body; Text: which of its height and depth count for nothing, "t", "b" or "tb"
  XArrow,       // Text: the arrow, stretched under Body and over Den; Class Rel
};

struct Node {
  NodeKind Kind = NodeKind::Symbol;
  AtomClass Class = AtomClass::Ord;
  int32_t Pos = 0;  // byte offset of the node's source
  std::string Text;
  std::vector<Node> Body;
  std::vector<Node> Den, Index, Sub, Sup;
  bool HasSub = false, HasSup = false;
  std::string Left, Right;  // delimiters; "." or empty is none
  Limits Limit = Limits::Auto;
  MathStyle Style = MathStyle::Display;
  bool HasStyle = false;  // Frac: Style is forced
  bool Bar = true;   // Frac: a rule between; Accent: over its base (false: under it)
  bool Stretchy = false;
  int Size = 0;
  double Mu = 0;
  TexColor Color;
  std::string Align;  // Array: one of 'l', 'c', 'r' per column
  std::vector<std::vector<std::vector<Node>>> Rows;
  std::vector<double> Gaps;  // Array: room added below each row, in ems (\\[2pt]); may be shorter
  std::vector<int8_t> VRules;  // Array: rules before each column and after the last; may be empty
};

// A formula: one or more lines, split by \\ outside any environment.
struct Formula {
  std::vector<std::vector<Node>> Lines;
  std::vector<double> Gaps;  // room added below each line, in ems (\\[2pt]); may be shorter
};

struct ParseLimits {
  int64_t MaxSource = 20000;  // bytes
  int MaxDepth = 64;          // groups, arguments and environments inside one another
  int64_t MaxTokens = 20000;  // tokens read, across every argument
};

// The payload of a parse error: the byte offset of the fault in the source.
struct ParseErrorDetail : base::ErrorDetail {
  explicit ParseErrorDetail(int64_t pos) : Pos(pos) {}
  int64_t Pos;
};

// Reads a formula. An error's message names the fault and its offset, for example
// "texmath: unknown command \foo at 3"; its ParseErrorDetail gives the offset.
base::Result<Formula> Parse(std::string_view source, const ParseLimits& limits = {});

// Every command of the dialect (without the backslash) and every environment, as
// "begin{name}", in byte order.
std::vector<std::string> Commands();

}  // namespace vexo::texmath
