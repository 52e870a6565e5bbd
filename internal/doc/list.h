// An immutable list whose elements are shared between a document and its snapshots. Copying a
// List shares the elements; changing one means building a new List (copy on write). A List that
// was never filled is null, which the file format writes as null under always-written keys.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace plenith::doc {

template <typename T>
class List {
 public:
  List() = default;
  List(std::initializer_list<T> items) : p_(std::make_shared<const std::vector<T>>(items)) {}
  explicit List(std::vector<T> items)
      : p_(std::make_shared<const std::vector<T>>(std::move(items))) {}

  // True for a list that was never filled (as opposed to one filled with nothing).
  bool IsNull() const { return p_ == nullptr; }
  bool empty() const { return !p_ || p_->empty(); }
  size_t size() const { return p_ ? p_->size() : 0; }
  const T& operator[](size_t i) const { return (*p_)[i]; }
  const T& front() const { return p_->front(); }
  const T& back() const { return p_->back(); }

  const std::vector<T>& Items() const { return p_ ? *p_ : emptyItems(); }
  auto begin() const { return Items().begin(); }
  auto end() const { return Items().end(); }

  // A private copy of the elements, to build a changed list from.
  std::vector<T> Copy() const { return Items(); }

  // The shared storage, for identity checks: two lists with the same storage hold the same
  // elements without looking at them.
  const std::vector<T>* Storage() const { return p_.get(); }
  bool SameStorage(const List& other) const { return p_ == other.p_; }

 private:
  static const std::vector<T>& emptyItems() {
    static const std::vector<T> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<T>> p_;
};

}  // namespace plenith::doc
