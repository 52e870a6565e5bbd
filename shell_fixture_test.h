// Helpers of the shell's tests: a scratch folder, environment variables set for one test, and
// the log lines a call writes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/env.h"
#include "vexo/base/file.h"

namespace plenith::testing {

struct scratch {
  scratch() : dir(vexo::base::MkdirTemp("", "vellumor-shell-").value()) {}
  ~scratch() { (void)vexo::base::RemoveAll(dir); }
  std::string path(std::string_view name) const { return vexo::base::JoinPath(dir, name); }
  std::string dir;
};

// Sets (or, with none, removes) environment variables until the end of the scope.
class scopedEnv {
 public:
  scopedEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      saved_.emplace_back(name, vexo::base::LookupEnv(name));
      if (value) {
        (void)vexo::base::Setenv(name, *value);
      } else {
        (void)vexo::base::Unsetenv(name);
      }
    }
  }
  ~scopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        (void)vexo::base::Setenv(name, *value);
      } else {
        (void)vexo::base::Unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The log lines fn writes, without their time stamps.
inline std::vector<std::string> logged(const std::function<void()>& fn) {
  ::testing::internal::CaptureStderr();
  fn();
  std::string err = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(at, end - at);
    // "YYYY/MM/DD hh:mm:ss " ahead of each line.
    if (line.size() > 20) lines.push_back(line.substr(20));
    at = end + 1;
  }
  return lines;
}

}  // namespace plenith::testing
