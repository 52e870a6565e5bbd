/*
 * Serves the toolkit's texts from files embedded in the program. embedded gathers them once into
 * an in-memory folder; catalog builds the library catalog from its messages part, while
 * Translation hands out single files from the translations part, which reach the catalog only
 * through Add.
 */
#include "vexo/internal/l10n/catalog.h"

#include <map>

namespace vexo::l10n {
namespace {

const i18n::MapFS& embedded() {
  static const i18n::MapFS fs = [] {
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < kEmbeddedFileCount; ++i) {
      files.emplace(kEmbeddedFiles[i].name, kEmbeddedFiles[i].data);
    }
    return i18n::MapFS(files);
  }();
  return fs;
}

}  // namespace

i18n::Catalog& catalog() {
  static const i18n::CatalogPtr c = [] {
    auto made = i18n::newLibraryCatalog(
        std::make_shared<i18n::MapFS>(embedded().Sub("messages")), "en", "vexo");
    // Without its built-in texts the toolkit cannot run, so a failure here ends the program.
    if (!made) base::fatal(made.error().Message());
    return *made;
  }();
  return *c;
}

base::Result<> Add(std::shared_ptr<const i18n::FS> fsys) { return catalog().Add(std::move(fsys)); }

std::vector<std::string> TranslationLanguages() {
  std::vector<std::string> out;
  i18n::MapFS translations = embedded().Sub("translations");
  std::vector<std::string> names = translations.List().value_or(std::vector<std::string>{});
  for (const std::string& name : names) {
    // Five characters are the length of ".json": "zh-Hans.json" gives "zh-Hans".
    if (name.ends_with(".json")) out.push_back(name.substr(0, name.size() - 5));
  }
  return out;
}

std::shared_ptr<const i18n::FS> Translation(std::string_view tag) {
  std::string name = std::string(tag) + ".json";
  i18n::MapFS all = embedded().Sub("translations");
  auto data = all.Read(name);
  if (!data) return nullptr;
  // The file keeps its name in the new folder, since the name carries the language tag.
  return std::make_shared<i18n::MapFS>(std::map<std::string, std::string>{{name, *data}});
}

}  // namespace vexo::l10n
