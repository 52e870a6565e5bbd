/*
 * Holds the chosen theme source and a cached copy of the user's appearance preferences, and
 * converts those preferences to and from JSON. SetSource stores the source under the mutex and
 * then continues on the UI thread, where refresh hands it to the back end and announces the
 * change. Until ApplyThemeSource has run, refresh does nothing and the stored value waits. The
 * preference cache has no lock because it belongs to the UI thread.
 */
#include "vexo/modules/theme.h"

#include <cmath>

#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/internal/platform/color.h"

namespace vexo::modules {

ThemePreferences ThemePreferencesOf(const platform::Preferences& p) {
  return ThemePreferences{
      .Accent = p.Accent,
      .ReduceMotion = p.ReduceMotion,
      .ReduceTransparency = p.ReduceTransparency,
      .HighContrast = p.HighContrast,
      .TextScale = std::isfinite(p.TextScale) && p.TextScale > 0 ? p.TextScale : 1,
  };
}

void WriteThemePreferenceMembers(base::json::Writer& w, const ThemePreferences& p) {
  w.Key("accent");
  if (p.Accent.A == 0) {
    w.Null();
  } else {
    std::string hex = fmt::format("#{:02x}{:02x}{:02x}", p.Accent.R, p.Accent.G, p.Accent.B);
    // Alpha is written only when it is not opaque: {255, 0, 0, 255} gives "#ff0000", and alpha 128
    // gives "#ff000080".
    if (p.Accent.A != 255) hex += fmt::format("{:02x}", p.Accent.A);
    w.String(hex);
  }
  w.Key("reduceMotion");
  w.Bool(p.ReduceMotion);
  w.Key("reduceTransparency");
  w.Bool(p.ReduceTransparency);
  w.Key("highContrast");
  w.Bool(p.HighContrast);
  w.Key("textScale");
  w.Float64(p.TextScale);
}

std::string WriteThemePreferences(const ThemePreferences& p) {
  base::json::Writer w;
  w.BeginObject();
  WriteThemePreferenceMembers(w, p);
  w.EndObject();
  // Every value here is one JSON can hold, except a text scale that is not finite.
  return w.Finish().value_or("");
}

base::Result<ThemePreferences> ReadThemePreferences(std::string_view text) {
  auto v = TRY(base::json::Parse(text));
  ThemePreferences p;
  std::string accent;
  TRY(base::json::ReadObject(v, {
                                    {"accent", base::json::Into(accent)},
                                    {"reduceMotion", base::json::Into(p.ReduceMotion)},
                                    {"reduceTransparency", base::json::Into(p.ReduceTransparency)},
                                    {"highContrast", base::json::Into(p.HighContrast)},
                                    {"textScale", base::json::Into(p.TextScale)},
                                }));
  // An empty string counts as no accent, like a missing one, and is not parsed.
  if (!accent.empty()) p.Accent = TRY(platform::ParseColor(accent));
  return p;
}

void ThemeModule::Install() {
  app_.SetThemeService(this);
  // The application holds a plain pointer to this module, so the undo is recorded together with
  // the registration.
  hooked_.Add([this] { app_.SetThemeService(nullptr); });
}

void ThemeModule::ApplyThemeSource() {
  initialized_ = true;
  apply();
}

void ThemeModule::SetSource(const platform::ThemeSource& source) {
  {
    std::lock_guard lock(mu_);
    source_ = source.empty() ? platform::ThemeSource::System : source;
  }
  // Before Run the source waits for Run, which applies it.
  if (app_.Loop().IsMainThread()) {
    // Already on the UI thread, the source takes effect before SetSource returns. A posted refresh
    // reads the source when it runs, so after two quick calls both apply the later one.
    refresh();
  } else {
    (void)app_.Loop().Post([this] { refresh(); });
  }
}

void ThemeModule::refresh() {
  if (!initialized_) return;
  apply();
  app_.appearanceChanged();
}

platform::ThemeSource ThemeModule::Source() {
  std::lock_guard lock(mu_);
  return source_.empty() ? platform::ThemeSource::System : source_;
}

void ThemeModule::apply() {
  platform::ThemeSource source;
  {
    // Copied out so that the lock is not held during the back end's call.
    std::lock_guard lock(mu_);
    source = source_;
  }
  // Empty means SetSource was not called: the back end is left as it is, while Source reports
  // System.
  if (!source.empty()) app_.Backend().Theme().SetSource(source);
}

ThemePreferences ThemeModule::preferences() {
  if (!prefsOK_) {
    prefs_ = ThemePreferencesOf(app_.Backend().Theme().Preferences());
    prefsOK_ = true;
  }
  return prefs_;
}

ThemePreferences ThemeModule::Preferences() {
  return app_.Loop().OnMainValue([this] { return preferences(); });
}

void ThemeModule::changed() {
  // Cleared before the listeners run, so one that asks for the preferences gets the new values.
  prefsOK_ = false;
  events::Fire(onUpdated_);
}

}  // namespace vexo::modules
