/*
 * Computes Markdown edits from a text and a byte range without touching the text. Each command
 * returns an mdEdit whose From and To count in the old text, while Anchor and Head count in the
 * text after the edit; appliedTo joins the two. Line commands first widen the selection with
 * linesOf, and setLines then splits each line by the marker pattern and uses isMark and lineMark
 * to choose between removing and writing markers. Offsets are not checked against the text, so
 * callers must pass 0 ≤ start ≤ end ≤ size.
 */
#include "internal/cards/mdformat.h"

#include <fmt/format.h>

#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/regex/regex.h"

namespace plenith::cards {
namespace {

// Compiled on first use and shared afterwards. The pattern is a constant, so a failure to compile
// is a programming error and ends the program.
const vexo::regex::Regexp& markerExpr() {
  static const vexo::regex::Regexp re = [] {
    auto r = vexo::regex::Compile(mdMarkerPattern);
    if (!r) vexo::base::fatal("cards: the Markdown marker pattern does not compile");
    return *std::move(r);
  }();
  return re;
}

// The range test comes first because substr throws when it starts past the end; a negative offset
// simply gives false.
bool hasAt(std::string_view text, int64_t at, std::string_view m) {
  return at >= 0 && at + static_cast<int64_t>(m.size()) <= static_cast<int64_t>(text.size()) &&
         text.substr(static_cast<size_t>(at), m.size()) == m;
}

std::string_view trimSpace(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool blankLine(std::string_view s) { return trimSpace(s).empty(); }

int64_t len(std::string_view s) { return static_cast<int64_t>(s.size()); }

// Needs from ≤ to: a negative length would turn into a huge size_t and run to the end of the text.
std::string_view slice(std::string_view s, int64_t from, int64_t to) {
  return s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

}  // namespace

std::string appliedTo(std::string_view text, const mdEdit& e) {
  std::string out(text.substr(0, static_cast<size_t>(e.From)));
  out += e.Text;
  out += text.substr(static_cast<size_t>(e.To));
  return out;
}

mdEdit wrapInline(std::string_view text, int64_t start, int64_t end, std::string_view marker) {
  const int64_t l = len(marker);
  const std::string sel(slice(text, start, end));
  if (marker == "*") {
    int64_t before = 0, after = 0;
    while (start - before > 0 && text[static_cast<size_t>(start - before - 1)] == '*') before++;
    while (end + after < len(text) && text[static_cast<size_t>(end + after)] == '*') after++;
    // Stars also build "**", so the run lengths decide: an odd run on both sides means emphasis is
    // on. Around "**word**" the runs are 2 and 2, and a star is added to give "***word***"; from
    // there the runs are 3 and 3, and the next branch takes one star off each side.
    if (before % 2 == 0 || after % 2 == 0) {
      return {start, end, "*" + sel + "*", start + 1, end + 1};
    }
  }
  if (start >= l && hasAt(text, start - l, marker) && hasAt(text, end, marker)) {
    return {start - l, end + l, sel, start - l, end - l};
  }
  // Here the markers lie inside the selection: "**word**" selected as 0 to 8 becomes "word",
  // selected as 0 to 4. The length test keeps one marker from counting as both opening and
  // closing.
  if (end - start >= 2 * l && hasAt(text, start, marker) && hasAt(text, end - l, marker)) {
    return {start, end,
            sel.substr(static_cast<size_t>(l), static_cast<size_t>(end - start - 2 * l)), start,
            end - 2 * l};
  }
  std::string m(marker);
  return {start, end, m + sel + m, start + l, end + l};
}

mdEdit mdLink(std::string_view text, int64_t start, int64_t end) {
  if (start == end) return {start, end, "[text](https://)", start + 1, start + 5};
  return {start, end, "[" + std::string(slice(text, start, end)) + "](https://)", end + 3,
          end + 11};
}

std::pair<int64_t, int64_t> linesOf(std::string_view text, int64_t start, int64_t end) {
  if (start < end && text[static_cast<size_t>(end - 1)] == '\n') end--;
  // At start 0 the search must be skipped, since start - 1 would wrap round and find the last line
  // feed of the whole text.
  size_t b = start == 0 ? std::string_view::npos : text.rfind('\n', static_cast<size_t>(start - 1));
  int64_t first = b == std::string_view::npos ? 0 : static_cast<int64_t>(b) + 1;
  size_t e = text.find('\n', static_cast<size_t>(end));
  int64_t last = e == std::string_view::npos ? len(text) : static_cast<int64_t>(e);
  return {first, last};
}

std::string lineMark(std::string_view kind, int64_t n) {
  if (kind == lineKind::H1) return "# ";
  if (kind == lineKind::H2) return "## ";
  if (kind == lineKind::H3) return "### ";
  if (kind == lineKind::Quote) return "> ";
  if (kind == lineKind::Bullet) return "- ";
  if (kind == lineKind::Ordered) return fmt::format("{}. ", n);
  if (kind == lineKind::Task) return "- [ ] ";
  return "";
}

bool isMark(std::string_view kind, std::string_view marker) {
  marker = trimSpace(marker);
  if (marker.empty()) return false;
  if (kind == lineKind::H1) return marker == "#";
  if (kind == lineKind::H2) return marker == "##";
  if (kind == lineKind::H3) return marker == "###";
  if (kind == lineKind::Quote) return marker == ">";
  if (kind == lineKind::Bullet) return marker == "-" || marker == "*" || marker == "+";
  if (kind == lineKind::Ordered) {
    size_t digits = 0;
    while (digits < marker.size() && marker[digits] >= '0' && marker[digits] <= '9') digits++;
    return digits > 0 && digits + 1 == marker.size() &&
           (marker.back() == '.' || marker.back() == ')');
  }
  // Among the markers of mdMarkerPattern, only the task form contains a bracket.
  if (kind == lineKind::Task) return marker.find('[') != std::string_view::npos;
  return false;
}

mdEdit setLines(std::string_view text, int64_t start, int64_t end, std::string_view kind) {
  auto [from, to] = linesOf(text, start, end);
  struct line {
    std::string_view whole, indent, marker, rest;
    bool blank;
  };
  std::vector<line> lines;
  std::string_view range = slice(text, from, to);
  for (size_t at = 0;;) {
    size_t nl = range.find('\n', at);
    std::string_view s =
        range.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    // Both parts of the pattern may be empty, so plain lines match too; group 2 then has a
    // negative start and the marker stays empty.
    auto m = markerExpr().Find(s);
    line l{.whole = s, .indent = {}, .marker = {}, .rest = s, .blank = blankLine(s)};
    if (m) {
      const auto& g = m->Groups;
      l.indent = slice(s, g[1].Start, g[1].End);
      if (g[2].Start >= 0) l.marker = slice(s, g[2].Start, g[2].End);
      l.rest = s.substr(static_cast<size_t>(g[0].End));
    }
    lines.push_back(l);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  // Markers come off only if every non-blank line already has this kind. For bullets, "- a"
  // followed by "b" becomes two bullets, and the first is not doubled because rest excludes its
  // old marker.
  bool any = false, all = true;
  for (const line& l : lines) {
    if (l.blank) continue;
    any = true;
    all = all && isMark(kind, l.marker);
  }
  const bool marked = any && all;
  std::string out;
  int64_t n = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    const line& l = lines[i];
    if (i > 0) out += '\n';
    // Blank lines between others stay unmarked and take no number: "a", "", "b" become "1. a", "",
    // "2. b". A blank line on its own does get the marker, so a list can be started on it.
    if (l.blank && lines.size() > 1) {
      out += l.whole;
      continue;
    }
    out += l.indent;
    if (!marked) out += lineMark(kind, ++n);
    out += l.rest;
  }
  const int64_t after = from + len(out);
  if (lines.size() == 1) return {from, to, out, after, after};
  return {from, to, out, from, after};
}

mdEdit codeFence(std::string_view text, int64_t start, int64_t end) {
  if (start == end) {
    std::string lead = start > 0 && text[static_cast<size_t>(start - 1)] != '\n' ? "\n" : "";
    // The 4 steps over the three backticks and their line feed, onto the empty line inside the
    // fence.
    const int64_t caret = start + len(lead) + 4;
    return {start, end, lead + "```\n\n```\n", caret, caret};
  }
  auto [from, to] = linesOf(text, start, end);
  return {from, to, "```\n" + std::string(slice(text, from, to)) + "\n```", from + 4, to + 4};
}

mdEdit mdTable(std::string_view text, int64_t start) {
  const int64_t at = linesOf(text, start, start).second;
  // A blank line sets the table apart from the text above; it is not needed when nothing but white
  // space comes before.
  std::string lead = blankLine(text.substr(0, static_cast<size_t>(at))) ? "" : "\n\n";
  const int64_t col = at + len(lead) + 2;
  return {at, at, lead + "| Column | Column |\n| --- | --- |\n|  |  |\n", col, col + 6};
}

mdEdit mdBlock(std::string_view text, int64_t start, int64_t end, std::string_view block) {
  std::string out = start > 0 && text[static_cast<size_t>(start - 1)] != '\n' ? "\n" : "";
  out += block;
  // A line feed already behind the selection is reused, which leaves the caret at the end of the
  // block's line instead of on the next one.
  if (!(end < len(text) && text[static_cast<size_t>(end)] == '\n')) out += '\n';
  const int64_t caret = start + len(out);
  return {start, end, out, caret, caret};
}

}  // namespace plenith::cards
