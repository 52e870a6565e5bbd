// Where the library lives.
#include "internal/library/library.h"

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/strings.h"

namespace plenith::library {

using vexo::base::Result;

namespace {

Result<std::string> created(const std::string& dir) {
  if (auto r = vexo::base::MkdirAll(dir, 0755); !r) {
    return vexo::base::Fail(vexo::base::Wrap(r.error(), "{}", dir));
  }
  return dir;
}

}  // namespace

Result<std::string> Dir() {
  using vexo::base::JoinPath;
  std::string home = TRY(vexo::base::HomeDir());
  std::string base = vexo::base::Getenv("APPDATA");
  if (base.empty()) base = JoinPath(JoinPath(home, "AppData"), "Roaming");
  return created(JoinPath(JoinPath(base, "Plenith"), "Canvases"));
}

std::string StateDir(const std::string& libraryDir) {
  size_t end = libraryDir.find_last_not_of("/\\");
  if (end == std::string::npos) return libraryDir;
  size_t slash = libraryDir.find_last_of("/\\", end);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? libraryDir.substr(0, 1) : libraryDir.substr(0, slash);
}

Result<std::string> CacheDir() {
  std::string cache = TRY(vexo::base::UserCacheDir());
  return created(vexo::base::JoinPath(cache, "Plenith"));
}

bool IsCanvas(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return false;
  return vexo::base::ASCIILower(last.substr(dot)) == kCanvasExt;
}

}  // namespace plenith::library
