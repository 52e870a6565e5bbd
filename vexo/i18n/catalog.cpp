/*
 * Builds message catalogs from one JSON file per language and finds the text for a locale and key.
 * Making a catalog only lists and checks file names; a file is parsed at the first lookup that
 * reaches its language. A lookup expands the locale into an ordered list of candidate tags and
 * asks the sources for each tag in turn, where a library's catalog lets registered application
 * catalogs answer first. Candidate lists and argument-free texts are cached under a registry
 * version, which Register and Add raise to make older entries lapse.
 */
#include "vexo/i18n/catalog.h"

#include <algorithm>

#include "vexo/base/format.h"
#include "vexo/base/json.h"
#include "vexo/i18n/i18n.h"
#include "vexo/i18n/languages.h"
#include "vexo/i18n/internal.h"
#include "vexo/i18n/parent.h"
#include "vexo/i18n/pseudo.h"

namespace vexo::i18n {

using namespace detail;
namespace {

// Both caches are emptied whole when they pass their limit. Locale strings and keys come from
// callers, so without a limit the caches could grow for as long as the program runs.
constexpr size_t kMaxCandidates = 64;
constexpr size_t kMaxTexts = 4096;

struct registryState {
  std::mutex mu;
  // In registration order, which decides which application answers first for a library text.
  std::vector<CatalogPtr> catalogs;
};

registryState& registry() {
  static registryState r;
  return r;
}

std::atomic<uint64_t>& registryVersion() {
  static std::atomic<uint64_t> v{0};
  return v;
}

struct localeSlot {
  std::mutex mu;
  // Shared so that currentLocale can copy the pointer under the lock and call the function after
  // releasing it, even if it is replaced meanwhile.
  std::shared_ptr<const std::function<std::string()>> fn;
};

localeSlot& localeFunc() {
  static localeSlot s;
  return s;
}

using fileMap = std::map<std::string, std::shared_ptr<Catalog::langMsgs>>;

base::Result<fileMap> catalogFiles(const std::shared_ptr<const FS>& fsys) {
  std::vector<std::string> names = TRY(fsys->List());
  // Sorted so that the same bad file is reported whatever order the listing has.
  std::sort(names.begin(), names.end());
  fileMap out;
  for (const std::string& name : names) {
    if (!name.ends_with(".json") || name.find('/') != std::string::npos) continue;
    std::string tag = name.substr(0, name.size() - 5);
    // Lookups search with normalized tags, so a file under another spelling would never be found;
    // it is refused here.
    if (tag.empty() || Normalize(tag) != tag) {
      return base::Fail(base::Errorf(
          "i18n: {} is not named after a BCP 47 tag, as en.json or zh-Hant.json", name));
    }
    if (IsPseudo(tag)) {
      return base::Fail(base::Errorf(
          "i18n: {}: the pseudo locales come from the source language and have no files", name));
    }
    auto lm = std::make_shared<Catalog::langMsgs>();
    lm->fsys = fsys;
    lm->file = name;
    out.emplace(std::move(tag), std::move(lm));
  }
  return out;
}

// Runs once per language. A file that cannot be read or parsed leaves the language without
// messages, so lookups move on to the next candidate and the file is not tried again.
void load(Catalog::langMsgs& lm) {
  auto bytes = lm.fsys->Read(lm.file);
  if (!bytes) return;
  auto doc = base::json::ParseOwned(std::move(*bytes));
  if (!doc || !doc->IsObject()) return;
  for (base::json::Member& m : doc->Members()) {
    if (m.key.starts_with('@')) continue;
    std::string text;
    if (m.value.IsString()) text = m.value.Text();
    else if (!m.value.IsNull()) continue;
    auto msg = parseMessage(text);
    if (!msg) continue;
    lm.msgs.insert_or_assign(std::move(m.key), std::move(*msg));
  }
}

// A tag keeps its first position, so a parent shared by two chains is tried once, at the earlier
// place.
void appendChain(std::vector<std::string>& list, std::string_view tag) {
  for (std::string& t : chain(tag)) {
    if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(std::move(t));
  }
}

// The length prefix keeps pairs apart: "en" with "abc" gives "2:enabc", "ena" with "bc" gives
// "3:enabc".
std::string textKey(std::string_view locale, std::string_view key) {
  std::string k = std::to_string(locale.size());
  k += ':';
  k += locale;
  k += key;
  return k;
}

base::Result<CatalogPtr> newCatalog(std::shared_ptr<const FS> fsys, std::string_view source,
                                    std::string_view ns) {
  std::string src = Normalize(source);
  if (src.empty() || IsPseudo(src)) {
    return base::Fail(base::Errorf("i18n: the source language {} is not a language",
                                   base::Quote(source)));
  }
  fileMap files = TRY(catalogFiles(fsys));
  if (!files.contains(src)) {
    return base::Fail(base::Errorf(
        "i18n: the catalog has no {}.json, the messages of its source language", src));
  }
  auto set = std::make_shared<Catalog::langSet>();
  // The source language always stands first and the others follow sorted. Register and Add rely on
  // this when they skip the first entry.
  set->langs.push_back(src);
  for (const auto& [tag, lm] : files) {
    if (tag != src) set->langs.push_back(tag);
  }
  set->data = std::move(files);
  return std::make_shared<Catalog>(src, std::string(ns), std::move(set));
}

}  // namespace

base::Result<std::vector<std::string>> MapFS::List() const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_) {
    if (name.find('/') == std::string::npos) names.push_back(name);
  }
  return names;
}

