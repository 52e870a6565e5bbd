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
#include <functional>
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
// own, and a tree of any depth is freed without recursion. A node is 32 bytes: its links are
// 32-bit numbers that the tree resolves (Parent, First, Next, Last of Tree), and an element's
// name and attributes are one record, shared by all elements of that name without attributes
// and by the copies the adoption agency makes.
struct Node {
  html::Kind Kind = html::Kind::Element;
  Namespace NS = Namespace::HTML;

  // Elements: the lower-case name; doctypes: the name; else "".
  std::string_view Tag() const {
    if ((Kind != html::Kind::Element && Kind != html::Kind::Doctype) || !p_) return {};
    return static_cast<const shape*>(p_)->tag;
  }
  // Text and comments; else "".
  std::string_view Data() const {
    if (Kind != html::Kind::Text && Kind != html::Kind::Comment) return {};
    if (short_) return {reinterpret_cast<const char*>(&p_), short_ - 1u};
    if (!p_) return {};
    auto* len = static_cast<const uint32_t*>(p_);
    return {reinterpret_cast<const char*>(len + 1), *len};
  }
  // In source order, first of each name.
  std::span<const AttrView> Attrs() const {
    if (Kind != html::Kind::Element || !p_) return {};
    const shape* s = static_cast<const shape*>(p_);
    return {s->attrs, s->count};
  }
  // The value of the first attribute of that name (lower case), or "".
  std::string_view Attr(std::string_view name) const;
  bool Has(std::string_view name) const;

 private:
  friend class Tree;
  struct shape {
    std::string_view tag;
    const AttrView* attrs;
    size_t count;
  };
  uint8_t marks_ = 0;   // for a reader during the parse
  uint8_t short_ = 0;   // text and comments of up to 8 bytes: the length + 1, the bytes in p_
  uint32_t self_ = 0;  // 0 is no node
  uint32_t parent_ = 0, first_ = 0, next_ = 0;
  uint32_t prev_ = 0;  // the first child's is the last child
  // Elements and doctypes: a shape; longer text and comments: the length, then the bytes.
  const void* p_ = nullptr;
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

  // The links; nullptr where there is none.
  Node* Parent(const Node* n) const { return at(n->parent_); }
  Node* First(const Node* n) const { return at(n->first_); }
  Node* Next(const Node* n) const { return at(n->next_); }
  Node* Last(const Node* n) const { return n->first_ ? at(at(n->first_)->prev_) : nullptr; }

  // ---- reading while the parse runs (Parse with a reader) ----
  // Between reads the parser may still change its open elements, what holds them, and the
  // last text of an open element. A reader takes what is settled out of the tree in document
  // order, and the nodes it takes are made again for what follows.

  // Whether the node, its subtree and its place will not change any more; asked of a child of
  // an element that Placed answered for.
  bool Settled(const Node* n) const {
    if (n->marks_ & kPinned) return false;
    // The last text of an open element grows with the text that follows.
    if (n->Kind == Kind::Text && !n->next_) {
      const Node* p = at(n->parent_);
      return !p || !(p->marks_ & kPinned);
    }
    return true;
  }
  // Whether the element is open and nothing will move it: children are only appended after
  // those it has. Its attributes may still grow (html's and body's, by another start tag).
  bool Placed(const Node* n) const { return n->marks_ & kPlaced; }
  // Detaches the node; its subtree's nodes are made again, but those the parser still holds.
  void Take(Node* n);

  // ---- building ----
  // The first node made is the root.
  Node* make(Kind k);
  // Nodes made so far, those made again included.
  uint64_t Made() const { return made_; }
  // An element's or doctype's name, without attributes.
  void setTag(Node* n, std::string_view tag);
  void setData(Node* n, std::string_view data);
  void appendData(Node* n, std::string_view more);
  // After setTag.
  template <class A>
  void setAttrs(Node* n, std::span<const A> attrs) {
    if (attrs.empty()) return;
    AttrView* v = newAttrs(n, attrs.size());
    for (size_t i = 0; i < attrs.size(); i++) v[i] = {copy(attrs[i].Name), copy(attrs[i].Value)};
  }
  // The name and attributes of another element, shared.
  void setLike(Node* n, const Node* from) { n->p_ = from->p_; }
  // Appends the attributes whose names the node does not have yet.
  void mergeAttrs(Node* n, std::span<const Attribute> attrs);
  void append(Node* parent, Node* child);
  void detach(Node* n);
  // The marks a reader goes by, made again before each read: clearMarks, then open, pin and
  // keep for all the parser holds.
  void clearMarks();
  // On the parser's stack; placed when no open formatting element is below it.
  void open(Node* n, bool placed);
  // The node and its ancestors are not settled (and not made again).
  void pin(Node* n);
  // Held by the parser: it may be taken out of the tree, but is never made again.
  void keep(Node* n);

 private:
  static constexpr uint8_t kPlaced = 1, kPinned = 2, kKept = 4, kListed = 8;
  void mark(Node* n, uint8_t m);
  // appendData of a string in the arena.
  void appendLong(Node* n, std::string_view more);
  void release(Node* n);
  static constexpr uint32_t kBlockBits = 11;  // nodes in blocks of 2,048 (64 KiB)
  Node* at(uint32_t i) const {
    return i ? &nodes_[i >> kBlockBits][i & ((uint32_t{1} << kBlockBits) - 1)] : nullptr;
  }
  // Room for count attributes in a new shape for n, of n's name.
  AttrView* newAttrs(Node* n, size_t count);
  std::string_view copy(std::string_view s);
  // size bytes at alignment 8, in the current chunk or a new one; large ones in their own.
  void* alloc(size_t size);

  Node* root_ = nullptr;
  std::vector<Node*> nodes_;  // blocks; node 0 is none
  uint32_t count_ = 0;        // nodes made, with node 0
  uint32_t free_ = 0;         // nodes to make again, linked by next_
  uint64_t made_ = 0;
  std::vector<Node*> marked_, taking_;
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
  int64_t MaxBytes = int64_t{64} << 20;  // 1 GiB at most, whatever is asked: nodes are numbered in 32 bits
  int64_t MaxDepth = 1024;  // open elements
};

inline const base::Error& ErrTooLarge = base::NewSentinel("html: input too large");
inline const base::Error& ErrTooDeep = base::NewSentinel("html: elements nested too deeply");

// Parses a whole document. Invalid UTF-8 reads as U+FFFD, one for each maximal part of an
// invalid sequence as the standard's decoder reads it; CR LF and CR read as LF.
base::Result<std::unique_ptr<Tree>> Parse(std::string_view src, const Limits& limits = {});

// Parses as Parse does, handing the tree to `read` after about every `every` nodes made, for a
// reader that takes what is settled out of it while the parse goes on. The tree is whole at
// the end but for what was taken.
base::Result<std::unique_ptr<Tree>> Parse(std::string_view src, const Limits& limits,
                                          const std::function<void(Tree&)>& read,
                                          int64_t every = 1024);

// The tree in the text form of the html5lib test suite ("| <html>", two more spaces per
// level), for comparing with its dumps.
std::string Dump(const Tree& t);

}  // namespace vexo::html
