// Find and replace, and the go-to-line parser. Sections: the list; stepping and replacing;
// templates; go to line.
#include "vexo/ui/editor/find.h"

#include <algorithm>
#include <charconv>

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
  if (p != compiledFor) {
    compiledFor = p;
    compiled.reset();
    err.reset();
    auto r = regex::Compile(p);
    if (r) {
      compiled = std::move(*r);
    } else {
      err = r.error();
    }
  }
  return compiled ? &*compiled : nullptr;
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
  search(ed);
  if (!scrollTo || matches.empty()) return;
  scrollTo = false;
  current = static_cast<int64_t>(nearest(ed.primary().start()));
  selectMatch(ed, static_cast<size_t>(current));
  if (!ed.o.sharedScroll) ed.doReveal();
}

void finder::search(editor& ed) {
  findOptions opts = now();
  if (!stale && version == ed.view.version && searched == query && options == opts) {
    if (!dirty.empty()) searchLines(ed);
    return;
  }
  if (opts.inSelection != options.inSelection) scope.clear(), scopeTaken = false;
  stale = false;
  dirty.clear();
  version = ed.view.version;
  searched = query;
  options = opts;
  matches.clear();
  subs.clear();
  err.reset();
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
  std::string text = ed.view.text.String();
  if (!regex && !caseSens && allASCII(query) && (lowerVer != ed.view.version || (lower.empty() && !text.empty()))) {
    lower = asciiLower(text);
    lowerVer = ed.view.version;
  }
  scan(ed, text, lower, 0, [&](findRange r, const std::vector<int64_t>& g) {
    matches.push_back(r);
    if (regex) subs.push_back(g);
    return matches.size() < kMaxMatches;
  });
  current = matches.empty() ? 0 : std::min<int64_t>(current, static_cast<int64_t>(matches.size()) - 1);
}

void finder::scan(editor& ed, std::string_view text, std::string_view lowered, int64_t base,
                  const std::function<bool(findRange, const std::vector<int64_t>&)>& fn) {
  std::string chars = ed.wordChars();
  std::vector<int64_t> none;
  auto pass = [&](int64_t s, int64_t e) {
    if (wholeWord && !isWholeWord(text, s, e, chars)) return false;
    if (inSelection && scopeTaken) {
      int64_t a = base + s, b = base + e;
      return std::any_of(scope.begin(), scope.end(), [&](const sel& x) { return a >= x.start() && b <= x.end(); });
    }
    return true;
  };
  if (regex || (!caseSens && !allASCII(query))) {
    const regex::Regexp* re = pattern();
    if (!re) return;
    size_t raw = 0;
    std::vector<int64_t> groups;
    for (int64_t from = 0; from <= static_cast<int64_t>(text.size()) && raw < kMaxMatches;) {
      std::optional<regex::Match> m = re->Find(text, from);
      if (!m) break;
      const regex::Span& whole = m->Groups[0];
      if (whole.End == whole.Start) {
        // Empty matches are skipped: step over one character.
        if (whole.End >= static_cast<int64_t>(text.size())) break;
        from = whole.End + std::max(1, base::DecodeRune(text.substr(static_cast<size_t>(whole.End))).size);
        continue;
      }
      raw++;
      from = whole.End;
      if (!pass(whole.Start, whole.End)) continue;
      groups.clear();
      if (regex) {
        for (const regex::Span& g : m->Groups) {
          groups.push_back(g.Start < 0 ? -1 : base + g.Start);
          groups.push_back(g.End < 0 ? -1 : base + g.End);
        }
      }
      if (!fn({base + whole.Start, base + whole.End}, groups)) return;
    }
    return;
  }
  std::string ownLower;
  std::string_view hay = text;
  std::string needle = caseSens ? query : asciiLower(query);
  if (!caseSens) {
    if (lowered.empty() && !text.empty()) {
      ownLower = asciiLower(text);
      lowered = ownLower;
    }
    hay = lowered;
  }
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) {
    int64_t s = static_cast<int64_t>(at), e = s + static_cast<int64_t>(needle.size());
    if (!pass(s, e)) continue;
    if (!fn({base + s, base + e}, none)) return;
  }
}

