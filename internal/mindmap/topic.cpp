/*
 * Carries out lookup, edits, copying and teardown on a tree of topics addressed by paths of
 * indexes. One index space serves both lists of a topic: its children come first and its summaries
 * after them, so the path of a summary shifts whenever a child is added or removed. The edits
 * resolve the parent from the path, change its lists and return a path to go on with, plus whether
 * anything was done. Ranges of summaries are kept in step by insertChild and removeChild. The
 * walks use explicit lists instead of recursion, so a deep tree does not exhaust the call stack.
 */
#include "internal/mindmap/topic.h"

#include <algorithm>
#include <atomic>

namespace plenith::mindmap {

uint64_t NewInkGen() {
  static std::atomic<uint64_t> next{0};
  // Relaxed order is enough: callers on different threads need distinct numbers, not an ordering
  // of other memory. The first number is 1.
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---- Path ----

Path Path::Parent() const {
  if (steps_.empty()) return {};
  return Path(std::vector<int64_t>(steps_.begin(), steps_.end() - 1));
}

Path Path::Child(int64_t index) const {
  std::vector<int64_t> s(steps_);
  s.push_back(index);
  return Path(std::move(s));
}

bool Path::HasPrefix(const Path& prefix) const {
  // The size test must come first, since std::equal would otherwise read past the end of the
  // shorter path. A path is a prefix of itself, which Relocate relies on.
  return prefix.steps_.size() <= steps_.size() &&
         std::equal(prefix.steps_.begin(), prefix.steps_.end(), steps_.begin());
}

std::string Path::Text() const {
  std::string s = "[";
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (i > 0) s += ' ';
    s += std::to_string(steps_[i]);
  }
  return s + "]";
}

// ---- lifetime ----

Topic::Topic(Topic&&) noexcept = default;
Topic& Topic::operator=(Topic&&) noexcept = default;

namespace {

// Moves the topics t owns into the list, leaving t without children and summaries.
void takeOwned(Topic& t, std::vector<std::unique_ptr<Topic>>& into) {
  for (auto& c : t.Children) into.push_back(std::move(c));
  for (auto& s : t.Summaries) into.push_back(std::move(s.Topic));
  t.Children.clear();
  t.Summaries.clear();
}

int64_t childCount(const Topic& t) { return int64_t(t.Children.size()); }

// The topic at index i of t's children and summaries, or null.
const Topic* stepInto(const Topic& t, int64_t i) {
  // With 3 children and 2 summaries, 0 to 2 give children, 3 and 4 give the topics of the
  // summaries, and 5 gives null.
  int64_t nc = childCount(t);
  if (i < 0) return nullptr;
  if (i < nc) return t.Children[size_t(i)].get();
  if (i - nc < int64_t(t.Summaries.size())) return t.Summaries[size_t(i - nc)].Topic.get();
  return nullptr;
}

}  // namespace

// Flattens the subtree first. Each topic loses its children and summaries before its pointer goes
// out of scope, so the nested destructor call returns at its first line instead of descending.
Topic::~Topic() {
  if (Children.empty() && Summaries.empty()) return;
  std::vector<std::unique_ptr<Topic>> pending;
  takeOwned(*this, pending);
  while (!pending.empty()) {
    std::unique_ptr<Topic> t = std::move(pending.back());
    pending.pop_back();
    if (t) takeOwned(*t, pending);
  }
}

// ---- queries ----

const Topic* Topic::At(const Path& p) const {
  const Topic* t = this;
  for (int64_t i : p.steps()) {
    t = stepInto(*t, i);
    if (t == nullptr) return nullptr;
  }
  return t;
}

Topic* Topic::At(const Path& p) { return const_cast<Topic*>(std::as_const(*this).At(p)); }

bool Topic::IsSummary(const Path& p) const {
  if (p.empty()) return false;
  const Topic* parent = At(p.Parent());
  // The index test alone would accept an index past the last summary; stepInto rules that out.
  return parent != nullptr && p.back() >= childCount(*parent) &&
         stepInto(*parent, p.back()) != nullptr;
}

// The returned pointer points into the owner's vector, so adding or removing a summary there can
// invalidate it.
std::pair<Summary*, Topic*> Topic::SummaryAt(const Path& p) {
  if (!IsSummary(p)) return {nullptr, nullptr};
  Topic* owner = At(p.Parent());
  return {&owner->Summaries[size_t(p.back() - childCount(*owner))], owner};
}

// Counts descendants reached through children; this topic itself, summary topics and whatever
// hangs below them are left out.
int64_t Topic::Count() const {
  int64_t n = 0;
  std::vector<const Topic*> pending{this};
  while (!pending.empty()) {
    const Topic* t = pending.back();
    pending.pop_back();
    n += childCount(*t);
    for (const auto& c : t->Children) pending.push_back(c.get());
  }
  return n;
}

// Depth-first search in which path holds one step fewer than stack, because the frame of this
// topic has no step. That is why path may already be empty when the last frame is popped.
std::pair<Path, bool> Topic::PathOf(const Topic* target) const {
  if (target == this) return {Path{}, true};
  struct frame {
    const Topic* t;
    int64_t next;
  };
  std::vector<frame> stack{{this, 0}};
  std::vector<int64_t> path;
  while (!stack.empty()) {
    frame& f = stack.back();
    int64_t i = f.next++;
    const Topic* c = stepInto(*f.t, i);
    if (c == nullptr) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    path.push_back(i);
    if (c == target) return {Path(std::move(path)), true};
    stack.push_back({c, 0});
  }
  return {Path{}, false};
}

// Searches children lists only, so the result is null for this topic itself and for a summary
// topic.
Topic* Topic::Parent(const Topic* target) {
  std::vector<Topic*> pending{this};
  while (!pending.empty()) {
    Topic* t = pending.back();
    pending.pop_back();
    for (const auto& c : t->Children) {
      if (c.get() == target) return t;
      pending.push_back(c.get());
    }
  }
  return nullptr;
}

// The index of the first-level child is the default, and a Color set deeper down overrides it,
// stored one higher than the result. For path [2 0] without any Color the result is 2; if the last
// topic has Color 5 it is 4. A step that leads nowhere ends the walk with the color found so far.
int64_t Topic::ColorAt(const Path& p) const {
  int64_t color = -1;
  const Topic* t = this;
  for (size_t k = 0; k < p.size(); ++k) {
    int64_t i = p[k];
    const Topic* next = stepInto(*t, i);
    if (next == nullptr) break;
    if (k == 0 && i < childCount(*t)) color = i;
    if (next->Color > 0) color = next->Color - 1;
    t = next;
  }
  return color;
}

// ---- summary upkeep ----

void Topic::insertChild(int64_t i, std::unique_ptr<Topic> t) {
  Children.insert(Children.begin() + i, std::move(t));
  // A range 1-3 becomes 2-4 for an insert at 1, grows to 1-4 for one at 2, and stays as it is for
  // one at 4.
  for (Summary& s : Summaries) {
    if (s.From < i) {
      if (s.To >= i) ++s.To;
    } else {
      ++s.From;
      ++s.To;
    }
  }
}

std::unique_ptr<Topic> Topic::removeChild(int64_t i) {
  std::unique_ptr<Topic> t = std::move(Children[size_t(i)]);
  Children.erase(Children.begin() + i);
  // A range 1-3 becomes 0-2 when child 0 goes and 1-2 when child 2 goes. A range 2-2 that loses
  // child 2 becomes 2-1 and is dropped below, together with its topic.
  for (Summary& s : Summaries) {
    if (i < s.From) {
      --s.From;
      --s.To;
    } else if (i <= s.To) {
      --s.To;
    }
  }
  std::erase_if(Summaries, [](const Summary& s) { return s.To < s.From; });
  return t;
}

// ---- edits ----

std::pair<Path, bool> Topic::AddChild(const Path& p, std::string text) {
  Topic* t = At(p);
  if (t == nullptr || IsSummary(p)) return {p, false};
  t->Folded = false;
  t->Children.push_back(std::make_unique<Topic>(std::move(text)));
  return {p.Child(childCount(*t) - 1), true};
}

std::pair<Path, bool> Topic::AddSibling(const Path& p, std::string text) {
  if (p.empty()) return AddChild(p, std::move(text));
  Path up = p.Parent();
  Topic* parent = At(up);
  int64_t i = p.back();
  if (parent == nullptr || i < 0 || i >= childCount(*parent)) return {p, false};
  auto t = std::make_unique<Topic>(std::move(text));
  t->Left = parent->Children[size_t(i)]->Left;
  parent->insertChild(i + 1, std::move(t));
  return {up.Child(i + 1), true};
}

std::pair<Path, bool> Topic::AddSummary(const Path& first, const Path& last, std::string text) {
  if (first.empty() || first.size() != last.size()) return {first, false};
  Path up = first.Parent();
  // Equal length and a shared parent path make the two siblings; they may come in either order.
  if (!last.HasPrefix(up) || IsSummary(first) || IsSummary(last)) return {first, false};
  Topic* parent = At(up);
  if (parent == nullptr) return {first, false};
  int64_t lo = std::min(first.back(), last.back()), hi = std::max(first.back(), last.back());
  if (lo < 0 || hi >= childCount(*parent)) return {first, false};
  parent->Folded = false;
  parent->Summaries.push_back({lo, hi, std::make_unique<Topic>(std::move(text))});
  return {up.Child(childCount(*parent) + int64_t(parent->Summaries.size()) - 1), true};
}

std::pair<Path, bool> Topic::Remove(const Path& p) {
  if (p.empty()) return {p, false};
  Path up = p.Parent();
  Topic* parent = At(up);
  int64_t i = p.back(), nc = parent ? childCount(*parent) : 0;
  if (parent == nullptr || i < 0) return {p, false};
  if (i < nc) {
    parent->removeChild(i);
    // nc is the count before the removal. The path returned names the next sibling, which has
    // moved into the gap, else the previous one, else the parent.
    if (i < nc - 1) return {up.Child(i), true};
    if (i > 0) return {up.Child(i - 1), true};
    return {up, true};
  }
  if (i - nc >= int64_t(parent->Summaries.size())) return {p, false};
  auto at = parent->Summaries.begin() + (i - nc);
  // Read before the erase, which invalidates the iterator. The last child of the range is where
  // the caller goes on.
  int64_t to = at->To;
  parent->Summaries.erase(at);
  return {up.Child(to), true};
}

std::pair<Path, bool> Topic::Move(const Path& p, int64_t delta) {
  if (p.empty()) return {p, false};
  Path up = p.Parent();
  Topic* parent = At(up);
  if (parent == nullptr) return {p, false};
  int64_t i = p.back(), j = i + delta, nc = childCount(*parent);
  if (i < 0 || i >= nc || j < 0 || j >= nc) return {p, false};
  // Exchanges two children without touching summary ranges, which keep covering the same
  // positions.
  std::swap(parent->Children[size_t(i)], parent->Children[size_t(j)]);
  return {up.Child(j), true};
}

std::pair<Path, bool> Topic::Relocate(const Path& p, const Path& to, int64_t index) {
  // A destination at or below the topic is refused, since the topic would end up owning itself.
  if (p.empty() || to.HasPrefix(p) || IsSummary(p) || IsSummary(to)) return {p, false};
  Topic* t = At(p);
  Topic* from = At(p.Parent());
  Topic* dest = At(to);
  if (t == nullptr || from == nullptr || dest == nullptr) return {p, false};
  int64_t old = p.back();
  std::unique_ptr<Topic> moved = from->removeChild(old);
  // index counts positions with the topic still in place: moving A in A B C to index 2 becomes 1
  // after the removal and gives B A C.
  if (dest == from && old < index) --index;
  index = std::clamp<int64_t>(index, 0, childCount(*dest));
  dest->insertChild(index, std::move(moved));
  dest->Folded = false;
  // Searched anew, because the removal may have shifted steps within the destination path.
  return {PathOf(t).first, true};
}

Detached Topic::Detach(const Topic* t) {
  Topic* parent = Parent(t);
  if (parent == nullptr) return {};
  auto it = std::find_if(parent->Children.begin(), parent->Children.end(),
                         [t](const auto& c) { return c.get() == t; });
  int64_t i = it - parent->Children.begin();
  return {parent, i, parent->removeChild(i), true};
}

void Topic::Insert(int64_t index, std::unique_ptr<Topic> t) {
  insertChild(std::clamp<int64_t>(index, 0, childCount(*this)), std::move(t));
  Folded = false;
}

// ---- copying ----

namespace {

// Leaves children and summaries to Clone. A field added to Topic has to be added here too, or
// copies lose it.
std::unique_ptr<Topic> copyFields(const Topic& s) {
  auto t = std::make_unique<Topic>(s.Text);
  t->Type = s.Type;
  t->HandwritingWidth = s.HandwritingWidth;
  t->Strokes = s.Strokes;
  t->Folded = s.Folded;
  t->Left = s.Left;
  t->Image = s.Image;
  t->ImageWidth = s.ImageWidth;
  t->Icon = s.Icon;
  t->Color = s.Color;
  return t;
}

}  // namespace

std::pair<std::unique_ptr<Topic>, std::unordered_map<const Topic*, const Topic*>> Topic::Clone()
    const {
  // Maps each copy back to its source. The keys stay valid while the vectors grow, as the topics
  // live on the heap behind unique_ptr.
  std::unordered_map<const Topic*, const Topic*> from;
  std::unique_ptr<Topic> root = copyFields(*this);
  from[root.get()] = this;
  std::vector<std::pair<const Topic*, Topic*>> pending{{this, root.get()}};
  while (!pending.empty()) {
    auto [src, dst] = pending.back();
    pending.pop_back();
    dst->Children.reserve(src->Children.size());
    for (const auto& c : src->Children) {
      dst->Children.push_back(copyFields(*c));
      from[dst->Children.back().get()] = c.get();
      pending.push_back({c.get(), dst->Children.back().get()});
    }
    for (const Summary& s : src->Summaries) {
      if (!s.Topic) continue;
      dst->Summaries.push_back({s.From, s.To, copyFields(*s.Topic)});
      from[dst->Summaries.back().Topic.get()] = s.Topic.get();
      pending.push_back({s.Topic.get(), dst->Summaries.back().Topic.get()});
    }
  }
  return {std::move(root), std::move(from)};
}

}  // namespace plenith::mindmap
