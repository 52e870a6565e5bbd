// The persistent, height-balanced sequence that holds a rich text's paragraph records. Every
// operation makes new nodes and leaves the old ones alone, so two texts that differ in a few
// paragraphs share every other node. Leaves hold 1 to 32 records; a leaf split off another
// shares its record storage, and nothing ever writes into storage after a leaf is made.
#pragma once

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace vexo::ui::richtext::detail {

inline constexpr int64_t kSeqLeaf = 32;

template <class T>
struct seqNode;
// The empty sequence is the null pointer.
template <class T>
using seqPtr = std::shared_ptr<const seqNode<T>>;

template <class T>
struct seqNode {
  seqPtr<T> left;   // absent in a leaf
  seqPtr<T> right;  // absent in a leaf
  // A leaf's records: [off, off + n) of the shared storage.
  std::shared_ptr<const std::vector<T>> store;
  int64_t off = 0;
  int64_t n = 0;
  int64_t height = 0;

  bool leaf() const { return left == nullptr; }
  std::span<const T> items() const {
    if (!store) return {};
    return std::span<const T>(store->data() + off, static_cast<size_t>(n));
  }
};

template <class T>
int64_t seqHeight(const seqPtr<T>& t) {
  return t ? t->height : 0;
}

template <class T>
int64_t seqLen(const seqPtr<T>& t) {
  return t ? t->n : 0;
}

// Takes the list's storage over; absent for an empty list.
template <class T>
seqPtr<T> seqLeaf(std::vector<T> items) {
  if (items.empty()) return nullptr;
  auto node = std::make_shared<seqNode<T>>();
  node->n = static_cast<int64_t>(items.size());
  node->height = 1;
  // Made as a mutable vector, so that seqUpdateOwned may change it while nothing shares it.
  node->store = std::make_shared<std::vector<T>>(std::move(items));
  return node;
}

template <class T>
seqPtr<T> seqLeafOf(const std::shared_ptr<const std::vector<T>>& store, int64_t off, int64_t n) {
  if (n <= 0) return nullptr;
  auto node = std::make_shared<seqNode<T>>();
  node->store = store;
  node->off = off;
  node->n = n;
  node->height = 1;
  return node;
}

template <class T>
seqPtr<T> seqBranch(seqPtr<T> a, seqPtr<T> b) {
  if (!a) return b;
  if (!b) return a;
  auto node = std::make_shared<seqNode<T>>();
  node->n = a->n + b->n;
  node->height = 1 + std::max(a->height, b->height);
  node->left = std::move(a);
  node->right = std::move(b);
  return node;
}

template <class T>
seqPtr<T> seqBuildMoving(std::span<T> items) {
  if (items.empty()) return nullptr;
  if (static_cast<int64_t>(items.size()) <= kSeqLeaf) {
    return seqLeaf(std::vector<T>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
  }
  size_t half = items.size() / 2;
  return seqBranch(seqBuildMoving(items.first(half)), seqBuildMoving(items.subspan(half)));
}

template <class T>
seqPtr<T> seqBuild(std::vector<T> items) {
  if (static_cast<int64_t>(items.size()) <= kSeqLeaf) return seqLeaf(std::move(items));
  return seqBuildMoving(std::span<T>(items));
}

// The index must be in range.
template <class T>
const T& seqAt(const seqPtr<T>& t, int64_t i) {
  const seqNode<T>* node = t.get();
  while (!node->leaf()) {
    if (i < node->left->n) {
      node = node->left.get();
    } else {
      i -= node->left->n;
      node = node->right.get();
    }
  }
  return (*node->store)[static_cast<size_t>(node->off + i)];
}

// Visits (base + index, record) from index `from` on; false when the visitor stopped it.
template <class T, class F>
bool seqWalk(const seqPtr<T>& t, int64_t from, int64_t base, F&& visit) {
  if (!t || from >= t->n) return true;
  if (t->leaf()) {
    std::span<const T> items = t->items();
    for (int64_t k = std::max<int64_t>(from, 0); k < t->n; k++) {
      if (!visit(base + k, items[static_cast<size_t>(k)])) return false;
    }
    return true;
  }
  int64_t ln = t->left->n;
  if (from < ln && !seqWalk(t->left, from, base, visit)) return false;
  return seqWalk(t->right, from - ln, base + ln, visit);
}

template <class T, class F>
bool seqEach(const seqPtr<T>& t, int64_t from, F&& visit) {
  return seqWalk(t, from, 0, std::forward<F>(visit));
}

// At most one rotation at the top of an interior node.
template <class T>
seqPtr<T> seqBalance(const seqPtr<T>& t) {
  int64_t lh = seqHeight(t->left), rh = seqHeight(t->right);
  if (lh - rh > 1) {
    seqPtr<T> l = t->left;
    if (seqHeight(l->left) < seqHeight(l->right)) {
      l = seqBranch(seqBranch(l->left, l->right->left), l->right->right);
    }
    return seqBranch(l->left, seqBranch(l->right, t->right));
  }
  if (rh - lh > 1) {
    seqPtr<T> r = t->right;
    if (seqHeight(r->right) < seqHeight(r->left)) {
      r = seqBranch(r->left->left, seqBranch(r->left->right, r->right));
    }
    return seqBranch(seqBranch(t->left, r->left), r->right);
  }
  return t;
}

template <class T>
seqPtr<T> seqJoin(const seqPtr<T>& a, const seqPtr<T>& b) {
  if (!a) return b;
  if (!b) return a;
  if (a->leaf() && b->leaf() && a->n + b->n <= kSeqLeaf) {
    std::vector<T> items;
    items.reserve(static_cast<size_t>(a->n + b->n));
    for (const T& x : a->items()) items.push_back(x);
    for (const T& x : b->items()) items.push_back(x);
    return seqLeaf(std::move(items));
  }
  if (seqHeight(b) + 1 < seqHeight(a)) return seqBalance(seqBranch(a->left, seqJoin(a->right, b)));
  if (seqHeight(a) + 1 < seqHeight(b)) return seqBalance(seqBranch(seqJoin(a, b->left), b->right));
  return seqBranch(a, b);
}

// (the first i records, the rest)
template <class T>
std::pair<seqPtr<T>, seqPtr<T>> seqSplit(const seqPtr<T>& t, int64_t i) {
  if (!t) return {nullptr, nullptr};
  if (i <= 0) return {nullptr, t};
  if (i >= t->n) return {t, nullptr};
  if (t->leaf()) return {seqLeafOf(t->store, t->off, i), seqLeafOf(t->store, t->off + i, t->n - i)};
  int64_t ln = t->left->n;
  if (i < ln) {
    auto [a, b] = seqSplit(t->left, i);
    return {a, seqJoin(b, t->right)};
  }
  auto [a, b] = seqSplit(t->right, i - ln);
  return {seqJoin(t->left, a), b};
}

// Records [i, j) replaced by those of another sequence.
template <class T>
seqPtr<T> seqReplaceWith(const seqPtr<T>& t, int64_t i, int64_t j, const seqPtr<T>& items) {
  auto [a, rest] = seqSplit(t, i);
  seqPtr<T> c = seqSplit(rest, j - i).second;
  return seqJoin(seqJoin(a, items), c);
}

// Records [i, j) replaced by the list.
template <class T>
seqPtr<T> seqReplace(const seqPtr<T>& t, int64_t i, int64_t j, std::vector<T> items) {
  return seqReplaceWith(t, i, j, seqBuild(std::move(items)));
}

// Whether nothing but this pointer holds any node or record storage of the tree.
template <class T>
bool seqOwned(const seqPtr<T>& t) {
  if (!t) return true;
  if (t.use_count() != 1) return false;
  if (t->leaf()) return t->store.use_count() == 1;
  return seqOwned(t->left) && seqOwned(t->right);
}

// Changes records [from, to) where they are. Only for a tree that seqOwned holds: no other
// sequence can see the change.
template <class T, class F>
void seqUpdateOwned(const seqPtr<T>& t, int64_t from, int64_t to, F&& f) {
  if (!t || to <= 0 || from >= t->n) return;
  if (t->leaf()) {
    auto& items = const_cast<std::vector<T>&>(*t->store);  // made mutable by seqLeaf
    for (int64_t k = std::max<int64_t>(from, 0); k < std::min(to, t->n); k++) {
      f(items[static_cast<size_t>(t->off + k)]);
    }
    return;
  }
  int64_t ln = t->left->n;
  seqUpdateOwned(t->left, from, to, f);
  seqUpdateOwned(t->right, from - ln, to - ln, f);
}

// A sequence made a record at a time, a leaf at a time: the records are never all in one
// list, which would hold them twice while the leaves are made (and more as it grows).
template <class T>
class seqBuilder {
 public:
  void push(T item) {
    if (cur_.empty()) cur_.reserve(static_cast<size_t>(kSeqLeaf));
    cur_.push_back(std::move(item));
    if (static_cast<int64_t>(cur_.size()) == kSeqLeaf) {
      leaves_.push_back(seqLeaf(std::move(cur_)));
      cur_ = {};
    }
  }
  bool empty() const { return cur_.empty() && leaves_.empty(); }
  const T& back() const { return cur_.empty() ? leaves_.back()->items().back() : cur_.back(); }
  seqPtr<T> finish() {
    if (!cur_.empty()) leaves_.push_back(seqLeaf(std::move(cur_)));
    cur_ = {};
    seqPtr<T> t = join(0, leaves_.size());
    leaves_.clear();
    return t;
  }

 private:
  // Halving keeps the tree balanced, as seqBuild's is.
  seqPtr<T> join(size_t i, size_t j) {
    if (i == j) return nullptr;
    if (j - i == 1) return leaves_[i];
    size_t m = i + (j - i) / 2;
    return seqBranch(join(i, m), join(m, j));
  }

  std::vector<T> cur_;
  std::vector<seqPtr<T>> leaves_;
};

}  // namespace vexo::ui::richtext::detail
