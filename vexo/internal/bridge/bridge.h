// The bridge script that every page runs before its own scripts: its configuration, the text
// that wraps the fixed script body (bridge.js) around that configuration, and the two small
// scripts that deliver the theme preferences and the title-bar geometry to a running bridge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/internal/platform/window.h"

namespace vexo::bridge {

// The toolkit's version text, handed to pages as vexo.version.
inline constexpr std::string_view kVersion = "0.7.4";

// A fit-to-content window's content size limits in CSS pixels; 0 means no limit.
struct FitContent {
  double MinWidth = 0;
  double MinHeight = 0;
  double MaxWidth = 0;
  double MaxHeight = 0;
};

// The limits (device-independent pixels) divided by the page zoom; a zoom of 0 or less is 1.
FitContent NewFitContent(platform::Size min, platform::Size max, double zoom);

struct Config {
  std::string Platform;
  int64_t WindowID = 0;
  std::string Version;
  std::string Secret;
  std::string Locale;
  std::string Dir;  // "rtl" or "ltr"
  std::optional<FitContent> Fit;
};

// The configuration as JSON that can stand inside script text: keys in order, "<", ">", "&",
// U+2028 and U+2029 escaped.
std::string WriteConfig(const Config& c);

// "(function(__VEXO_CONFIG__){" LF body "})(" configuration ");".
std::string Script(std::string_view platform, int64_t windowID, std::string_view version,
                   std::string_view secret, std::string_view locale, std::string_view dir,
                   const std::optional<FitContent>& fit);

// The script body alone.
std::string_view ScriptBody();

// Delivers one "vexo:preferences" event whose payload is the given JSON; nothing without a
// bridge.
std::string PreferencesScript(std::string_view preferencesJSON);

// Delivers one "vexo:title-bar" event: the geometry's height, left and right divided by the zoom
// (0 or less is 1); Top is not used.
std::string TitleBarScript(const platform::TitleBar& tb, double zoom);

}  // namespace vexo::bridge
