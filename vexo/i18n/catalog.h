// Message catalogs: the translated texts of one component, one JSON file per language, looked
// up for a locale along its parents, best matches and the source language, and formatted with
// named arguments. Application catalogs are registered so that they can reword the texts of
// library catalogs under the library's namespace.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/shared_mutex.h"
#include "vexo/i18n/message.h"

namespace vexo::i18n {

// A read-only folder of files, such as one embedded in the program.
class FS {
 public:
  virtual ~FS() = default;
  // The names in the root folder.
  virtual base::Result<std::vector<std::string>> List() const = 0;
  virtual base::Result<std::string> Read(std::string_view name) const = 0;
};

// A folder held in memory: name to bytes. Names with a "/" are in subfolders.
class MapFS : public FS {
 public:
  MapFS() = default;
  explicit MapFS(const std::map<std::string, std::string>& files)
      : files_(files.begin(), files.end()) {}
  base::Result<std::vector<std::string>> List() const override;
  base::Result<std::string> Read(std::string_view name) const override;
  // The files under prefix + "/", named without it.
  MapFS Sub(std::string_view prefix) const;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

class Catalog;
using CatalogPtr = std::shared_ptr<Catalog>;

// An application catalog over the language files of fsys; the source may be in any tag form.
base::Result<CatalogPtr> NewCatalog(std::shared_ptr<const FS> fsys, std::string_view source);

// A library catalog: for the toolkit's own catalog, which is never registered.
base::Result<CatalogPtr> newLibraryCatalog(std::shared_ptr<const FS> fsys, std::string_view source,
                                           std::string_view ns);

// Registers an application catalog; registering a library catalog is misuse.
void Register(const CatalogPtr& catalog);

// The provider of the current locale, or none to clear it.
void SetLocaleFunc(std::function<std::string()> provider);
// The current locale from the provider; empty when none is installed.
std::string currentLocale();

class Catalog {
 public:
  struct langMsgs {
    std::shared_ptr<const FS> fsys;
    std::string file;
    std::once_flag once;
    std::unordered_map<std::string, i18n::Message> msgs;
  };
  struct langSet {
    std::vector<std::string> langs;  // the source, then the rest ascending
    std::map<std::string, std::shared_ptr<langMsgs>> data;
  };

  // Adds the languages of another folder; fails, changing nothing, on a language it has.
  base::Result<> Add(std::shared_ptr<const FS> fsys);

  const std::string& Source() const { return source_; }
  const std::string& Namespace() const { return namespace_; }
  std::vector<std::string> Languages() const;

  // The formatted text of key for locale; the key itself when no language has it.
  std::string Format(std::string_view locale, std::string_view key, const Args& args = {});

  struct Found {
    const i18n::Message* message = nullptr;  // lives as long as the catalog
    std::string locale;                      // the candidate under which it was found
  };
  // The stored message that applies, unformatted; no message when none does.
  Found Message(std::string_view locale, std::string_view key);

  // Package-internal.
  Catalog(std::string source, std::string ns, std::shared_ptr<const langSet> set);
  std::vector<std::string> candidates(std::string_view locale);

 private:
  struct lookupSource {
    Catalog* catalog;
    std::string prefix;
  };
  struct candidatesEntry {
    uint64_t version = 0;
    std::vector<std::string> tags;
  };

  std::shared_ptr<const langSet> current() const;
  std::vector<lookupSource> sources();
  std::vector<std::string> candidates(std::string_view locale,
                                      const std::vector<lookupSource>& srcs);
  const i18n::Message* message(const std::string& locale, const std::string& key);
  std::string formatText(std::string_view locale, std::string_view key, const Args& args);

  std::string source_;
  std::string namespace_;
  mutable std::mutex setMu_;  // guards only the swap of set_
  std::shared_ptr<const langSet> set_;
  std::mutex addMu_;
  std::mutex candMu_;
  std::unordered_map<std::string, candidatesEntry> cands_;
  base::SharedMutex textMu_;
  std::unordered_map<std::string, std::string> texts_;  // by textKey
  uint64_t textsVersion_ = 0;
  bool textsFilled_ = false;
};

}  // namespace vexo::i18n
