// The theme: which appearance the application uses (the theme source) and the user's
// appearance preferences with their JSON form for web pages.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "vexo/app/app.h"
#include "vexo/base/error.h"
#include "vexo/base/json_writer.h"
#include "vexo/events/events.h"

namespace vexo::modules {

struct ThemePreferences {
  platform::Color Accent;  // not premultiplied; alpha 0: no accent
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  double TextScale = 1;
  friend bool operator==(const ThemePreferences&, const ThemePreferences&) = default;
};

// The platform's report; a text scale that is not a positive number counts as 1.
ThemePreferences ThemePreferencesOf(const platform::Preferences& p);

// {"accent": "#rrggbb[aa]" or null, "reduceMotion", "reduceTransparency", "highContrast",
// "textScale"}.
std::string WriteThemePreferences(const ThemePreferences& p);
// The same members, into an object the caller has begun (pages put more beside them).
void WriteThemePreferenceMembers(base::json::Writer& w, const ThemePreferences& p);
// A missing or null accent is transparent black; another accent must be a colour string.
base::Result<ThemePreferences> ReadThemePreferences(std::string_view text);

class ThemeModule : private app::ThemeService {
 public:
  using Remover = std::function<void()>;

  explicit ThemeModule(app::Application& app) : app_(app) {}
  ThemeModule(const ThemeModule&) = delete;
  ThemeModule& operator=(const ThemeModule&) = delete;

  // Becomes the application's theme service: Run applies the source, and the system's
  // theme-change notice reaches changed. UI thread, before Run.
  void Install();

  // "system" (also for empty), "light" or "dark"; once the application runs it is applied at
  // once and windows and their content are redrawn. Any thread.
  void SetSource(const platform::ThemeSource& source);
  platform::ThemeSource Source();
  // The preferences, read from the back end once per theme change. Any thread.
  ThemePreferences Preferences();
  // Fired when the system changed the preferences.
  Remover OnUpdated(std::function<void()> fn) { return onUpdated_.Add(std::move(fn)); }

  // Hands the source to the back end. UI thread.
  void apply();
  // The cached preferences. UI thread.
  ThemePreferences preferences();
  // The system's theme changed: forget the cache and tell the listeners. UI thread.
  void changed();

 private:
  void refresh();

  app::Application& app_;
  std::mutex mu_;
  platform::ThemeSource source_;
  bool initialized_ = false;  // UI thread: Run has applied the source
  ThemePreferences prefs_;    // UI thread
  bool prefsOK_ = false;      // UI thread
  events::Listeners<void()> onUpdated_;
  void ApplyThemeSource() override;
  void SystemThemeChanged() override { changed(); }
  events::Registrations hooked_;
};

}  // namespace vexo::modules
