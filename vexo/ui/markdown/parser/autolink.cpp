// Extended autolinks: "www." links and http(s)/ftp URLs, recognised while the text is scanned,
// and e-mail addresses (optionally behind "mailto:" or "xmpp:"), found afterwards in a pass over
// the finished tree.
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {

namespace {

bool isSpaceByte(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

// Whether the code point at the start of s may appear in a host name; its size in *size.
bool isHostChar(std::string_view s, int* size = nullptr) {
  if (s.empty()) return false;
  const base::DecodedRune d = base::DecodeRune(s);
  if (size) *size = d.size;
  // DecodeRune gives kRuneError both for broken UTF-8 and for a real U+FFFD; the three bytes EF BF
  // BD tell the second case apart, and broken bytes end the host name.
  if (d.rune == base::kRuneError && !s.starts_with("\xEF\xBF\xBD")) return false;
  if (isUnicodeSpace(d.rune)) return false;
  if (d.rune < 0x80) return !isEscapable(static_cast<char>(d.rune));
  return !base::IsPunct(d.rune);
}

// The length of the domain at the start of text, 0 when it is not acceptable.
int64_t checkDomain(std::string_view text, bool allowShort) {
  // The walk starts at 1, so the first character is left to the caller: wwwLink has matched a "w"
  // there and urlLink asks isHostChar. It also stops before the last byte; both callers then
  // extend the result to the next space or "<".
  int64_t i = 1, dots = 0, underscores = 0, before = 0;
  const int64_t n = len(text);
  while (i < n - 1) {
    if (text[static_cast<size_t>(i)] == '\\' && i + 2 < n) i++;
    const char c = text[static_cast<size_t>(i)];
    int size = 1;
    if (c == '_') {
      underscores++;
    } else if (c == '.') {
      // before holds the underscores of the label just ended, so that the last two labels count:
      // "a_b.c.d" passes, since its second dot moves a zero into before, while "a_b.c" ends with
      // before = 1 and is refused. Past ten dots the test no longer applies.
      before = underscores;
      underscores = 0;
      dots++;
    } else if (c != '-' && !isHostChar(text.substr(static_cast<size_t>(i)), &size)) {
      break;
    }
    i += std::max(size, 1);
  }
  if ((underscores > 0 || before > 0) && dots <= 10) return 0;
  return allowShort || dots > 0 ? std::min(i, n) : 0;
}

// end after trailing punctuation, unbalanced ")" and a trailing entity reference are dropped.
int64_t autolinkDelim(std::string_view text, int64_t end) {
  const size_t lt = text.substr(0, static_cast<size_t>(end)).find('<');
  if (lt != std::string_view::npos) end = static_cast<int64_t>(lt);
  int64_t opens = 0, closes = 0;
  for (int64_t k = 0; k < end; k++) {
    if (text[static_cast<size_t>(k)] == '(') opens++;
    else if (text[static_cast<size_t>(k)] == ')') closes++;
  }
  while (end > 0) {
    const char c = text[static_cast<size_t>(end - 1)];
    if (c == ')') {
      if (closes <= opens) break;
      end--;
      closes--;
    } else if (std::string_view("!\"'*,.:?_~").find(c) != std::string_view::npos) {
      end--;
    } else if (c == ';') {
      // Letters are walked back from the ";" to a possible "&": "x&copy;" is cut to "x", but "x&;"
      // loses just the ";", as no letter stands between. For a lone ";" k is -1, and the test k >=
      // 0 keeps the index in range.
      int64_t k = end - 2;
      while (k > 0 && isASCIILetter(text[static_cast<size_t>(k)])) k--;
      if (k >= 0 && k < end - 2 && text[static_cast<size_t>(k)] == '&') end = k;
      else end--;
    } else {
      break;
    }
  }
  return end;
}

// What findEmail returns: offsets into the text it was given, end exclusive. mailto says that the
// matched text carries no scheme, so splitEmails has to put "mailto:" before the destination.
struct EmailMatch {
  int64_t start = 0, end = 0;
  bool mailto = true;
  bool found = false;
};

// The first address in text at or after from.
EmailMatch findEmail(std::string_view text, int64_t from) {
  const int64_t n = len(text);
  int64_t offset = from;
  while (true) {
    const size_t f = text.find('@', static_cast<size_t>(offset));
    if (f == std::string_view::npos) return {};
    int64_t at = static_cast<int64_t>(f);
    bool mailto = true, xmpp = false;
    int64_t floor = offset;
    while (true) {
      int64_t k = at;
      while (k > floor) {
        const char c = text[static_cast<size_t>(k - 1)];
        if (isASCIIAlnum(c) || c == '.' || c == '+' || c == '-' || c == '_') {
          k--;
          continue;
        }
        if (c == ':') {
          auto prefix = [&](std::string_view p) {
            const int64_t b = k - len(p);
            return b >= floor && text.substr(static_cast<size_t>(b), p.size()) == p &&
                   (b == 0 || !isASCIIAlnum(text[static_cast<size_t>(b - 1)]));
          };
          if (prefix("mailto:")) {
            mailto = false;
            k -= 7;
            continue;
          }
          if (prefix("xmpp:")) {
            mailto = false;
            xmpp = true;
            k -= 5;
            continue;
          }
        }
        break;
      }
      if (k == at) {
        offset = at + 1;
        break;
      }
      int64_t j = at + 1, dots = 0;
      bool again = false, resource = false;
      while (j < n) {
        const char c = text[static_cast<size_t>(j)];
        if (isASCIIAlnum(c) || c == '-' || c == '_' || (c == '@' && resource)) {
          j++;
        } else if (c == '/' && xmpp && !resource) {
          // An xmpp address takes one resource part after "/", "@" included.
          resource = true;
          j++;
        } else if (c == '.' && j + 1 < n && isASCIIAlnum(text[static_cast<size_t>(j + 1)])) {
          dots++;
          j++;
        } else if (c == '@') {
          floor = at + 1;
          at = j;
          again = true;
          break;
        } else {
          break;
        }
      }
      if (again) continue;
      const char lastTaken = text[static_cast<size_t>(j - 1)];
      if (j == at + 1 || dots == 0 || !(isASCIILetter(lastTaken) || lastTaken == '.')) {
        offset = j;
        break;
      }
      const int64_t d = autolinkDelim(text.substr(static_cast<size_t>(at)), j - at);
      if (d == 0) {
        offset = at + 1;
        break;
      }
      return {k, at + d, mailto, true};
    }
  }
}

}  // namespace

void InlineParser::addAutolink(int64_t from, int64_t to, std::string dest) {
  const int32_t link = newNode(InlineKindLink, from, to);
  setDest(link, dest);
  nodes[static_cast<size_t>(link)].autoLink = true;
  appendChild(0, link);
  const int32_t t = newNode(InlineKindText, from, to);
  setText(t, s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  appendChild(link, t);
}

bool InlineParser::wwwLink() {
  if (lastB >= 0) return false;
  const std::string_view rest = s.substr(static_cast<size_t>(pos));
  if (!rest.starts_with("www.")) return false;
  if (pos > 0) {
    const char b = s[static_cast<size_t>(pos - 1)];
    if (b != '*' && b != '_' && b != '~' && b != '(' && !isSpaceByte(b)) return false;
  }
  int64_t d = checkDomain(rest, false);
  if (d == 0) return false;
  while (d < len(rest) && !isSpaceByte(rest[static_cast<size_t>(d)]) && rest[static_cast<size_t>(d)] != '<') d++;
  const int64_t n = autolinkDelim(rest, d);
  if (n == 0) return false;
  addAutolink(pos, pos + n, "http://" + std::string(rest.substr(0, static_cast<size_t>(n))));
  pos += n;
  return true;
}

// Unlike wwwLink this starts in the middle: pos is at "://" and the scheme already sits in the
// last text node of the root, from which it is taken back. Every refusal comes before the first
// change.
bool InlineParser::urlLink() {
  if (lastB >= 0 || !s.substr(static_cast<size_t>(pos)).starts_with("://")) return false;
  const int32_t lc = rootLast;
  if (lc == -1) return false;
  {
    const INode& x = nodes[static_cast<size_t>(lc)];
    if (x.kind != InlineKindText || !x.plain || x.end != pos) return false;
  }
  const std::string_view text = textOf(nodes[static_cast<size_t>(lc)]);
  size_t k = text.size();
  while (k > 0 && isASCIILetter(text[k - 1])) k--;
  std::string scheme(text.substr(k));
  for (char& c : scheme) c = lowerASCII(c);
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return false;
  const int64_t after = pos + 3;
  if (!isHostChar(s.substr(static_cast<size_t>(std::min(after, len(s)))))) return false;
  const int64_t d = checkDomain(s.substr(static_cast<size_t>(after)), true);
  if (d == 0) return false;
  int64_t end = after + d;
  while (end < len(s) && !isSpaceByte(s[static_cast<size_t>(end)]) && s[static_cast<size_t>(end)] != '<') end++;
  const int64_t n = autolinkDelim(s.substr(static_cast<size_t>(pos)), end - pos);
  if (n == 0) return false;
  const int64_t schemeStart = pos - static_cast<int64_t>(scheme.size());
  INode& x = nodes[static_cast<size_t>(lc)];
  x.v = x.u + static_cast<int32_t>(k);
  x.end = static_cast<int32_t>(schemeStart);
  addAutolink(schemeStart, pos + n,
              std::string(s.substr(static_cast<size_t>(schemeStart), static_cast<size_t>(pos + n - schemeStart))));
  pos += n;
  return true;
}

void InlineParser::emailLinks(int32_t root) {
  std::vector<int32_t> todo{root};
  while (!todo.empty()) {
    const int32_t p = todo.back();
    todo.pop_back();
    for (int32_t c = firstOf(nodes[static_cast<size_t>(p)]); c != -1; c = nodes[static_cast<size_t>(c)].next) {
      const INode& x = nodes[static_cast<size_t>(c)];
      if (x.kind == InlineKindLink || x.kind == InlineKindImage) continue;
      if (x.kind == InlineKindText) {
        // splitEmails inserts siblings after c and returns the last text piece, from which the
        // loop goes on; x is not used again after it.
        if (textOf(x).find('@') != std::string_view::npos) c = splitEmails(c);
      } else if (firstOf(x) != -1) {
        todo.push_back(c);
      }
    }
  }
}

int32_t InlineParser::splitEmails(int32_t n) {
  const std::string text(textOf(nodes[static_cast<size_t>(n)]));
  const int64_t start = nodes[static_cast<size_t>(n)].start;
  const int64_t oldEnd = nodes[static_cast<size_t>(n)].end;
  const int64_t srcEnd = std::min(oldEnd, len(s));
  const std::string_view src = s.substr(static_cast<size_t>(start), static_cast<size_t>(std::max<int64_t>(srcEnd - start, 0)));
  // Offsets in the text to offsets in its source, walked forward once for all addresses.
  LiteralMap map{src, text};
  int32_t cur = n;
  int64_t curFrom = 0;
  for (EmailMatch m = findEmail(text, 0); m.found; m = findEmail(text, m.end)) {
    const int64_t a = start + map.source(m.start);
    const int64_t b = start + map.source(m.end);
    const std::string matched = text.substr(static_cast<size_t>(m.start), static_cast<size_t>(m.end - m.start));
    const int32_t link = newNode(InlineKindLink, a, b);
    setDest(link, (m.mailto ? "mailto:" : "") + matched);
    nodes[static_cast<size_t>(link)].autoLink = true;
    const int32_t child = newNode(InlineKindText, a, b);
    setText(child, matched);
    appendChild(link, child);
    // rest receives its text in the next round, or after the loop once no address follows; curFrom
    // is where that text begins.
    const int32_t rest = newNode(InlineKindText, b, oldEnd);
    setText(cur, std::string_view(text).substr(static_cast<size_t>(curFrom), static_cast<size_t>(m.start - curFrom)));
    INode& x = nodes[static_cast<size_t>(cur)];
    x.end = static_cast<int32_t>(a);
    x.plain = false;
    insertAfter(link, cur);
    insertAfter(rest, link);
    cur = rest;
    curFrom = m.end;
  }
  if (cur != n) setText(cur, std::string_view(text).substr(static_cast<size_t>(curFrom)));
  return cur;
}

}  // namespace vexo::ui::markdown::parser::detail
