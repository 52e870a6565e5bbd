/*
 * Builds the editor's colours in two layers: a complete default derived from the window's ui
 * theme, then a host's partial theme laid over it. The two constant tables drive this, one listing
 * the colour fields to complete and one giving dark and light colours per token kind. A token
 * colour may stay unset through both layers; it becomes the plain text colour only when looked up.
 */
#include "vexo/ui/editor/theme.h"

namespace vexo::editor {

namespace {

// The casts keep the low byte after each shift, so 0xffa657 gives 255, 166, 87.
constexpr ui::Color rgba(uint32_t rgb, uint8_t a = 255) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb), a};
}

// The colour fields in their order: what resolve completes one by one.
constexpr ui::Color Theme::* kColours[] = {
    &Theme::Background,   &Theme::Text,          &Theme::LineNumber,
    &Theme::ActiveLineNumber, &Theme::ActiveLine, &Theme::Selection,
    &Theme::InactiveSelection, &Theme::Cursor,   &Theme::MatchingBracket,
    &Theme::Match,        &Theme::CurrentMatch,  &Theme::Occurrence,
    &Theme::IndentGuide,  &Theme::ActiveIndentGuide, &Theme::WrapGuide,
    &Theme::Whitespace,   &Theme::Error,         &Theme::Warning,
    &Theme::Info,         &Theme::Hint,          &Theme::Added,
    &Theme::Deleted,      &Theme::Modified,
};
// A colour field added to Theme must also be listed above and counted here, or resolve leaves it
// unset when the host does.
static_assert(std::size(kColours) == 23);

struct tokenDefault {
  uint32_t dark = 0, light = 0;  // 0: unset
  bool italic = false, bold = false;
};

// Indexed by token kind, so the rows must keep the order of the constants in token.h. A missing
// last row would still compile and read as unset.
constexpr tokenDefault kTokens[kTokenKinds] = {
    {},                            // text
    {0xff7b72, 0xcf222e},          // keywords
    {0xffa657, 0x953800},          // type names
    {0xd2a8ff, 0x8250df},          // functions
    {},                            // variables
    {0x79c0ff, 0x0550ae},          // properties
    {0x79c0ff, 0x0550ae},          // constants
    {0x79c0ff, 0x0550ae},          // numbers
    {0xa5d6ff, 0x0a3069},          // strings
    {0x79c0ff, 0x0550ae},          // escapes
    {0x7ee787, 0x116329},          // regular expressions
    {0x8b949e, 0x6e7781},          // comments
    {0xff7b72, 0xcf222e},          // operators
    {},                            // punctuation
    {0x7ee787, 0x116329},          // tags
    {0x79c0ff, 0x0550ae},          // attributes
    {0xd2a8ff, 0x8250df},          // meta lines
    {0x79c0ff, 0x0550ae, false, true},  // headings
    {0, 0, true, false},           // emphasis
    {0, 0, false, true},           // strong emphasis
    {0xa5d6ff, 0x0a3069},          // links
    {0xa5d6ff, 0x0a3069},          // code
    {0x7ee787, 0x116329},          // inserted lines
    {0xffa198, 0x82071e},          // deleted lines
    {0xf85149, 0xd1242f},          // invalid text
};

}  // namespace

ui::Color Theme::TokenColor(int kind) const {
  // Hosts pass kinds through: one past the table paints as plain text instead of reading
  // beyond it.
  if (kind < 0 || kind >= kTokenKinds) return Text;
  const ui::Color& c = Tokens[kind].Color;
  // Tests alpha alone, while resolve tests all four bytes: a host's 0x00ff00 with alpha 0 survives
  // resolve as set, yet paints as Text here.
  return c.A != 0 ? c : Text;
}

ui::Color Theme::SeverityColor(int severity) const {
  switch (severity) {
    case 1:
      return Warning;
    case 2:
      return Info;
    case 3:
      return Hint;
    default:
      return Error;
  }
}

Theme DefaultTheme(const ui::Theme& u) {
  bool dark = u.Dark;
  auto pick = [dark](ui::Color d, ui::Color l) { return dark ? d : l; };
  Theme t;
  t.Background = u.Background;
  t.Text = u.Text;
  // Alpha scales the alpha the colour already has and keeps its red, green and blue: 255 becomes
  // 191 here.
  t.LineNumber = u.TextMuted.Alpha(0.75f);
  t.ActiveLineNumber = u.Text;
  t.ActiveLine = pick(rgba(0xffffff, 11), rgba(0x000000, 9));
  t.Selection = u.Selection;
  t.InactiveSelection = u.Selection.Alpha(0.55f);
  t.Cursor = u.Accent;
  t.MatchingBracket = pick(rgba(0xffffff, 89), rgba(0x000000, 77));
  t.Match = pick(rgba(0xffd23c, 56), rgba(0xffc800, 77));
  t.CurrentMatch = pick(rgba(0xffa028, 128), rgba(0xff8c00, 115));
  t.Occurrence = pick(rgba(0xffffff, 26), rgba(0x000000, 18));
  t.IndentGuide = u.Border.Alpha(0.55f);
  t.ActiveIndentGuide = u.TextMuted.Alpha(0.6f);
  t.WrapGuide = u.Border.Alpha(0.6f);
  t.Whitespace = u.TextMuted.Alpha(0.45f);
  t.Error = pick(rgba(0xf85149), rgba(0xd1242f));
  t.Warning = pick(rgba(0xd29922), rgba(0x9a6700));
  t.Info = pick(rgba(0x58a6ff), rgba(0x0969da));
  t.Hint = pick(rgba(0x8b949e), rgba(0x6e7781));
  t.Added = pick(rgba(0x5ecc71), rgba(0x0dbe4e));
  t.Deleted = pick(rgba(0xff6762), rgba(0xff2e3f));
  t.Modified = pick(rgba(0x69b1ff), rgba(0x009fff));
  for (int k = 0; k < kTokenKinds; ++k) {
    const tokenDefault& d = kTokens[k];
    uint32_t rgb = dark ? d.dark : d.light;
    // Without this test an unset row would become opaque black, as rgba defaults to alpha 255, and
    // TokenColor would no longer fall back to Text.
    if (rgb != 0) t.Tokens[k].Color = rgba(rgb);
    t.Tokens[k].Italic = d.italic;
    t.Tokens[k].Bold = d.bold;
  }
  return t;
}

Theme resolve(const Theme* host, const ui::Theme& u) {
  Theme d = DefaultTheme(u);
  if (host == nullptr) return d;
  // Works on a copy, so the host's theme is not changed.
  Theme t = *host;
  for (auto field : kColours) {
    if ((t.*field).IsZero()) t.*field = d.*field;
  }
  for (int k = 0; k < kTokenKinds; ++k) {
    // The default may be unset too, as for variables; the colour then stays zero and follows the
    // host's own Text.
    if (t.Tokens[k].Color.IsZero()) t.Tokens[k].Color = d.Tokens[k].Color;
  }
  return t;
}

}  // namespace vexo::editor
