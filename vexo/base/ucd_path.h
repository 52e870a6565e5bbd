// Where the Unicode Character Database files lie, for the tests that check our tables and
// segmentation against them: VEXO_UCD_DIR, else Debian's unicode-data folder (drive Z: under
// Wine, which maps the host's file system there).
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace vexo::base {

inline std::string UCDPath(std::string_view name) {
  std::string dir;
  if (const char* d = std::getenv("VEXO_UCD_DIR")) {
    dir = d;
  } else {
#ifdef _WIN32
    dir = "Z:/usr/share/unicode";
#else
    dir = "/usr/share/unicode";
#endif
  }
  return dir + "/" + std::string(name);
}

}  // namespace vexo::base
