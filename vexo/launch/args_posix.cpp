/*
 * Splits the kernel's NUL-separated command line into arguments, keeping empty ones; an unreadable
 * file gives an empty list.
 */
#include "vexo/base/file.h"
#include "vexo/launch/launch.h"

namespace vexo::launch {

std::vector<std::string> ProcessArgs() {
  std::vector<std::string> out;
  auto raw = base::ReadFile("/proc/self/cmdline");
  if (!raw) return out;
  size_t start = 0;
  while (start < raw->size()) {
    size_t end = raw->find('\0', start);
    // A last argument without its NUL still counts.
    if (end == std::string::npos) end = raw->size();
    out.push_back(raw->substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace vexo::launch
