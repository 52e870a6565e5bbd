// An immutable list whose elements are shared between a document and its snapshots. Copying a
// List shares the elements; changing one means building a new List (copy on write). A List that
// was never filled is null, which the file format writes as null under always-written keys.
//
// A list is one pointer to a counted block, and every list filled with nothing shares one
// block: documents hold millions of lists, most of them null or empty.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace plenith::doc {

template <typename T>
class List {
 public:
  List() = default;
  List(std::initializer_list<T> items) : List(std::vector<T>(items)) {}
  explicit List(std::vector<T> items)
      : b_(items.empty() ? emptyBlock() : new block{{1}, std::move(items)}) {}
  List(const List& o) noexcept : b_(o.b_) { hold(); }
  List(List&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  List& operator=(List o) noexcept {
    std::swap(b_, o.b_);
    return *this;
  }
  ~List() { release(); }

  // True for a list that was never filled (as opposed to one filled with nothing).
  bool IsNull() const { return b_ == nullptr; }
  bool empty() const { return !b_ || b_->items.empty(); }
  size_t size() const { return b_ ? b_->items.size() : 0; }
  const T& operator[](size_t i) const { return b_->items[i]; }
  const T& front() const { return b_->items.front(); }
  const T& back() const { return b_->items.back(); }

  const std::vector<T>& Items() const { return b_ ? b_->items : emptyBlock()->items; }
  auto begin() const { return Items().begin(); }
  auto end() const { return Items().end(); }

  // A private copy of the elements, to build a changed list from.
  std::vector<T> Copy() const { return Items(); }

  // The shared storage, for identity checks: two lists with the same storage hold the same
  // elements without looking at them.
  const std::vector<T>* Storage() const { return b_ ? &b_->items : nullptr; }
  bool SameStorage(const List& other) const { return b_ == other.b_; }

 private:
  struct block {
    std::atomic<size_t> refs;
    const std::vector<T> items;
  };
  // Never freed: the lists that share it do not count themselves.
  static block* emptyBlock() {
    static block empty{{1}, {}};
    return &empty;
  }
  void hold() {
    if (b_ != nullptr && b_ != emptyBlock()) b_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (b_ == nullptr || b_ == emptyBlock()) return;
    if (b_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b_;
  }

  block* b_ = nullptr;
};

}  // namespace plenith::doc
