// The editor's side of the host hooks. Sections: completion kinds; the fuzzy score; the
// completion menu; hover; the inline suggestion and inlay hints.
#include <algorithm>
#include <numeric>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/editor/controller.h"

namespace vexo::editor {

// --- Completion kinds ---------------------------------------------------------------------

namespace {

struct kindLook {
  std::string_view icon;
  TokenKind token;
};

// Indexed by CompletionKind, so the order must follow the constants in hooks.h; a new kind needs
// its entry at its own number.
constexpr kindLook kKindLooks[] = {
    {"≡", 0}, {"k", 1}, {"ƒ", 3}, {"ƒ", 3}, {"x", 0}, {"·", 5}, {"T", 2}, {"{}", 2}, {"π", 6}, {"⌘", 0},
};

// A kind past the table, such as 12, gets entry 0. The type is unsigned, so there is no lower
// bound to check.
const kindLook& lookOf(CompletionKind k) {
  return k < std::size(kKindLooks) ? kKindLooks[k] : kKindLooks[0];
}

bool isFuzzyWordRune(char32_t r) { return r == '_' || base::IsLetter(r) || base::IsDigit(r); }

}  // namespace

// The view points at a string literal and stays valid for the whole run.
std::string_view CompletionIcon(CompletionKind k) { return lookOf(k).icon; }
TokenKind CompletionToken(CompletionKind k) { return lookOf(k).token; }

// --- The fuzzy score ----------------------------------------------------------------------

std::pair<int64_t, bool> fuzzyScore(std::string_view candidate, std::string_view pattern) {
  // With nothing typed every candidate matches with score 0, so the stable sort in filter leaves
  // the host's order alone.
  if (pattern.empty()) return {0, true};
  // j and prev count characters, not bytes: j is the last candidate character read, prev the last
  // one matched.
  int64_t score = 0, j = -1, prev = -1, count = 0;
  char32_t before = 0;  // the candidate character before position j
  size_t at = 0;        // byte offset of the character after the previous match
  char32_t last = 0;    // the previous candidate character read
  // The match is greedy: each pattern character takes the first fitting candidate character after
  // the previous match, and earlier choices are never revised.
  for (auto [p, psize] : base::Runes(pattern)) {
    char32_t lp = base::ToLower(p);
    bool found = false;
    while (at < candidate.size()) {
      base::DecodedRune d = base::DecodeRune(candidate.substr(at));
      at += static_cast<size_t>(d.size);
      before = last;
      last = d.rune;
      j++;
      if (base::ToLower(d.rune) != lp) continue;
      int64_t bonus = 1;
      // This test has to come first: prev starts at -1, so position 0 would also pass as a run and
      // earn 6 instead of 9.
      if (j == 0) {
        bonus = 9;
      } else if (j == prev + 1) {
        bonus = 6;
      } else if (!isFuzzyWordRune(before) || (base::IsUpper(d.rune) && base::IsLower(before))) {
        bonus = 5;
      }
      // An exact-case match adds 1 to the bonus, and later positions lose a little. For "gC" in
      // "getCount", g gives (9 + 1) * 16 - 0 = 160 and C, a hump at position 3, gives (5 + 1) * 16
      // - 3 = 93.
      score += (bonus + (d.rune == p ? 1 : 0)) * 16 - j;
      prev = j;
      found = true;
      break;
    }
    if (!found) return {0, false};
    count++;
  }
  // Reads the rest only to count it, so that j + 1 is the candidate's length in characters.
  while (at < candidate.size()) {
    at += static_cast<size_t>(base::DecodeRune(candidate.substr(at)).size);
    j++;
  }
  // Adds one per matched character and takes off the length: for "gC" in "getCount" 253 + 2 - 8 =
  // 247.
  return {score + count - (j + 1), true};
}

// --- The completion menu ------------------------------------------------------------------

void completions::filter(std::string_view typed) {
  prefix = typed;
  filtered.clear();
  scores.clear();
  // Goes through all items, not just those left from the last call, so deleting a typed character
  // brings items back.
  for (size_t i = 0; i < items.size(); i++) {
    const Completion& it = items[i];
    auto [score, ok] = fuzzyScore(it.FilterText.empty() ? it.Label : it.FilterText, typed);
    if (!ok) continue;
    filtered.push_back(static_cast<int64_t>(i));
    scores.push_back(score);
  }
  // filtered and scores run in parallel, so a list of positions is sorted and then applied to
  // both. Equal scores keep the host's order.
  std::vector<size_t> order(filtered.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
  std::vector<int64_t> f(order.size()), sc(order.size());
  for (size_t i = 0; i < order.size(); i++) {
    f[i] = filtered[order[i]];
    sc[i] = scores[order[i]];
  }
  filtered = std::move(f);
  scores = std::move(sc);
  selected = 0;
  scrollTo = true;
}

void completions::close() {
  shown = false;
  items.clear();
  filtered.clear();
  scores.clear();
  request = false;
}

// Walks back over word characters from p and returns where the word starts, or p itself when no
// word character precedes it.
int64_t editor::wordStartBefore(int64_t p) {
  const rope::Text& t = view.text;
  std::string chars = wordChars();
  while (p > 0) {
    // A UTF-8 character has at most 4 bytes, so this slice holds the whole last one. Cutting it at
    // the line start keeps the walk on the line: there the slice is empty and the loop ends.
    int64_t from = std::max<int64_t>(p - 4, t.LineStart(t.LineOf(p)));
    std::string piece = t.Slice(from, p);
    base::DecodedRune d = base::DecodeLastRune(piece);
    if (d.size == 0 || classOf(d.rune, chars) != classWord) break;
    p -= d.size;
  }
  return p;
}

bool editor::requestCompletions(bool explicitly) {
  if (!o.onCompletion || o.readOnly) return false;
  const sel& s = primary();
  if (!s.empty()) return false;
  int64_t c = s.head;
  int64_t at = wordStartBefore(c);
  std::string prefix = view.text.Slice(at, c);
  // Typing something that leaves no prefix, such as a dot after a name, starts afresh: the old
  // list goes and the host is asked.
  bool ask = !explicitly && prefix.empty();
  if (ask) complete.close();
  // While the caret is still in the word the list was made for, the list is narrowed without
  // asking the host. If nothing is left, typing closes it, but an explicit request goes on to ask.
  if (!ask && complete.shown && complete.at == at && !complete.items.empty()) {
    complete.filter(prefix);
    if (!complete.filtered.empty()) return true;
    if (!explicitly) {
      complete.close();
      return true;
    }
  }
  // Set before the call, because a host may answer from inside it; showCompletions then clears
  // request, and setting it afterwards would mark an answered request as open.
  complete.at = at;
  complete.request = true;
  complete.version = view.version;
  o.onCompletion({.Offset = c, .Prefix = prefix, .Version = view.version, .Explicit = explicitly});
  return true;
}

void editor::showCompletions(int64_t offset, std::vector<Completion> items) {
  const sel& s = primary();
  if (items.empty() || !s.empty()) {
    complete.close();
    return;
  }
  int64_t c = s.head;
  // An offset below 0 or past the caret falls back to the start of the word at the caret.
  int64_t e = offset >= 0 && offset <= c ? offset : wordStartBefore(c);
  complete.shown = true;
  complete.at = e;
  complete.items = std::move(items);
  complete.request = false;
  // Filters by the text up to the caret as it is now, so an answer to "g" that arrives after "ge"
  // was typed is narrowed by "ge".
  complete.filter(view.text.Slice(e, c));
  if (complete.filtered.empty()) complete.shown = false;
}

bool editor::moveCompletion(int64_t by) {
  if (!complete.shown || complete.filtered.empty()) return false;
  auto n = static_cast<int64_t>(complete.filtered.size());
  // In C++ the remainder of a negative number is negative, so n is added before the second %. With
  // 3 entries, going up from 0 gives (-1 + 3) % 3 = 2.
  complete.selected = ((complete.selected + by) % n + n) % n;
  complete.scrollTo = true;
  return true;
}

bool editor::acceptCompletion() {
  if (!complete.shown || complete.filtered.empty()) return false;
  int64_t pick = std::clamp<int64_t>(complete.selected, 0, static_cast<int64_t>(complete.filtered.size()) - 1);
  // filtered holds indexes into items. The text is copied below before close() empties items,
  // which ends this reference.
  const Completion& item = complete.items[static_cast<size_t>(complete.filtered[static_cast<size_t>(pick)])];
  std::string text = item.Insert.empty() ? item.Label : item.Insert;
  int64_t c = primary().head;
  // If the caret has moved before the word's start, nothing counts as typed and the item is simply
  // inserted.
  int64_t at = std::min(complete.at, c);
  std::string typed = view.text.Slice(at, c);
  complete.close();
  std::vector<Edit> edits;
  edits.reserve(sels.size());
  for (const sel& s : sels) {
    // Each cursor replaces the typed prefix only if the same bytes stand before it; otherwise just
    // its own selection is replaced. With "ab" typed, a cursor after another "ab" completes it,
    // while one after "xy" gives "xyabcdef".
    int64_t start = s.head - (c - at);
    if (start < 0 || view.text.Slice(start, s.head) != typed) start = s.start();
    edits.push_back({start, s.end(), text});
  }
  return apply(std::move(edits), editUngrouped, [this](const mapFn& map) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = sels;
    for (sel& s : out) {
      s.anchor = s.head = map(s.end(), true);
      s.goal = -1;
    }
    return out;
  });
}

// --- Hover --------------------------------------------------------------------------------

void hover::close() {
  // restOff is left alone here, so hoverRest does not start a new rest while the pointer stays on
  // the same offset.
  shown = false;
  build = nullptr;
  text.clear();
  diags.clear();
  byPointer = false;
  hideAt = {};
  focused = false;
  asked = -1;
  pending = false;
}

void editor::closeHover() {
  // Must be read before close(), which clears focused.
  if (hover.focused) refocus = true;
  hover.close();
}

bool editor::requestHover(int64_t p) {
  hover.diags.clear();
  for (const Diagnostic& d : diags) {
    // Both ends count, and an empty range reaches one further: a diagnostic from 10 to 10 is found
    // at 10 and 11, but not at 12.
    if (d.Start <= p && p <= std::max(d.End, d.Start + 1)) hover.diags.push_back(d);
  }
  // The host is asked once per offset; closing the card resets asked, so the same offset can be
  // asked about again.
  if (o.onHover && p != hover.asked) {
    hover.asked = p;
    o.onHover({.Offset = p, .Version = view.version});
  }
  if (!hover.diags.empty()) {
    hover.shown = true;
    hover.start = hover.diags.front().Start;
    hover.end = hover.diags.front().End;
  }
  return o.onHover || !hover.diags.empty();
}

void editor::hoverRest(float x, float y) {
  int64_t off = -1;
  double cy = y + scrollY;
  if (pointerIn && region == regionText && cy < view.heights.total()) {
    float cx = x - textX + scrollX;
    int64_t at = offsetAt(cx, cy);
    auto [end, ok] = caretRect(view.text.LineEnd(view.text.LineOf(at)));
    // To the right of the line's end, on the row where it ends, the pointer is over no character
    // and off stays -1.
    if (ok && !(cx > end.X && cy >= end.Y && cy < end.Y + end.H)) off = at;
  }
  if (off < 0 || (!o.onHover && diags.empty())) {
    hover.pending = false;
    // Forgetting the offset lets a return to the same spot start a new rest.
    hover.restOff = -1;
  } else if (off != hover.restOff) {
    hover.restOff = off;
    hover.restAt = frameNow;
    hover.pending = true;
  }
  if (!hover.shown) return;
  if (off >= hover.start && off <= hover.end) {
    hover.hideAt = {};
  } else if (hover.hideAt == base::Clock::Time{}) {
    hover.hideAt = frameNow + std::chrono::nanoseconds(300'000'000);
  }
}

// --- The inline suggestion and inlay hints ------------------------------------------------

namespace {

// Both sorts share view.inlays; the kind lets each setter replace its own and keep the other's.
constexpr int64_t kHostInlay = 0, kGhostInlay = 1;

void sortInlays(std::vector<inlay>& list) {
  std::stable_sort(list.begin(), list.end(), [](const inlay& a, const inlay& b) { return a.at < b.at; });
}

}  // namespace

void editor::setSuggestion(int64_t offset, std::string_view text) {
  std::erase_if(view.inlays, [](const inlay& in) { return in.kind == kGhostInlay; });
  // The full text is kept for accepting, while the inlay shows its first line: "1 +\n2;" appears
  // as "1 + …".
  suggestion = text;
  if (!text.empty()) {
    size_t nl = text.find_first_of("\r\n");
    std::string ghost(text.substr(0, nl));
    if (nl != std::string_view::npos) ghost += " \u2026";
    // A host offset is outside input: one outside the text is kept at its edge.
    view.inlays.push_back({std::clamp<int64_t>(offset, 0, view.text.Len()), std::move(ghost), kGhostInlay});
    sortInlays(view.inlays);
  }
  view.lines.m.clear();
}

void editor::withdrawSuggestion() {
  if (suggestion.empty()) return;
  setSuggestion(0, "");
}

bool editor::acceptSuggestion() {
  auto ghost = std::find_if(view.inlays.begin(), view.inlays.end(),
                            [](const inlay& in) { return in.kind == kGhostInlay; });
  // Accepting needs a single caret, with nothing selected, exactly at the ghost.
  if (ghost == view.inlays.end() || sels.size() != 1 || !sels[0].empty() || sels[0].head != ghost->at) {
    return false;
  }
  view.inlays.erase(ghost);
  view.lines.m.clear();
  // Taken out of the member before the edit, so a withdrawal during the edit cannot empty it.
  // clear() is needed because a moved-from string may hold anything.
  std::string text = std::move(suggestion);
  suggestion.clear();
  return replaceEach(editUngrouped, false, [&](size_t, const sel&) { return text; });
}

void editor::setInlays(const std::vector<Inlay>& list) {
  std::erase_if(view.inlays, [](const inlay& in) { return in.kind == kHostInlay; });
  int64_t len = view.text.Len();
  for (const Inlay& in : list) {
    // Offsets outside the text are kept at its edge: 99 in a text of 9 bytes becomes 9.
    view.inlays.push_back({std::clamp<int64_t>(in.Offset, 0, len), in.Text, kHostInlay});
  }
  sortInlays(view.inlays);
  view.lines.m.clear();
}

}  // namespace vexo::editor
