// The controller's line operations: whole-line spans of the selections, deleting, moving,
// duplicating and joining them, indentation, comments, sorting and case conversion.
#include <algorithm>
#include <unordered_set>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/edit_internal.h"

namespace vexo::editor {

namespace {

// The commands this file rewrites lines or case for; numbered as the dispatcher numbers them.
constexpr uint16_t cmdSortLines = 79, cmdSortLinesCI = 80, cmdReverseLines = 81,
                   cmdUniqueLines = 82, cmdUpper = 83, cmdLower = 84, cmdTitle = 85, cmdSnake = 86,
                   cmdKebab = 87, cmdCamel = 88, cmdPascal = 89;

// The pieces are views into s, so the text behind it must outlive them. There is one more piece
// than there are newlines: "a\n" gives "a" and "", and empty text gives one empty line.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t at; (at = s.find('\n')) != std::string_view::npos; s.remove_prefix(at + 1)) {
    out.push_back(s.substr(0, at));
  }
  out.push_back(s);
  return out;
}

// The inverse of splitLines: newlines go between lines only, so an empty last line brings back the
// trailing newline.
std::string joinText(const std::vector<std::string_view>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Decodes UTF-8 one code point at a time. The loop advances by the decoded size, which has to be
// at least 1 for it to end.
std::u32string runes(std::string_view s) {
  std::u32string out;
  for (base::DecodedRune r; !s.empty(); s.remove_prefix(r.size)) {
    r = base::DecodeRune(s);
    out.push_back(r.rune);
  }
  return out;
}

}  // namespace

// Reorders or drops views without touching the text they point into, which must therefore stay
// alive. An unknown command returns false and leaves the lines alone. If compared is given, it
// grows by one per comparison when sorting and by one per line when removing duplicates.
bool rewriteLines(std::vector<std::string_view>& lines, uint16_t command, int64_t* compared) {
  auto count = [compared] {
    if (compared) ++*compared;
  };
  if (command == cmdSortLines) {
    // Plain byte order, so "B" sorts before "a".
    std::stable_sort(lines.begin(), lines.end(), [&](std::string_view a, std::string_view b) {
      count();
      return a < b;
    });
  } else if (command == cmdSortLinesCI) {
    // Lower-cased once per line, not once per comparison.
    std::vector<std::string> keys;
    keys.reserve(lines.size());
    for (std::string_view l : lines) keys.push_back(base::ToLower(l));
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Sorts indices, not lines, so that keys and lines stay matched by position. Stability keeps
    // equal keys in document order: "b", "B", "a" gives the order 2, 0, 1, that is "a", "b", "B".
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      count();
      return keys[a] < keys[b];
    });
    std::vector<std::string_view> sorted;
    sorted.reserve(lines.size());
    for (size_t i : order) sorted.push_back(lines[i]);
    lines = std::move(sorted);
  } else if (command == cmdReverseLines) {
    std::reverse(lines.begin(), lines.end());
  } else if (command == cmdUniqueLines) {
    std::unordered_set<std::string_view> seen;
    std::vector<std::string_view> kept;
    for (std::string_view l : lines) {
      count();
      // insert reports whether the line is new, so the first copy stays in its place and later
      // ones go. Lines are compared byte for byte, which keeps "A" and "a" apart.
      if (seen.insert(l).second) kept.push_back(l);
    }
    lines = std::move(kept);
  } else {
    return false;
  }
  return true;
}

