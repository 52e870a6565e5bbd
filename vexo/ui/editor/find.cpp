// Find and replace, and the go-to-line parser. Sections: literals over pieces; the list;
// stepping and replacing; templates; go to line.
#include "vexo/ui/editor/find.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo/base/utf8.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/edit_internal.h"

namespace vexo::editor {

namespace {

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool allASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<int64_t> parseInt(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// --- Literals over pieces -----------------------------------------------------------------

// The first offset at or after from where needle starts in hay; npos when none. With fold the
// ASCII letters of hay compare in lower case, and needle is already lowered.
size_t findLiteral(std::string_view hay, size_t from, std::string_view needle, bool fold) {
  size_t n = hay.size(), m = needle.size();
  if (m == 0 || from > n || n - from < m) return std::string_view::npos;
  auto lowered = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  auto sameAt = [&](size_t i) {
    if (!fold) return std::memcmp(hay.data() + i, needle.data(), m) == 0;
    for (size_t k = 0; k < m; ++k) {
      if (lowered(static_cast<unsigned char>(hay[i + k])) != static_cast<unsigned char>(needle[k])) return false;
    }
    return true;
  };
  // Candidates are the places whose first and last bytes agree with the needle's; a letter
  // of either case agrees with its lower-case form when folding (b | 0x20 sends only A-Z
  // onto a-z).
  auto caseBit = [&](char c) -> unsigned char { return fold && c >= 'a' && c <= 'z' ? 0x20 : 0; };
  const unsigned char first = static_cast<unsigned char>(needle[0]), last = static_cast<unsigned char>(needle[m - 1]);
  const unsigned char firstBit = caseBit(needle[0]), lastBit = caseBit(needle[m - 1]);
  size_t i = from;
#if defined(__SSE2__)
  const __m128i f = _mm_set1_epi8(static_cast<char>(first)), l = _mm_set1_epi8(static_cast<char>(last));
  const __m128i fb = _mm_set1_epi8(static_cast<char>(firstBit)), lb = _mm_set1_epi8(static_cast<char>(lastBit));
  for (; i + m - 1 + 16 <= n; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i + m - 1));
    __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fb), f), _mm_cmpeq_epi8(_mm_or_si128(b, lb), l));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (sameAt(at)) return at;
    }
  }
#endif
  for (; i + m <= n; ++i) {
    if ((static_cast<unsigned char>(hay[i]) | firstBit) == first && sameAt(i)) return i;
  }
  return std::string_view::npos;
}

// Non-overlapping matches of a literal in a text read piece by piece, searched in place. A
// match cut by a piece's end is found in a small window: the undecided bytes before the seam
// (fewer than the needle's) and as many after it.
class literalStream {
 public:
  literalStream(std::string_view needle, bool fold, const std::function<bool(int64_t)>& hit)
      : needle_(needle), fold_(fold), hit_(hit), m_(needle.size()) {}

  // The next piece, at offset at; false once hit has stopped the search.
  bool piece(std::string_view c, int64_t at) {
    if (!pending_.empty()) {
      size_t take = std::min(c.size(), m_ - 1);
      pending_.append(c.substr(0, take));
      if (!run(pending_, pendingAt_)) return false;
      if (take == c.size()) {
        // A piece shorter than the needle: the window keeps growing. Its decided bytes go
        // once they are most of it, so that a long needle costs no quadratic copying.
        auto cut = static_cast<size_t>(std::min<int64_t>(next_ - pendingAt_, static_cast<int64_t>(pending_.size())));
        if (2 * cut >= pending_.size()) {
          pending_.erase(0, cut);
          pendingAt_ += static_cast<int64_t>(cut);
        }
        return true;
      }
      pending_.clear();
    }
    if (!run(c, at)) return false;
    if (int64_t end = at + static_cast<int64_t>(c.size()); next_ < end) {
      pending_.assign(c.substr(static_cast<size_t>(next_ - at)));
      pendingAt_ = next_;
    }
    return true;
  }

 private:
  std::string_view needle_;
  bool fold_;
  const std::function<bool(int64_t)>& hit_;
  size_t m_;
  std::string pending_;  // the window's bytes, from pendingAt_
  int64_t pendingAt_ = 0;
  int64_t next_ = 0;  // the first place where a match may start that no search has decided

  // Searches s (at offset at) from next_; the places where the needle no longer fits stay
  // undecided.
  bool run(std::string_view s, int64_t at) {
    auto from = static_cast<size_t>(std::clamp<int64_t>(next_ - at, 0, static_cast<int64_t>(s.size())));
    for (size_t i = findLiteral(s, from, needle_, fold_); i != std::string_view::npos;
         i = findLiteral(s, i + m_, needle_, fold_)) {
      next_ = at + static_cast<int64_t>(i + m_);
      if (!hit_(at + static_cast<int64_t>(i))) return false;
    }
    size_t fits = s.size() + 1 >= m_ ? s.size() + 1 - m_ : 0;
    next_ = std::max(next_, at + static_cast<int64_t>(fits));
    return true;
  }
};

// The word test at a match's edges, read from the piece at hand when the neighbour is ASCII
// and from the rope otherwise.
struct matchEdges {
  const rope::Text& t;
  std::string_view chars;
  std::string_view piece;
  int64_t pieceAt = 0;

