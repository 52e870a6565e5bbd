// The colours and metrics a window's elements and widgets read, the two built-in themes, and
// the system appearance preferences that a window's default theme follows.
#pragma once

#include <string>
#include <utility>

#include "vexo/internal/platform/services.h"
#include "vexo/ui/color.h"

namespace vexo::ui {

// The system's appearance settings as views read them.
struct Preferences {
  Color Accent;  // alpha 0: the system gives no accent
  bool ReduceMotion = false;
  bool HighContrast = false;
  float TextScale = 0;  // 1 once read from a host; 0 only in the zero record
  bool operator==(const Preferences&) const = default;
};

// The platform record as the engine keeps it: a text scale that is not above 0 becomes 1.
Preferences preferencesFrom(const platform::Preferences& p);

struct Theme {
  bool Dark = false;
  Color Background;
  Color Surface;
  Color SurfaceHover;
  Color SurfacePressed;
  Color Border;
  Color Text;
  Color TextMuted;
  Color Accent;
  Color AccentHover;
  Color AccentPressed;
  Color AccentText;
  Color Danger;
  Color Warning;
  Color Success;
  Color Selection;
  Color Focus;
  Color Inverse;      // zero: Text
  Color InverseText;  // zero: Background
  Color Scrollbar;
  float ScrollbarWidth = 0;  // not positive: 6
  float Radius = 0;
  float Spacing = 0;   // not positive: 4
  float FontSize = 0;  // not positive: 14
  std::string Font;    // empty: the text layer's default family

  // n spacing units.
  float Space(float n) const { return n * (Spacing > 0 ? Spacing : 4); }
  // n times the base font size.
  float Rem(float n) const { return n * (FontSize > 0 ? FontSize : 14); }
  float scrollbarWidth() const { return ScrollbarWidth > 0 ? ScrollbarWidth : 6; }
  // Background and text of tooltips and toasts.
  std::pair<Color, Color> inverse() const {
    return {Inverse.IsZero() ? Text : Inverse, InverseText.IsZero() ? Background : InverseText};
  }
  // Adapts the theme to the system accent, contrast and text size.
  void follow(const Preferences& p);
};

Theme LightTheme();
Theme DarkTheme();

}  // namespace vexo::ui
