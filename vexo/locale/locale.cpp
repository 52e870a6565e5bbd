/*
 * Works out one shared record of language, preferred languages and region, and tells the rest of
 * the program when it changes. Start-up, system notices, SetLocale and the first read all end in
 * update, which calls load for the chosen tag, matches it against the platform's preferences and
 * swaps in a new record. The mutex guards the choice and its flags; the record and the started
 * flag are atomics, so reading a computed record does not take that mutex. update runs on the UI
 * thread, and other threads reach it through the application's loop.
 */
#include "vexo/locale/locale.h"

#include <algorithm>

#include "vexo/base/env.h"
#include "vexo/base/format.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"
#include "vexo/i18n/catalog.h"
#include "vexo/i18n/i18n.h"
#include "vexo/i18n/languages.h"
#include "vexo/internal/l10n/catalog.h"
#include "vexo/locale/rules.h"

namespace vexo::locale {

void addTranslations() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A language the catalog holds already is skipped, and so is a tag that has no translation to
    // give. call_once makes a second thread wait until the first has added everything.
    auto have = l10n::catalog().Languages();
    for (const auto& tag : l10n::TranslationLanguages()) {
      if (std::ranges::find(have, tag) != have.end()) continue;
      auto fs = l10n::Translation(tag);
      if (!fs) continue;
      if (auto added = l10n::Add(fs); !added) base::fatal(added.error().Message());
    }
  });
}

// What the application asks of its locale service.
class Locale::appService final : public app::LocaleService {
 public:
  // The class keyword picks the type, because this class also has a method called Locale.
  explicit appService(class Locale& l) : l_(l) {}
  void StartLocale() override { l_.start(); }
  // The application delivers the notice through the main loop.
  void SystemLocaleChanged() override { l_.update(true); }
  void SetLocale(std::string_view tag) override { l_.SetLocale(tag); }
  std::string Locale() override { return l_.Current(); }
  i18n::Region Region() override { return l_.Region(); }

 private:
  class Locale& l_;
};

Locale::Locale(app::Application& app, Options options)
    : app_(app), options_(std::move(options)) {
  // readLocaleFile and writeLocaleFile are handed this function as it is, so an empty one is
  // replaced before the first use.
  if (!options_.Sleep) options_.Sleep = base::SleepFor;
  addTranslations();
}

// Defined here because deleting service_ needs the full appService type, which the header only
// declares.
Locale::~Locale() = default;

void Locale::Install() {
  if (!service_) service_ = std::make_unique<appService>(*this);
  app_.SetLocaleService(service_.get());
  hooked_.Add([this] { app_.SetLocaleService(nullptr); });
  hooked_.Add(OnLocaleChanged([this](const std::string& tag) { app_.localeChanged(tag); }));
}

void Locale::SetPlatformTexts(PlatformTextsFunc fn) {
  // An empty function clears the provider, and another may then be set; only replacing one
  // provider by another stops the program.
  if (platformTexts_ && fn) {
    base::fatal("vexo: a second source of platform texts was handed to the locale");
  }
  platformTexts_ = std::move(fn);
}

std::vector<std::string> Locale::languages() {
  auto langs = options_.Languages ? options_.Languages() : i18n::Languages();
  if (langs.empty()) langs.push_back("en");
  return langs;
}

std::optional<std::string> Locale::env(const std::string& name) {
  return options_.Env ? options_.Env(name) : base::LookupEnv(name);
}

void Locale::log(std::string line) {
  {
    // Callers must not hold mu_, which is not recursive. Only the line just before is compared, so
    // A, B, A is logged three times.
    std::lock_guard lock(mu_);
    // The choice is read again at start-up: one line for the same fault is enough.
    if (line == lastLog_) return;
    lastLog_ = line;
  }
  if (options_.Log) {
    options_.Log(line);
  } else {
    base::LogLine(line);
  }
}

