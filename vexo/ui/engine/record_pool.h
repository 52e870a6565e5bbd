// Private to the package: where an element's side records live.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

#include "vexo/base/sanitizers.h"

namespace vexo::ui::detail {

// The side records of one type, kept together in blocks. A frame's passes read the records of
// thousands of elements in turn; made one by one among the heap's other blocks, their places
// depended on whatever else the first frames allocated, and the same frame ran half again as
// long when an unrelated allocation went away. Blocks hold records in the order they are made
// (an arena's slots are first filled in element order), and a record let go is the next one
// made. Records are made when a node slot first writes one and are kept with the slot, so the
// lock is rarely taken; every window's thread shares the pool. Blocks stay for reuse until
// the process ends.
//
// The address sanitizer build makes and frees each record on its own, so that it still sees a
// record used after it was let go.
template <typename T>
class recordPool {
 public:
  // Whether records come from the pool's blocks.
  static constexpr bool pooled = !base::AddressSanitized;

  template <typename... A>
  static T* make(A&&... a) {
    if constexpr (!pooled) {
      return new T(std::forward<A>(a)...);
    } else {
      void* at = take();
      try {
        return new (at) T(std::forward<A>(a)...);
      } catch (...) {
        give(at);
        throw;
      }
    }
  }
  static void drop(T* t) noexcept {
    if (t == nullptr) return;
    if constexpr (!pooled) {
      delete t;
    } else {
      t->~T();
      give(t);
    }
  }

 private:
  union slot {
    slot* next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  static constexpr size_t perBlock = 64;
  struct shared {
    std::mutex mu;  // guards free
    slot* free = nullptr;
  };
  // Never destroyed: a record may be let go while the process exits, after the statics'
  // destructors ran.
  static shared& pool() {
    static shared* s = new shared;
    return *s;
  }

  static void* take() {
    shared& s = pool();
    std::lock_guard lock(s.mu);
    if (s.free == nullptr) {
      auto* block = static_cast<slot*>(
          ::operator new(sizeof(slot) * perBlock, std::align_val_t(alignof(slot))));
      // Linked from the last, so that records are made in the block's order.
      for (size_t i = perBlock; i-- > 0;) {
        block[i].next = s.free;
        s.free = &block[i];
      }
    }
    slot* at = s.free;
    s.free = at->next;
    return at;
  }
  static void give(void* p) noexcept {
    shared& s = pool();
    auto* at = static_cast<slot*>(p);
    std::lock_guard lock(s.mu);
    at->next = s.free;
    s.free = at;
  }
};

}  // namespace vexo::ui::detail