base::Result<std::string> MapFS::Read(std::string_view name) const {
  auto it = files_.find(name);
  if (it == files_.end()) return base::Fail(base::Errorf("i18n: {}: no such file", name));
  return it->second;
}

// With prefix "app", "app/en.json" becomes "en.json"; names outside the folder are dropped.
MapFS MapFS::Sub(std::string_view prefix) const {
  std::map<std::string, std::string> sub;
  std::string p = std::string(prefix) + "/";
  for (const auto& [name, bytes] : files_) {
    if (name.starts_with(p)) sub.emplace(name.substr(p.size()), bytes);
  }
  return MapFS(sub);
}

base::Result<CatalogPtr> NewCatalog(std::shared_ptr<const FS> fsys, std::string_view source) {
  auto c = TRY(newCatalog(std::move(fsys), source, ""));
  static std::once_flag linked;
  std::call_once(linked, linkTimes);
  return c;
}

base::Result<CatalogPtr> newLibraryCatalog(std::shared_ptr<const FS> fsys, std::string_view source,
                                           std::string_view ns) {
  // A dot joins namespace and key in sources(). If it were allowed here, "a.b" with "c" and "a"
  // with "b.c" would both ask for "a.b.c".
  if (ns.empty() || ns.find_first_of(".@ ") != std::string_view::npos) {
    return base::Fail(base::Errorf("i18n: {} is not a namespace", base::Quote(ns)));
  }
  return newCatalog(std::move(fsys), source, ns);
}

void Register(const CatalogPtr& catalog) {
  if (!catalog->Namespace().empty()) {
    base::fatal("i18n: Register of the catalog of a library, namespace " + catalog->Namespace());
  }
  {
    registryState& r = registry();
    std::lock_guard lock(r.mu);
    if (std::find(r.catalogs.begin(), r.catalogs.end(), catalog) != r.catalogs.end()) return;
    r.catalogs.push_back(catalog);
    registryVersion().fetch_add(1);
  }
  // Past the block the registry lock is free, so declare does not run under it.
  std::vector<std::string> langs = catalog->Languages();
  declare(catalog->Source(), std::vector<std::string>(langs.begin() + 1, langs.end()));
}

void SetLocaleFunc(std::function<std::string()> provider) {
  localeSlot& s = localeFunc();
  auto fn = provider ? std::make_shared<const std::function<std::string()>>(std::move(provider))
                     : nullptr;
  std::lock_guard lock(s.mu);
  s.fn = std::move(fn);
}

std::string currentLocale() {
  localeSlot& s = localeFunc();
  std::shared_ptr<const std::function<std::string()>> fn;
  {
    std::lock_guard lock(s.mu);
    fn = s.fn;
  }
  // Called without the lock, so a provider may itself call SetLocaleFunc. With no provider the
  // locale is empty.
  return fn ? (*fn)() : std::string();
}

Catalog::Catalog(std::string source, std::string ns, std::shared_ptr<const langSet> set)
    : source_(std::move(source)), namespace_(std::move(ns)), set_(std::move(set)) {}

// A published set is not changed any more; Add swaps in a new one. A reader keeps the set it got
// here, whatever is added meanwhile.
std::shared_ptr<const Catalog::langSet> Catalog::current() const {
  std::lock_guard lock(setMu_);
  return set_;
}

std::vector<std::string> Catalog::Languages() const { return current()->langs; }

base::Result<> Catalog::Add(std::shared_ptr<const FS> fsys) {
  fileMap files = TRY(catalogFiles(fsys));
  std::vector<std::string> added;
  {
    // Held from copy to swap, so two concurrent calls cannot start from the same set and lose one
    // another's languages. An error on the way leaves the current set as it was.
    std::lock_guard lock(addMu_);
    std::shared_ptr<const langSet> cur = current();
    auto next = std::make_shared<langSet>();
    // Copies pointers, not messages: languages already loaded stay loaded, and message pointers
    // handed out earlier stay valid.
    next->data = cur->data;
    for (auto& [tag, lm] : files) {
      if (cur->data.contains(tag)) {
        return base::Fail(base::Errorf("i18n: the catalog has {} already", tag));
      }
      next->data.emplace(tag, lm);
      added.push_back(tag);
    }
    // The source is kept out of the sort. With en as source, {en, de, fr} plus da becomes {en, da,
    // de, fr}.
    std::vector<std::string> rest(cur->langs.begin() + 1, cur->langs.end());
    rest.insert(rest.end(), added.begin(), added.end());
    std::sort(rest.begin(), rest.end());
    next->langs.push_back(source_);
    next->langs.insert(next->langs.end(), rest.begin(), rest.end());
    std::lock_guard swap(setMu_);
    set_ = std::move(next);
  }
  bool registered = false;
  {
    registryState& r = registry();
    std::lock_guard lock(r.mu);
    for (const CatalogPtr& c : r.catalogs) registered = registered || c.get() == this;
    // Must follow the swap: raised earlier, a lookup could cache a text from the old set under the
    // new version.
    registryVersion().fetch_add(1);
  }
  // A catalog not registered yet has all its languages declared by Register later.
  if (registered) {
    std::sort(added.begin(), added.end());
    declare(source_, added);
  }
  return {};
}

