// The mind-map tree: topics with their children, summaries and handwriting, the paths that
// address them, the outline text a mind-map card stores them in (Parse, Markdown) and the
// edits the canvas makes on a tree. A card's text is the only copy of its map: every change
// parses it, edits the tree and writes the whole text back. UI thread only.
//
// Trees may be as deep as the text is indented: nothing here recurses on depth, and reading,
// writing, copying and destroying a tree take time near-linear in its number of lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/doc/list.h"
#include "internal/doc/types.h"

namespace plenith::mindmap {

class Topic;
struct Detached;

// The steps from the root to a topic: at each step an index below the number of children
// selects that child, an index at or past it the summary at index minus that number. The
// empty path is the root.
class Path {
 public:
  Path() = default;
  Path(std::initializer_list<int64_t> steps) : steps_(steps) {}
  explicit Path(std::vector<int64_t> steps) : steps_(std::move(steps)) {}

  bool Equal(const Path& o) const { return steps_ == o.steps_; }
  // All but the last step; the empty path stays empty.
  Path Parent() const;
  // A new path with the index appended.
  Path Child(int64_t index) const;
  // At least as long as the prefix and beginning with it.
  bool HasPrefix(const Path& prefix) const;

  // The steps in square brackets separated by blanks: "[0 2]", "[]" for the root.
  std::string Text() const;

  bool empty() const { return steps_.empty(); }
  size_t size() const { return steps_.size(); }
  int64_t operator[](size_t i) const { return steps_[i]; }
  int64_t back() const { return steps_.back(); }
  const std::vector<int64_t>& steps() const { return steps_; }
  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::vector<int64_t> steps_;
};

// One handwriting stroke, in the coordinates of the topic's handwriting area. The lists are
// shared and never changed. Gen names the point list: a stroke read or drawn takes a new one
// (NewInkGen) and copies keep it, so that the ink painter's cache keys the stroke by it.
struct InkStroke {
  doc::List<float> Points;  // flat x, y pairs
  double Width = 0;
  std::string Color;
  doc::PenKind Pen;
  doc::List<float> Pressure;  // one per point, or none
  uint64_t Gen = 0;           // not part of the stroke's value
  friend bool operator==(const InkStroke& a, const InkStroke& b) {
    return a.Points.Items() == b.Points.Items() && a.Width == b.Width && a.Color == b.Color &&
           a.Pen == b.Pen && a.Pressure.Items() == b.Pressure.Items();
  }
};

// A generation number never handed out before in this process (never 0); any thread.
uint64_t NewInkGen();

// A bracket over the children From..To (inclusive) of its owner, with the topic shown beyond it.
struct Summary {
  int64_t From = 0;
  int64_t To = 0;
  std::unique_ptr<mindmap::Topic> Topic;
};

// One node of the map. Topics own their children and summary topics; a tree is copied only by
// Clone, and the operations that go by identity (PathOf, Parent, Detach) compare addresses.
class Topic {
 public:
  std::string Text;  // may hold line feeds
  std::string Type;  // "" or "handwriting"
  double HandwritingWidth = 0;
  std::vector<InkStroke> Strokes;
  std::vector<std::unique_ptr<Topic>> Children;
  bool Folded = false;
  bool Left = false;  // a child of the root whose branch grows on the left
  std::string Image;  // asset ID of the picture shown in the topic
  double ImageWidth = 0;
  std::string Icon;
  int64_t Color = 0;  // 1-based into the branch palette; 0 inherits
  std::vector<Summary> Summaries;

  Topic() = default;
  explicit Topic(std::string text) : Text(std::move(text)) {}
  Topic(const Topic&) = delete;
  Topic& operator=(const Topic&) = delete;
  Topic(Topic&&) noexcept;
  Topic& operator=(Topic&&) noexcept;
  // Frees the subtree without recursion.
  ~Topic();

  // The outline text of this topic and everything below it, this topic at depth 0.
  std::string Markdown() const;

  // ---- queries on a root ----
  Topic* At(const Path& p);
  const Topic* At(const Path& p) const;
  bool IsSummary(const Path& p) const;
  // The summary record and its owner when IsSummary holds, else both null.
  std::pair<Summary*, Topic*> SummaryAt(const Path& p);
  // Descendants through Children (summary topics and their subtrees not counted).
  int64_t Count() const;
  // Depth-first by identity, children before summaries.
  std::pair<Path, bool> PathOf(const Topic* t) const;
  // The topic whose Children hold t, searched through Children only.
  Topic* Parent(const Topic* t);
  // The 0-based branch colour index of the topic at the path, or -1.
  int64_t ColorAt(const Path& p) const;

  // ---- edits on a root: the path to select afterwards, and whether anything changed ----
  std::pair<Path, bool> AddChild(const Path& p, std::string text);
  std::pair<Path, bool> AddSibling(const Path& p, std::string text);
  std::pair<Path, bool> AddSummary(const Path& first, const Path& last, std::string text);
  std::pair<Path, bool> Remove(const Path& p);
  std::pair<Path, bool> Move(const Path& p, int64_t delta);
  std::pair<Path, bool> Relocate(const Path& p, const Path& parent, int64_t index);
  // Takes t out of its parent's children, handing it back with its parent and former index;
  // Ok is false, and nothing changed, when t has no parent.
  Detached Detach(const Topic* t);
  // Inserts t as child at the clamped index and unfolds this topic.
  void Insert(int64_t index, std::unique_ptr<Topic> t);

  // A deep copy, and each copied topic (summary topics included) mapped to its original.
  std::pair<std::unique_ptr<Topic>, std::unordered_map<const Topic*, const Topic*>> Clone() const;

 private:
  void insertChild(int64_t i, std::unique_ptr<Topic> t);
  std::unique_ptr<Topic> removeChild(int64_t i);
};

// What Detach took out, with where it was.
struct Detached {
  mindmap::Topic* Parent = nullptr;
  int64_t Index = 0;
  std::unique_ptr<mindmap::Topic> Topic;
  bool Ok = false;
};

// Reads an outline text. Never fails: any text gives a root ("中心主题" when it has no line).
std::unique_ptr<Topic> Parse(std::string_view text);

// The root of a text without lines, stored and shown literally in every language.
inline constexpr std::string_view DefaultRootText = "中心主题";

}  // namespace plenith::mindmap
