// The configurable line lexer and the helpers every tokenizer shares.
#include <algorithm>
#include <string>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/editor/internal_lexer.h"

namespace vexo::editor::detail {

// --- Character helpers -------------------------------------------------------------------

char32_t firstRune(std::string_view s) { return base::DecodeRune(s).rune; }

namespace {

bool isASCIILetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool hasByte(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

}  // namespace

bool identStart(std::string_view s, std::string_view extra) {
  unsigned char c = s[0];
  if (c < 0x80) {
    if (isASCIILetter(c) || c == '_') return true;
    if (c == '-' || c == '.') return false;
    return hasByte(extra, c);
  }
  return base::IsLetter(firstRune(s));
}

bool identPart(std::string_view s, std::string_view extra) {
  unsigned char c = s[0];
  if (c < 0x80) return isIdentByte(c) || hasByte(extra, c);
  char32_t r = firstRune(s);
  return base::IsLetter(r) || base::IsDigit(r) || base::Category(r) == base::GeneralCategory::Mn;
}

int64_t dollarEnd(std::string_view line, int64_t i) {
  int64_t n = std::ssize(line), j = i + 1;
  if (j >= n) return j;
  if (line[j] == '{') {
    size_t close = line.find('}', j);
    return close == std::string_view::npos ? n : static_cast<int64_t>(close) + 1;
  }
  if (hasByte("@*#?$!-0123456789", line[j])) return j + 1;
  while (j < n && isIdentByte(line[j])) j++;
  return j;
}

wordTable words(std::initializer_list<wordArg> args) {
  wordTable t;
  TokenKind kind = TokenText;
  for (const wordArg& a : args) {
    if (const TokenKind* k = std::get_if<TokenKind>(&a)) {
      kind = *k;
      continue;
    }
    std::string_view s = std::get<std::string_view>(a);
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) i++;
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n') j++;
      if (j > i) t.insert_or_assign(std::string(s.substr(i, j - i)), kind);
      i = j;
    }
  }
  return t;
}

lexString cString(std::string_view quote) {
  return {.open = std::string(quote), .close = std::string(quote), .escape = '\\'};
}

// --- Configurable lexer ------------------------------------------------------------------

struct lexer::scan {
  std::string_view line;
  int64_t i = 0;
  uint32_t mode = 0;
  uint32_t depth = 0;
  uint32_t stack = 0;  // frames of embedded expressions, innermost in the low byte
  bool afterDot = false;
  bool regexOK = true;
  bool prefixes = false;
  lexOut out;

  int64_t n() const { return std::ssize(line); }
  bool at(std::string_view s) const { return line.substr(i).starts_with(s); }
  int frames() const { return stack == 0 ? 0 : stack < 0x100 ? 1 : stack < 0x10000 ? 2 : 3; }
};

bool lexer::prefixes() const {
  for (const lexString& s : strings)
    if (!s.prefix.empty()) return true;
  return false;
}

bool lexer::startsComment(std::string_view s) const {
  for (const std::string& m : lineComments)
    if (s.starts_with(m)) return true;
  for (const auto& [open, close] : blockComments)
    if (s.starts_with(open)) return true;
  return false;
}

bool lexer::stringStart(scan& s, std::string_view prefix) const {
  for (size_t k = 0; k < strings.size(); k++) {
    const lexString& f = strings[k];
    if (f.open[0] != s.line[s.i] || f.prefix != prefix || !s.at(f.open)) continue;
    s.i += std::ssize(f.open);
    s.out.add(s.i, f.kind);
    s.mode = 32 + static_cast<uint32_t>(k);
    s.afterDot = false;
    return true;
  }
  return false;
}

uint64_t lexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  scan s{.line = line, .out = {toks}};
  s.mode = state & 0xFF;
  s.depth = (state >> 8) & 0xFF;
  s.stack = (state >> 16) & 0xFFFFFF;
  // A state this lexer cannot have written starts the line in code rather than out of range.
  if ((s.mode >= 1 && s.mode < 32 && s.mode > blockComments.size()) || (s.mode >= 32 && s.mode - 32 >= strings.size()))
    s.mode = 0, s.depth = 0, s.stack = 0;
  for (uint32_t st = s.stack; st != 0; st >>= 8)
    if ((st & 0xFF) < 8 || (st & 0xFF) / 8 - 1 >= std::min<size_t>(strings.size(), 31)) s.stack = 0;
  s.prefixes = prefixes();
  while (s.i < s.n()) {
    if (s.mode >= 32)
      inString(s);
    else if (s.mode == 0)
      code(s);
    else
      inComment(s);
  }
  if (s.mode >= 32 && !strings[s.mode - 32].multiline) s.mode = 0, s.stack = 0;
  return s.mode | uint64_t{s.depth & 0xFF} << 8 | uint64_t{s.stack} << 16;
}

