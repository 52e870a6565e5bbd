// One time-stamped line on standard error per background failure; no levels, no log file.
#pragma once

#include <string_view>

#include <fmt/format.h>

namespace vexo::base {

// Writes "YYYY/MM/DD hh:mm:ss " and the line, followed by a line feed. Thread-safe.
void LogLine(std::string_view line);

template <typename... Args>
void Log(fmt::format_string<Args...> format, Args&&... args) {
  LogLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace vexo::base
