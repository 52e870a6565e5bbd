// Files of the source tree that tests read (golden files, oracle expectations, fetched icon
// sets). CTest hands the tree's root over in VEXO_SOURCE_DIR, so no clone's absolute path is
// compiled into a test and the compiler cache serves a clone in any folder.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace vexo::base {

// The path of a file named relative to the root of the source tree; relative to the working
// folder when VEXO_SOURCE_DIR is not set.
inline std::string SourcePath(std::string_view rel) {
  const char* root = std::getenv("VEXO_SOURCE_DIR");
  if (root == nullptr || *root == 0) return std::string(rel);
  return std::string(root) + "/" + std::string(rel);
}

}  // namespace vexo::base
