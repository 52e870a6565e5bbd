// The watcher's events written one after another, as tests compare them.
#pragma once

#include <string>
#include <vector>

#include "vexo/watch/watch.h"

namespace vexo::watch::testing {

inline std::string show(const std::vector<FileEvent>& evs) {
  std::string s;
  for (const auto& e : evs) s += WriteFileEvent(e);
  return s;
}

}  // namespace vexo::watch::testing
