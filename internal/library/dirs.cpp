// Where the library lives.
#include "internal/library/library.h"

#include "vexo/base/env.h"
#include "vexo/base/file.h"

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
  // The extension's only dot is its first byte and it holds no separator, so a path that ends
  // in it ends its last element with it, from that element's last dot on. Listings ask this of
  // every name, so nothing is copied.
  if (path.size() < kCanvasExt.size()) return false;
  std::string_view tail = path.substr(path.size() - kCanvasExt.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCanvasExt[i]) return false;
  }
  return true;
}

}  // namespace plenith::library