  // Whether the character before (or at) offset at is a word character; none is not.
  bool wordBy(int64_t at, bool before) const {
    int64_t k = (before ? at - 1 : at) - pieceAt;
    char32_t r;
    if (k >= 0 && k < static_cast<int64_t>(piece.size()) && static_cast<unsigned char>(piece[static_cast<size_t>(k)]) < 0x80) {
      r = static_cast<unsigned char>(piece[static_cast<size_t>(k)]);
    } else if (before ? at <= 0 : at >= t.Len()) {
      return false;
    } else {
      r = (before ? t.RuneBefore(at) : t.RuneAt(at)).rune;
    }
    return classOf(r, chars) == classWord;
  }
};

}  // namespace

std::string quoteMeta(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("\\.+*?()|[]{}^$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// --- The list -----------------------------------------------------------------------------

const regex::Regexp* finder::pattern() {
  std::string p = regex ? "(?m)" + std::string(caseSens ? "" : "(?i)") + query : "(?i)" + quoteMeta(query);
  if (!compiled || p != compiledFor) {
    compiledFor = p;
    compiled = regex::Compile(p);
  }
  // Every search clears err first: an invalid pattern sets it again, compiled or kept.
  if (!*compiled) {
    err = compiled->error();
    return nullptr;
  }
  return &**compiled;
}

void finder::show(editor& ed, bool withReplace) {
  open = true;
  replacing = replacing || withReplace;
  const sel& p = ed.primary();
  const rope::Text& t = ed.view.text;
  if (!p.empty() && t.LineOf(p.start()) == t.LineOf(p.end())) {
    query = t.Slice(p.start(), p.end());
  } else if (p.empty() && query.empty()) {
    auto [a, b] = wordAt(t, p.head, ed.wordChars());
    if (a < b) query = t.Slice(a, b);
  }
  if (inSelection) scope.clear(), scopeTaken = false;
  focusQuery = stale = scrollTo = true;
}

void finder::update(editor& ed) {
  if (query != typed) {
    typed = query;
    scrollTo = true;
  }
  // A new query shows its first match at once, and its list is built in the frames after.
  search(ed, scrollTo ? 0 : kFrameBudgetNs);
  if (!scrollTo) return;
  // Spent by this search even when it found nothing: a match that appears later, text the
  // user types among them, is not selected (and so not typed over).
  scrollTo = false;
  if (listing >= 0) {
    if (pickListing(ed, ed.primary().start()) && !ed.o.sharedScroll) ed.doReveal();
    return;
  }
  // Otherwise the match nearest to the selection is picked from the whole list.
  if (!gaps.empty()) fill(ed, kUnbounded);
  if (matches.empty()) return;
  past.reset();
  current = static_cast<int64_t>(nearest(ed.primary().start()));
  selectMatch(ed, static_cast<size_t>(current));
  if (!ed.o.sharedScroll) ed.doReveal();
}

void finder::search(editor& ed, int64_t budgetNs) {
  findOptions opts = now();
  if (!stale && version == ed.view.version && searched == query && options == opts) {
    if (!dirty.empty()) searchLines(ed);
    if (!gaps.empty()) fill(ed, budgetNs);
    if (listing >= 0) listMore(ed, budgetNs);
    return;
  }
  if (opts.inSelection != options.inSelection) scope.clear(), scopeTaken = false;
  stale = false;
  past.reset();
  dirty.clear();
  version = ed.view.version;
  searched = query;
  options = opts;
  matches.clear();
  subs.clear();
  reach.clear();
  marks.clear();
  gaps.clear();
  err.reset();
  capped = false;
  flowing = false;
  listing = -1;
  chosen.reset();
  listingRaw = 0;
  if (query.empty()) {
    current = 0;
    return;
  }
  if (inSelection && !scopeTaken) {
    for (const sel& s : ed.sels) {
      if (!s.empty()) scope.push_back(s);
    }
    scopeTaken = !scope.empty();
  }
  if (flowingNow()) {
    flowing = true;
    gaps.push_back({0, kNever, 0});
    fill(ed, kUnbounded);
    return;
  }
  if (budgetNs >= 0 && lineLocal()) {
    listing = 0;
    listMore(ed, budgetNs);
    return;
  }
  capped = !scan(ed, ed.view.text, 0, ed.view.text.Len(), [&](findRange r, const std::vector<int64_t>& g) {
    matches.push_back(r);
    if (regex) subs.push_back(g);
    return matches.size() < kMaxMatches;
  });
  current = matches.empty() ? 0 : std::min<int64_t>(current, static_cast<int64_t>(matches.size()) - 1);
}

bool finder::scan(editor& ed, const rope::Text& t, int64_t start, int64_t end, const matchFn& fn,
                  size_t* rawCount) {
  start = std::clamp<int64_t>(start, 0, t.Len());
  end = std::clamp<int64_t>(end, start, t.Len());
  std::string chars = ed.wordChars();
  matchEdges edges{t, chars};
  auto pass = [&](int64_t s, int64_t e) {
    if (wholeWord && (edges.wordBy(s, true) || edges.wordBy(e, false))) return false;
    if (inSelection && scopeTaken) {
      return std::any_of(scope.begin(), scope.end(), [&](const sel& x) { return s >= x.start() && e <= x.end(); });
    }
    return true;
  };
  if (regex || (!caseSens && !allASCII(query))) {
    const regex::Regexp* re = pattern();
    if (!re) return true;
    // The rune after the range is read too, so that $, \b and \z see what follows it.
    int64_t limit = end < t.Len() ? end + 1 : end;
    regex::Chunked text{limit, [&t](int64_t a, int64_t b, const std::function<bool(std::string_view)>& f) {
                          t.Chunks(a, b, f);
                        }};
    size_t own = 0;
    size_t& raw = rawCount ? *rawCount : own;
    std::vector<int64_t> groups;
    for (int64_t from = start; from <= end && raw < kMaxMatches;) {
      std::optional<regex::Match> m;
      regex::Span whole;
      if (regex) {
        m = re->Find(text, from);
        if (m) whole = m->Groups[0];
      } else if (std::optional<regex::Span> sp = re->FindSpan(text, from)) {
        whole = *sp;
      }
      if (whole.Start < 0 || whole.End > end) break;
      if (whole.End == whole.Start) {
        // Empty matches are skipped: step over one character.
        if (whole.End >= end) break;
        from = whole.End + std::max(1, t.RuneAt(whole.End).size);
        continue;
      }
      raw++;
      from = whole.End;
      if (!pass(whole.Start, whole.End)) continue;
      groups.clear();
      if (m) {
        for (const regex::Span& g : m->Groups) {
          groups.push_back(g.Start);
          groups.push_back(g.End);
        }
      }
      if (!fn({whole.Start, whole.End}, groups)) return false;
    }
    return raw < kMaxMatches;
  }
  std::string needle = caseSens ? query : asciiLower(query);
  const std::vector<int64_t> none;
  std::function<bool(int64_t)> hit = [&](int64_t s) {
    int64_t e = s + static_cast<int64_t>(needle.size());
    return !pass(s, e) || fn({s, e}, none);
  };
  literalStream lit(needle, !caseSens, hit);
  int64_t at = start;
  bool more = true;
  t.Chunks(start, end, [&](std::string_view c) {
    edges.piece = c, edges.pieceAt = at;
    more = lit.piece(c, at);
    at += static_cast<int64_t>(c.size());
    return more;
  });
  return more;
}

bool finder::lineLocal() {
  if (searched != query || options != now() || query.empty()) return false;
  if (!regex && allASCII(query)) return query.find('\n') == std::string::npos;
  const regex::Regexp* re = pattern();
  return re && !re->CanHold('\n');
}

void finder::moved(const changeList& list) {
  if (!stale && flowing && searched == query && options == now()) {
    movedFlowing(list);
    return;
  }
  if (stale || capped || listing >= 0 || !lineLocal()) {
    stale = true;
    return;
  }
  auto touches = [&](const findRange& m) {
    return std::any_of(list.begin(), list.end(), [&](const change& c) { return c.oldEnd >= m.start && m.end >= c.oldStart; });
  };
  size_t kept = 0;
  for (size_t i = 0; i < matches.size(); i++) {
    if (touches(matches[i])) continue;
    findRange m = matches[i];
    matches[kept] = {mapOffset(m.start, list, true), mapOffset(m.end, list, false)};
    if (i < subs.size()) {
      if (kept != i) subs[kept] = std::move(subs[i]);
      for (int64_t& g : subs[kept]) {
        if (g >= 0) g = mapOffset(g, list, true);
      }
    }
    kept++;
  }
  matches.resize(kept);
  if (!subs.empty()) subs.resize(kept);
  for (lineSpan& d : dirty) {
    d.from = mapLine(d.from, list);
    d.to = mapLine(d.to, list);
  }
  for (const change& c : list) dirty.push_back({c.newLine, c.newEndLine});
}

void finder::searchLines(editor& ed) {
  std::vector<lineSpan> spans = mergeSpans(std::move(dirty));
  dirty.clear();
  const rope::Text& t = ed.view.text;
  int64_t last = t.LineCount() - 1;
  std::vector<findRange> found;
  std::vector<std::vector<int64_t>> foundSubs;
  for (const lineSpan& sp : spans) {
    int64_t from = std::clamp<int64_t>(sp.from, 0, last), to = std::clamp<int64_t>(sp.to, 0, last);
    int64_t a = t.LineStart(from), b = t.LineEnd(to);
    auto lo = std::lower_bound(matches.begin(), matches.end(), a, [](const findRange& m, int64_t v) { return m.start < v; });
    auto hi = std::upper_bound(lo, matches.end(), b, [](int64_t v, const findRange& m) { return v < m.start; });
    auto at = lo - matches.begin(), n = hi - lo;
    found.clear();
    foundSubs.clear();
    scan(ed, t, a, b, [&](findRange r, const std::vector<int64_t>& g) {
      found.push_back(r);
      if (regex) foundSubs.push_back(g);
      return true;
    });
    matches.erase(lo, hi);
    matches.insert(matches.begin() + at, found.begin(), found.end());
    if (regex) {
      subs.erase(subs.begin() + at, subs.begin() + at + n);
      subs.insert(subs.begin() + at, std::make_move_iterator(foundSubs.begin()), std::make_move_iterator(foundSubs.end()));
    }
  }
  if (matches.size() > kMaxMatches) {
    matches.resize(kMaxMatches);
    capped = true;
  }
  if (subs.size() > kMaxMatches) subs.resize(kMaxMatches);
  current = matches.empty() ? 0 : std::min<int64_t>(current, static_cast<int64_t>(matches.size()) - 1);
}

// --- Lists that flow across lines --------------------------------------------------------

bool finder::flowingNow() {
  if (query.empty() || wholeWord || (inSelection && scopeTaken)) return false;
  if (!regex && (caseSens || allASCII(query))) return false;
  const regex::Regexp* re = pattern();
  return re && re->CanHold('\n');
}

bool finder::advance(editor& ed, int64_t budgetNs) {
  if (gaps.empty() && listing < 0) return true;
  // A list that is no longer current is rebuilt by the next search instead.
  if (stale || version != ed.view.version || searched != query || options != now()) return true;
  if (listing >= 0) return listMore(ed, budgetNs);
  return fill(ed, budgetNs);
}

bool finder::listMore(editor& ed, int64_t budgetNs) {
  if (listing < 0) return true;
  const rope::Text& t = ed.view.text;
  const int64_t len = t.Len();
  base::Clock& clock = *ed.view.clock;
  const base::Clock::Time t0 = clock.Now();
  for (bool stepped = false; listing >= 0; stepped = true) {
    if (budgetNs >= 0 && stepped &&
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock.Now() - t0).count() >= budgetNs) {
      return false;
    }
    // Each step ends at a line's start, where no match of the query can be under way.
    int64_t end = len;
    if (len - listing > stepBytes) {
      const int64_t line = t.LineOf(listing + stepBytes);
      end = t.LineStart(line);
      if (end <= listing) end = line + 1 < t.LineCount() ? t.LineStart(line + 1) : len;
    }
    const bool whole = scan(
        ed, t, listing, end,
        [&](findRange r, const std::vector<int64_t>& g) {
          if (chosen && r == *chosen) {
            current = static_cast<int64_t>(matches.size());
            chosen.reset();
          }
          matches.push_back(r);
          if (regex) subs.push_back(g);
          return matches.size() < kMaxMatches;
        },
        &listingRaw);
    if (!whole) capped = true;
    listing = whole && end < len ? end : -1;
  }
  if (chosen && capped && !matches.empty()) {
    // The list stopped at its cap before the match selected past it: the status counts it
    // as the list's last, as stepping past a capped list does.
    current = static_cast<int64_t>(matches.size()) - 1;
    past = chosen, pastVersion = ed.view.version;
  }
  chosen.reset();
  current = matches.empty() ? 0 : std::min<int64_t>(current, static_cast<int64_t>(matches.size()) - 1);
  return true;
}

std::optional<findRange> finder::firstAfter(editor& ed, int64_t p) {
  const rope::Text& t = ed.view.text;
  std::optional<findRange> found;
  scan(ed, t, t.LineStart(t.LineOf(p)), t.Len(), [&](findRange r, const std::vector<int64_t>&) {
    if (r.start < p) return true;
    found = r;
    return false;
  });
  return found;
}

bool finder::pickListing(editor& ed, int64_t p) {
  past.reset();
  auto it = std::lower_bound(matches.begin(), matches.end(), p, [](const findRange& m, int64_t v) { return m.start < v; });
  if (it != matches.end()) {
    chosen.reset();
    current = static_cast<int64_t>(it - matches.begin());
    selectMatch(ed, static_cast<size_t>(current));
    return true;
  }
  // Every match before listing is in the list: the one wanted lies past it.
  std::optional<findRange> m = firstAfter(ed, std::max(p, listing));
  if (!m && !matches.empty()) {
    chosen.reset();
    current = 0;
    selectMatch(ed, 0);
    return true;
  }
  // None from p on, none listed: the text's first lies between listing and p.
  if (!m && p > listing) m = firstAfter(ed, listing);
  if (!m) return false;
  chosen = *m;
  ed.setSels({{m->start, m->end, -1, ed.nextID++}}, revealCentre);
  return true;
}

void finder::movedFlowing(const changeList& list) {
  // The places the scan must search again, in old offsets: the gaps not yet closed and the
  // changes, joined where they meet.
  struct region {
    int64_t start, end;
  };
  std::vector<region> rs;
  rs.reserve(gaps.size() + list.size());
  for (const gap& g : gaps) rs.push_back({g.from, std::max(g.from, g.sync)});
  for (const change& c : list) rs.push_back({c.oldStart, c.oldEnd});
  std::sort(rs.begin(), rs.end(), [](const region& a, const region& b) { return a.start < b.start; });
  std::vector<region> joined;
  for (const region& r : rs) {
    if (!joined.empty() && r.start <= joined.back().end) {
      joined.back().end = std::max(joined.back().end, r.end);
    } else {
      joined.push_back(r);
    }
  }
  const size_t n = matches.size(), nm = marks.size();
  if (capped) {
    // The search stopped at the cap and read nothing past the last reach.
    int64_t far = 0;
    for (int64_t x : reach) far = std::max(far, x);
    while (!joined.empty() && joined.back().start >= far) joined.pop_back();
  }
  auto mapEnd = [&](int64_t e) { return e == kNever ? kNever : mapOffset(e, list, true); };
  // Each region resumes at the last place before it (a match's end or a mark) up to which
  // no search since the previous region read anything of it: the scan's state there is as
  // it was.
  std::vector<gap> next;
  size_t j = 0, q = 0;
  for (size_t k = 0; k < joined.size(); k++) {
    const region& r = joined[k];
    if (k > 0) {
      while (j < n && matches[j].start < joined[k - 1].end) j++;
      while (q < nm && marks[q].at < joined[k - 1].end) q++;
    }
    int64_t most = std::numeric_limits<int64_t>::min();
    int64_t best = -1;
    for (;;) {
      bool entry = j < n && matches[j].end <= r.start, mk = q < nm && marks[q].at <= r.start;
      if (!entry && !mk) break;
      if (entry && (!mk || matches[j].end <= marks[q].at)) {
        most = std::max(most, reach[j]);
        if (most > r.start) break;
        best = matches[j++].end;
      } else {
        most = std::max(most, marks[q].reach);
        if (most > r.start) break;
        best = marks[q++].at;
      }
    }
    if (best < 0 && !next.empty()) {
      next.back().sync = mapEnd(r.end);
      continue;
    }
    int64_t from = mapOffset(std::max<int64_t>(best, 0), list, false);
    next.push_back({from, mapEnd(r.end), from});
  }
  gaps = std::move(next);
  // Matches and marks that touch a change go; the others move with the text.
  offsetMapper starts(list), ends(list), reaches(list), groups(list);
  size_t kept = 0, c = 0;
  for (size_t i = 0; i < n; i++) {
    findRange m = matches[i];
    while (c < list.size() && list[c].oldEnd < m.start) c++;
    if (c < list.size() && list[c].oldStart <= m.end) continue;
    matches[kept] = {starts(m.start, true), ends(m.end, false)};
    reach[kept] = std::max(reaches(reach[i], false), matches[kept].end);
    if (i < subs.size()) {
      if (kept != i) subs[kept] = std::move(subs[i]);
      for (int64_t& g : subs[kept]) {
        if (g >= 0) g = groups(g, true);
      }
    }
    kept++;
  }
  matches.resize(kept);
  reach.resize(kept);
  if (!subs.empty()) subs.resize(kept);
  offsetMapper ats(list), markReaches(list);
  kept = 0, c = 0;
  for (size_t i = 0; i < nm; i++) {
    mark m = marks[i];
    while (c < list.size() && list[c].oldEnd < m.at) c++;
    if (c < list.size() && list[c].oldStart <= m.at) continue;
    int64_t at = ats(m.at, true);
    marks[kept++] = {at, std::max(markReaches(m.reach, false), at)};
  }
  marks.resize(kept);
}

bool finder::fill(editor& ed, int64_t budgetNs) {
  const regex::Regexp* re = pattern();
  if (!re) {
    gaps.clear();
    return true;
  }
  const rope::Text& t = ed.view.text;
  const int64_t len = t.Len();
  base::Clock& clock = *ed.view.clock;
  const base::Clock::Time t0 = clock.Now();
  bool stepped = false;
  auto over = [&] {
    return budgetNs >= 0 && stepped &&
           std::chrono::duration_cast<std::chrono::nanoseconds>(clock.Now() - t0).count() >= budgetNs;
  };
  int64_t read = 0;
  regex::Chunked text{len, [&](int64_t a, int64_t b, const std::function<bool(std::string_view)>& f) {
                        t.Chunks(a, b, [&](std::string_view c) {
                          a += static_cast<int64_t>(c.size());
                          read = std::max(read, a);
                          return f(c);
                        });
                      }};
  // A search that read to the end saw that the text ends there: text added at the end is a
  // change to what it read.
  auto upTo = [&](int64_t r) { return r >= len ? len + 1 : r; };
  // The list is made anew in one pass: what the gaps leave of the old one is moved over and
  // the scan's matches and marks go in between.
  std::vector<findRange> outM;
  std::vector<std::vector<int64_t>> outS;
  std::vector<int64_t> outR;
  std::vector<mark> outK;
  for (;;) {
    const size_t n = matches.size(), nk = marks.size();
    outM.clear(), outS.clear(), outR.clear(), outK.clear();
    outM.reserve(n), outR.reserve(n), outK.reserve(nk);
    if (regex) outS.reserve(n);
    size_t dm = 0, dk = 0;  // the old matches and marks before these are moved or dropped
    auto keep = [&](size_t m, size_t k) {
      for (; dm < m; dm++) {
        outM.push_back(matches[dm]);
        outR.push_back(reach[dm]);
        if (regex) outS.push_back(std::move(subs[dm]));
      }
      outK.insert(outK.end(), marks.begin() + static_cast<ptrdiff_t>(dk), marks.begin() + static_cast<ptrdiff_t>(k));
      dk = std::max(dk, k);
    };
    bool paused = false;
    while (!gaps.empty()) {
      gap g = gaps.front();
      size_t p = static_cast<size_t>(std::lower_bound(matches.begin() + static_cast<ptrdiff_t>(dm), matches.end(), g.from,
                                                      [](const findRange& m, int64_t v) { return m.start < v; }) -
                                     matches.begin());
      size_t mq = static_cast<size_t>(std::upper_bound(marks.begin() + static_cast<ptrdiff_t>(dk), marks.end(), g.from,
                                                       [](int64_t v, const mark& m) { return v < m.at; }) -
                                      marks.begin());
      keep(p, mq);
      const size_t m0 = mq;
      read = g.read;
      // How the gap ended: at a match or a mark the old scan shares (its start or place), at
      // the end of the text or the cap, or not yet.
      enum { open, atMatch, atMark, ended, full } how = open;
      int64_t from = g.from, window = g.window > 0 ? g.window : stepBytes, tried = g.tried, cut = 0;
      auto join = [&](int64_t past) {
        // The scan got past the next gap's place without agreeing with the old one: one gap.
        while (gaps.size() > 1 && past >= gaps[1].from) {
          g.sync = std::max(g.sync, gaps[1].sync);
          gaps.erase(gaps.begin() + 1);
        }
      };
      // An old mark where the scan may meet the old one: past the change and the rune before
      // it too, since the search from a mark reads it for ^ and \b.
      auto meets = [&](const mark& m) { return m.at > from && m.at - 4 >= g.sync; };
      while (how == open && !over()) {
        stepped = true;
        if (g.sync == kNever) mq = nk;
        while (mq < nk && !meets(marks[mq])) mq++;
        if (tried > from && mq < nk && marks[mq].at <= tried) {
          // The attempt alive from `from` was read past these marks already.
          mq = static_cast<size_t>(std::upper_bound(marks.begin() + static_cast<ptrdiff_t>(mq), marks.end(), tried,
                                                    [](int64_t v, const mark& m) { return v < m.at; }) -
                                   marks.begin());
        }
        int64_t to = std::min(len, from + window);
        bool toMark = mq < nk && marks[mq].at <= to;
        if (toMark && window > stepBytes) {
          // An attempt alive across the marks before: the last mark the grown window reaches,
          // so that each step reads twice as far as the one before, not one mark farther.
          mq = static_cast<size_t>(std::upper_bound(marks.begin() + static_cast<ptrdiff_t>(mq), marks.end(), to,
                                                    [](int64_t v, const mark& m) { return v < m.at; }) -
                                   marks.begin()) - 1;
        }
        if (toMark) to = marks[mq].at;
        regex::Regexp::Partial r = re->FindUpTo(text, from, to);
        if (r.More) {
          join(r.Resume);
          if (r.Resume == from) {
            // A match attempt is alive at the window's end: read farther, past the mark.
            if (toMark) mq++;
            window *= 2;
            tried = to;
            continue;
          }
          from = r.Resume;
          window = stepBytes;
          tried = 0;
          outK.push_back({from, upTo(std::max(read, from))});
          read = from;
          // Idle at the old mark, as the old scan was: from here on it repeats the old one.
          if (toMark && from == to && to - 4 >= g.sync) how = atMark;
          continue;
        }
        if (!r.Found) {
          how = ended;
          break;
        }
        regex::Span w = r.Found->Groups[0];
        if (w.End == w.Start) {
          // Empty matches are skipped: step over one character.
          if (w.End >= len) {
            how = ended;
            break;
          }
          from = w.End + std::max(1, t.RuneAt(w.End).size);
          continue;
        }
        join(w.End);
        findRange m{w.Start, w.End};
        while (p < n && (matches[p].start < m.start || (matches[p].start < m.end && matches[p] != m))) p++;
        outM.push_back(m);
        outR.push_back(upTo(std::max(read, std::min(len, m.end + 4))));
        if (regex) {
          std::vector<int64_t>& gs = outS.emplace_back();
          for (const regex::Span& sp : r.Found->Groups) {
            gs.push_back(sp.Start);
            gs.push_back(sp.End);
          }
        }
        from = m.end;
        read = from;
        window = stepBytes;
        tried = 0;
        bool same = p < n && matches[p] == m;
        if (same) p++;
        if (same && m.start >= g.sync) {
          how = atMatch;
          cut = m.start;
        } else if (outM.size() >= kMaxMatches) {
          how = full;
        }
      }
      // No match starts between the last one found and from; the old marks up to there give
      // way to the scan's own.
      while (p < n && matches[p].start < from) p++;
      if (how == open || how == atMark) cut = from + 1;
      if (how == ended || how == full) {
        p = n;
        cut = kNever;
      }
      dm = p;
      dk = static_cast<size_t>(std::lower_bound(marks.begin() + static_cast<ptrdiff_t>(m0), marks.end(), cut,
                                                [](const mark& m, int64_t v) { return m.at < v; }) -
                               marks.begin());
      if (how == ended || how == full) {
        gaps.clear();
        capped = how == full;
        break;
      }
      if (how == open) {
        // A match attempt alive past the window keeps the window it has grown to: starting
        // again from one step each frame, a long one would never be read to its end.
        gaps.front() = {from, g.sync, read, window, tried};
        paused = true;
        break;
      }
      gaps.erase(gaps.begin());
    }
    keep(n, nk);
    matches.swap(outM);
    reach.swap(outR);
    marks.swap(outK);
    if (regex) subs.swap(outS);
    if (paused) {
      current = matches.empty() ? 0 : std::min<int64_t>(current, static_cast<int64_t>(matches.size()) - 1);
      return false;
    }
    if (matches.size() > kMaxMatches) {
      matches.resize(kMaxMatches);
      reach.resize(kMaxMatches);
      if (subs.size() > kMaxMatches) subs.resize(kMaxMatches);
      capped = true;
    } else if (capped && matches.size() < kMaxMatches) {
      // Matches left the capped list: the scan goes on past where it stopped.
      int64_t from = matches.empty() ? 0 : matches.back().end;
      gaps.push_back({from, kNever, from});
      capped = false;
      continue;
    }
    if (capped) {
      // What lies past the cap was never searched.
      int64_t end = matches.back().end;
      std::erase_if(marks, [&](const mark& m) { return m.at > end; });
    }
    break;
  }
  current = matches.empty() ? 0 : std::min<int64_t>(current, static_cast<int64_t>(matches.size()) - 1);
  return true;
}

size_t finder::nearest(int64_t p) const {
  auto it = std::lower_bound(matches.begin(), matches.end(), p, [](const findRange& m, int64_t v) { return m.start < v; });
  return it == matches.end() ? 0 : static_cast<size_t>(it - matches.begin());
}

// --- Stepping and replacing ---------------------------------------------------------------

void finder::selectMatch(editor& ed, size_t i) {
  ed.setSels({{matches[i].start, matches[i].end, -1, ed.nextID++}}, revealCentre);
}

std::optional<findRange> finder::firstFrom(editor& ed, int64_t from) {
  std::optional<findRange> found;
  scan(ed, ed.view.text, from, ed.view.text.Len(), [&](findRange r, const std::vector<int64_t>&) {
    found = r;
    return false;
  });
  return found;
}

std::optional<findRange> finder::lastBefore(editor& ed, int64_t lo, int64_t p) {
  const rope::Text& t = ed.view.text;
  for (int64_t window = 64 << 10;; window *= 2) {
    // A window starts at a line's start, where a search from the text's start is idle for
    // a query within lines.
    int64_t a = std::max(lo, p - window);
    if (a > lo) a = std::max(lo, t.LineStart(t.LineOf(a)));
    std::optional<findRange> last;
    for (int64_t from = a;;) {
      bool past = false;
      int64_t end = from;
      bool whole = scan(ed, t, from, t.Len(), [&](findRange r, const std::vector<int64_t>&) {
        if (r.start >= p) {
          past = true;
          return false;
        }
        last = r;
        end = r.end;
        return true;
      });
      // The cap on a regular expression's raw matches stopped it short of p: go on.
      if (whole || past || end == from) break;
      from = end;
    }
    if (last || a == lo) return last;
  }
}

bool finder::step(editor& ed, int dir) {
  // Forward while the list is being built: the next match is searched for in the text.
  if (dir > 0) {
    search(ed, 0);
    if (listing >= 0) return pickListing(ed, ed.primary().end());
  }
  search(ed);
  if (matches.empty()) return false;
  const sel& p = ed.primary();
  const findRange last = matches.back();
  const int64_t n = static_cast<int64_t>(matches.size());
  // Past a capped list the match is searched for in the text; it is not in the list, so the
  // status counts it as the list's last.
  auto beyond = [&](findRange m) {
    current = n - 1;
    past = m, pastVersion = ed.view.version;
    ed.setSels({{m.start, m.end, -1, ed.nextID++}}, revealCentre);
    return true;
  };
  int64_t i;
  if (dir <= 0) {
    const int64_t s = p.start();
    if (capped && (s > last.end || s <= matches.front().start)) {
      // Before the first match the search wraps to the text's last.
      int64_t to = s > last.end ? s : ed.view.text.Len();
      if (std::optional<findRange> m = lastBefore(ed, last.end, to)) return beyond(*m);
    }
    i = static_cast<int64_t>(nearest(s)) - 1;
    if (i < 0) i = n - 1;
  } else {
    i = static_cast<int64_t>(nearest(p.end()));
    if (capped && p.end() > last.start) {
      if (std::optional<findRange> m = firstFrom(ed, std::max(p.end(), last.end))) return beyond(*m);
    }
  }
  current = i;
  past.reset();
  selectMatch(ed, static_cast<size_t>(i));
  return true;
}

std::optional<std::vector<int64_t>> finder::matchAt(editor& ed, findRange r) {
  std::optional<std::vector<int64_t>> found;
  scan(ed, ed.view.text, r.start, ed.view.text.Len(), [&](findRange m, const std::vector<int64_t>& g) {
    if (m == r) found = g;
    return false;
  });
  return found;
}

void finder::replaceOne(editor& ed) {
  search(ed);
  const sel p = ed.primary();
  const findRange m{p.start(), p.end()};
  auto it = std::find(matches.begin(), matches.end(), m);
  // Past the cap the list does not hold it: the query is tried where it is.
  std::optional<std::vector<int64_t>> groups;
  if (it == matches.end() && !p.empty() && capped && !matches.empty() && m.start >= matches.back().end) {
    groups = matchAt(ed, m);
  }
  if (p.empty() || (it == matches.end() && !groups)) {
    step(ed, 1);
    return;
  }
  size_t i = groups ? matches.size() - 1 : static_cast<size_t>(it - matches.begin());
  std::string r = groups ? replacementOf(ed.view.text, m, std::move(*groups)) : replacementAt(ed.view.text, i);
  int64_t rlen = static_cast<int64_t>(r.size());
  ed.apply({Edit{m.start, m.end, r}}, 0, [&](const mapFn& map) -> std::optional<std::vector<sel>> {
    int64_t at = map(m.start, false) + rlen;
    return std::vector<sel>{{at, at, -1, ed.nextID++}};
  });
  search(ed);
  current = matches.empty() ? 0 : std::min<int64_t>(static_cast<int64_t>(i), static_cast<int64_t>(matches.size()) - 1);
  step(ed, 1);
}

void finder::replaceAll(editor& ed) {
  search(ed);
  if (matches.empty()) return;
  std::vector<Edit> edits;
  edits.reserve(matches.size());
  for (size_t i = 0; i < matches.size(); i++) edits.push_back({matches[i].start, matches[i].end, replacementAt(ed.view.text, i)});
  ed.apply(std::move(edits), 0);
}

std::string finder::textForReplacing(editor& ed) const {
  return regex && !subs.empty() ? ed.view.text.String() : std::string();
}

std::string finder::replacement(std::string_view text, size_t i) {
  if (!regex || i >= subs.size()) return replace;
  const regex::Regexp* re = pattern();
  if (!re) return replace;
  return expandTemplate(replace, *re, text, subs[i]);
}

std::string finder::replacementAt(const rope::Text& t, size_t i) {
  return i < subs.size() ? replacementOf(t, matches[i], subs[i]) : replace;
}

std::string finder::replacementOf(const rope::Text& t, findRange m, std::vector<int64_t> groups) {
  const regex::Regexp* re = regex && !groups.empty() ? pattern() : nullptr;
  if (!re) return replace;
  // Groups lie inside their match: offsets from its start index its bytes alone.
  for (int64_t& g : groups) {
    if (g >= 0) g -= m.start;
  }
  return expandTemplate(replace, *re, t.Slice(m.start, m.end), groups);
}

std::string finder::status(const l10n::Messages& m) const {
  if (err) return m.Invalid();
  if (query.empty()) return "";
  if (listing >= 0) {
    // A list still being built: what it has so far, and more to come.
    const int64_t total = static_cast<int64_t>(matches.size()) + (chosen ? 1 : 0);
    if (total == 0) return "";
    return m.MatchesMore(chosen ? total : std::min(current, total - 1) + 1, total);
  }
  if (matches.empty()) return m.NoResults();
  int64_t cur = current + 1, total = static_cast<int64_t>(matches.size());
  return matches.size() >= kMaxMatches ? m.MatchesMore(cur, total) : m.Matches(cur, total);
}

void finder::selectAll(editor& ed) {
  search(ed);
  if (matches.empty()) return;
  std::vector<sel> list;
  list.reserve(matches.size());
  for (const findRange& r : matches) list.push_back({r.start, r.end, -1, ed.nextID++});
  ed.setSels(std::move(list), revealKeep);
  ed.closeFind();
}

// --- Templates ----------------------------------------------------------------------------

std::string expandTemplate(std::string_view tmpl, const regex::Regexp& re, std::string_view text,
                           const std::vector<int64_t>& groups) {
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto group = [&](std::string_view name) -> std::string {
    int64_t idx = -1;
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      if (name.size() > 9) return "";
      idx = *parseInt(name);
    } else {
      idx = re.GroupIndex(name);
    }
    if (idx < 0 || static_cast<size_t>(2 * idx + 1) >= groups.size()) return "";
    int64_t s = groups[static_cast<size_t>(2 * idx)], e = groups[static_cast<size_t>(2 * idx + 1)];
    if (s < 0 || e < s || e > static_cast<int64_t>(text.size())) return "";
    return std::string(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
  };
  std::string out;
  for (size_t i = 0; i < tmpl.size();) {
    char c = tmpl[i];
    if (c != '$' || i + 1 >= tmpl.size()) {
      out += c;
      i++;
      continue;
    }
    char n = tmpl[i + 1];
    if (n == '$') {
      out += '$';
      i += 2;
    } else if (n == '{') {
      size_t close = tmpl.find('}', i + 2);
      std::string_view name = close == std::string_view::npos ? std::string_view() : tmpl.substr(i + 2, close - i - 2);
      if (name.empty() || !std::all_of(name.begin(), name.end(), isName)) {
        out += c;
        i++;
        continue;
      }
      out += group(name);
      i = close + 1;
    } else if (isName(n)) {
      size_t e = i + 1;
      while (e < tmpl.size() && isName(tmpl[e])) e++;
      out += group(tmpl.substr(i + 1, e - i - 1));
      i = e;
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

// --- Go to line ---------------------------------------------------------------------------

void editor::closeFind() {
  find.open = false;
  refocus = true;
}

void editor::closeGoTo() {
  goTo.open = false;
  setScrollShared(goTo.savedY);
  scrollX = goTo.savedX;
  goTo.preview = -1;
  refocus = true;
}

std::tuple<int64_t, int64_t, bool> goToLine::target(editor& ed) const {
  std::string_view s = trimSpace(text);
  if (s.empty()) return {0, 0, false};
  const rope::Text& t = ed.view.text;
  int64_t cur = t.LineOf(ed.primary().head);
  int sign = 0;
  if (s[0] == '+' || s[0] == '-') {
    sign = s[0] == '+' ? 1 : -1;
    s.remove_prefix(1);
  }
  size_t colon = s.find(':');
  std::string_view linePart = trimSpace(s.substr(0, colon));
  std::optional<int64_t> n = parseInt(linePart);
  if (!n) return {0, 0, false};
  int64_t c = 0;
  if (colon != std::string_view::npos) {
    std::optional<int64_t> col = parseInt(trimSpace(s.substr(colon + 1)));
    if (col && *col > 0) c = *col - 1;
  }
  int64_t line = sign != 0 ? cur + sign * *n : *n - 1;
  line = std::clamp<int64_t>(line, 0, t.LineCount() - 1);
  std::string l = t.Line(line);
  int64_t at = 0;
  for (int64_t k = 0; k < c && at < static_cast<int64_t>(l.size()); k++) {
    at += std::max(1, base::DecodeRune(std::string_view(l).substr(static_cast<size_t>(at))).size);
  }
  return {line, std::min<int64_t>(at, static_cast<int64_t>(l.size())), true};
}

}  // namespace vexo::editor
