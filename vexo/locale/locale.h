// The application's locale: which language the interface shows and which regional conventions
// apply. The language comes from VEXO_LOCALE, else the choice the application made (remembered
// in the locale file), else the platform's preferred languages, matched against the languages
// of the application's catalogs. Changes at run time reach the back end, the layers above
// (windows, pages and menus, through their registrations) and the change listeners, in that
// order.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/app/app.h"
#include "vexo/base/file.h"
#include "vexo/events/events.h"
#include "vexo/i18n/region.h"
#include "vexo/locale/locale_file.h"
#include "vexo/paths/paths.h"

namespace vexo::locale {

// The words of the back end's own dialogs for a language tag; answered by the menus, which
// hold the toolkit's texts.
using PlatformTextsFunc =
    std::function<std::shared_ptr<const platform::Texts>(const std::string& tag)>;

struct Options {
  // An environment variable's value; none: the process's environment.
  std::function<std::optional<std::string>(const std::string& name)> Env;
  // The languages of the application's catalogs; none: the languages declared with i18n.
  std::function<std::vector<std::string>()> Languages;
  // Where the user-data folder is; none: the running system's.
  std::optional<paths::System> System;
  Sleeper Sleep;                                     // none: a real wait
  std::function<void(std::string_view line)> Log;    // none: the standard logger
  base::WriteOptions Write;                          // how the locale file is written
};

// The language the interface shows, the platform's preferred languages (normalised) and the
// user's region. Replaced whole on every change.
struct Shown {
  std::string Locale;
  std::vector<std::string> Preferred;
  i18n::Region Region;
};

class Locale {
 public:
  using Remover = std::function<void()>;

  explicit Locale(app::Application& app, Options options = {});
  ~Locale();
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

  // Becomes the application's locale service: its start-up step, the system's locale-change
  // notice, and SetLocale, Locale and Region; the application's locale listeners hear this
  // service's changes. UI thread, before Run.
  void Install();

  // Windows, pages and menus sit above this package and hear a change through these, on the
  // UI thread, before the change listeners below. Native content hears a new language or
  // region; pages a new language; menus relabel their role items after a new language and
  // once at start-up.
  Remover OnContentLocaleChanged(std::function<void()> fn) {
    return onContent_.Add(std::move(fn));
  }
  Remover OnPagesLocaleChanged(std::function<void(const std::string& tag)> fn) {
    return onPages_.Add(std::move(fn));
  }
  Remover OnRelabelMenus(std::function<void()> fn) { return onRelabel_.Add(std::move(fn)); }
  // Where the back end's dialog texts come from; one provider, set before Run (a second is a
  // programming error). None: the back end keeps its own.
  void SetPlatformTexts(PlatformTextsFunc fn);

  // Chooses the interface language; a blank tag follows the system again. A tag that is no
  // language is misuse and stops the program. Any thread.
  void SetLocale(std::string_view tag);
  // The shown language and the region; the first call computes them on the UI thread. Any
  // thread.
  std::string Current();
  i18n::Region Region();
  Remover OnLocaleChanged(std::function<void(const std::string&)> fn) {
    return onLocaleChanged_.Add(std::move(fn));
  }
  Remover OnRegionChanged(std::function<void(const i18n::Region&)> fn) {
    return onRegionChanged_.Add(std::move(fn));
  }

  // Whether the interface runs right to left: VEXO_DIRECTION "ltr" or "rtl", else the shown
  // language's script.
  bool RightToLeft();
  // The shown language once one was computed, else empty; never computes one. The toolkit's
  // own texts are looked up in it.
  std::string Language();
  // The tag for message lookups from any thread; before Run off the UI thread it is decided
  // without the platform and not remembered.
  std::string Lookup();

  // The shown record, computed on the UI thread on first use.
  std::shared_ptr<const Shown> shown();
  // Run's step once the back end is up: reads the choice again and tells the back end.
  void start();
  // Recomputes the shown record on the UI thread; with notify, announces what changed.
  void update(bool notify);
  // The locale file's path; empty when the user-data folder is unknown.
  std::string filePath();

 private:
  std::vector<std::string> languages();
  std::optional<std::string> env(const std::string& name);
  void log(std::string line);
  void load();
  std::string saved();
  void save(const std::string& tag);
  void apply(std::string tag, uint64_t generation);

  class appService;

  app::Application& app_;
  Options options_;
  PlatformTextsFunc platformTexts_;

  std::mutex mu_;
  bool loaded_ = false;
  std::string chosen_;
  bool explicit_ = false;
  bool forced_ = false;
  uint64_t generation_ = 0;
  std::string lastLog_;

  std::atomic<std::shared_ptr<const Shown>> shown_;
  std::atomic<bool> started_ = false;

  events::Listeners<void(const std::string&)> onLocaleChanged_;
  events::Listeners<void(const i18n::Region&)> onRegionChanged_;
  events::Listeners<void()> onContent_, onRelabel_;
  events::Listeners<void(const std::string&)> onPages_;
  std::unique_ptr<appService> service_;
  events::Registrations hooked_;
};

// Adds the toolkit's shipped translations to its catalog, once per process.
void addTranslations();

}  // namespace vexo::locale
