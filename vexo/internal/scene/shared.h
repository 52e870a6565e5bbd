// SharedArray is a vector whose copies share one buffer until one of them is written: the
// scene's side arrays, so that a rewritten scene (a folded one, a remembered one) shares what
// it leaves alone. Reads are those of a vector; every writing call first makes the buffer the
// array's own, copying it only while another array still shares it. Like a vector, one array
// object is written by one thread at a time; arrays sharing a buffer may live on any threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace vexo::scene {

template <typename T>
class SharedArray {
 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  SharedArray() = default;
  SharedArray(std::initializer_list<T> items)
      : p_(items.size() ? std::make_shared<std::vector<T>>(items) : nullptr) {}
  SharedArray(std::vector<T> items)
      : p_(items.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(items))) {}
  SharedArray& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }

  // Reading.
  size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return p_ ? p_->capacity() : 0; }
  const T* data() const { return p_ ? p_->data() : nullptr; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T* cbegin() const { return begin(); }
  const T* cend() const { return end(); }
  const T& operator[](size_t i) const { return (*p_)[i]; }
  const T& front() const { return p_->front(); }
  const T& back() const { return p_->back(); }
  operator std::span<const T>() const { return {data(), size()}; }
  // Whether both arrays read one buffer.
  bool Shares(const SharedArray& o) const { return p_ != nullptr && p_ == o.p_; }
  // Whether no other array shares this one's buffer, so writing it copies nothing.
  bool Unique() const {
    if (!p_) return true;
    if (p_.use_count() != 1) return false;
    // Pairs with the release in the other owners' drop of their share, so their reads of the
    // buffer happen before this owner's writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }

  // Writing.
  std::vector<T>& Edit() {
    if (!p_) {
      p_ = std::make_shared<std::vector<T>>();
    } else if (!Unique()) {
      p_ = std::make_shared<std::vector<T>>(*p_);
    }
    return *p_;
  }
  T* data() { return Edit().data(); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  T& operator[](size_t i) { return Edit()[i]; }
  T& front() { return Edit().front(); }
  T& back() { return Edit().back(); }
  void push_back(const T& v) { Edit().push_back(v); }
  void push_back(T&& v) { Edit().push_back(std::move(v)); }
  template <typename... A>
  T& emplace_back(A&&... a) {
    return Edit().emplace_back(std::forward<A>(a)...);
  }
  void reserve(size_t n) { Edit().reserve(n); }
  void resize(size_t n) { Edit().resize(n); }
  void pop_back() { Edit().pop_back(); }
  // Keeps the storage when it is the array's own; a shared buffer is let go, not copied.
  void clear() {
    if (Unique()) {
      if (p_) p_->clear();
    } else {
      p_.reset();
    }
  }
  template <typename It>
  void assign(It first, It last) {
    if (Unique()) {
      Edit().assign(first, last);
    } else {
      p_ = std::make_shared<std::vector<T>>(first, last);
    }
  }
  iterator insert(const_iterator at, const T& v) {
    size_t i = size_t(at - cbegin());
    auto& b = Edit();
    return b.data() + (b.insert(b.begin() + std::ptrdiff_t(i), v) - b.begin());
  }
  template <typename It>
  iterator insert(const_iterator at, It first, It last) {
    size_t i = size_t(at - cbegin());
    auto& b = Edit();
    return b.data() + (b.insert(b.begin() + std::ptrdiff_t(i), first, last) - b.begin());
  }
  iterator erase(const_iterator first, const_iterator last) {
    size_t i = size_t(first - cbegin()), j = size_t(last - cbegin());
    auto& b = Edit();
    return b.data() +
           (b.erase(b.begin() + std::ptrdiff_t(i), b.begin() + std::ptrdiff_t(j)) - b.begin());
  }

  friend bool operator==(const SharedArray& a, const SharedArray& b) {
    return a.p_ == b.p_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::shared_ptr<std::vector<T>> p_;
};

}  // namespace vexo::scene
