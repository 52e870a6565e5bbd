// What the readers and layouts of every diagram type share: finding the type, reading the
// line-based diagrams' statements, errors with their place, and measured text.
#include <algorithm>

#include "vexo/base/utf8.h"
#include "vexo/internal/mermaid/internal.h"

namespace vexo::mermaid::detail {

namespace {

// The carriage return counts as blank because lines are split at '\n' alone; without it, CRLF
// sources would keep a '\r' at each line's end.
bool lineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into s, even when nothing is left; readLines subtracts data pointers to
// find the column and depends on this.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && lineBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && lineBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The source split into lines, numbered from 1.
struct lineCursor {
  std::string_view s;
  size_t p = 0;
  int64_t no = 0;
  bool next(std::string_view& line) {
    // The test is > and not >=, so text after the last '\n' counts as a line even when empty:
    // "a\n" gives "a" and then "".
    if (p > s.size()) return false;
    size_t e = s.find('\n', p);
    if (e == std::string_view::npos) e = s.size();
    line = s.substr(p, e - p);
    p = e + 1;
    no++;
    return true;
  }
};

// Expects trimmed text, so an indented %% comment is recognised too.
bool skippable(std::string_view t) { return t.empty() || t.starts_with("%%"); }

}  // namespace

// Counts runes and not bytes: five runes at size 16 measure 48 by 19.2, whatever their encoded
// length.
base::SizeD estimateText(std::string_view s, double fontSize) {
  return {0.6 * fontSize * double(base::RuneCount(s)), 1.2 * fontSize};
}

// Gives the first word after any front matter, blank lines and comments, as a view into source.
// The result is empty when there is no such word, including when front matter is never closed.
std::string_view diagramType(std::string_view source) {
  lineCursor c{source};
  std::string_view line;
  bool front = false, first = true;
  while (c.next(line)) {
    std::string_view t = trimBlanks(line);
    // Only the very first line can open front matter; even a blank line before it makes "---" an
    // ordinary word.
    if (first && t == "---") {
      front = true;
      first = false;
      continue;
    }
    first = false;
    if (front) {
      if (t == "---") front = false;
      continue;
    }
    if (skippable(t)) continue;
    size_t e = 0;
    while (e < t.size() && !lineBlank(t[e]) && t[e] != ';') e++;
    return t.substr(0, e);
  }
  return {};
}

base::Result<lineSource> readLines(std::string_view source, std::string_view type, const ParseLimits& limits) {
  if (int64_t(source.size()) > limits.MaxSource) {
    return base::Fail(base::Errorf("diagram too large: {} bytes, at most {}", source.size(), limits.MaxSource));
  }
  lineSource out;
  lineCursor c{source};
  std::string_view line;
  bool header = false;
  while (c.next(line)) {
    std::string_view t = trimBlanks(line);
    // Columns count runes from 1 and include the indentation: a statement after two spaces starts
    // at column 3.
    sourceLine sl{c.no, t, 1 + base::RuneCount(line.substr(0, size_t(t.data() - line.data())))};
    if (c.no == 1 && t == "---") {
      int64_t at = c.no;
      bool closed = false;
      // Advances the same cursor as the outer loop, so statements after the front matter keep
      // their true line numbers. If title appears more than once, the last one stands.
      while (c.next(line)) {
        std::string_view f = trimBlanks(line);
        if (f == "---") {
          closed = true;
          break;
        }
        if (f.starts_with("title:")) {
          std::string_view v = trimBlanks(f.substr(6));
          // Strips one matching pair of quotes; the size test keeps a lone quote from being taken
          // as both ends.
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
          out.Title = decodeEntities(v);
        }
      }
      if (!closed) return base::Fail(lineError({at, "---", 1}, 0, "\"---\" closing the front matter"));
      continue;
    }
    if (skippable(t)) continue;
    if (!header) {
      size_t e = 0;
      while (e < t.size() && !lineBlank(t[e])) e++;
      if (t.substr(0, e) != type) return base::Fail(lineError(sl, 0, fmt::format("\"{}\"", type)));
      std::string_view rest = t.substr(e);
      // Since t is trimmed, rest has no trailing blanks and the difference is just the gap after
      // the type. In "pie title Pets" e is 3 and skip is 1, so the header text starts at column 5.
      size_t skip = rest.size() - trimBlanks(rest).size();
      out.Header = {sl.No, trimBlanks(rest), sl.Column + base::RuneCount(t.substr(0, e + skip))};
      header = true;
      continue;
    }
    out.Lines.push_back(sl);
  }
  if (!header) return base::Fail(base::NewError("line 1, column 1: expected a diagram type, found the end"));
  return out;
}

// Takes at as a byte offset into the line's text and reports a column in runes. For text "é x"
// starting at column 3, offset 3 gives column 5 and found 'x'. An offset at or past the end is
// reported as a line end.
base::Error lineError(const sourceLine& l, size_t at, std::string_view expected) {
  auto d = std::make_shared<ParseErrorDetail>();
  d->Line = l.No;
  at = std::min(at, l.Text.size());
  d->Column = l.Column + base::RuneCount(l.Text.substr(0, at));
  std::string found = "a line end";
  if (at < l.Text.size()) found = fmt::format("'{}'", l.Text.substr(at, size_t(std::max(1, base::DecodeRune(l.Text.substr(at)).size))));
  return base::WithDetail(fmt::format("line {}, column {}: expected {}, found {}", d->Line, d->Column, expected, found), d);
}

textBlock measureText(std::string_view text, double width, double fontSize, double lineH, const Measurer& measure) {
  textBlock b;
  // WrapLabel returns one empty line for empty text, so this return is what leaves Lines empty,
  // which addTitle reads as no title.
  if (text.empty()) return b;
  b.Lines = WrapLabel(text, width, fontSize, measure);
  for (const std::string& line : b.Lines) b.Size.W = std::max(b.Size.W, measure(line, fontSize).W);
  b.Size.H = lineH * double(b.Lines.size());
  return b;
}

// Centres the title over a diagram of this width: pad 8, width 200 and a title 100 wide give X 58.
// A title wider than width would start left of pad. The other items are not moved to make room.
void addTitle(std::vector<Item>& items, const textBlock& title, double pad, double width) {
  if (title.Lines.empty()) return;
  Item t{ItemKind::Title};
  t.Box = {pad + (width - title.Size.W) / 2, pad, title.Size.W, title.Size.H};
  t.LabelBox = t.Box;
  t.Lines = title.Lines;
  // Goes in front to keep titles first in the item order; indices and pointers into items from
  // before the call no longer hold.
  items.insert(items.begin(), std::move(t));
}

// Moves the positions of every item whatever its kind and leaves sizes alone. A new position field
// in Item or Divider has to be added here, or it stays behind when the diagram moves.
void shiftItems(std::vector<Item>& items, double dx, double dy) {
  auto move = [&](base::RectD& r) { r.X += dx, r.Y += dy; };
  for (Item& it : items) {
    move(it.Box);
    move(it.LabelBox);
    for (auto& p : it.Route) p.X += dx, p.Y += dy;
    for (auto& d : it.Dividers) d.Y += dy, move(d.LabelBox);
    it.Centre.X += dx, it.Centre.Y += dy;
  }
}

}  // namespace vexo::mermaid::detail