void finder::moved(const changeList& list) {
  if (stale || regex || query.empty() || query.find('\n') != std::string::npos) {
    stale = true;
    return;
  }
  std::erase_if(matches, [&](const findRange& m) {
    return std::any_of(list.begin(), list.end(), [&](const change& c) { return c.oldEnd >= m.start && m.end >= c.oldStart; });
  });
  for (findRange& m : matches) {
    m.start = mapOffset(m.start, list, true);
    m.end = mapOffset(m.end, list, false);
  }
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
  for (const lineSpan& sp : spans) {
    int64_t from = std::clamp<int64_t>(sp.from, 0, last), to = std::clamp<int64_t>(sp.to, 0, last);
    int64_t a = t.LineStart(from), b = t.LineEnd(to);
    auto lo = std::lower_bound(matches.begin(), matches.end(), a, [](const findRange& m, int64_t v) { return m.start < v; });
    auto hi = std::upper_bound(lo, matches.end(), b, [](int64_t v, const findRange& m) { return v < m.start; });
    size_t at = static_cast<size_t>(lo - matches.begin());
    matches.erase(lo, hi);
    std::vector<findRange> found;
    scan(ed, t.Slice(a, b), {}, a, [&](findRange r, const std::vector<int64_t>&) {
      found.push_back(r);
      return true;
    });
    matches.insert(matches.begin() + static_cast<std::ptrdiff_t>(at), found.begin(), found.end());
  }
  if (matches.size() > kMaxMatches) matches.resize(kMaxMatches);
  current = matches.empty() ? 0 : std::min<int64_t>(current, static_cast<int64_t>(matches.size()) - 1);
}

size_t finder::nearest(int64_t p) const {
  auto it = std::lower_bound(matches.begin(), matches.end(), p, [](const findRange& m, int64_t v) { return m.start < v; });
  return it == matches.end() ? 0 : static_cast<size_t>(it - matches.begin());
}

// --- Stepping and replacing ---------------------------------------------------------------

void finder::selectMatch(editor& ed, size_t i) {
  ed.setSels({{matches[i].start, matches[i].end, -1, ed.nextID++}}, revealCentre);
}

bool finder::step(editor& ed, int dir) {
  search(ed);
  if (matches.empty()) return false;
  const sel& p = ed.primary();
  int64_t i;
  if (dir <= 0) {
    i = static_cast<int64_t>(nearest(p.start())) - 1;
    if (i < 0) i = static_cast<int64_t>(matches.size()) - 1;
  } else {
    i = static_cast<int64_t>(nearest(p.end()));
  }
  current = i;
  selectMatch(ed, static_cast<size_t>(i));
  return true;
}

void finder::replaceOne(editor& ed) {
  search(ed);
  const sel p = ed.primary();
  std::string t = textForReplacing(ed);
  auto it = std::find(matches.begin(), matches.end(), findRange{p.start(), p.end()});
  if (it == matches.end() || p.empty()) {
    step(ed, 1);
    return;
  }
  size_t i = static_cast<size_t>(it - matches.begin());
  findRange m = *it;
  std::string r = replacement(t, i);
  int64_t rlen = static_cast<int64_t>(r.size());
  ed.apply({Edit{m.start, m.end, r}}, 0, [&](const mapFn& map) -> std::optional<std::vector<sel>> {
    int64_t at = map(m.start, false) + rlen;
    return std::vector<sel>{{at, at, -1, ed.nextID++}};
  });
  search(ed);
  current = static_cast<int64_t>(i);
  step(ed, 1);
}

void finder::replaceAll(editor& ed) {
  search(ed);
  if (matches.empty()) return;
  std::string t = textForReplacing(ed);
  std::vector<Edit> edits;
  edits.reserve(matches.size());
  for (size_t i = 0; i < matches.size(); i++) edits.push_back({matches[i].start, matches[i].end, replacement(t, i)});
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

std::string finder::status(const l10n::Messages& m) const {
  if (err) return m.Invalid();
  if (query.empty()) return "";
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
