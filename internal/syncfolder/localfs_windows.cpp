/*
 * Classifies what stands at a UTF-8 path from its Windows attributes, reporting an absent path as
 * a normal result and other failures as errors.
 */
#include <windows.h>

#include <ctime>
#include <string>

#include <fmt/format.h>

#include "internal/syncfolder/localfs.h"

namespace plenith::syncfolder::detail {

namespace {
std::wstring wide(const std::string& s) {
  // The length is passed explicitly, so n counts no terminator; c_str() supplies it later.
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
  // A junction to a directory has this bit too, so the reparse test must come first.
  if (a & FILE_ATTRIBUTE_DIRECTORY) return nodeKind::dir;
  if (a & FILE_ATTRIBUTE_DEVICE) return nodeKind::other;
  return nodeKind::file;
}

}  // namespace plenith::syncfolder::detail
