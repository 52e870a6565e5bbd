// An HTML5 parser for pasted and embedded HTML: a tokenizer with every content model (data,
// RCDATA, raw text, script data, plain text, comments, doctypes, CDATA in foreign content),
// character references (numeric ones in 0x80–0x9F read as Windows-1252), and a tree builder
// that implies html, head and body, closes p, li, dt, dd and headings by their scope, makes
// void elements, and reconstructs formatting elements with the adoption agency, so that
// "<p><b>x</p><p>y" gives a bold "y" as browsers do; formatting opened in a cell ends with it,
// columns get their column group, a form inside a form is ignored, and MathML's token elements
// and the HTML integration points hold HTML. Any input gives a tree; parse errors are not
// reported. The only failures are the caps on input size and on element depth.
//
// Left out, and parsed as ordinary elements instead: foster parenting of content misplaced in
// tables (it stays where it is), the table insertion modes beyond closing cells, captions and
// rows by table scope and column groups (cells, rows and captions outside a table are kept),
// frameset and frame (ignored), select's own mode, template contents (children of the
// template element), quirks mode, the SVG and MathML case fix-ups of tag and attribute names
// (names are lower case), and the escaped states of script data (a script ends at the first
// "</script").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::html {

enum class Kind : uint8_t { Document, Element, Text, Comment, Doctype };
enum class Namespace : uint8_t { HTML, SVG, MathML };

struct Attribute {
  std::string Name;  // lower case
  std::string Value;
};

struct Node {
  html::Kind Kind = html::Kind::Element;
  Namespace NS = Namespace::HTML;
  std::string Tag;   // elements: lower-case name; doctypes: the name
  std::string Data;  // text and comments
  std::vector<Attribute> Attrs;  // in source order, first of each name
  Node* Parent = nullptr;
  std::vector<Node*> Children;

  // The value of the first attribute of that name (lower case), or "".
  std::string_view Attr(std::string_view name) const;
  bool Has(std::string_view name) const;
};

// The parsed document. Nodes live in the tree's arena, so a tree of any depth is freed
// without recursion.
class Tree {
 public:
  Node* Root() { return &blocks_.front()[0]; }
  const Node* Root() const { return &blocks_.front()[0]; }
  // Units of work the parse took; bounded by a small multiple of the input size and depth.
  int64_t Steps = 0;

  Node* make(Kind k) {
    if (used_ == kBlock) {
      blocks_.push_back(std::make_unique<Node[]>(kBlock));
      used_ = 0;
    }
    Node* n = &blocks_.back()[used_++];
    n->Kind = k;
    return n;
  }

 private:
  // Nodes are made in blocks: one allocation for many nodes.
  static constexpr size_t kBlock = 256;
  std::vector<std::unique_ptr<Node[]>> blocks_;
  size_t used_ = kBlock;
};

struct Limits {
  int64_t MaxBytes = int64_t{64} << 20;
  int64_t MaxDepth = 1024;  // open elements
};

inline const base::Error& ErrTooLarge = base::NewSentinel("html: input too large");
inline const base::Error& ErrTooDeep = base::NewSentinel("html: elements nested too deeply");

// Parses a whole document. Invalid UTF-8 reads as U+FFFD, one for each maximal part of an
// invalid sequence as the standard's decoder reads it; CR LF and CR read as LF.
base::Result<std::unique_ptr<Tree>> Parse(std::string_view src, const Limits& limits = {});

// The tree in the text form of the html5lib test suite ("| <html>", two more spaces per
// level), for comparing with its dumps.
std::string Dump(const Tree& t);

}  // namespace vexo::html
