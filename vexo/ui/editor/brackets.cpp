// Brackets: the partner of one bracket byte and the innermost pair around a range. Brackets
// are single bytes of the language's pairs; bytes the highlighter puts inside strings and
// comments do not count. Every scan is bounded, so a keystroke stays cheap in huge texts.
#include <algorithm>
#include <string>
#include <string_view>

#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/highlighter.h"

namespace vexo::editor {

namespace {

constexpr int64_t kBracketLines = 1'000;
constexpr int64_t kBracketBytes = 65'536;
constexpr int kOutwardOpeners = 64;

// The bytes of a line that a scan around a position may visit: the whole line, or of a line
// too long to have tokens only those within the scan's byte bound of the position, so that a
// line of megabytes is not copied for every scan. Columns are the line's own.
struct lineBytes {
  std::string s;
  int64_t off = 0;  // column of s's first byte
  int64_t len = 0;  // the line's length
  int64_t end() const { return off + static_cast<int64_t>(s.size()); }
  char at(int64_t c) const { return s[static_cast<size_t>(c - off)]; }
};

lineBytes readLine(const rope::Text& t, int64_t n, int64_t around) {
  int64_t ls = t.LineStart(n), le = t.LineEnd(n), a = ls, b = le;
  if (le - ls > static_cast<int64_t>(tokenHighlighter::kPlainAbove)) {
    a = std::clamp(around - kBracketBytes, ls, le);
    b = std::clamp(around + kBracketBytes + 1, ls, le);
  }
  return {t.Slice(a, b), a - ls, le - ls};
}

// String and comment kinds: a bracket inside them is text.
bool hidesBracket(TokenKind k) { return (k >= 8 && k <= 11) || k == 21; }

// Bytes that can open or close a string or comment somewhere in the built-in languages.
constexpr std::string_view kQuoteOrComment = "\"'`/#*-<%;";

}  // namespace

bool hasAnyByte(std::string_view text, std::string_view set1, std::string_view set2) {
  return text.find_first_of(set1) != std::string_view::npos ||
         text.find_first_of(set2) != std::string_view::npos;
}

std::pair<std::string, std::string> editor::bracketPairs() const {
  const Language* lang = language();
  if (!lang) return {"([{", ")]}"};
  std::string open, close;
  for (const BracketPair& p : lang->Brackets) {
    if (p.Open.size() != 1 || p.Close.size() != 1 || p.Open == "<") continue;
    open += p.Open;
    close += p.Close;
  }
  return {open, close};
}

const std::vector<lineToken>& view::lineTokens(int64_t n, std::string_view s, int64_t len) {
  if (auto it = lines.m.find(n); it != lines.m.end()) return it->second.toks;
  tokScratch.clear();
  if (!hl || (len < 0 ? static_cast<int64_t>(s.size()) : len) > static_cast<int64_t>(tokenHighlighter::kPlainAbove)) {
    return tokScratch;
  }
  if (auto* th = dynamic_cast<tokenHighlighter*>(syntax.get())) {
    // A line that starts outside any string or comment and holds none of their delimiters
    // cannot have one.
    if (th->stateOf(n).first == 0 && s.find_first_of(kQuoteOrComment) == std::string_view::npos) {
      return tokScratch;
    }
  }
  tokens(n, s, tokScratch);
  return tokScratch;
}

std::pair<int64_t, bool> editor::scanBracket(int64_t start, int dir, char own, char partner) {
  const rope::Text& t = view.text;
  if (start < 0 || start >= t.Len()) return {0, false};
  int64_t first = t.LineOf(start), last;
  if (dir < 0) {
    last = std::max(first - kBracketLines, t.LineOf(std::max<int64_t>(0, start - kBracketBytes)));
  } else {
    last = std::min(first + kBracketLines - 1, t.LineOf(std::min(t.Len(), start + kBracketBytes)));
  }
  int64_t depth = 0;
  for (int64_t n = first;; n += dir) {
    int64_t ls = t.LineStart(n);
    lineBytes l = readLine(t, n, start);
    int64_t size = l.len;
    int64_t c = n == first ? start - ls : (dir < 0 ? size - 1 : 0);
    c = dir < 0 ? std::min(c, l.end() - 1) : std::max(c, l.off);
    const std::vector<lineToken>* toks = nullptr;
    for (; c >= l.off && c < l.end(); c += dir) {
      char b = l.at(c);
      if (b != own && b != partner) continue;
      if (!toks) toks = &view.lineTokens(n, l.s, l.len);
      auto tok = std::find_if(toks->begin(), toks->end(), [c](const lineToken& k) { return k.end > c; });
      if (tok != toks->end() && hidesBracket(tok->kind)) continue;
      if (b == own && own != partner) {
        depth++;
      } else if (depth == 0) {
        return {ls + c, true};
      } else {
        depth--;
      }
    }
    if (n == last) break;
  }
  return {0, false};
}

std::tuple<int64_t, int64_t, bool> editor::matchBracket(int64_t offset) {
  const rope::Text& t = view.text;
  if (offset < 0 || offset >= t.Len()) return {0, 0, false};
  char b = static_cast<char>(t.ByteAt(offset));
  auto [open, close] = bracketPairs();
  for (size_t i = 0; i < open.size(); i++) {
    if (open[i] == b) {
      auto [at, ok] = scanBracket(offset + 1, 1, open[i], close[i]);
      return {offset, at, ok};
    }
    if (close[i] == b) {
      auto [at, ok] = scanBracket(offset - 1, -1, close[i], open[i]);
      return {at, offset, ok};
    }
  }
  return {0, 0, false};
}

std::tuple<int64_t, size_t, bool> editor::unmatchedOpener(int64_t offset, std::string_view openers,
                                                         std::string_view closers) {
  const rope::Text& t = view.text;
  if (offset < 0) return {0, 0, false};
  offset = std::min(offset, t.Len());
  int64_t first = t.LineOf(offset);
  int64_t last = std::max(first - kBracketLines, t.LineOf(std::max<int64_t>(0, offset - kBracketBytes)));
  std::vector<size_t> stack;
  for (int64_t n = first; n >= last; n--) {
    int64_t ls = t.LineStart(n);
    lineBytes l = readLine(t, n, offset);
    if (!hasAnyByte(l.s, openers, closers)) continue;
    int64_t size = l.len;
    int64_t c = n == first ? std::min(offset - ls, size - 1) : size - 1;
    c = std::min(c, l.end() - 1);
    const std::vector<lineToken>* toks = nullptr;
    for (; c >= l.off; c--) {
      char b = l.at(c);
      size_t ci = closers.find(b), oi = openers.find(b);
      if (ci == std::string_view::npos && oi == std::string_view::npos) continue;
      if (!toks) toks = &view.lineTokens(n, l.s, l.len);
      if (!toks->empty()) {
        auto tok = std::find_if(toks->begin(), toks->end(), [c](const lineToken& k) { return k.end > c; });
        if (tok == toks->end()) tok = toks->end() - 1;
        if (hidesBracket(tok->kind)) continue;
      }
      if (ci != std::string_view::npos) {
        stack.push_back(ci);
      } else if (stack.empty()) {
        return {ls + c, oi, true};
      } else if (stack.back() == oi) {
        stack.pop_back();
      }
    }
  }
  return {0, 0, false};
}

std::tuple<int64_t, int64_t, bool> editor::enclosingBracketsOf(int64_t from, int64_t to) {
  const rope::Text& t = view.text;
  auto [openers, closers] = bracketPairs();
  auto isIn = [](std::string_view set, int64_t at, const rope::Text& text) {
    return at >= 0 && at < text.Len() && set.find(static_cast<char>(text.ByteAt(at))) != std::string_view::npos;
  };
  int64_t open = 0, close = 0;
  bool have = false;
  if (to > 0 && isIn(closers, to - 1, t) && !hidesBracket(tokenAt(to))) {
    auto [o, c, ok] = matchBracket(to - 1);
    if (ok && o <= from) open = o, close = c, have = true;
  }
  if (from < t.Len() && isIn(openers, from, t) && !hidesBracket(tokenAt(from + 1))) {
    auto [o, c, ok] = matchBracket(from);
    if (ok && c >= to - 1 && (!have || c - o < close - open)) open = o, close = c, have = true;
  }
  if (have) return {open, close, true};
  int64_t at = from - 1;
  for (int i = 0; i < kOutwardOpeners; i++) {
    auto [o, pair, ok] = unmatchedOpener(at, openers, closers);
    if (!ok) break;
    auto [c, found] = scanBracket(o + 1, 1, openers[pair], closers[pair]);
    if (found && c >= to) return {o, c, true};
    at = o - 1;
  }
  return {0, 0, false};
}

BracketMatcher::Pair editor::bracketsAround(int64_t from, int64_t to) {
  std::shared_ptr<Highlighter> h = view.buf ? view.buf->highlighter() : nullptr;
  if (auto* m = dynamic_cast<BracketMatcher*>(h.get())) return m->EnclosingBrackets(from, to);
  auto [open, close, ok] = enclosingBracketsOf(from, to);
  if (!ok) return {};
  return {Range{open, open + 1}, Range{close, close + 1}, true};
}

BracketMatcher::Pair editor::enclosingBrackets(int64_t offset) {
  bracketCache& c = brackets;
  if (c.valid && c.version == view.version && c.hlGen == view.hlGen && c.at == offset) {
    return {c.open, c.close, c.ok};
  }
  BracketMatcher::Pair p = bracketsAround(offset, offset);
  c = {view.version, view.hlGen, offset, p.Open, p.Close, p.Found, true};
  return p;
}

}  // namespace vexo::editor
