/*
 * Classifies what lies at a path on POSIX systems by its lstat mode, so a link is reported as a
 * link and not as its target.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "internal/syncfolder/localfs.h"

namespace plenith::syncfolder::detail {

vexo::base::Result<nodeKind> nodeAt(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    // ENOTDIR means a parent is a file, as for "a/b" when "a" is one.
    if (errno == ENOENT || errno == ENOTDIR) return nodeKind::missing;
    return vexo::base::Fail(vexo::base::NewError(fmt::format("lstat {}: {}", path, std::strerror(errno))));
  }
  if (S_ISLNK(st.st_mode)) return nodeKind::link;
  if (S_ISDIR(st.st_mode)) return nodeKind::dir;
  if (S_ISREG(st.st_mode)) return nodeKind::file;
  return nodeKind::other;
}

}  // namespace plenith::syncfolder::detail
