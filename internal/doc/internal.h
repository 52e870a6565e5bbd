// Private to the package.
//
// IDSet: card IDs for telling whether a connection's ends exist, which reading a large document
// asks of every connection. It holds views of IDs kept elsewhere and finds them by hash: a sorted
// list read two scattered cards' bytes at every comparison and grew worse than linearly.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace plenith::doc::detail {

class IDSet {
 public:
  explicit IDSet(size_t expected) : slots_(std::bit_ceil(expected * 2 + 2)) {}

  void Add(std::string_view id) {
    size_t h = hash(id);
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      slot& s = slots_[i];
      if (!s.used) {
        s = {h, id, true};
        return;
      }
      if (s.hash == h && s.id == id) return;
    }
  }

  bool Contains(std::string_view id) const {
    size_t h = hash(id);
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      const slot& s = slots_[i];
      if (!s.used) return false;
      if (s.hash == h && s.id == id) return true;
    }
  }

 private:
  struct slot {
    size_t hash = 0;
    std::string_view id;
    bool used = false;
  };
  static size_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }
  size_t mask() const { return slots_.size() - 1; }

  std::vector<slot> slots_;
};

}  // namespace plenith::doc::detail
