// Package-private: the catalog lookup with its cache, the built-in catalog files and the
// scanner of format verbs shared by Fill and the catalog checks.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "vexo/base/shared_mutex.h"
#include "vexo/i18n/catalog.h"

namespace plenith::locale::detail {

// The files of the "catalogs" folder, by name ("de.json" …), embedded at build time.
extern const std::pair<std::string_view, std::string_view> kCatalogFiles[];
extern const size_t kCatalogFilesCount;

// A folder of the embedded catalog files.
std::shared_ptr<const vexo::i18n::MapFS> catalogFolder();

// Lookups of one catalog, remembered per language tag: tr runs for every label of every frame.
class translations {
 public:
  explicit translations(vexo::i18n::CatalogPtr catalog) : catalog_(std::move(catalog)) {}
  std::string in(std::string_view tag, std::string_view text);
  const vexo::i18n::CatalogPtr& catalog() const { return catalog_; }

 private:
  struct hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  // The stored text of each key asked for; null for a key the catalog lacks.
  using texts = std::unordered_map<std::string, const std::string*, hash, std::equal_to<>>;

  vexo::i18n::CatalogPtr catalog_;
  vexo::base::SharedMutex mu_;
  std::unordered_map<std::string, texts, hash, std::equal_to<>> byTag_;
};

// The application's catalog, loaded and registered when the package is initialised.
translations& shared();

// One piece of a format: literal text, "%%", a verb or a "%" at the end.
struct piece {
  enum class Kind : uint8_t { Literal, Percent, Verb, NoVerb };
  Kind kind = Kind::Literal;
  std::string_view text;  // Literal: the text; Verb: the verb's character (one UTF-8 sequence)
  int64_t arg = 0;        // Verb: the value's index from 0, or -1 for a malformed position
  bool positioned = false;  // Verb: the position was written out ("%[2]d")
  int precision = -1;       // Verb: -1 without one
  bool badPrecision = false;
};

// The pieces of a format, in order.
class scanner {
 public:
  explicit scanner(std::string_view format) : f_(format) {}
  // The next piece; false at the end.
  bool next(piece& p);

 private:
  // A position "[n]" at i_: n - 1, or -1 when malformed.
  int64_t position();
  std::string_view f_;
  size_t i_ = 0;
  int64_t arg_ = 0;  // the value of a verb without a position
};

}  // namespace plenith::locale::detail
