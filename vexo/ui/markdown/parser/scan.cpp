// Scanners of the fixed-shape pieces of Markdown syntax, the byte tables, and references.
//
// Sections: byte tables · Unicode classes · block scanners · HTML blocks · table rows ·
// raw HTML tags · references and escapes.
#include <algorithm>
#include <cstring>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/html/entities.h"
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {

// ===== byte tables =========================================================================

const ByteTable& inlineStarts() {
  // Built once, on first use. The cast to unsigned char keeps the index from going negative where
  // char is signed.
  static const ByteTable t = [] {
    ByteTable b;
    for (char c : std::string_view("\n\\`*_[]!<&~$:w")) b.on[static_cast<unsigned char>(c)] = true;
    return b;
  }();
  return t;
}

// Marks ASCII bytes only. The percent sign is among them, so escapes already in an address count
// as safe, while the ampersand and both quotes are left out.
const ByteTable& hrefSafe() {
  static const ByteTable t = [] {
    ByteTable b;
    for (int c = 0; c < 128; c++) b.on[c] = isASCIIAlnum(static_cast<char>(c));
    for (char c : std::string_view("-_.+!*(),%#@?=;:/$~")) b.on[static_cast<unsigned char>(c)] = true;
    return b;
  }();
  return t;
}

// ===== Unicode classes =====================================================================

bool isUnicodeSpace(char32_t r) {
  // Tab and the line endings are control characters, not in category Zs, so they have to be listed
  // here.
  if (r < 0x80) return r == '\t' || r == '\n' || r == '\f' || r == '\r' || r == ' ';
  return base::Category(r) == base::GeneralCategory::Zs;
}

bool isPunct(char32_t r) {
  // Below 0x80 the backslash-escapable set decides, without a look-up in the Unicode tables; the
  // cast to char is exact in that range.
  if (r < 0x80) return isEscapable(static_cast<char>(r));
  return base::IsPunct(r) || base::IsSymbol(r);
}

bool isAlnum(char32_t r) { return base::IsLetter(r) || base::IsDigit(r); }

// ===== block scanners ======================================================================

namespace {
// Past the end this gives NUL, which a real NUL in the text also gives, so callers that accept a
// byte still compare the index with the length where it matters. The index must not be negative.
char at(std::string_view s, int64_t i) { return i < len(s) ? s[static_cast<size_t>(i)] : '\0'; }
// True when from is at or beyond the end.
bool onlyBlanks(std::string_view s, int64_t from) {
  for (int64_t k = from; k < len(s); k++)
    if (!isSpaceOrTab(s[static_cast<size_t>(k)])) return false;
  return true;
}
int64_t run(std::string_view s, int64_t i, char c) {
  int64_t j = i;
  while (j < len(s) && s[static_cast<size_t>(j)] == c) j++;
  return j - i;
}
}  // namespace

// Gives the length of the marker with the blanks after it: 3 for "## Hi", 2 for a bare "##", 0 for
// "#Hi". Counting goes on to 7 so that a seventh # is seen and refused.
int64_t scanATXStart(std::string_view line, int64_t i) {
  int64_t n = 0;
  while (n < 7 && at(line, i + n) == '#' && i + n < len(line)) n++;
  if (n == 0 || n > 6) return 0;
  if (i + n == len(line)) return n;
  if (!isSpaceOrTab(line[static_cast<size_t>(i + n)])) return 0;
  int64_t j = i + n;
  while (j < len(line) && isSpaceOrTab(line[static_cast<size_t>(j)])) j++;
  return j - i;
}

// Gives the length of the fence. The byte itself isn't checked, so "aaa" would give 3: the caller
// must already know that a backtick or tilde stands at i.
int64_t scanOpenFence(std::string_view line, int64_t i) {
  const char c = at(line, i);
  const int64_t n = run(line, i, c);
  if (n < 3) return 0;
  // An info string after backticks can't hold a backtick, so a code span such as ```a``` on one
  // line doesn't open a block.
  if (c == '`' && line.find('`', static_cast<size_t>(i + n)) != std::string_view::npos) return 0;
  return n;
}

// Whether the character and length fit the opening fence isn't tested here; the length is returned
// so that the caller can compare. Unlike an opening fence, only blanks may follow.
int64_t scanCloseFence(std::string_view line, int64_t i) {
  const char c = at(line, i);
  if (c != '`' && c != '~') return 0;
  const int64_t n = run(line, i, c);
  if (n < 3 || !onlyBlanks(line, i + n)) return 0;
  return n;
}

// The result is the heading level: 1 for =, 2 for -. One character is enough, but the run can't be
// broken: "- -" gives 0.
int scanSetextLine(std::string_view line, int64_t i) {
  const char c = at(line, i);
  if (c != '=' && c != '-') return 0;
  if (!onlyBlanks(line, i + run(line, i, c))) return 0;
  return c == '=' ? 1 : 2;
}

// Gives the length through the blanks after the colon, 6 for "[^a]: x". The label can't be empty
// or hold white space, and the first closing bracket ends it, even after a backslash.
int64_t scanFootnoteDef(std::string_view line, int64_t i) {
  if (at(line, i) != '[' || at(line, i + 1) != '^') return 0;
  int64_t j = i + 2;
  for (; j < len(line); j++) {
    const char c = line[static_cast<size_t>(j)];
    if (c == ']') break;
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ') return 0;
  }
  if (j >= len(line) || j == i + 2) return 0;
  if (at(line, j + 1) != ':') return 0;
  j += 2;
  while (j < len(line) && isSpaceOrTab(line[static_cast<size_t>(j)])) j++;
  return j - i;
}

// ===== HTML blocks =========================================================================

bool hasPrefixFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); k++)
    if (lowerASCII(s[k]) != lowerASCII(prefix[k])) return false;
  return true;
}

