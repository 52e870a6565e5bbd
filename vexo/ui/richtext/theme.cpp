/*
 * Builds the default rich text theme from a UI theme and fills the gaps of a partly set one. A
 * zero colour or number and an empty font name count as unset, so resolve can complete a theme
 * field by field from the defaults. The file also looks up heading styles and compares look keys.
 */
#include "vexo/ui/richtext/theme.h"

#include <algorithm>

namespace vexo::ui::richtext {

const HeadingStyle& Theme::heading(int64_t level) const {
  // Levels outside 1 to 6 use the nearest heading: 0 gives index 0 and 9 gives index 5. Clamping
  // comes before the cast, as a negative value would turn into a huge index.
  return Headings[size_t(std::clamp<int64_t>(level, 1, 6) - 1)];
}

Theme DefaultTheme(const ui::Theme* ui) { return detail::defaultTheme(ui); }

namespace detail {

Theme defaultTheme(const ui::Theme* uiTheme) {
  // Built once, on the first call, and then shared by later calls.
  static const ui::Theme light = ui::LightTheme();
  const ui::Theme& u = uiTheme != nullptr ? *uiTheme : light;
  Theme t;
  t.Text = u.Text;
  t.Muted = u.TextMuted;
  t.Link = u.Accent;
  t.Caret = u.Accent;
  t.Selection = u.Selection;
  t.CodeFont = "monospace";
  t.CodeSize = 0.92f;
  t.Code = u.Text;
  t.CodeBackground = u.Text.Alpha(0.07f);
  t.CodeBlockBackground = u.Text.Alpha(0.07f);
  t.CodeBlockRadius = 0.3f;
  t.CodeBlockPadding = {0.7f, 0.5f};
  const float sizes[6] = {1.8f, 1.45f, 1.2f, 1.1f, 1.0f, 0.9f};
  for (size_t i = 0; i < 6; i++) {
    t.Headings[i] = HeadingStyle{sizes[i], 700, u.Text, 0.6f, 0.25f};
  }
  t.Indent = 1.7f;
  t.Marker = u.Text;
  t.Checkbox = u.Accent;
  t.Checkmark = ui::RGBA(255, 255, 255, 255);
  t.QuoteBar = u.Border;
  t.QuoteText = u.TextMuted;
  t.QuoteBarWidth = 3;
  // A spacing of 0 or less falls back to 4, which gives a padding of {12, 10}.
  float s = u.Spacing > 0 ? u.Spacing : 4;
  t.Padding = {3 * s, 2.5f * s};
  return t;
}

namespace {

void orColor(ui::Color& c, const ui::Color& d) {
  if (c.IsZero()) c = d;
}

// Zero means unset here, so a theme cannot ask for a factor of 0 where the default is nonzero.
void orFactor(float& v, float d) {
  if (v == 0) v = d;
}

}  // namespace

Theme resolve(const Theme* t, const Theme& d) {
  if (t == nullptr) return d;
  Theme r = *t;
  for (ui::Color Theme::*c : {&Theme::Text, &Theme::Muted, &Theme::Link, &Theme::Caret,
                              &Theme::Selection, &Theme::CodeBackground,
                              &Theme::CodeBlockBackground, &Theme::Checkbox, &Theme::Checkmark,
                              &Theme::QuoteBar}) {
    orColor(r.*c, d.*c);
  }
  // These fall back to the theme's own colours, not to the defaults, so they must come after the
  // loop has filled Text and Muted. A theme that sets just Text gets code and markers in that
  // colour.
  orColor(r.Code, r.Text);
  orColor(r.Marker, r.Text);
  orColor(r.QuoteText, r.Muted);
  if (r.CodeFont.empty()) r.CodeFont = d.CodeFont;
  orFactor(r.CodeSize, d.CodeSize);
  orFactor(r.CodeBlockRadius, d.CodeBlockRadius);
  orFactor(r.Indent, d.Indent);
  orFactor(r.QuoteBarWidth, d.QuoteBarWidth);
  for (size_t k = 0; k < 2; k++) {
    orFactor(r.CodeBlockPadding[k], d.CodeBlockPadding[k]);
    orFactor(r.Padding[k], d.Padding[k]);
  }
  for (size_t i = 0; i < 6; i++) {
    HeadingStyle& h = r.Headings[i];
    const HeadingStyle& dh = d.Headings[i];
    // The heading colour also follows the resolved text colour; dh.Color is not used.
    orColor(h.Color, r.Text);
    orFactor(h.Size, dh.Size);
    orFactor(h.Top, dh.Top);
    orFactor(h.Bottom, dh.Bottom);
    if (h.Weight == 0) h.Weight = dh.Weight;
  }
  return r;
}

bool lookKey::operator==(const lookKey& o) const {
  const ui::Font& a = base;
  const ui::Font& b = o.base;
  return a.Family == b.Family && a.Size == b.Size && a.Weight == b.Weight &&
         a.Italic == b.Italic && a.Features == b.Features && a.Lang == b.Lang &&
         a.LineHeight == b.LineHeight && a.OpticalScale == b.OpticalScale &&
         a.Thicken == b.Thicken && a.Antialiased == b.Antialiased && theme == o.theme &&
         tags == o.tags;
}

}  // namespace detail

}  // namespace vexo::ui::richtext
