#include <windows.h>

#include <ctime>
#include <string>

#include <fmt/format.h>

#include "internal/syncfolder/localfs.h"

namespace plenith::syncfolder::detail {

namespace {
std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}
}  // namespace

vexo::base::Result<nodeKind> nodeAt(const std::string& path) {
  DWORD a = GetFileAttributesW(wide(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return nodeKind::missing;
    return vexo::base::Fail(vexo::base::NewError(fmt::format("reading attributes of {} failed (error {})", path, err)));
  }
  // Junctions, mount points and every other reparse point are links to the sync.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return nodeKind::link;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return nodeKind::dir;
  if (a & FILE_ATTRIBUTE_DEVICE) return nodeKind::other;
  return nodeKind::file;
}

std::string localStamp(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  int64_t frac = ns % 1000000000;
  if (frac < 0) frac += 1000000000, --secs;
  struct tm tm {};
  localtime_s(&tm, &secs);
  return fmt::format("{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}.{:09d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
}

}  // namespace plenith::syncfolder::detail