// The name must already be in lower case.
bool isHTMLBlockTag(std::string_view name) {
  static constexpr std::string_view tags[] = {
      "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption",
      "center", "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt",
      "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2",
      "h3", "h4", "h5", "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link",
      "main", "menu", "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param",
      "search", "section", "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title",
      "tr", "track", "ul"};
  // The list has to stay in byte order, or the binary search misses names that are in it.
  return std::binary_search(std::begin(tags), std::end(tags), name);
}

// The result is the kind of block, 1 to 6, which htmlBlockEnds takes to know the closing text; 0
// means none.
int scanHTMLBlockStart(std::string_view line, int64_t i) {
  // substr throws when its start is past the end, so i is clamped.
  const std::string_view s = line.substr(static_cast<size_t>(std::min(i, len(line))));
  if (s.size() < 2 || s[0] != '<') return 0;
  for (std::string_view t : {"<script", "<pre", "<style", "<textarea"}) {
    if (hasPrefixFold(s, t) &&
        (s.size() == t.size() || isSpaceOrTab(s[t.size()]) || s[t.size()] == '>'))
      return 1;
  }
  if (s.starts_with("<!--")) return 2;
  if (s.starts_with("<?")) return 3;
  if (s.starts_with("<![CDATA[")) return 5;
  if (s.size() >= 3 && s[1] == '!' && isASCIILetter(s[2])) return 4;
  size_t p = s[1] == '/' ? 2 : 1;
  const size_t nameStart = p;
  std::string name;
  while (p < s.size() && isASCIIAlnum(s[p])) name.push_back(lowerASCII(s[p++]));
  // The longest names in the list, such as blockquote, have 10 letters; a longer one added there
  // needs a larger limit here.
  if (p == nameStart || name.size() > 10 || !isHTMLBlockTag(name)) return 0;
  if (p == s.size() || isSpaceOrTab(s[p]) || s[p] == '>' || s.substr(p).starts_with("/>")) return 6;
  return 0;
}

