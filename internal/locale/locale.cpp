#include "internal/locale/locale.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "internal/locale/internal.h"
#include "vexo/app/app.h"
#include "vexo/base/error.h"
#include "vexo/ui/element.h"

namespace plenith::locale {
namespace detail {

// Bounds of the lookup cache: the windows show a handful of languages and the code asks for
// about a thousand texts; past these the cache starts afresh.
constexpr size_t kMaxTags = 16;
constexpr size_t kMaxTexts = 8192;

std::shared_ptr<const vexo::i18n::MapFS> catalogFolder() {
  std::map<std::string, std::string> files;
  for (size_t i = 0; i < kCatalogFilesCount; ++i) {
    files.emplace(kCatalogFiles[i].first, kCatalogFiles[i].second);
  }
  return std::make_shared<vexo::i18n::MapFS>(files);
}

std::string translations::in(std::string_view tag, std::string_view text) {
  if (tag.empty()) return std::string(text);
  {
    std::shared_lock lock(mu_);
    auto t = byTag_.find(tag);
    if (t != byTag_.end()) {
      auto it = t->second.find(text);
      if (it != t->second.end()) return it->second ? *it->second : std::string(text);
    }
  }
  // The catalog's messages live as long as the catalog.
  vexo::i18n::Catalog::Found f = catalog_->Message(tag, text);
  const std::string* stored = f.message ? &f.message->String() : nullptr;
  std::unique_lock lock(mu_);
  if (byTag_.size() >= kMaxTags && !byTag_.contains(tag)) byTag_.clear();
  texts& t = byTag_[std::string(tag)];
  if (t.size() >= kMaxTexts) t.clear();
  t.emplace(std::string(text), stored);
  return stored ? *stored : std::string(text);
}

translations& shared() {
  static translations t = [] {
    auto made = vexo::i18n::NewCatalog(catalogFolder(), "en");
    if (!made) vexo::base::fatal("locale: the built-in catalogs: " + made.error().Message());
    vexo::i18n::Register(*made);
    return translations(*made);
  }();
  return t;
}

namespace {
// Registered at start, so that the toolkit's texts find their "vexo." replacements from the
// first frame on.
[[maybe_unused]] const bool registered = (shared(), true);
}  // namespace

}  // namespace detail

std::string In(std::string_view tag, std::string_view text) { return detail::shared().in(tag, text); }

std::string Text(std::string_view text) {
  vexo::app::Application& a = vexo::app::App();
  if (!a.IsReady()) return std::string(text);
  return In(a.Locale(), text);
}

std::vector<std::string> Languages() { return detail::shared().catalog()->Languages(); }

std::string tr(std::string_view text) { return Text(text); }

std::string tr(const vexo::ui::Context& c, std::string_view text) { return In(c.Locale(), text); }

}  // namespace plenith::locale
