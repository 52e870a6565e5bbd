// Multiple cursors and selection growth: the next, previous or every occurrence of the
// primary selection, carets added above and below (taken back one by one by the opposite
// direction), and the ladder of units selectLarger climbs and selectSmaller walks down.
#include <algorithm>
#include <string>
#include <string_view>

#include "vexo/base/utf8.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/highlighter.h"

namespace vexo::editor {

namespace {

// Tells whether the character that ends at the offset (before) or starts there belongs to a word.
// Both ends of the text answer false, so a match at the very start or end counts as bounded there.
bool isWordAt(std::string_view text, int64_t at, bool before, std::string_view chars) {
  if (before) {
    if (at <= 0) return false;
    return classOf(base::DecodeLastRune(text.substr(0, static_cast<size_t>(at))).rune, chars) == classWord;
  }
  if (at >= static_cast<int64_t>(text.size())) return false;
  return classOf(base::DecodeRune(text.substr(static_cast<size_t>(at))).rune, chars) == classWord;
}

}  // namespace

// In "foo bar food foo" the match 8..11 fails because a d follows it, while 13..16 passes: a blank
// before it and the end of the text after it.
bool isWholeWord(std::string_view text, int64_t start, int64_t end, std::string_view chars) {
  return !isWordAt(text, start, true, chars) && !isWordAt(text, end, false, chars);
}

// Finds the first accepted occurrence starting at or after from, then wraps to those starting
// before it. An empty needle or no accepted match gives -1; a null accept takes every match.
int64_t searchFwd(std::string_view text, std::string_view needle, int64_t from, bool whole,
                  std::string_view chars, const std::function<bool(int64_t)>& accept) {
  if (needle.empty()) return -1;
  int64_t len = static_cast<int64_t>(text.size());
  from = std::clamp<int64_t>(from, 0, len);
  // hi bounds where a match starts, not where it ends, so the wrapped pass still finds a match
  // that begins before from and reaches past it.
  auto pass = [&](int64_t lo, int64_t hi) -> int64_t {
    for (int64_t p = lo;;) {
      size_t at = text.find(needle, static_cast<size_t>(p));
      if (at == std::string_view::npos || static_cast<int64_t>(at) >= hi) return -1;
      int64_t m = static_cast<int64_t>(at);
      int64_t e = m + static_cast<int64_t>(needle.size());
      if ((!whole || isWholeWord(text, m, e, chars)) && (!accept || accept(m))) return m;
      // One byte on rather than a needle's length: a rejected match may overlap one that is
      // acceptable.
      p = m + 1;
    }
  };
  int64_t m = pass(from, len + 1);
  return m >= 0 ? m : pass(0, from);
}

// The mirror of searchFwd: the nearest occurrence starting before from, then the last one at or
// after it. For "aa" in "aaa" from 0, the first pass is empty and the second finds the match at 1.
int64_t searchBack(std::string_view text, std::string_view needle, int64_t from, bool whole,
                   std::string_view chars, const std::function<bool(int64_t)>& accept) {
  if (needle.empty()) return -1;
  int64_t len = static_cast<int64_t>(text.size());
  from = std::clamp<int64_t>(from, 0, len);
  auto pass = [&](int64_t lo, int64_t bound) -> int64_t {
    while (bound > lo) {
      // The last occurrence starting before bound, which may extend past it.
      size_t at = text.rfind(needle, static_cast<size_t>(bound - 1));
      if (at == std::string_view::npos || static_cast<int64_t>(at) < lo) return -1;
      int64_t m = static_cast<int64_t>(at);
      int64_t e = m + static_cast<int64_t>(needle.size());
      if ((!whole || isWholeWord(text, m, e, chars)) && (!accept || accept(m))) return m;
      // The bound drops to the rejected match's start, so each round looks strictly further left
      // and the loop ends.
      bound = m;
    }
    return -1;
  };
  int64_t m = pass(0, from);
  return m >= 0 ? m : pass(from, len);
}

// Gives end() when no selection has the id; callers that dereference the result must pass an id
// they know is in the list.
std::vector<sel>::iterator editor::byID(std::vector<sel>& list, int64_t id) {
  return std::find_if(list.begin(), list.end(), [id](const sel& s) { return s.id == id; });
}

// A caret first becomes the word around it and adds nothing; later calls add one occurrence each.
// Returns false, with the selections as they were, when there is no word or no free occurrence.
bool editor::selectNext(bool backward) {
  const sel p = primary();
  std::string chars = wordChars();
  if (p.empty()) {
    auto [a, b] = wordAt(view.text, p.head, chars);
    if (a == b) return false;
    std::vector<sel> copy = sels;
    auto it = byID(copy, p.id);
    it->anchor = a, it->head = b;
    setSels(std::move(copy), revealKeep);
    wholeWord = true;
    return true;
  }
  std::string text = view.text.String();
  std::string needle = text.substr(static_cast<size_t>(p.start()), static_cast<size_t>(p.end() - p.start()));
  int64_t n = static_cast<int64_t>(needle.size());
  // Half-open overlap test: occurrences already selected are passed over, while one that merely
  // touches a selection is still taken.
  auto accept = [&](int64_t m) {
    return std::none_of(sels.begin(), sels.end(), [&](const sel& s) { return s.start() < m + n && m < s.end(); });
  };
  int64_t m = backward ? searchBack(text, needle, p.start(), wholeWord, chars, accept)
                       : searchFwd(text, needle, p.end(), wholeWord, chars, accept);
  if (m < 0) return false;
  // setSels ends a whole-word run, so the flag is carried across it. Without that, a run begun
  // from a caret on foo would match inside food from its third step on.
  bool keep = wholeWord;
  std::vector<sel> copy = sels;
  // Appended last, which makes it the primary selection: the next call searches on from here.
  copy.push_back({m, m + n, -1, nextID++});
  setSels(std::move(copy), revealKeep);
  wholeWord = keep;
  return true;
}

// From a caret it takes the whole words equal to the one under it; from a selection, wholeWord
// decides.
bool editor::selectAllMatches() {
  const sel p = primary();
  std::string chars = wordChars();
  int64_t anchor = p.anchor, head = p.head;
  bool whole = wholeWord;
  if (p.empty()) {
    auto [a, b] = wordAt(view.text, p.head, chars);
    if (a == b) return false;
    anchor = a, head = b, whole = true;
  }
  int64_t lo = std::min(anchor, head), hi = std::max(anchor, head);
  std::string text = view.text.String();
  std::string_view needle = std::string_view(text).substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  std::vector<sel> list;
  for (size_t at = text.find(needle); at != std::string::npos && !needle.empty();
       at = text.find(needle, at + needle.size())) {
    int64_t m = static_cast<int64_t>(at), e = m + static_cast<int64_t>(needle.size());
    // The match at the primary's own start is left out here and added after the loop, so that it
    // comes last, stays primary and keeps its direction and goal.
    if (m == lo || (whole && !isWholeWord(text, m, e, chars))) continue;
    list.push_back({m, e, -1, nextID++});
  }
  list.push_back({anchor, head, p.goal, nextID++});
  setSels(std::move(list), revealNone);
  return true;
}

// dir is -1 for above and 1 for below. addStack holds the ids of the carets added in direction
// addDir, newest last; a call the other way pops one until the stack is empty, and only then adds
// on that side.
bool editor::addCursor(int64_t dir) {
  if (addDir == -dir && !addStack.empty()) {
    int64_t id = addStack.back();
    addStack.pop_back();
    std::vector<sel> copy = sels;
    std::erase_if(copy, [id](const sel& s) { return s.id == id; });
    // When the popped caret was all there was, nothing is taken back and the call goes on to add
    // one.
    if (!copy.empty()) {
      sels = std::move(copy);
      mergeSels(sels);
      reveal = std::max(reveal, revealKeep);
      return true;
    }
  }
  if (addStack.empty()) addDir = dir;
  const sel p = primary();
  float goal = p.goal;
  // The new caret goes beyond the outermost head in that direction, whichever selection it belongs
  // to.
  int64_t b = p.head;
  for (const sel& s : sels) {
    if (dir < 0 ? s.head < b : s.head > b) b = s.head;
  }
  int64_t line = view.text.LineOf(b);
  if ((dir < 0 && line == 0) || (dir > 0 && line >= view.text.LineCount() - 1)) return false;
  // A negative goal means none is set yet: the primary caret's x becomes the goal. The new caret
  // carries it on, so from column 5 over a line of two characters the carets land in columns 5, 2
  // and 5 again.
  if (goal < 0) {
    if (auto [r, ok] = caretRect(p.head); ok) goal = r.X;
  }
  auto [offset, g] = verticalMove(b, dir, goal);
  int64_t id = nextID++;
  addStack.push_back(id);
  sels.push_back({offset, offset, goal, id});
  mergeSels(sels);
  reveal = std::max(reveal, revealKeep);
  return true;
}

// The inside of the string around a..b, without its first and last byte, when both lie on one
// line. Neighbouring string tokens count as one run, since a string may be split into several.
std::tuple<int64_t, int64_t, bool> editor::stringAround(int64_t a, int64_t b) {
  const rope::Text& t = view.text;
  int64_t n = t.LineOf(a);
  if (n != t.LineOf(b)) return {0, 0, false};
  const lineLayout& l = view.line(n);
  auto isString = [](TokenKind k) { return k == 8 || k == 9; };
  int64_t start = 0;
  for (size_t i = 0; i < l.toks.size(); start = l.toks[i].end, i++) {
    if (!isString(l.toks[i].kind)) continue;
    size_t j = i;
    while (j + 1 < l.toks.size() && isString(l.toks[j + 1].kind)) j++;
    // Token ends are relative to the line. In the line f('a b', c); starting at 7, the string
    // spans 9..14 and its inside is 10..13. A run of one byte has no room for two quotes and is
    // passed over.
    int64_t rs = l.start + start, re = l.start + l.toks[j].end;
    if (a >= rs && b <= re && re - rs > 1) return {rs + 1, re - 1, true};
  }
  return {0, 0, false};
}

// One rung up from a..b: the syntax node, the word (from a caret only), the string's inside, the
// string with quotes, the inside of the brackets, the brackets, the lines, the whole text. The
// first range that grows the selection wins.
std::pair<int64_t, int64_t> editor::larger(int64_t a, int64_t b) {
  const rope::Text& t = view.text;
  std::shared_ptr<Highlighter> h = view.buf ? view.buf->highlighter() : nullptr;
  if (auto* sx = dynamic_cast<SyntaxSelector*>(h.get())) {
    auto [r, ok] = sx->Enclosing(a, b);
    if (ok && r.Start <= a && r.End >= b && r.End - r.Start > b - a) return {r.Start, r.End};
  }
  if (a == b) {
    std::string chars = wordChars();
    auto [ws, we] = wordAt(t, a, chars);
    if (ws < we && classOf(t.RuneAt(ws).rune, chars) == classWord) return {ws, we};
  }
  if (auto [s, e, found] = stringAround(a, b); found) {
    // With 10..13 selected the inside no longer grows, so the quotes are added: 9..14. With 9..14
    // selected neither test holds and the brackets get their turn.
    if (s < a || e > b) return {s, e};
    if (s - 1 >= 0 && (s - 1 < a || b < e + 1) && t.LineStart(t.LineOf(s)) < s) return {s - 1, e + 1};
  }
  BracketMatcher::Pair br = bracketsAround(a, b);
  // A selection that is exactly a bracket pair would find itself again; looking from one byte
  // earlier finds the pair around it.
  if (br.Found && a == br.Open.Start && b == br.Close.End) {
    br = a > 0 ? bracketsAround(a - 1, b) : BracketMatcher::Pair{};
  }
  if (br.Found) {
    if (a < br.Open.End || b > br.Close.Start || (a <= br.Open.End && b >= br.Close.Start)) {
      return {br.Open.Start, br.Close.End};
    }
    return {br.Open.End, br.Close.Start};
  }
  int64_t ls = t.LineStart(t.LineOf(a)), le = t.LineEnd(t.LineOf(b));
  if (ls < a || le > b) return {ls, le};
  return {0, t.Len()};
}

bool editor::selectLarger() {
  std::vector<sel> copy = sels;
  std::vector<sel> saved;
  for (sel& s : copy) {
    int64_t lo = s.start(), hi = s.end();
    auto [gs, ge] = larger(lo, hi);
    // A range that did not grow is neither changed nor recorded, so selectSmaller has no empty
    // step to undo.
    if (gs >= lo && ge <= hi) continue;
    saved.push_back({s.anchor, s.head, 0, s.id});
    s.anchor = gs, s.head = ge;
  }
  if (saved.empty()) return false;
  // larged is moved out around setSels so that the steps already climbed survive it.
  std::vector<sel> history = std::move(larged);
  setSels(std::move(copy), revealKeep);
  larged = std::move(history);
  larged.insert(larged.end(), saved.begin(), saved.end());
  return true;
}

// Walks each selection back one step by its id, scanning from the back since the newest step was
// appended last. This restores the direction too, which selectLarger always turns forward.
bool editor::selectSmaller() {
  if (larged.empty()) return false;
  std::vector<sel> copy = sels;
  bool restored = false;
  for (sel& s : copy) {
    for (size_t i = larged.size(); i-- > 0;) {
      if (larged[i].id != s.id) continue;
      s.anchor = larged[i].anchor, s.head = larged[i].head;
      larged.erase(larged.begin() + static_cast<std::ptrdiff_t>(i));
      restored = true;
      break;
    }
  }
  if (!restored) return false;
  sels = std::move(copy);
  mergeSels(sels);
  reveal = std::max(reveal, revealKeep);
  return true;
}

}  // namespace vexo::editor
