// A small seeded generator for the ui's random tests: the same sequence on every platform.
#pragma once

#include <cstdint>

namespace vexo::ui {

struct xorshift {
  uint64_t x = 88172645463325252ull;
  uint64_t operator()() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
};

}  // namespace vexo::ui
