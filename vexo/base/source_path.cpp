/*
 * Finds the source tree, from the environment first and else from the CMake cache above the
 * running program.
 */
#include "vexo/base/source_path.h"

#include "vexo/base/env.h"
#include "vexo/base/file.h"

namespace vexo::base {

std::string SourceRootOfBuild(const std::string& program) {
  constexpr std::string_view key = "\nCMAKE_HOME_DIRECTORY:INTERNAL=";
  std::string dir = program;
  for (;;) {
    // Each round drops the last path component, so the search ends once no separator is left.
    size_t cut = dir.find_last_of("/\\");
    if (cut == std::string::npos) return {};
    dir.resize(cut);
    auto cache = ReadFile(dir + "/CMakeCache.txt", 1 << 24);
    if (!cache) continue;
    // The key starts with a line break, so it cannot match in the middle of a line.
    size_t at = cache->find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // Without a closing line break the count is huge, and substr stops at the end of the text.
    std::string root = cache->substr(at, cache->find('\n', at) - at);
    if (!root.empty() && root.back() == '\r') root.pop_back();
    if (root.starts_with('/') && program.size() > 1 && program[1] == ':')
      root = program.substr(0, 2) + root;
    return root;
  }
}

std::string SourcePath(std::string_view rel) {
  std::string root = Getenv("VEXO_SOURCE_DIR");
  if (root.empty()) {
    // The search runs once per process; the variable is read on each call.
    static const std::string built = [] {
      auto exe = ExecutablePath();
      return exe ? SourceRootOfBuild(*exe) : std::string();
    }();
    root = built;
  }
  if (root.empty()) return std::string(rel);
  return root + "/" + std::string(rel);
}

}  // namespace vexo::base
