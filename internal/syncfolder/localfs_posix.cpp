#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "internal/syncfolder/localfs.h"

namespace plenith::syncfolder::detail {

vexo::base::Result<nodeKind> nodeAt(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return nodeKind::missing;
    return vexo::base::Fail(vexo::base::NewError(fmt::format("lstat {}: {}", path, std::strerror(errno))));
  }
  if (S_ISLNK(st.st_mode)) return nodeKind::link;
  if (S_ISDIR(st.st_mode)) return nodeKind::dir;
  if (S_ISREG(st.st_mode)) return nodeKind::file;
  return nodeKind::other;
}

std::string localStamp(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  int64_t frac = ns % 1000000000;
  if (frac < 0) frac += 1000000000, --secs;
  struct tm tm {};
  localtime_r(&secs, &tm);
  return fmt::format("{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}.{:09d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
}

}  // namespace plenith::syncfolder::detail
