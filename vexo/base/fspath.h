// File-system paths from and to the UTF-8 text the toolkit keeps them in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vexo::base {

inline std::filesystem::path FSPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string PathUTF8(const std::filesystem::path& p) {
  auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace vexo::base
