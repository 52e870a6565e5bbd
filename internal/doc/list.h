// An immutable list whose elements are shared between a document and its snapshots. Copying a
// List shares the elements; changing one means building a new List (copy on write). A List that
// was never filled is null, which the file format writes as null under always-written keys.
//
// A list is one pointer to a counted block, and every list filled with nothing shares one
// block: documents hold millions of lists, most of them null or empty.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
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

// A list of shared records cut into chunks of kChunk elements, each chunk a List of its own:
// replacing one element builds one new chunk and a new list of chunk pointers, and every other
// chunk stays shared with the lists it came from. Notebooks keep their sheets in one, so that a
// stroke on a deep sheet costs the same as one in a short notebook. Chunks are full but the
// last, so two lists of the same length split at the same places and compare chunk by chunk.
template <typename T>
class ChunkedList {
 public:
  static constexpr size_t kChunk = 32;

  ChunkedList() = default;
  ChunkedList(std::initializer_list<T> items) : ChunkedList(std::vector<T>(items)) {}
  explicit ChunkedList(const std::vector<T>& items) : chunks_(cut(items)) {}
  // From a plain list, keeping a null one null.
  ChunkedList(const List<T>& items)  // NOLINT(google-explicit-constructor)
      : chunks_(items.IsNull() ? List<List<T>>() : cut(items.Items())) {}

  bool IsNull() const { return chunks_.IsNull(); }
  bool empty() const { return chunks_.empty(); }
  size_t size() const {
    return chunks_.empty() ? 0 : (chunks_.size() - 1) * kChunk + chunks_.back().size();
  }
  const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  const T& front() const { return chunks_.front().front(); }
  const T& back() const { return chunks_.back().back(); }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    iterator() = default;
    iterator(const ChunkedList* l, size_t i) : l_(l), i_(i) {}
    const T& operator*() const { return (*l_)[i_]; }
    const T* operator->() const { return &(*l_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++i_;
      return was;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const ChunkedList* l_ = nullptr;
    size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  // A private copy of the elements, to build a changed list from.
  std::vector<T> Copy() const {
    std::vector<T> out;
    out.reserve(size());
    for (const auto& c : chunks_) out.insert(out.end(), c.begin(), c.end());
    return out;
  }

  // The same list with the element at i replaced; i must be inside the list.
  ChunkedList With(size_t i, T value) const {
    std::vector<List<T>> chunks = chunks_.Copy();
    std::vector<T> chunk = chunks[i / kChunk].Copy();
    chunk[i % kChunk] = std::move(value);
    chunks[i / kChunk] = List<T>(std::move(chunk));
    ChunkedList out;
    out.chunks_ = List<List<T>>(std::move(chunks));
    return out;
  }

  // The chunks, each shared with every list that holds it unchanged.
  const List<List<T>>& Chunks() const { return chunks_; }
  const std::vector<List<T>>* Storage() const { return chunks_.Storage(); }
  bool SameStorage(const ChunkedList& other) const { return chunks_.SameStorage(other.chunks_); }

 private:
  static List<List<T>> cut(const std::vector<T>& items) {
    std::vector<List<T>> chunks;
    chunks.reserve((items.size() + kChunk - 1) / kChunk);
    for (size_t at = 0; at < items.size(); at += kChunk) {
      const size_t end = std::min(items.size(), at + kChunk);
      chunks.emplace_back(std::vector<T>(items.begin() + std::ptrdiff_t(at),
                                         items.begin() + std::ptrdiff_t(end)));
    }
    return List<List<T>>(std::move(chunks));
  }

  List<List<T>> chunks_;
};

}  // namespace plenith::doc