// Upper, lower and title case work on the text as it stands. The other four styles first cut it
// into words and then rebuild it, which drops the separators. An unknown command returns the text
// unchanged.
std::string convertCase(std::string_view text, uint16_t command) {
  std::string out;
  switch (command) {
    case cmdUpper:
      return base::ToUpper(text);
    case cmdLower:
      return base::ToLower(text);
    case cmdTitle: {
      // Starting from a blank makes the first letter count as the start of a word.
      char32_t prev = ' ';
      for (char32_t r : runes(text)) {
        base::AppendRune(out, isWordRune(prev) ? base::ToLower(r) : base::ToTitle(r));
        prev = r;
      }
      return out;
    }
    case cmdSnake:
    case cmdKebab:
    case cmdCamel:
    case cmdPascal:
      break;
    default:
      return std::string(text);
  }
  std::vector<std::u32string> words;
  std::u32string cur;
  std::u32string rs = runes(text);
  for (size_t i = 0; i < rs.size(); i++) {
    char32_t r = rs[i];
    // Separators end a word and are dropped. A run of them, or one at either end, adds no empty
    // word. Line breaks are blanks too, so text spanning several lines ends up on one.
    if (r == '_' || r == '-' || base::IsSpace(r)) {
      if (!cur.empty()) words.push_back(std::move(cur));
      // The string was moved from, which leaves its content unspecified; clearing makes it empty
      // for certain.
      cur.clear();
      continue;
    }
    if (!cur.empty() && base::IsUpper(r)) {
      char32_t before = cur.back();
      bool next = i + 1 < rs.size() && base::IsLower(rs[i + 1]);
      // A capital starts a new word after a small letter, or when it ends a run of capitals and a
      // small letter follows: "parseHTTPResponse" gives "parse", "HTTP", "Response". After a digit
      // neither test holds, so "v2Beta" stays one word.
      if (base::IsLower(before) || (base::IsUpper(before) && next)) {
        words.push_back(std::move(cur));
        cur.clear();
      }
    }
    cur.push_back(r);
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  for (size_t w = 0; w < words.size(); w++) {
    if (w > 0 && command == cmdSnake) out += '_';
    if (w > 0 && command == cmdKebab) out += '-';
    for (size_t i = 0; i < words[w].size(); i++) {
      char32_t r = base::ToLower(words[w][i]);
      // Letters are lowered first, so "HTTP" becomes "Http" here. Camel case leaves the first word
      // small: "HTTPResponse" gives "httpResponse".
      bool title = i == 0 && (command == cmdPascal || (command == cmdCamel && w > 0));
      base::AppendRune(out, title ? base::ToTitle(r) : r);
    }
  }
  return out;
}

// --- Spans --------------------------------------------------------------------------------

std::pair<int64_t, int64_t> editor::lineSpanOf(const sel& s) const {
  int64_t first = view.text.LineOf(s.start()), last = view.text.LineOf(s.end());
  if (last > first && view.text.LineStart(last) == s.end()) last--;
  return {first, last};
}

std::vector<lineSpan> editor::selLines() const {
  std::vector<lineSpan> out;
  for (const sel& s : sels) {
    auto [from, to] = lineSpanOf(s);
    if (!out.empty() && out.back().to + 1 >= from) {
      out.back().to = std::max(out.back().to, to);
    } else {
      out.push_back({from, to});
    }
  }
  return out;
}

// --- Deleting, moving, duplicating, joining -------------------------------------------------

bool editor::deleteLines() {
  std::vector<Edit> edits;
  int64_t last = view.text.LineCount() - 1;
  for (const lineSpan& sp : selLines()) {
    int64_t start = view.text.LineStart(sp.from), end = view.text.LineStart(sp.to + 1);
    if (sp.to >= last) {
      end = view.text.Len();
      if (sp.from > 0) start = view.text.LineEnd(sp.from - 1);
    }
    edits.push_back({start, end, ""});
  }
  // Columns are measured before the edit, while the heads still point into the old text.
  std::vector<int64_t> cols;
  for (const sel& s : sels) {
    int64_t ls = view.text.LineStart(view.text.LineOf(s.head));
    cols.push_back(static_cast<int64_t>(runes(view.text.Slice(ls, s.head)).size()));
  }
  std::vector<sel> old = sels;
  bool ok = apply(std::move(edits), editUngrouped, [&](const mapFn& m) {
    std::vector<sel> out = old;
    for (sel& s : out) s.anchor = s.head = m(s.head, false);
    return std::optional(out);
  });
  if (!ok) return false;
  // Each caret keeps its code-point column on the line now at its head.
  for (size_t i = 0; i < sels.size() && i < cols.size(); i++) {
    sel& s = sels[i];
    int64_t line = view.text.LineOf(s.head);
    int64_t p = view.text.LineStart(line), end = view.text.LineEnd(line);
    // Steps by whole code points and stops at the line end, so a shorter line clips the column.
    // The minimum of 1 guarantees progress.
    for (int64_t k = 0; k < cols[i] && p < end; k++) p += std::max(1, view.text.RuneAt(p).size);
    s.anchor = s.head = std::min(p, end);
    s.goal = -1;
  }
  // Carets from one deleted block can land on the same spot and are merged there.
  mergeSels(sels);
  return true;
}

// Swaps each span with the line above it (dir -1) or below it (dir 1). As a swap keeps the total
// length, a span's shift depends on its own neighbour alone and not on the other spans.
bool editor::moveLines(int64_t dir) {
  std::vector<lineSpan> spans = selLines();
  int64_t last = view.text.LineCount() - 1;
  // If one span is already at the edge, nothing moves, which keeps the distances between the
  // spans.
  if (spans.empty() || (dir < 0 && spans.front().from == 0) || (dir > 0 && spans.back().to >= last)) {
    return false;
  }
  struct shift {
    int64_t from, to, by;
  };
  std::vector<shift> shifts;
  std::vector<Edit> edits;
  for (const lineSpan& sp : spans) {
    int64_t bs = view.text.LineStart(sp.from), be = view.text.LineEnd(sp.to);
    std::string block = view.text.Slice(bs, be);
    if (dir < 0) {
      std::string other = view.text.Line(sp.from - 1);
      // The newline is written between the two parts instead of being taken from the text, so the
      // swap also works when the block is the unterminated last line. Moving "b" above "aa" shifts
      // it by -(2 + 1) = -3 bytes.
      edits.push_back({view.text.LineStart(sp.from - 1), be, block + "\n" + other});
      shifts.push_back({bs, be, -static_cast<int64_t>(other.size() + 1)});
    } else {
      std::string other = view.text.Line(sp.to + 1);
      edits.push_back({bs, view.text.LineEnd(sp.to + 1), other + "\n" + block});
      shifts.push_back({bs, be, static_cast<int64_t>(other.size() + 1)});
    }
  }
  // The shifted folds are prepared on a copy and installed after the edit has succeeded. Just
  // those lying wholly inside a moved span are shifted.
  std::vector<fold> moved = folds;
  for (fold& f : moved) {
    for (const lineSpan& sp : spans) {
      if (f.start >= sp.from && f.end <= sp.to) {
        f.start += dir;
        f.end += dir;
        break;
      }
    }
  }
  std::vector<sel> old = sels;
  bool ok = apply(std::move(edits), editUngrouped, [&](const mapFn&) {
    std::vector<sel> out = old;
    for (sel& s : out) {
      for (const shift& sh : shifts) {
        // The extra 1 admits a selection that reaches the start of the line after the block, which
        // lineSpanOf counts as part of the span. Stopping at the first match keeps a selection
        // from being shifted twice.
        if (s.start() >= sh.from && s.end() <= sh.to + 1) {
          s.anchor += sh.by;
          s.head += sh.by;
          break;
        }
      }
    }
    return std::optional(out);
  });
  if (ok) folds = std::move(moved);
  return ok;
}

bool editor::duplicateLines(bool up) {
  std::vector<lineSpan> spans = selLines();
  std::vector<Edit> edits;
  std::vector<int64_t> lens;
  for (const lineSpan& sp : spans) {
    int64_t bs = view.text.LineStart(sp.from), be = view.text.LineEnd(sp.to);
    // The copy goes after the block with its newline in front, so the last line needs no special
    // case.
    edits.push_back({be, be, "\n" + view.text.Slice(bs, be)});
    lens.push_back(be - bs);
  }
  std::vector<sel> old = sels;
  return apply(std::move(edits), editUngrouped, [&](const mapFn& m) {
    std::vector<sel> out = old;
    for (sel& s : out) {
      // Spans and line starts are looked up with the old offsets, so this callback depends on
      // view.text still holding the text from before the edit.
      int64_t first = lineSpanOf(s).first;
      for (size_t k = 0; k < spans.size(); k++) {
        if (first < spans[k].from || first > spans[k].to) continue;
        int64_t bs = view.text.LineStart(spans[k].from);
        // The first part is what earlier copies have added; the second moves on to the lower copy
        // unless up is set. With blocks of 3 and 5 bytes, the second selection moves by 4 when
        // duplicating up and by 4 + 6 = 10 when duplicating down.
        int64_t by = m(bs, false) - bs + (up ? 0 : lens[k] + 1);
        s.anchor += by;
        s.head += by;
        break;
      }
    }
    return std::optional(out);
  });
}

bool editor::joinLines() {
  const Language* lang = language();
  std::vector<Edit> edits;
  int64_t last = view.text.LineCount() - 1;
  for (const lineSpan& sp : selLines()) {
    // A span of one line is joined with the line below it; a longer span is joined within itself.
    // On the last line there is nothing to join, and the span is skipped.
    int64_t to = sp.to > sp.from ? sp.to : sp.from + 1;
    if (to > last) continue;
    for (int64_t j = sp.from; j < to; j++) {
      std::string line = view.text.Line(j), nextLine = view.text.Line(j + 1);
      std::string_view cur = trimRight(line);
      std::string_view next = std::string_view(nextLine).substr(leadingBlanks(nextLine).size());
      int64_t drop = static_cast<int64_t>(nextLine.size() - next.size());
      // When both lines are line comments, the second marker goes along with the blanks around it:
      // "// a" and "// b" become "// a b".
      if (lang && !lang->LineComment.empty() &&
          cur.substr(leadingBlanks(cur).size()).starts_with(lang->LineComment) &&
          next.starts_with(lang->LineComment)) {
        size_t n = lang->LineComment.size();
        std::string_view rest = next.substr(n);
        n += leadingBlanks(rest).size();
        next.remove_prefix(n);
        drop += static_cast<int64_t>(n);
      }
      // No space is put next to a bracket's inner side or before an empty line, so "f(" and "  x"
      // give "f(x".
      bool none = next.empty() || next.front() == ')' || next.front() == ']' ||
                  cur.ends_with('(') || cur.ends_with('[');
      int64_t start = view.text.LineStart(j);
      // Replaces everything from the end of the trimmed line to the first kept byte of the next
      // one. For "foo(a,  " and "   b)" the edit starts at byte 6, drops 3 leading blanks and
      // leaves "foo(a, b)".
      edits.push_back({start + static_cast<int64_t>(cur.size()),
                       view.text.LineStart(j + 1) + drop, none ? "" : " "});
    }
  }
  return apply(std::move(edits), editUngrouped);
}

bool editor::transpose() {
  std::vector<Edit> edits;
  std::vector<sel> next = sels;
  int64_t prevEnd = -1;
  for (sel& s : next) {
    if (!s.empty()) continue;
    int64_t c = s.head, line = view.text.LineOf(c);
    // At the end of a line the caret steps back one, so that the last two characters are swapped:
    // "ab" becomes "ba".
    if (c == view.text.LineEnd(line)) c = graphemeLeft(view.text, c);
    int64_t b = graphemeLeft(view.text, c), e = graphemeRight(view.text, c);
    // Skips a caret with no character on one side, a swap that would reach into the line above,
    // and one overlapping the previous swap. Selections with text in them stay as they are.
    if (b == c || e == c || b < view.text.LineStart(line) || b < prevEnd) continue;
    edits.push_back({b, e, view.text.Slice(c, e) + view.text.Slice(b, c)});
    prevEnd = e;
    s.anchor = s.head = e;
    s.goal = -1;
  }
  // Swapping two neighbours keeps the byte length, so the carets worked out beforehand fit the new
  // text without mapping.
  return apply(std::move(edits), editUngrouped, [&](const mapFn&) { return std::optional(next); });
}

// --- Indentation and comments -------------------------------------------------------------

bool editor::indentLines(int64_t dir) {
  std::vector<Edit> edits;
  std::string unit = indentUnit();
  int64_t ts = tabSize();
  for (const lineSpan& sp : selLines()) {
    for (int64_t l = sp.from; l <= sp.to; l++) {
      int64_t start = view.text.LineStart(l);
      std::string text = view.text.Line(l);
      if (dir > 0) {
        // Blank lines inside a longer span get no trailing blanks, but a blank line on its own is
        // indented.
        if (!blankLine(text) || sp.from == sp.to) edits.push_back({start, start, unit});
      } else if (!text.empty() && text[0] == '\t') {
        edits.push_back({start, start + 1, ""});
      } else if (!text.empty() && text[0] == ' ') {
        int64_t n = static_cast<int64_t>(text.find_first_not_of(' '));
        // No other character was found, so the line consists of spaces and all of them count.
        if (n < 0) n = static_cast<int64_t>(text.size());
        // Removes spaces back to the previous tab stop: with a tab size of 4, 6 spaces lose 2, 8
        // lose 4 and 3 lose all 3.
        edits.push_back({start, start + std::min(n, (n - 1) % ts + 1), ""});
      }
    }
  }
  std::vector<sel> old = sels;
  return apply(std::move(edits), editUngrouped, [&](const mapFn& m) {
    std::vector<sel> out = old;
    for (sel& s : out) {
      if (s.empty()) {
        s.anchor = s.head = m(s.head, true);
        continue;
      }
      auto place = [&](int64_t off) {
        // Insertions happen exactly at line starts, so an offset there is ambiguous. A selection
        // start at column 0 is mapped with the opposite flag from all other positions.
        bool startAtLine = off == s.start() && view.text.LineStart(view.text.LineOf(off)) == off;
        return m(off, !startAtLine);
      };
      int64_t a = place(s.anchor), h = place(s.head);
      s.anchor = a;
      s.head = h;
    }
    return std::optional(out);
  });
}

bool editor::tab() {
  // One selection with text in it is enough to turn the key into an indent of all selected lines.
  if (std::any_of(sels.begin(), sels.end(), [](const sel& s) { return !s.empty(); })) {
    return indentLines(1);
  }
  int64_t ts = tabSize();
  bool hard = hardTabs();
  return replaceEach(editTyping, false, [&](size_t, const sel& s) -> std::string {
    if (hard) return "\t";
    int64_t start = view.text.LineStart(view.text.LineOf(s.head)), col = 0;
    // Counts display columns: a tab jumps to the next stop, other code points count as one. At
    // column 5 with a tab size of 4, 3 spaces are inserted; at column 4 it is a full 4.
    for (char32_t r : runes(view.text.Slice(start, s.head))) col = r == '\t' ? (col / ts + 1) * ts : col + 1;
    return std::string(static_cast<size_t>(ts - col % ts), ' ');
  });
}

bool editor::toggleComment() {
  const Language* lang = language();
  if (!lang) return false;
  // Languages without a line comment fall back to block comments if they have those.
  if (lang->LineComment.empty()) {
    return !lang->BlockComment.first.empty() && toggleBlockComment();
  }
  const std::string& mark = lang->LineComment;
  const std::string marked = mark + " ";
  std::vector<Edit> edits;
  // Each span is read once and its lines walked twice: to decide, then to edit. The indent
  // of each non-blank line is kept from the first walk (npos for a blank one).
  std::vector<size_t> indents;
  for (const lineSpan& sp : selLines()) {
    int64_t spanStart = view.text.LineStart(sp.from);
    std::string whole = view.text.Slice(spanStart, view.text.LineEnd(sp.to));
    std::vector<std::string_view> lines = splitLines(whole);
    indents.assign(lines.size(), std::string::npos);
    bool commented = false, all = true;
    size_t least = std::string::npos;
    for (size_t i = 0; i < lines.size(); i++) {
      std::string_view t = lines[i];
      if (blankLine(t)) continue;
      size_t ind = leadingBlanks(t).size();
      indents[i] = ind;
      least = std::min(least, ind);
      commented = true;
      // A span is uncommented only if all its non-blank lines carry the mark. A mixed span gets
      // one more mark on each of them, so toggling again restores it.
      if (!t.substr(ind).starts_with(mark)) all = false;
    }
    commented = commented && all;
    // With nothing but blank lines there is no smallest indent, so the first line's blanks stand
    // in for it.
    if (least == std::string::npos) least = leadingBlanks(lines.front()).size();
    edits.reserve(edits.size() + lines.size());
    int64_t next = spanStart;
    for (size_t i = 0; i < lines.size(); i++) {
      std::string_view t = lines[i];
      int64_t start = next;
      // Follows line starts by adding up lengths, with 1 for each newline, so no further lookup in
      // the text is needed.
      next += static_cast<int64_t>(t.size()) + 1;
      bool blank = indents[i] == std::string::npos;
      if (commented) {
        if (blank) continue;
        int64_t at = start + static_cast<int64_t>(indents[i]);
        int64_t n = static_cast<int64_t>(mark.size());
        size_t after = indents[i] + mark.size();
        // Takes one space along with the mark, undoing what commenting adds: "    // x" loses 3
        // bytes from offset 4.
        if (after < t.size() && t[after] == ' ') n++;
        edits.push_back({at, at + n, ""});
      } else if (!blank || sp.from == sp.to) {
        // Marks go at the smallest indent of the span, so they line up in one column and deeper
        // lines keep their extra indent after the mark.
        int64_t at = start + static_cast<int64_t>(std::min(least, t.size()));
        edits.push_back({at, at, marked});
      }
    }
  }
  std::vector<sel> old = sels;
  return apply(std::move(edits), editUngrouped, [&](const mapFn& m) {
    std::vector<sel> out = old;
    for (sel& s : out) {
      s.anchor = m(s.anchor, true);
      s.head = m(s.head, true);
    }
    return std::optional(out);
  });
}

bool editor::toggleBlockComment() {
  const Language* lang = language();
  if (!lang || lang->BlockComment.first.empty()) return false;
  const auto& [open, close] = lang->BlockComment;
  int64_t ol = static_cast<int64_t>(open.size()), cl = static_cast<int64_t>(close.size());
  std::vector<Edit> edits;
  for (const sel& s : sels) {
    int64_t a = s.start(), b = s.end();
    // A caret stands for its line, from the first non-blank character to the end.
    if (s.empty()) {
      int64_t line = view.text.LineOf(s.head), start = view.text.LineStart(line);
      a = start + static_cast<int64_t>(leadingBlanks(view.text.Line(line)).size());
      b = view.text.LineEnd(line);
    }
    std::string text = view.text.Slice(a, b);
    int64_t n = b - a;
    if (n >= ol + cl && text.starts_with(open) && text.ends_with(close)) {
      bool spaces = n >= ol + cl + 2 && text[ol] == ' ' && text[n - cl - 1] == ' ';
      int64_t w = spaces ? 1 : 0;
      edits.push_back({a, a + ol + w, ""});
      edits.push_back({b - cl - w, b, ""});
    } else {
      edits.push_back({a, a, open + " "});
      edits.push_back({b, b, " " + close});
    }
  }
  return apply(std::move(edits), editUngrouped);
}

// --- Rewriting lines ----------------------------------------------------------------------

bool editor::manipulateLines(uint16_t command) {
  std::vector<lineSpan> spans = selLines();
  // With a single line to work on there is nothing to reorder, so the command takes the whole
  // document.
  if (spans.size() == 1 && spans[0].from == spans[0].to) spans[0] = {0, view.text.LineCount() - 1};
  std::vector<Edit> edits;
  struct block {
    int64_t start, end, len;
  };
  std::vector<block> blocks;
  for (const lineSpan& sp : spans) {
    int64_t start = view.text.LineStart(sp.from), end = view.text.LineEnd(sp.to);
    std::string text = view.text.Slice(start, end);
    std::vector<std::string_view> lines = splitLines(text);
    if (!rewriteLines(lines, command)) return false;
    std::string out = joinText(lines);
    blocks.push_back({start, end, static_cast<int64_t>(out.size())});
    edits.push_back({start, end, std::move(out)});
  }
  std::vector<sel> old = sels;
  // Removing duplicates shortens the text, so the new length is worked out in advance as the limit
  // for carets and selections.
  int64_t oldLen = view.text.Len(), newLen = oldLen;
  for (const block& b : blocks) newLen += b.len - (b.end - b.start);
  return apply(std::move(edits), editUngrouped, [&](const mapFn& m) {
    std::vector<sel> out = old;
    for (sel& s : out) {
      if (s.empty()) {
        // A caret keeps its byte offset and does not follow its line to the new place.
        s.anchor = s.head = std::min(s.head, newLen);
        continue;
      }
      for (const block& b : blocks) {
        if (s.start() < b.start || s.end() > b.end + 1) continue;
        s.anchor = m(b.start, false);
        // The selection grows to cover its whole rewritten block, plus the newline if it reached
        // past the block before. For a block at 10-20 that shrinks to 7 bytes, a selection ending
        // at 21 now ends 8 bytes after the block's start.
        s.head = s.anchor + b.len + (s.end() > b.end ? 1 : 0);
        s.head = std::min(s.head, newLen);
        break;
      }
    }
    return std::optional(out);
  });
}

bool editor::convertCase(uint16_t command) {
  std::string chars = wordChars();
  for (sel& s : sels) {
    if (!s.empty()) continue;
    // A caret takes the word around it as its selection, which remains part of the selections
    // handed on to the edit.
    auto [a, b] = wordAt(view.text, s.head, chars);
    s.anchor = a;
    s.head = b;
  }
  // Two carets in one word now select the same range; merged, it is converted once.
  mergeSels(sels);
  return replaceEach(editUngrouped, true, [&](size_t, const sel& s) {
    // The name is qualified because the member function of the same name would hide the free one.
    return vexo::editor::convertCase(view.text.Slice(s.start(), s.end()), command);
  });
}

}  // namespace vexo::editor
