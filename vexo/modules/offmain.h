// Blocking work started from the UI thread without freezing it.
#pragma once

#include <optional>
#include <type_traits>

#include "vexo/loop/loop.h"

namespace vexo::modules {

// Runs work and returns its result: on the UI thread of a running application on a task of its
// own while the UI keeps handling messages; otherwise directly on the calling task.
template <typename F>
std::invoke_result_t<F&> OffMain(loop::MainLoop& loop, F work) {
  using T = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<T>) {
    loop.OffMain([&] { work(); });
  } else {
    std::optional<T> out;
    loop.OffMain([&] { out.emplace(work()); });
    return std::move(*out);
  }
}

}  // namespace vexo::modules
