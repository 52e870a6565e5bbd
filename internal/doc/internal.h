// Private to the package.
//
// IDSet: IDs (of cards, and of connections for finding repeated ones) for telling whether a connection's ends exist, which reading a large document
// asks of every connection. It holds views of IDs kept elsewhere and finds them by hash: a sorted
// list read two scattered cards' bytes at every comparison and grew worse than linearly.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "internal/doc/canvas.h"

namespace plenith::doc::detail {

class IDSet {
 public:
  // Room for expected IDs at a load of at most two thirds.
  explicit IDSet(size_t expected) : slots_(std::bit_ceil(expected + expected / 2 + 2)) {}

  void Add(std::string_view id) { (void)Insert(id); }

  // Adds id; false when it was there already.
  bool Insert(std::string_view id) {
    if (id.size() > UINT32_MAX) {
      if (std::find(long_.begin(), long_.end(), id) != long_.end()) return false;
      long_.push_back(id);
      return true;
    }
    uint32_t h = hash(id);
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      slot& s = slots_[i];
      if (s.data == nullptr) {
        s = {id.empty() ? "" : id.data(), static_cast<uint32_t>(id.size()), h};
        return true;
      }
      if (s.matches(id, h)) return false;
    }
  }

  bool Contains(std::string_view id) const {
    if (id.size() > UINT32_MAX) return std::find(long_.begin(), long_.end(), id) != long_.end();
    uint32_t h = hash(id);
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      const slot& s = slots_[i];
      if (s.data == nullptr) return false;
      if (s.matches(id, h)) return true;
    }
  }

 private:
  // Sixteen bytes; IDs of 4 GiB or more, which no real card has, are kept apart.
  struct slot {
    const char* data = nullptr;  // null: free
    uint32_t size = 0;
    uint32_t hash = 0;
    bool matches(std::string_view id, uint32_t h) const {
      return hash == h && std::string_view(data, size) == id;
    }
  };
  static uint32_t hash(std::string_view s) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(s));
  }
  size_t mask() const { return slots_.size() - 1; }

  std::vector<slot> slots_;
  std::vector<std::string_view> long_;
};

// The IDs of the cards that connections can join (all but ink), as views into the nodes, which
// must outlive the set; with empty IDs only when withEmpty.
IDSet AttachableIDs(const std::vector<std::shared_ptr<Node>>& nodes, bool withEmpty);

// The first number of the node that is not finite, as a path below it (".w"), or empty.
std::string NonFiniteIn(const Node& n);

// Canvas::NormalizeConnections with the attachable cards given: reading a document has made
// that set already.
void NormalizeConnections(std::vector<std::shared_ptr<Connection>>& list, const IDSet& attachable);

}  // namespace plenith::doc::detail
