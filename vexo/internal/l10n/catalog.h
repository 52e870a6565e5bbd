// The toolkit's own message catalog: its built-in English texts, the translations shipped with
// the toolkit, and the typed accessors of catalog_gen.h that read them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/i18n/catalog.h"
#include "vexo/internal/l10n/catalog_gen.h"

namespace vexo::l10n {

// The process-wide catalog (namespace "vexo", source "en"), made on first use.
i18n::Catalog& catalog();

// Adds the language files of a folder to the toolkit's catalog.
base::Result<> Add(std::shared_ptr<const i18n::FS> fsys);

// The languages of the translations shipped with the toolkit, ascending.
std::vector<std::string> TranslationLanguages();

// The folder holding the one file of a shipped translation (such as de.json), for Add; null
// for a language without one.
std::shared_ptr<const i18n::FS> Translation(std::string_view tag);

// Files embedded by the generator: "messages/en.json" and "translations/<tag>.json".
struct EmbeddedFile {
  std::string_view name;
  std::string_view data;
};
extern const EmbeddedFile kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;

}  // namespace vexo::l10n
