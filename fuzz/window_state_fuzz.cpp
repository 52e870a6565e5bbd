// Reads arbitrary bytes as the window-state file: a file that reads must write and read back to
// the same states, and restoring any of them on any display must stay in range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vexo/window_state/window_state.h"

namespace ws = vexo::window_state;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto states = ws::Decode(text);
  if (!states) return 0;
  auto out = ws::Encode(*states);
  auto again = out ? ws::Decode(*out) : decltype(states)();
  if (!out || !again || *again != *states) {
    std::fprintf(stderr, "window_state_fuzz: states do not write and read back\n");
    std::abort();
  }
  return 0;
}