void lexer::inComment(scan& s) const {
  const auto& [open, close] = blockComments[s.mode - 1];
  while (s.i < s.n()) {
    if (nestComments && s.at(open)) {
      s.depth = (s.depth + 1) & 0xFF;
      s.i += std::ssize(open);
    } else if (s.at(close)) {
      s.i += std::ssize(close);
      if (s.depth == 0) {
        s.mode = 0;
        break;
      }
      s.depth--;
    } else {
      s.i++;
    }
  }
  s.out.add(s.i, TokenComment);
}

void lexer::inString(scan& s) const {
  uint32_t pos = s.mode - 32;
  const lexString& k = strings[pos];
  if (k.close.empty()) {
    s.mode = 0;
    return;
  }
  while (s.i < s.n()) {
    unsigned char c = s.line[s.i];
    if (k.escape != 0 && c == k.escape) {
      s.out.add(s.i, k.kind);
      int64_t e = s.i + 1;
      if (e < s.n()) e += base::DecodeRune(s.line.substr(e)).size;
      s.out.add(e, TokenEscape);
      s.i = e;
      continue;
    }
    if (s.at(k.close)) {
      s.i += std::ssize(k.close);
      s.out.add(s.i, k.kind);
      s.mode = 0;
      s.regexOK = false;
      return;
    }
    if (!k.interpOpen.empty() && s.at(k.interpOpen)) {
      s.out.add(s.i, k.kind);
      s.i += std::ssize(k.interpOpen);
      s.out.add(s.i, TokenEscape);
      if (s.frames() < 3 && pos <= 30) {
        s.stack = (s.stack << 8) | ((pos + 1) * 8);
        s.mode = 0;
        s.regexOK = true;
        return;
      }
      continue;
    }
    if (k.dollar && c == '$' && s.i + 1 < s.n() &&
        (isIdentByte(s.line[s.i + 1]) || s.line[s.i + 1] == '{')) {
      s.out.add(s.i, k.kind);
      s.i = dollarEnd(s.line, s.i);
      s.out.add(s.i, TokenVariable);
      continue;
    }
    s.i++;
  }
  s.out.add(s.i, k.kind);
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

// The end of the number that starts at i.
int64_t numberEnd(std::string_view l, int64_t i) {
  int64_t n = std::ssize(l);
  bool hex = l[i] == '0' && i + 1 < n && (l[i + 1] == 'x' || l[i + 1] == 'X');
  int64_t j = i + 1;
  while (j < n) {
    unsigned char c = l[j];
    if (isIdentByte(c)) {
      j++;
    } else if (c == '.' && j + 1 < n && isDigit(l[j + 1])) {
      j++;
    } else if ((c == '+' || c == '-') &&
               (hex ? (l[j - 1] == 'p' || l[j - 1] == 'P') : (l[j - 1] == 'e' || l[j - 1] == 'E'))) {
      j++;
    } else {
      break;
    }
  }
  return j;
}

// The end of the regular-expression literal whose body starts at i, or −1 when the line ends
// first.
int64_t regexpEnd(std::string_view l, int64_t i) {
  int64_t n = std::ssize(l);
  bool inClass = false;
  while (i < n) {
    char c = l[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '[') inClass = true;
    else if (c == ']') inClass = false;
    else if (c == '/' && !inClass) {
      i++;
      while (i < n && l[i] >= 'a' && l[i] <= 'z') i++;
      return i;
    }
    i++;
  }
  return -1;
}

}  // namespace