// Kind 7 is any complete tag with nothing but blanks after it. Only this line is given to the tag
// scanners, so a tag continued on the next line doesn't count.
int scanHTMLBlockStart7(std::string_view line, int64_t i) {
  const std::string_view s = line.substr(static_cast<size_t>(std::min(i, len(line))));
  int64_t n = 0;
  if (s.starts_with("</")) {
    n = scanClosingTag(s, 0);
  } else {
    n = scanOpenTag(s, 0);
    if (n > 0) {
      std::string name;
      for (size_t p = 1; p < s.size() && (isASCIIAlnum(s[p]) || s[p] == '-'); p++)
        name.push_back(lowerASCII(s[p]));
      // <pre/> isn't of kind 1, because a slash follows the name, but it is a whole open tag and
      // would be accepted without this test. Closing tags aren't held to it.
      if (name == "pre" || name == "style" || name == "script" || name == "textarea") return 0;
    }
  }
  if (n == 0 || !onlyBlanks(s, n)) return 0;
  return 7;
}

// Kinds 6 and 7 have no closing text and give false for every line, so the caller has to end them
// by another rule.
bool htmlBlockEnds(int kind, std::string_view line) {
  switch (kind) {
    case 1: {
      std::string lower(line);
      for (char& c : lower) c = lowerASCII(c);
      // Any of the four closes the block, whichever opened it: </pre> also ends a block begun by
      // <script>.
      for (std::string_view t : {"</script>", "</pre>", "</style>", "</textarea>"})
        if (lower.find(t) != std::string::npos) return true;
      return false;
    }
    case 2: return line.find("-->") != std::string_view::npos;
    case 3: return line.find("?>") != std::string_view::npos;
    case 4: return line.find('>') != std::string_view::npos;
    case 5: return line.find("]]>") != std::string_view::npos;
    default: return false;
  }
}

// ===== table rows ==========================================================================

