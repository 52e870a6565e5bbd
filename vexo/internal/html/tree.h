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
#include <span>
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

// An attribute as a node holds it: both strings live in the tree.
struct AttrView {
  std::string_view Name;  // lower case
  std::string_view Value;
};

class Tree;

// Nodes, their strings and their attributes live in the tree's arena and free nothing of their
// own: an element-dense document costs a few dozen bytes a node, and a tree of any depth is
// freed without recursion. Children are a list: First, then Next; the first child's Prev is
// the last child.
struct Node {
  html::Kind Kind = html::Kind::Element;
  Namespace NS = Namespace::HTML;

 private:
  uint32_t len_ = 0;  // of str_; beside the two bytes above, so that a node is 56 bytes

 public:
  Node* Parent = nullptr;
  Node* First = nullptr;
  Node* Next = nullptr;
  Node* Prev = nullptr;

  // Elements: the lower-case name; doctypes: the name; else "".
  std::string_view Tag() const {
    return Kind == html::Kind::Element || Kind == html::Kind::Doctype ? str() : std::string_view();
  }
  // Text and comments; else "".
  std::string_view Data() const {
    return Kind == html::Kind::Text || Kind == html::Kind::Comment ? str() : std::string_view();
  }
  Node* Last() const { return First ? First->Prev : nullptr; }
  // In source order, first of each name.
  std::span<const AttrView> Attrs() const {
    if (!attrs_) return {};
    return {reinterpret_cast<const AttrView*>(attrs_ + 1), static_cast<size_t>(*attrs_)};
  }
  // The value of the first attribute of that name (lower case), or "".
  std::string_view Attr(std::string_view name) const;
  bool Has(std::string_view name) const;

 private:
  friend class Tree;
  std::string_view str() const { return {str_, len_}; }
  const char* str_ = nullptr;
  const uint64_t* attrs_ = nullptr;  // the count, then that many AttrView
};

// The parsed document.
class Tree {
 public:
  Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree();

  Node* Root() { return root_; }
  const Node* Root() const { return root_; }
  // Units of work the parse took; bounded by a small multiple of the input size and depth.
  int64_t Steps = 0;

  // ---- building ----
  Node* make(Kind k);
  // An element's or doctype's name; names are kept once per tree.
  void setTag(Node* n, std::string_view tag);
  void setData(Node* n, std::string_view data);
  void appendData(Node* n, std::string_view more);
  template <class A>
  void setAttrs(Node* n, std::span<const A> attrs) {
    AttrView* v = newAttrs(n, attrs.size());
    for (size_t i = 0; i < attrs.size(); i++) v[i] = {copy(attrs[i].Name), copy(attrs[i].Value)};
  }
  // The same attributes as another node's, shared.
  void shareAttrs(Node* n, const Node* from) { n->attrs_ = from->attrs_; }
  // Appends the attributes whose names the node does not have yet.
  void mergeAttrs(Node* n, std::span<const Attribute> attrs);
  void append(Node* parent, Node* child);
  void detach(Node* n);

 private:
  // Room for count attributes, given to n.
  AttrView* newAttrs(Node* n, size_t count);
  std::string_view copy(std::string_view s);
  // size bytes at alignment 8, in the current chunk or a new one; large ones in their own.
  void* alloc(size_t size);

  Node* root_ = nullptr;
  struct chunk;
  chunk* chunks_ = nullptr;  // the newest first
  char* at_ = nullptr;
  char* end_ = nullptr;
  char* grow_ = nullptr;  // the large string that grew last, in a chunk of its own
  size_t growCap_ = 0;
  struct names;
  std::unique_ptr<names> names_;
};

struct Limits {
  int64_t MaxBytes = int64_t{64} << 20;  // 1 GiB at most, whatever is asked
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