void lexer::code(scan& s) const {
  std::string_view l = s.line;
  int64_t n = s.n(), i = s.i;
  unsigned char c = l[i];

  if (isBlank(c)) {
    while (i < n && isBlank(l[i])) i++;
    s.out.add(s.i = i, TokenText);
    return;
  }

  if (s.stack != 0) {
    uint32_t top = s.stack & 0xFF, pos = top / 8 - 1, open = top % 8;
    std::string_view close = strings[pos].interpClose;
    bool brace = close == "}";
    if (c == '{' && brace) {
      if (open < 7) s.stack = (s.stack & ~0xFFu) | (top + 1);
      s.out.add(s.i = i + 1, TokenPunctuation);
      return;
    }
    if (!(open > 0 && brace) && !close.empty() && s.at(close)) {
      s.stack >>= 8;
      s.mode = 32 + pos;
      s.out.add(s.i = i + std::ssize(close), TokenEscape);
      return;
    }
    if (c == '}' && open > 0) {
      s.stack = (s.stack & ~0xFFu) | (top - 1);
      s.out.add(s.i = i + 1, TokenPunctuation);
      return;
    }
  }

  for (size_t p = 0; p < blockComments.size(); p++) {
    if (s.at(blockComments[p].first)) {
      s.mode = static_cast<uint32_t>(p) + 1;
      s.depth = 0;
      s.out.add(s.i = i + std::ssize(blockComments[p].first), TokenComment);
      return;
    }
  }
  for (const std::string& m : lineComments) {
    if (s.at(m)) {
      s.out.add(s.i = n, TokenComment);
      return;
    }
  }
  if (stringStart(s, "")) return;

  if (directives && c == '#' && l.substr(0, i).find_first_not_of(" \t") == std::string_view::npos) {
    int64_t j = i + 1;
    while (j < n && (l[j] == ' ' || l[j] == '\t')) j++;
    while (j < n && isIdentByte(l[j])) j++;
    s.out.add(s.i = j, TokenMeta);
    return;
  }
  if (decorator != 0 && c == decorator && i + 1 < n && identStart(l.substr(i + 1), identChars)) {
    int64_t j = i + 1;
    while (j < n && (l[j] == '.' || identPart(l.substr(j), identChars))) j += base::DecodeRune(l.substr(j)).size;
    s.out.add(s.i = j, TokenMeta);
    return;
  }
  if (variables && c == '$' && i + 1 < n) {
    int64_t e = dollarEnd(l, i);
    if (e > i + 1) {
      s.out.add(s.i = e, TokenVariable);
      s.afterDot = false;
      s.regexOK = false;
      return;
    }
  }
  if (isDigit(c) || (c == '.' && !s.afterDot && i + 1 < n && isDigit(l[i + 1]))) {
    s.out.add(s.i = numberEnd(l, i), TokenNumber);
    s.afterDot = false;
    s.regexOK = false;
    return;
  }
  if (identStart(l.substr(i), identChars)) {
    int64_t j = i;
    while (j < n && identPart(l.substr(j), identChars)) j += base::DecodeRune(l.substr(j)).size;
    std::string_view id = l.substr(i, j - i);
    if (j < n && s.prefixes) {
      s.i = j;
      if (stringStart(s, id)) return;
      s.i = i;
    }
    TokenKind kind = TokenVariable;
    bool found = false;
    if (!s.afterDot) {
      auto it = foldCase ? words.find(base::ToLower(id)) : words.find(id);
      if (it != words.end()) kind = it->second, found = true;
    }
    if (!found) {
      int64_t k = j;
      while (k < n && (l[k] == ' ' || l[k] == '\t')) k++;
      char next = k < n ? l[k] : '\0';
      if (keys && next == ':' && (k + 1 >= n || l[k + 1] != ':'))
        kind = TokenProperty;
      else if (calls && (next == '(' || (next == '!' && k + 1 < n && l[k + 1] == '(')))
        kind = TokenFunction;
      else if (s.afterDot)
        kind = TokenProperty;
      else if (capitalTypes && base::IsUpper(firstRune(id)))
        kind = TokenTypeName;
    }
    s.out.add(s.i = j, kind);
    s.afterDot = false;
    s.regexOK = kind == TokenKeyword;
    return;
  }
  if (regexps && c == '/' && s.regexOK && i + 1 < n && l[i + 1] != '/' && l[i + 1] != '*') {
    int64_t e = regexpEnd(l, i + 1);
    if (e > 0) {
      s.out.add(s.i = e, TokenRegexp);
      s.regexOK = false;
      return;
    }
  }
  switch (c) {
    case '(': case ')': case '[': case ']': case '{': case '}': case ',': case ';':
      s.out.add(s.i = i + 1, TokenPunctuation);
      s.afterDot = false;
      s.regexOK = c != ')' && c != ']' && c != '}';
      return;
    case '.':
      s.out.add(s.i = i + 1, TokenPunctuation);
      s.afterDot = true;
      s.regexOK = false;
      return;
    default:
      break;
  }
  if (hasByte(operators, c)) {
    int64_t j = i + 1;
    while (j < n && hasByte(operators, l[j]) && !startsComment(l.substr(j))) j++;
    s.out.add(s.i = j, TokenOperator);
    s.afterDot = false;
    s.regexOK = true;
    return;
  }
  s.out.add(s.i = i + base::DecodeRune(l.substr(i)).size, TokenText);
  s.afterDot = false;
}

}  // namespace vexo::editor::detail