// For namespace "ui" and key "ok", the applications are asked for "ui.ok" and then the library
// itself for "ok". The bare pointers outlive the local copies because catalogs are not taken out
// of the registry.
std::vector<Catalog::lookupSource> Catalog::sources() {
  if (namespace_.empty()) return {lookupSource{this, ""}};
  std::vector<CatalogPtr> apps;
  {
    registryState& r = registry();
    std::lock_guard lock(r.mu);
    apps = r.catalogs;
  }
  std::vector<lookupSource> out;
  for (const CatalogPtr& c : apps) out.push_back(lookupSource{c.get(), namespace_ + "."});
  out.push_back(lookupSource{this, ""});
  return out;
}

std::vector<std::string> Catalog::candidates(std::string_view locale) {
  return candidates(locale, sources());
}

std::vector<std::string> Catalog::candidates(std::string_view locale,
                                             const std::vector<lookupSource>& srcs) {
  uint64_t version = registryVersion().load();
  std::string requested(locale);
  {
    std::lock_guard lock(candMu_);
    auto it = cands_.find(requested);
    if (it != cands_.end() && it->second.version == version) return it->second.tags;
  }
  std::vector<std::string> tags;
  std::string base = stripExtensions(Normalize(locale));
  if (!base.empty() && !IsPseudo(base)) {
    appendChain(tags, base);
    for (const lookupSource& s : srcs) {
      std::vector<std::string> langs = s.catalog->Languages();
      // A source that has the language itself needs no match; only the others contribute their
      // closest language.
      if (std::find(langs.begin(), langs.end(), base) != langs.end()) continue;
      std::string match = Match({base}, langs);
      if (!match.empty()) appendChain(tags, match);
    }
  }
  // More than one source means an application is registered. The first one's source language is
  // tried before the library's own.
  if (srcs.size() > 1) appendChain(tags, srcs.front().catalog->Source());
  appendChain(tags, source_);
  std::lock_guard lock(candMu_);
  if (cands_.size() > kMaxCandidates) cands_.clear();
  cands_[requested] = candidatesEntry{version, tags};
  return tags;
}

// The pointer stays valid while the catalog lives, since Add carries the loaded messages over.
// After call_once the messages are only read, so no lock is needed.
const i18n::Message* Catalog::message(const std::string& locale, const std::string& key) {
  std::shared_ptr<const langSet> set = current();
  auto it = set->data.find(locale);
  if (it == set->data.end()) return nullptr;
  langMsgs& lm = *it->second;
  std::call_once(lm.once, [&] { load(lm); });
  auto m = lm.msgs.find(key);
  return m == lm.msgs.end() ? nullptr : &m->second;
}

Catalog::Found Catalog::Message(std::string_view locale, std::string_view key) {
  std::vector<lookupSource> srcs = sources();
  // The language outweighs the source: a library's own text in the requested language wins over an
  // application's text in a fallback language.
  for (const std::string& cand : candidates(locale, srcs)) {
    for (const lookupSource& s : srcs) {
      if (auto* m = s.catalog->message(cand, s.prefix + std::string(key))) return Found{m, cand};
    }
  }
  return Found{};
}

std::string Catalog::formatText(std::string_view locale, std::string_view key, const Args& args) {
  Found f = Message(locale, key);
  // A missing text shows as its key, so the caller still gets something to display.
  if (!f.message) return std::string(key);
  return f.message->format(locale.empty() ? std::string_view(f.locale) : locale, f.locale, args);
}

std::string Catalog::Format(std::string_view locale, std::string_view key, const Args& args) {
  if (!args.empty()) return formatText(locale, key, args);
  // Read before the lookup. If the registry changes in between, the text is filed under the older
  // number and a later call ignores it.
  uint64_t version = registryVersion().load();
  std::string tk = textKey(locale, key);
  {
    std::shared_lock lock(textMu_);
    if (textsFilled_ && textsVersion_ == version) {
      auto it = texts_.find(tk);
      if (it != texts_.end()) return it->second;
    }
  }
  std::string text = formatText(locale, key, args);
  // The text is formatted without a lock, so two threads may do the same work; the later one
  // overwrites the entry.
  std::unique_lock lock(textMu_);
  if (!textsFilled_ || textsVersion_ != version || texts_.size() >= kMaxTexts) {
    texts_.clear();
    textsVersion_ = version;
    textsFilled_ = true;
  }
  texts_.insert_or_assign(std::move(tk), text);
  return text;
}

}  // namespace vexo::i18n
