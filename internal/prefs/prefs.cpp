#include "internal/prefs/prefs.h"

#include "vexo/base/file.h"
#include "vexo/base/json.h"

namespace plenith::prefs {

namespace json = vexo::base::json;
using vexo::base::Result;

namespace {
// Far above any real settings file; a larger one is not read.
constexpr int64_t kMaxFile = int64_t{16} << 20;
}  // namespace

Preferences& Current() {
  static Preferences p;
  return p;
}

Result<> LoadPreferences(const std::string& folder) {
  if (folder.empty()) return {};
  std::string path = vexo::base::JoinPath(folder, kFileName);
  auto data = vexo::base::ReadFile(path, kMaxFile);
  if (!data) {
    if (vexo::base::Is(data.error(), vexo::base::ErrNotExist)) return {};
    return std::unexpected(vexo::base::Wrap(data.error(), "prefs: reading {}", path));
  }
  // Decoded into a copy, so that a bad member leaves every field as it was.
  Preferences p = Current();
  auto fail = [&](const vexo::base::Error& e) -> Result<> {
    return std::unexpected(vexo::base::Wrap(e, "prefs: {}", path));
  };
  auto v = json::Parse(*data);
  if (!v) return fail(v.error());
  if (auto r = json::ReadObject(*v, {{"grid", json::Into(p.Grid)}}); !r) return fail(r.error());
  Current() = p;
  return {};
}

}  // namespace plenith::prefs