namespace {
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isSpaceOrTab(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpaceOrTab(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

// One bad cell refuses the whole row, with an empty list. For "| :-- | --: |" the result is left
// and right. The row should start at its first non-blank: a blank before the first bar keeps that
// bar from being dropped and leaves an empty cell, which is refused.
std::pair<std::vector<Align>, bool> scanDelimiterRow(std::string_view row) {
  while (!row.empty() && isSpaceOrTab(row.back())) row.remove_suffix(1);
  if (row.empty()) return {{}, false};
  if (row.front() == '|') row.remove_prefix(1);
  if (!row.empty() && row.back() == '|') row.remove_suffix(1);
  std::vector<Align> out;
  size_t p = 0;
  while (true) {
    const size_t bar = row.find('|', p);
    std::string_view cell = trimBlanks(row.substr(p, bar == std::string_view::npos ? std::string_view::npos : bar - p));
    const bool left = !cell.empty() && cell.front() == ':';
    // A lone colon counts as left only. Were it right as well, the second removal would act on an
    // empty view.
    const bool right = cell.size() > 1 && cell.back() == ':';
    if (left) cell.remove_prefix(1);
    if (right) cell.remove_suffix(1);
    if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return {{}, false};
    out.push_back(left && right ? AlignCenter : left ? AlignLeft : right ? AlignRight : AlignNone);
    if (bar == std::string_view::npos) break;
    p = bar + 1;
  }
  return {out, true};
}

// Ranges are half-open offsets into row with the blanks trimmed: "| a | b |" gives [2,3) and
// [6,7). Nothing between two bars is still a cell, with an empty range.
std::vector<CellRange> splitRow(std::string_view row) {
  std::vector<CellRange> cells;
  const int64_t n = len(row);
  int64_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < n && isSpaceOrTab(row[static_cast<size_t>(pos)])) pos++;
  };
  if (n > 0 && row[0] == '|') {
    pos = 1;
    skipBlanks();
  }
  while (pos < n) {
    int64_t e = pos;
    while (e < n && row[static_cast<size_t>(e)] != '|') {
      // An escaped bar stays inside its cell; the backslash isn't removed, since the ranges point
      // into the source.
      if (row[static_cast<size_t>(e)] == '\\' && e + 1 < n && isEscapable(row[static_cast<size_t>(e + 1)]))
        e += 2;
      else
        e++;
    }
    if (e > n) e = n;
    int64_t a = pos, b = e;
    while (a < b && isSpaceOrTab(row[static_cast<size_t>(a)])) a++;
    while (b > a && isSpaceOrTab(row[static_cast<size_t>(b - 1)])) b--;
    cells.push_back({a, b});
    if (e >= n) break;
    pos = e + 1;
    // Skipping blanks here takes pos to the end after a final bar, so trailing blanks don't make
    // one more cell.
    skipBlanks();
  }
  return cells;
}

// False for an empty row and for a single bar, with or without blanks after it.
bool rowHasCells(std::string_view row) { return !splitRow(row).empty(); }

// ===== raw HTML tags =======================================================================

int64_t skipTagSpace(std::string_view s, int64_t i) {
  while (i < len(s)) {
    const char c = s[static_cast<size_t>(i)];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    i++;
  }
  return i;
}

int64_t scanTagName(std::string_view s, int64_t i) {
  if (!isASCIILetter(at(s, i)) || i >= len(s)) return 0;
  int64_t j = i + 1;
  while (j < len(s) && (isASCIIAlnum(s[static_cast<size_t>(j)]) || s[static_cast<size_t>(j)] == '-')) j++;
  return j - i;
}

// Gives the length from < through >, or 0. Each turn of the loop takes one attribute, with p just
// past the last piece accepted: <a b="c"> gives 9.
int64_t scanOpenTag(std::string_view s, int64_t i) {
  if (at(s, i) != '<') return 0;
  const int64_t name = scanTagName(s, i + 1);
  if (name == 0) return 0;
  int64_t p = i + 1 + name;
  const int64_t n = len(s);
  while (true) {
    const int64_t q = skipTagSpace(s, p);
    if (q < n && s[static_cast<size_t>(q)] == '>') return q - i + 1;
    if (q + 1 < n && s[static_cast<size_t>(q)] == '/' && s[static_cast<size_t>(q + 1)] == '>') return q - i + 2;
    // An attribute needs white space before it: in <a b="c"d> nothing separates d from the quote,
    // so the tag is refused.
    if (q == p || q >= n) return 0;
    char c = s[static_cast<size_t>(q)];
    if (!isASCIILetter(c) && c != '_' && c != ':') return 0;
    int64_t e = q + 1;
    while (e < n) {
      c = s[static_cast<size_t>(e)];
      if (!isASCIIAlnum(c) && c != '_' && c != '.' && c != ':' && c != '-') break;
      e++;
    }
    const int64_t r = skipTagSpace(s, e);
    if (r < n && s[static_cast<size_t>(r)] == '=') {
      const int64_t v = skipTagSpace(s, r + 1);
      if (v >= n) return 0;
      const char quote = s[static_cast<size_t>(v)];
      if (quote == '"' || quote == '\'') {
        // A quoted value runs to the next quote of its sort and may hold > or line endings; a
        // backslash has no meaning in it.
        const size_t close = s.find(quote, static_cast<size_t>(v + 1));
        if (close == std::string_view::npos) return 0;
        p = static_cast<int64_t>(close) + 1;
      } else {
        int64_t w = v;
        while (w < n) {
          c = s[static_cast<size_t>(w)];
          if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '=' ||
              c == '<' || c == '>' || c == '`')
            break;
          w++;
        }
        if (w == v) return 0;
        p = w;
      }
    } else {
      // Not r: the blanks after a name without a value must stay unread, because they are the
      // separator the next attribute needs. In <a b c>, starting at r would refuse c.
      p = e;
    }
  }
}

