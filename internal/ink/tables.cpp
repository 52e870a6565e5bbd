/*
 * Serves the constant tables from function-local statics: a table is built on the first call of
 * its function, and later calls return a reference, span or shared pointer to the same storage.
 * The list-prefix matcher is a small hand-written scanner whose helpers take an index and return
 * the index where their match ends, so getting the start back means "no match". listPrefixPattern
 * chains them, indentation first and mark second. The unescaper keeps no state between calls.
 */
#include "internal/ink/tables.h"

#include <algorithm>

#include "internal/ink/color.h"

namespace plenith::ink {

namespace detail {
// The array is declared without a bound, so sizeof cannot give its length here and the count has
// to come with it.
extern const std::pair<std::string_view, std::string_view> kAppIconFiles[];
extern const size_t kAppIconFilesCount;
}  // namespace detail

using vexo::ui::Hex;

namespace {

// Sets the colours only; cornerRadius and strokeWidth keep their defaults of 4 and 1.
diagramTheme themeOf(std::array<std::string_view, 9> base, std::array<std::string_view, 8> series) {
  diagramTheme t;
  // The order here decides which text lands in which field and must stay in step with the base
  // lists below: base[5], "#e8e8e8" in the light theme, becomes alternateSurface.
  Color* fields[] = {&t.background, &t.foreground, &t.muted,   &t.line,    &t.surface,
                     &t.alternateSurface, &t.border, &t.accent, &t.critical};
  for (size_t i = 0; i < base.size(); ++i) *fields[i] = Hex(base[i]);
  for (size_t i = 0; i < series.size(); ++i) t.series[i] = Hex(series[i]);
  return t;
}

// The names followed by more.
template <size_t N, size_t M>
std::array<std::string_view, N + M> joined(const std::array<std::string_view, N>& names,
                                           const std::array<std::string_view, M>& more) {
  // Copies the views, not their characters, so the texts behind both arrays must outlive the
  // result; string literals do.
  std::array<std::string_view, N + M> out{};
  std::copy(names.begin(), names.end(), out.begin());
  std::copy(more.begin(), more.end(), out.begin() + N);
  return out;
}

// White space and digits as the pattern's \s and \d mean them in RE2 syntax: ASCII only, and
// no vertical tab.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool bullet(char c) { return c == '-' || c == '*' || c == '+'; }

// The end of the white space from i.
size_t spaces(std::string_view s, size_t i) {
  while (i < s.size() && space(s[i])) ++i;
  return i;
}

// The end of the mark at i, or i when none of the alternatives matches; the first that
// matches wins.
size_t markAt(std::string_view s, size_t i) {
  const size_t n = s.size();
  // Reached for an empty line or one of white space alone; the reads of s[i] below rely on it.
  if (i >= n) return i;
  if (s[i] == '#') {
    size_t j = i;
    while (j < n && j - i < 6 && s[j] == '#') ++j;
    // "### Title" stops at j = 3, and the space there makes the end 4. With seven "#" the count
    // stops at 6 on another "#", so there is no mark.
    if (j < n && space(s[j])) return spaces(s, j);
    return i;  // fewer "#" are followed by "#", never by white space
  }
  // Takes one white-space character at most, unlike the other marks: "> quote" and ">  quote" both
  // give a mark of 2, ">quote" gives 1.
  if (s[i] == '>') return i + 1 < n && space(s[i + 1]) ? i + 2 : i + 1;
  if (bullet(s[i])) {
    const size_t j = spaces(s, i + 1);
    // A bullet needs white space after it, so "-x" and "---" are no marks.
    if (j == i + 1) return i;
    if (j + 2 < n && s[j] == '[' && (s[j + 1] == ' ' || s[j + 1] == 'x' || s[j + 1] == 'X') &&
        s[j + 2] == ']') {
      const size_t k = spaces(s, j + 3);
      // Without white space after "]" the box counts as text and the plain bullet wins: "-
      // [x]done" gives 2, while "- [x] done" gives 6.
      if (k > j + 3) return k;
    }
    return j;
  }
  if (digit(s[i])) {
    size_t j = i;
    while (j < n && digit(s[j])) ++j;
    if (j < n && (s[j] == '.' || s[j] == ')')) {
      const size_t k = spaces(s, j + 1);
      // "12) item" gives 4; "12.x" falls through to no mark.
      if (k > j + 1) return k;
    }
  }
  return i;
}

}  // namespace

const diagramTheme& mermaidLightTheme() {
  static const diagramTheme t = themeOf(
      {"#f4f4f4", "#242424", "#666666", "#626262", "#fafafa", "#e8e8e8", "#8c8c8c", "#4a4a4a",
       "#242424"},
      {"#505050", "#a0a0a0", "#707070", "#c0c0c0", "#383838", "#888888", "#606060", "#b0b0b0"});
  return t;
}

const diagramTheme& mermaidDarkTheme() {
  static const diagramTheme t = themeOf(
      {"#181818", "#eeeeee", "#a6a6a6", "#a6a6a6", "#242424", "#333333", "#777777", "#c8c8c8",
       "#eeeeee"},
      {"#b0b0b0", "#606060", "#909090", "#d0d0d0", "#787878", "#c0c0c0", "#a0a0a0", "#e0e0e0"});
  return t;
}

std::span<const Color> branchColors() {
  static const std::array<Color, 7> c{Hex("#3b82f6"), Hex("#f59e0b"), Hex("#10b981"),
                                      Hex("#ec4899"), Hex("#8b5cf6"), Hex("#14b8a6"),
                                      Hex("#ef4444")};
  // The span points into the static array; with an ordinary local it would dangle.
  return c;
}

std::span<const topicMarker> topicMarkers() {
  static const std::array<topicMarker, 11> m{{
      {"priority-1", "", "优先级 1", Hex("#ef4444")},
      {"priority-2", "", "优先级 2", Hex("#f59e0b")},
      {"priority-3", "", "优先级 3", Hex("#3b82f6")},
      {"done", "circle-check", "完成", Hex("#10b981")},
      {"todo", "circle", "待办", Hex("#78808c")},
      {"star", "star", "星标", Hex("#eab308")},
      {"flag", "flag", "旗标", Hex("#ef4444")},
      {"important", "circle-alert", "重要", Hex("#f97316")},
      {"question", "circle-help", "疑问", Hex("#8b5cf6")},
      {"idea", "lightbulb", "想法", Hex("#eab308")},
      {"heart", "heart", "喜欢", Hex("#ec4899")},
  }};
  return m;
}

std::span<const std::string_view> inkPaletteDefaults() {
  // Slots mix colour names with hexadecimal texts, so a reader of a slot must handle both.
  static const auto slots = joined(inkColorNames, std::array<std::string_view, 2>{"#0f766e", "#64748b"});
  return slots;
}

std::span<const std::string_view> highlightPaletteDefaults() {
  static const auto slots =
      joined(highlightColorNames, std::array<std::string_view, 3>{"#a78bfa", "#22d3ee", "#f87171"});
  return slots;
}

listPrefix listPrefixPattern(std::string_view line) {
  const size_t indent = spaces(line, 0);
  // markAt returns a position in the line, so the indent is subtracted to get a length: "\t\t* a"
  // has indent 2 and end 4, hence mark 2.
  return {indent, markAt(line, indent) - indent};
}

std::string markdownUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash at the very end, or before a character not listed, stays in the text: "\#" is
    // unchanged.
    if (c == '\\' && i + 1 < text.size()) {
      const char d = text[i + 1];
      if (d == '\\' || d == '*' || d == '_' || d == '`' || d == '[' || d == ']' || d == '<' ||
          d == '~' || d == '&') {
        out.push_back(d);
        // Skips the escaped character so that it cannot start another escape: of two backslashes
        // and a star, one backslash and the star remain.
        ++i;
        continue;
      }
    }
    // Line feeds are taken in pairs, so three give two: the first pair gives one and the third
    // stands alone.
    if (c == '\n' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.push_back('\n');
      ++i;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::shared_ptr<vexo::ui::Bitmap> detail::decodeAboutIcon(std::string_view png) {
  auto bm = vexo::ui::DecodeBitmap(std::string(png));
  return bm ? *bm : nullptr;
}

// Null also when the built-in list does not hold exactly one file. A failed decode is kept like a
// good one and not tried again.
std::shared_ptr<vexo::ui::Bitmap> aboutIcon() {
  // A function-local static: its initialisation runs once, and callers that come meanwhile
  // wait for it.
  static const std::shared_ptr<vexo::ui::Bitmap> icon =
      detail::kAppIconFilesCount == 1 ? detail::decodeAboutIcon(detail::kAppIconFiles[0].second)
                                      : nullptr;
  return icon;
}

}  // namespace plenith::ink
