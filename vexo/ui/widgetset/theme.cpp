/*
 * Supplies the light and dark palettes and adapts them to the user's system settings.
 * preferencesFrom turns the platform's values into the toolkit's own, and Theme::follow then edits
 * a palette in place. Since follow mixes and scales the current fields, it belongs on a fresh
 * palette: a second call would scale the font size again.
 */
#include "vexo/ui/theme.h"

namespace vexo::ui {

Preferences preferencesFrom(const platform::Preferences& p) {
  Preferences out;
  out.Accent = RGBA(p.Accent.R, p.Accent.G, p.Accent.B, p.Accent.A);
  out.ReduceMotion = p.ReduceMotion;
  out.HighContrast = p.HighContrast;
  out.TextScale = static_cast<float>(p.TextScale);
  // The negated test also catches NaN, so zero, negative and NaN scales all become 1.
  if (!(out.TextScale > 0)) out.TextScale = 1;
  return out;
}

Theme LightTheme() {
  Theme t;
  t.Dark = false;
  t.Background = Hex("#ffffff");
  t.Surface = Hex("#f4f4f5");
  t.SurfaceHover = Hex("#e9e9ec");
  t.SurfacePressed = Hex("#dddde1");
  t.Border = Hex("#d9d9de");
  t.Text = Hex("#18181b");
  t.TextMuted = Hex("#71717a");
  t.Accent = Hex("#2563eb");
  t.AccentHover = Hex("#1d4ed8");
  t.AccentPressed = Hex("#1e40af");
  t.AccentText = Hex("#ffffff");
  t.Danger = Hex("#dc2626");
  t.Warning = Hex("#d97706");
  t.Success = Hex("#16a34a");
  t.Selection = RGBA(0x25, 0x63, 0xeb, 64);
  t.Focus = RGBA(0x25, 0x63, 0xeb, 140);
  t.Scrollbar = RGBA(0, 0, 0, 82);
  t.Radius = 6;
  t.Spacing = 4;
  t.FontSize = 14;
  return t;
}

Theme DarkTheme() {
  Theme t;
  t.Dark = true;
  t.Background = Hex("#18181b");
  t.Surface = Hex("#27272a");
  t.SurfaceHover = Hex("#323236");
  t.SurfacePressed = Hex("#3c3c41");
  t.Border = Hex("#3f3f46");
  t.Text = Hex("#f4f4f5");
  t.TextMuted = Hex("#a1a1aa");
  t.Accent = Hex("#3b82f6");
  t.AccentHover = Hex("#60a5fa");
  t.AccentPressed = Hex("#2563eb");
  t.AccentText = Hex("#ffffff");
  t.Danger = Hex("#ef4444");
  t.Warning = Hex("#f59e0b");
  t.Success = Hex("#22c55e");
  t.Selection = RGBA(0x3b, 0x82, 0xf6, 102);
  t.Focus = RGBA(0x60, 0xa5, 0xfa, 153);
  t.Scrollbar = RGBA(255, 255, 255, 89);
  t.Radius = 6;
  t.Spacing = 4;
  t.FontSize = 14;
  return t;
}

void Theme::follow(const Preferences& p) {
  const Color white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  // An accent with zero alpha counts as not set, and the palette keeps its own. Any other alpha is
  // raised to opaque before shades are derived.
  if (p.Accent.A != 0) {
    Color a = p.Accent;
    a.A = 255;
    Accent = a;
    if (Dark) {
      AccentHover = a.Mix(white, 0.2f);
      AccentPressed = a.Mix(black, 0.15f);
      Selection = a.Alpha(0.4f);
      Focus = a.Mix(white, 0.2f).Alpha(0.6f);
    } else {
      AccentHover = a.Mix(black, 0.12f);
      AccentPressed = a.Mix(black, 0.25f);
      Selection = a.Alpha(0.25f);
      Focus = a.Alpha(0.55f);
    }
    // Bright accents get near-black text, the rest white.
    AccentText = luma(a.R, a.G, a.B) >= 166 ? RGB(24, 24, 27) : white;
  }
  if (p.HighContrast) {
    Border = Border.Mix(Text, 0.45f);
    TextMuted = TextMuted.Mix(Text, 0.4f);
    // Must follow the accent step, which would otherwise put a translucent Focus back.
    Focus.A = 255;
    Scrollbar = Scrollbar.Alpha(1.6f);
  }
  // A scale of 1.25 turns 14 into 17.5.
  if (p.TextScale > 0 && p.TextScale != 1) FontSize *= p.TextScale;
}

}  // namespace vexo::ui
