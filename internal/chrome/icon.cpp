/*
 * Turns the embedded SVG files into a table keyed by name and answers lookups from it; callers
 * share the parsed drawings.
 */
#include <mutex>
#include <string>
#include <unordered_map>

#include "internal/chrome/chrome.h"
#include "internal/chrome/internal.h"

namespace plenith::chrome {
namespace {

// is_transparent, together with equal_to<>, lets find take a string_view without building a
// std::string for each lookup.
struct hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using iconTable =
    std::unordered_map<std::string, std::shared_ptr<const vexo::ui::SVG>, hash, std::equal_to<>>;

iconTable load() {
  iconTable out;
  for (size_t i = 0; i < detail::kIconFilesCount; ++i) {
    auto [name, bytes] = detail::kIconFiles[i];
    auto svg = vexo::ui::ParseSVG(bytes);
    // A file that does not parse is left out, so its name gives null like an unknown one.
    if (!svg) continue;
    // "plus.svg" is stored as "plus".
    if (name.size() > 3 && name.ends_with(".svg")) name.remove_suffix(4);
    out.emplace(std::string(name), *svg);
  }
  return out;
}

}  // namespace

std::shared_ptr<const vexo::ui::SVG> icon(std::string_view name) {
  // Built once, read-only afterwards.
  static const iconTable table = load();
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace plenith::chrome
