/*
 * Formats a message with the local time in front and writes it to standard error as one line.
 */
#include "vexo/base/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace vexo::base {

void LogLine(std::string_view line) {
  static std::mutex mu;
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  std::string text = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", tm.tm_year + 1900,
                                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  text.append(line);
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  std::lock_guard lock(mu);
  // The finished line goes out in one write under the lock, so lines from several threads do not
  // mix.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vexo::base
