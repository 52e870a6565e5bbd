/*
 * Merges lists of selections and computes the offsets that word and grapheme steps lead to.
 * Offsets are bytes into a rope::Text, and nothing is kept between calls. Word motions sort code
 * points by classOf, split a run of one class with apart and the subword tests, and pass over
 * marks so that an accent stays with its letter. Grapheme steps share the extends test and add
 * joiners, regional pairs and line breaks.
 */
#include "vexo/ui/editor/selection.h"

#include <algorithm>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/text/words.h"

namespace vexo::editor {

namespace {

constexpr char32_t kJoiner = 0x200D;

bool regional(char32_t r) { return r >= 0x1F1E6 && r <= 0x1F1FF; }

}  // namespace

// --- Selections --------------------------------------------------------------------------

void mergeSels(std::vector<sel>& sels) {
  if (sels.size() < 2) return;
  auto before = [](const sel& a, const sel& b) {
    return a.start() != b.start() ? a.start() < b.start() : a.end() < b.end();
  };
  // Lists in order already (every edit keeps them so) are only walked.
  if (!std::is_sorted(sels.begin(), sels.end(), before)) {
    std::stable_sort(sels.begin(), sels.end(), before);
  }
  // The result grows at the front of the same vector, where kept indexes its last entry. Comparing
  // with that entry alone is enough because the list is sorted by start.
  size_t kept = 0;
  for (size_t i = 1; i < sels.size(); ++i) {
    sel& p = sels[kept];
    const sel c = sels[i];
    bool merge = c.start() < p.end() || (c.start() == p.end() && (c.empty() || p.empty()));
    if (!merge) {
      sels[++kept] = c;
      continue;
    }
    // The higher id gives the direction, and p wins a tie. With 9→2 (id 3) and 4→12 (id 2) the
    // union is 2–12 and the newer one runs backward, so anchor is 12 and head 2. winner may refer
    // to p, so everything is read before p is overwritten.
    const sel& winner = c.id > p.id ? c : p;
    bool backward = winner.anchor > winner.head;
    int64_t start = p.start(), end = std::max(p.end(), c.end());
    int64_t id = std::max(p.id, c.id);
    p = backward ? sel{end, start, -1, id} : sel{start, end, -1, id};
  }
  sels.resize(kept + 1);
}

// --- Classes -----------------------------------------------------------------------------

int classOf(char32_t r, std::string_view wordChars) {
  if (text::IsWordRune(r)) return classWord;
  for (auto [w, size] : base::Runes(wordChars)) {
    if (w == r) return classWord;
  }
  return base::IsSpace(r) ? classSpace : classOther;
}

bool apart(int cls, char32_t left, char32_t right) {
  return cls == classWord && (text::StandsAlone(left) || text::StandsAlone(right));
}

// --- Word steps --------------------------------------------------------------------------

bool subwordBreak(char32_t a, char32_t b, const rope::Text& t, int64_t q) {
  if ((a == '_') != (b == '_')) return true;
  if (base::IsLower(a) && base::IsUpper(b)) return true;
  // Between two capitals the letter after b decides: in "HTTPServer" the pair P, S is followed by
  // e and breaks at 4, while T, P is followed by S and does not.
  if (base::IsUpper(a) && base::IsUpper(b)) {
    base::DecodedRune after = t.RuneAt(q);
    return after.size > 0 && base::IsLower(after.rune);
  }
  return false;
}

bool subwordBreakBack(char32_t a, char32_t b) {
  return (a == '_') != (b == '_') || (base::IsLower(a) && base::IsUpper(b));
}

namespace {

// Marks and the other code points that extend a cluster belong to the word they follow: a word
// step never stops between a letter and its accent.
int64_t skipExtending(const rope::Text& t, int64_t p, int64_t limit) {
  while (p < limit) {
    base::DecodedRune r = t.RuneAt(p);
    if (!extends(r.rune)) break;
    p += r.size;
  }
  return p;
}

struct codePoint {
  char32_t rune = 0;
  int64_t at = 0;  // where its cluster starts
};

// The code point that begins the cluster ending at o; a run of extending code points at the
// start of the text stands for itself.
codePoint baseBefore(const rope::Text& t, int64_t o) {
  for (int64_t q = o;;) {
    base::DecodedRune r = t.RuneBefore(q);
    if (r.size == 0) return {0, q};
    if (extends(r.rune) && t.RuneBefore(q - r.size).size > 0) {
      q -= r.size;
      continue;
    }
    return {r.rune, q - r.size};
  }
}

}  // namespace

int64_t wordRight(const rope::Text& t, int64_t o, std::string_view wordChars, bool subword) {
  int64_t len = t.Len();
  if (o >= len) return o;
  o = std::max<int64_t>(o, 0);
  base::DecodedRune r = t.RuneAt(o);
  if (r.rune == '\n') return o + 1;
  while (o < len && r.rune != '\n' && base::IsSpace(r.rune)) {
    o += r.size;
    r = t.RuneAt(o);
  }
  if (o >= len || r.rune == '\n') return o;
  int k = classOf(r.rune, wordChars);
  int64_t p = skipExtending(t, o + r.size, len);
  while (p < len) {
    base::DecodedRune d = t.RuneAt(p);
    if (classOf(d.rune, wordChars) != k || d.rune == '\n' || apart(k, r.rune, d.rune)) return p;
    // next lies past the marks on d, so subwordBreak looks at the following letter and not at an
    // accent. It also becomes p, which therefore stays on a cluster's end.
    int64_t next = skipExtending(t, p + d.size, len);
    if (subword && k == classWord && subwordBreak(r.rune, d.rune, t, next)) return p;
    r = d;
    p = next;
  }
  return p;
}

int64_t wordLeft(const rope::Text& t, int64_t o, std::string_view wordChars, bool subword) {
  if (o <= 0) return o;
  o = std::min(o, t.Len());
  base::DecodedRune r = t.RuneBefore(o);
  if (r.rune == '\n') return o - 1;
  while (o > 0 && r.rune != '\n' && base::IsSpace(r.rune)) {
    o -= r.size;
    r = t.RuneBefore(o);
  }
  if (o <= 0 || r.rune == '\n') return o;
  codePoint c = baseBefore(t, o);
  int k = classOf(c.rune, wordChars);
  int64_t p = c.at;
  while (p > 0) {
    codePoint d = baseBefore(t, p);
    if (classOf(d.rune, wordChars) != k || d.rune == '\n' || apart(k, d.rune, c.rune)) return p;
    if (subword && k == classWord && subwordBreakBack(d.rune, c.rune)) return p;
    c = d;
    p = d.at;
  }
  return p;
}

std::pair<int64_t, int64_t> wordAt(const rope::Text& t, int64_t o, std::string_view wordChars) {
  int64_t lineNo = t.LineOf(o);
  int64_t ls = t.LineStart(lineNo), le = t.LineEnd(lineNo);
  int64_t d = std::clamp(o, ls, le);
  int k;
  if (d < le) {
    k = classOf(t.RuneAt(d).rune, wordChars);
    // An offset right after a word takes that word: in "foo|.bar" k becomes classWord, the loop to
    // the right stops at once and the loop to the left yields 0–3.
    if (k != classWord && d > ls && classOf(baseBefore(t, d).rune, wordChars) == classWord) {
      k = classWord;
    }
  } else {
    if (d == ls) return {o, o};
    k = classOf(baseBefore(t, d).rune, wordChars);
  }
  int64_t end = d;
  char32_t prev = 0;
  while (end < le) {
    char32_t r = t.RuneAt(end).rune;
    if (classOf(r, wordChars) != k || (end > d && apart(k, prev, r))) break;
    prev = r;
    end = skipExtending(t, end + t.RuneAt(end).size, le);
  }
  int64_t start = d;
  while (start > ls) {
    codePoint c = baseBefore(t, start);
    if (classOf(c.rune, wordChars) != k) break;
    // While start equals end nothing was taken on the right, and the code point at start may be
    // punctuation or the line break, so there is no neighbour to compare with yet.
    if (start < end && apart(k, c.rune, t.RuneAt(start).rune)) break;
    start = c.at;
  }
  return {start, end};
}

// --- Graphemes ---------------------------------------------------------------------------

bool extends(char32_t r) {
  using C = base::GeneralCategory;
  if (r >= 0xFE00 && r <= 0xFE0F) return true;
  // Skin tones are symbols and tags are format characters by category, so the mark test at the end
  // would miss both.
  if (r >= 0x1F3FB && r <= 0x1F3FF) return true;
  if (r >= 0xE0020 && r <= 0xE007F) return true;
  C c = base::Category(r);
  return c == C::Mn || c == C::Me || c == C::Mc;
}

int64_t regionalBefore(const rope::Text& t, int64_t o) {
  int64_t n = 0;
  for (base::DecodedRune r = t.RuneBefore(o); r.size > 0 && regional(r.rune);
       r = t.RuneBefore(o)) {
    o -= r.size;
    ++n;
  }
  return n;
}

int64_t graphemeRight(const rope::Text& t, int64_t o) {
  int64_t len = t.Len();
  if (o >= len) return len;
  o = std::max<int64_t>(o, 0);
  base::DecodedRune r = t.RuneAt(o);
  int64_t p = o + r.size;
  // An even count before o means a pair starts here. In a run of three, offset 0 takes two and
  // ends at 8; offset 8 has two before it, finds no partner and ends at 12.
  if (regional(r.rune) && regionalBefore(t, o) % 2 == 0) {
    base::DecodedRune next = t.RuneAt(p);
    if (next.size > 0 && regional(next.rune)) p += next.size;
  }
  if (r.rune == '\r' && t.ByteAt(o + 1) == '\n') return o + 2;
  while (p < len) {
    base::DecodedRune c = t.RuneAt(p);
    if (c.rune == kJoiner) {
      p += c.size;
      // Whatever follows the joiner is taken without a test; at the end of the text the size is 0
      // and p stays.
      p += t.RuneAt(p).size;
    } else if (extends(c.rune)) {
      p += c.size;
    } else {
      break;
    }
  }
  return p;
}

int64_t graphemeLeft(const rope::Text& t, int64_t o) {
  if (o <= 0) return 0;
  o = std::min(o, t.Len());
  while (o > 0) {
    base::DecodedRune r = t.RuneBefore(o);
    int64_t p = o - r.size;
    if (r.rune == '\n') return p > 0 && t.ByteAt(p - 1) == '\r' ? p - 1 : p;
    if (extends(r.rune)) {
      o = p;
      continue;
    }
    base::DecodedRune b = t.RuneBefore(p);
    if (b.size > 0 && b.rune == kJoiner) {
      o = p - b.size;
      continue;
    }
    // An odd count means this indicator closes a pair, so b, its first half, is included. After
    // three in a row the count is 2 and the last one stands alone.
    if (regional(r.rune)) return regionalBefore(t, p) % 2 == 1 ? p - b.size : p;
    return p;
  }
  return 0;
}

}  // namespace vexo::editor