int64_t scanClosingTag(std::string_view s, int64_t i) {
  if (at(s, i) != '<' || at(s, i + 1) != '/') return 0;
  const int64_t name = scanTagName(s, i + 2);
  if (name == 0) return 0;
  const int64_t q = skipTagSpace(s, i + 2 + name);
  if (q >= len(s) || s[static_cast<size_t>(q)] != '>') return 0;
  return q - i + 1;
}

// Gives the whole length from i, opener and closer included: 5 for <?a?>. field holds the start
// from which a search found nothing, or -1; a search from there or later must fail too and is
// skipped, so many unclosed openers don't each scan to the end. A memo is therefore good for one
// string only.
int64_t HTMLMemo::until(std::string_view s, int64_t i, int64_t skip, std::string_view closer, int64_t& field) {
  const int64_t start = i + skip;
  if (field != -1 && start >= field) return 0;
  if (start > len(s)) return 0;
  const size_t f = s.find(closer, static_cast<size_t>(start));
  if (f == std::string_view::npos) {
    field = start;
    return 0;
  }
  return skip + (static_cast<int64_t>(f) - start) + len(closer);
}

// The caller must know that s[i] is <, as the branch for ? doesn't look at it.
int64_t scanHTMLTag(std::string_view s, int64_t i, HTMLMemo& memo) {
  if (len(s) - i < 2) return 0;
  const char c = s[static_cast<size_t>(i + 1)];
  if (c == '/') return scanClosingTag(s, i);
  if (c == '?') return memo.until(s, i, 2, "?>", memo.pi);
  const std::string_view rest = s.substr(static_cast<size_t>(i));
  if (rest.starts_with("<!--")) {
    // In these two forms the closing dashes overlap the opening ones, so the search, which starts
    // after 4 bytes, would miss them and run on to a later closer.
    if (rest.starts_with("<!-->")) return 5;
    if (rest.starts_with("<!--->")) return 6;
    return memo.until(s, i, 4, "-->", memo.comment);
  }
  if (rest.starts_with("<![CDATA[")) return memo.until(s, i, 9, "]]>", memo.cdata);
  if (c != '!') return scanOpenTag(s, i);
  if (!isASCIILetter(at(s, i + 2)) || i + 2 >= len(s)) return 0;
  return memo.until(s, i, 3, ">", memo.decl);
}

// ===== references and escapes ==============================================================

int64_t scanEntity(std::string_view s, int64_t i, std::string* decoded) {
  // Gives the length with & and the semicolon, or 0 with decoded untouched. decoded may be null
  // when only the length is wanted. For &#x41; the result is 6 and the text A.
  const int64_t n = len(s);
  if (at(s, i) != '&' || i + 1 >= n) return 0;
  if (s[static_cast<size_t>(i + 1)] == '#') {
    int64_t j = i + 2;
    const bool hex = j < n && (s[static_cast<size_t>(j)] == 'x' || s[static_cast<size_t>(j)] == 'X');
    if (hex) j++;
    const int64_t digits0 = j;
    uint32_t v = 0;
    while (j < n) {
      const char c = s[static_cast<size_t>(j)];
      uint32_t d;
      if (isASCIIDigit(c)) d = static_cast<uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else break;
      // Once past the largest code point the value stops growing, so a long run of digits can't
      // wrap round to a valid one; the digits are still counted for the limit below.
      if (v < 0x110000) v = v * (hex ? 16 : 10) + d;
      j++;
    }
    const int64_t digits = j - digits0;
    if (digits < 1 || digits > (hex ? 6 : 7) || at(s, j) != ';' || j >= n) return 0;
    // Zero, surrogates and values past the last code point still make a reference, but stand for
    // U+FFFD.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
    if (decoded) {
      decoded->clear();
      base::AppendRune(*decoded, static_cast<char32_t>(v));
    }
    return j + 1 - i;
  }
  int64_t j = i + 1;
  while (j < n && j - (i + 1) < 33 && isASCIIAlnum(s[static_cast<size_t>(j)])) j++;
  if (j == i + 1 || !isASCIILetter(s[static_cast<size_t>(i + 1)]) || at(s, j) != ';' || j >= n) return 0;
  // Only the form with its semicolon is a reference here; the name is short, so no copy.
  const std::string_view name = s.substr(static_cast<size_t>(i + 1), static_cast<size_t>(j - i));
  // The name looked up includes its semicolon: for &amp; it is the four bytes "amp;".
  const char* value = vexo::html::detail::EntityNamed(name);
  if (value == nullptr) return 0;
  if (decoded) *decoded = value;
  return j + 1 - i;
}