std::string Locale::filePath() {
  auto loc = paths::DefaultPath(paths::PathName::UserData, app_.Name(),
                                options_.System ? *options_.System : paths::DefaultSystem());
  if (!loc || loc->Folder.empty()) return "";
  return base::JoinPath(loc->Folder, kLocaleFileName);
}

std::string Locale::saved() {
  // A back end that answers ends the search, even with an empty string. A bad tag is logged but
  // still returned; load normalises it to empty and so follows the system.
  if (auto s = app_.Backend().App().SavedLocale()) {
    if (!s->empty() && i18n::Normalize(*s).empty()) {
      log(fmt::format("vexo: the saved locale {} is not a language tag; ignoring it",
                      base::Quote(*s)));
    }
    return *s;
  }
  std::string path = filePath();
  if (path.empty()) return "";
  auto text = readLocaleFile(path, options_.Sleep);
  if (!text) {
    // A missing file just means that nothing was chosen, so it is not reported.
    if (!base::Is(text.error(), base::ErrNotExist)) {
      log(fmt::format("vexo: ignoring the locale file: {}", text.error()));
    }
    return "";
  }
  if (!text->empty() && i18n::Normalize(*text).empty()) {
    log(fmt::format("vexo: ignoring the locale file {}: {} is not a language tag", path,
                    base::Quote(*text)));
  }
  return *text;
}

void Locale::load() {
  {
    std::lock_guard lock(mu_);
    if (loaded_) return;
    // Set before the reading, which runs outside the lock because log takes mu_ too.
    loaded_ = true;
  }
  auto forced = env("VEXO_LOCALE").value_or("");
  bool blank = base::TrimSpace(forced).empty();
  // Any non-blank VEXO_LOCALE shuts out the saved choice, even a bad one: with "no such tag!" and
  // a file holding fr, the tag ends up empty and the system decides.
  std::string source = blank ? saved() : forced;
  std::string tag = i18n::Normalize(source);
  if (!blank && tag.empty()) {
    log(fmt::format("vexo: VEXO_LOCALE {} is not a language tag; following the system",
                    base::Quote(forced)));
  }
  std::lock_guard lock(mu_);
  chosen_ = tag;
  forced_ = !blank && !tag.empty();
}

void Locale::save(const std::string& tag) {
  if (app_.Backend().App().SaveLocale(tag)) return;
  std::string path = filePath();
  if (path.empty()) return;
  if (auto w = writeLocaleFile(path, tag, options_.Sleep, options_.Write); !w) {
    log(fmt::format("vexo: cannot save the locale: {}", w.error()));
  }
}

void Locale::update(bool notify) {
  load();
  auto& backend = app_.Backend();
  auto preferred = normalizeTags(backend.App().PreferredLanguages());
  std::string chosen;
  {
    std::lock_guard lock(mu_);
    chosen = chosen_;
  }
  auto next = std::make_shared<Shown>();
  next->Locale = resolveLocale(chosen, preferred, languages());
  next->Preferred = std::move(preferred);
  next->Region = regionOf(backend.App().Region(), next->Preferred);
  // Swapped in before anything is announced, so a listener that asks for Current gets the new
  // language. Readers still holding the old record keep it unchanged.
  auto prev = shown_.exchange(next);

  // The resolved languages are compared, not the choices: with en, de and fr in the catalogs,
  // going from fr to fr-FR gives fr both times and announces nothing.
  bool tagChanged = !prev || prev->Locale != next->Locale;
  if (tagChanged && platformTexts_) {
    if (auto texts = platformTexts_(next->Locale)) platform::SetTexts(std::move(texts));
  }
  if (!prev) return;
  // A new list of preferences goes to the back end even when the shown language stays. Before
  // start this is skipped, as start sends the list itself.
  if ((tagChanged || prev->Preferred != next->Preferred) && started_) {
    backend.App().SetLanguages(webLanguages(next->Locale, next->Preferred), RightToLeft());
  }
  bool regionChanged = prev->Region != next->Region;
  if (!notify || (!tagChanged && !regionChanged)) return;
  events::Fire(onContent_);
  if (tagChanged) {
    events::Fire(onPages_, next->Locale);
    events::Fire(onRelabel_);
    events::Fire(onLocaleChanged_, next->Locale);
  }
  if (regionChanged) events::Fire(onRegionChanged_, next->Region);
}

