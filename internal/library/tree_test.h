// A temporary library tree for the package's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/fspath.h"

namespace plenith::library::testing {

struct tree {
  tree() : dir(vexo::base::MkdirTemp("", "vellumor-library-").value()) {}
  ~tree() { (void)vexo::base::RemoveAll(dir); }
  // rel's "/" become the system's separator.
  std::string path(std::string_view rel) const {
    std::string p = dir;
    for (size_t at = 0; at <= rel.size();) {
      size_t slash = std::min(rel.find('/', at), rel.size());
      p = vexo::base::JoinPath(p, rel.substr(at, slash - at));
      at = slash + 1;
    }
    return p;
  }
  // Writes a file (and its folders) at rel; its path.
  std::string file(std::string_view rel, std::string_view data = "x") const {
    std::string p = path(rel);
    size_t slash = p.find_last_of("/\\");
    EXPECT_TRUE(vexo::base::MkdirAll(p.substr(0, slash)));
    EXPECT_TRUE(vexo::base::WriteFileAtomic(p, data));
    return p;
  }
  std::string folder(std::string_view rel) const {
    std::string p = path(rel);
    EXPECT_TRUE(vexo::base::MkdirAll(p));
    return p;
  }
  // Sets the modification time of rel to seconds after a fixed moment a year ago; false where
  // the system refuses (Wine, for folders).
  bool touch(std::string_view rel, int64_t seconds) const {
    static const auto base = std::chrono::time_point_cast<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    std::error_code ec;
    std::filesystem::last_write_time(vexo::base::FSPath(path(rel)),
                                     base + std::chrono::seconds(seconds), ec);
    return !ec;
  }
  bool exists(std::string_view rel) const { return vexo::base::Exists(path(rel)).value(); }
  std::string read(std::string_view rel) const {
    return vexo::base::ReadFile(path(rel)).value_or("<missing>");
  }
  // The names in rel, sorted.
  std::vector<std::string> names(std::string_view rel = {}) const {
    return vexo::base::ReadDir(rel.empty() ? dir : path(rel)).value();
  }
  std::string dir;
};

}  // namespace plenith::library::testing