bool needsUnescape(std::string_view s) {
  return s.find_first_of("\\&") != std::string_view::npos;
}

// A single pass whose output isn't read again, so &amp;lt; becomes &lt; and goes no further. A
// backslash before anything not escapable stays, as does an & that starts no reference.
std::string unescapeString(std::string_view s) {
  if (!needsUnescape(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::string dec;
  for (int64_t i = 0; i < len(s);) {
    const char c = s[static_cast<size_t>(i)];
    if (c == '\\' && i + 1 < len(s) && isEscapable(s[static_cast<size_t>(i + 1)])) {
      out.push_back(s[static_cast<size_t>(i + 1)]);
      i += 2;
    } else if (c == '&') {
      const int64_t m = scanEntity(s, i, &dec);
      if (m > 0) {
        out += dec;
        i += m;
      } else {
        out.push_back(c);
        i++;
      }
    } else {
      out.push_back(c);
      i++;
    }
  }
  return out;
}

// Turns an offset in the literal text into one in its source: with source a\*b and literal a*b, 2
// gives 3. i and j keep their place between calls, so a run of calls walks the text once, but n
// must not decrease: a smaller one gets the last position again.
int64_t LiteralMap::source(int64_t n) {
  if (same < 0) same = src == lit;
  // Without escapes or references the offsets are equal; the minimum holds n to the end of the
  // text.
  if (same) return std::min(n, len(src));
  std::string dec;
  while (i < len(src) && j < n) {
    const char c = src[static_cast<size_t>(i)];
    // The literal has to show the escaped character at j; otherwise the backslash was kept as text
    // and is stepped over like any other byte.
    if (c == '\\' && i + 1 < len(src) && isEscapable(src[static_cast<size_t>(i + 1)]) && j < len(lit) &&
        lit[static_cast<size_t>(j)] == src[static_cast<size_t>(i + 1)]) {
      i += 2;
      j += 1;
      continue;
    }
    if (c == '&') {
      const int64_t m = scanEntity(src, i, &dec);
      if (m > 0 && lit.substr(static_cast<size_t>(j)).starts_with(dec)) {
        i += m;
        // This may take j past n when a reference decodes to several bytes. The result is then the
        // end of the whole reference, never a place inside it: for &auml;, which decodes to two
        // bytes, n of 1 gives 6.
        j += len(dec);
        continue;
      }
    }
    i++;
    j++;
  }
  return i;
}

// Starts from the beginning each time; for several rising offsets in one text, a LiteralMap that
// is kept avoids the repeated walk.
int64_t literalToSource(std::string_view src, std::string_view lit, int64_t n) { return LiteralMap{src, lit}.source(n); }

}  // namespace vexo::ui::markdown::parser::detail

namespace vexo::ui::markdown::parser {

// Looks only at the start of s: "&amp; b" gives 5 and "&", while "x&amp;" gives 0 and an empty
// string.
std::pair<int64_t, std::string> Entity(std::string_view s) {
  std::string dec;
  const int64_t n = detail::scanEntity(s, 0, &dec);
  if (n == 0) dec.clear();
  return {n, dec};
}

}  // namespace vexo::ui::markdown::parser