void Locale::start() {
  started_ = true;
  {
    std::lock_guard lock(mu_);
    // The back end can answer now: read the environment and the saved choice again, unless
    // this run already made its own choice.
    if (!explicit_) loaded_ = false;
  }
  update(false);
  auto s = shown_.load();
  // update sends nothing when this is the first record or nothing changed, so the back end is told
  // here in any case.
  app_.Backend().App().SetLanguages(webLanguages(s->Locale, s->Preferred), RightToLeft());
  events::Fire(onRelabel_);
  for (const auto& line : missingTranslations(languages(), l10n::TranslationLanguages(),
                                              l10n::catalog().Languages())) {
    log(line);
  }
}

void Locale::SetLocale(std::string_view tag) {
  std::string_view trimmed = base::TrimSpace(tag);
  std::string norm;
  if (!trimmed.empty()) {
    norm = i18n::Normalize(trimmed);
    if (norm.empty()) {
      base::fatal(fmt::format("vexo: SetLocale: {} is not a language tag", trimmed));
    }
  }
  uint64_t generation;
  {
    std::lock_guard lock(mu_);
    // Numbers the calls in order: if fr takes 1 and de takes 2 before either step runs, the step
    // for fr finds 2 and returns without saving or announcing.
    generation = ++generation_;
  }
  if (!app_.Loop().IsMainThread()) {
    (void)app_.Loop().Post([this, norm, generation] { apply(norm, generation); });
    return;
  }
  apply(std::move(norm), generation);
}

void Locale::apply(std::string tag, uint64_t generation) {
  // Settles forced_ before it is tested below, and keeps the load inside update from overwriting
  // the new choice.
  load();
  bool forced;
  {
    std::lock_guard lock(mu_);
    // Only the last choice counts, whatever order the posted steps run in.
    if (generation_ != generation) return;
    // The forced language wins over choices made during start-up.
    if (forced_ && !app_.IsReady()) return;
    chosen_ = tag;
    explicit_ = true;
    forced = forced_;
  }
  if (!forced) save(tag);
  update(true);
}

std::shared_ptr<const Shown> Locale::shown() {
  if (auto s = shown_.load()) return s;
  auto s = app_.Loop().OnMainValue([this] {
    // Another caller may have computed the record while this step waited for its turn.
    if (auto now = shown_.load()) return now;
    update(false);
    return shown_.load();
  });
  if (s) return s;
  // The loop has stopped before anything was computed.
  auto fallback = std::make_shared<Shown>();
  // With the loop stopped, Lookup answers from the environment and does not come back here.
  fallback->Locale = Lookup();
  return fallback;
}

std::string Locale::Current() { return shown()->Locale; }

i18n::Region Locale::Region() { return shown()->Region; }

std::string Locale::Language() {
  auto s = shown_.load();
  return s ? s->Locale : "";
}

std::string Locale::Lookup() {
  if (auto s = shown_.load()) return s->Locale;
  if ((started_ || app_.Loop().IsMainThread()) && !app_.Loop().Stopped()) return Current();
  return resolveLocale(i18n::Normalize(env("VEXO_LOCALE").value_or("")), {}, languages());
}

bool Locale::RightToLeft() {
  auto dir = env("VEXO_DIRECTION");
  // Only these exact lower-case words count; "RTL" is treated like an unset variable.
  if (dir == "ltr") return false;
  if (dir == "rtl") return true;
  auto s = shown_.load();
  return i18n::Direction(s ? s->Locale : Lookup());
}

}  // namespace vexo::locale
