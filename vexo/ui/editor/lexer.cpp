// The configurable line lexer and the helpers every tokenizer shares.
#include <algorithm>
#include <bitset>
#include <cctype>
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

// Needs a non-empty s. '-' and '.' are refused before extra is asked, so a language that lists '-'
// there reads "a-b" as one word, while "-b" does not begin one.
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

// Returns the index just past the variable whose '$' is at i, or i + 1 when no name follows, which
// code() tests for. A brace left open takes the rest of the line.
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

// A kind applies to the words after it until the next kind; words ahead of any kind get TokenText.
// A word listed twice keeps its later kind.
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
  // 0 is code, 1 to 31 is block comment mode - 1, 32 and up is string form mode - 32, and 255 is a
  // here-document body where the language has them.
  uint32_t mode = 0;
  // Comment levels open beyond the first; in a here-document body, flags instead: 1 for an
  // indented closing word, 2 for expanded variables.
  uint32_t depth = 0;
  // A frame is (form + 1) * 8 plus the braces open in it: form 2 with one brace is 25. The + 1
  // keeps a frame from being 0, which marks the end of the stack. A here-document body keeps its
  // word's hash here.
  uint32_t stack = 0;  // frames of embedded expressions, innermost in the low byte
  bool afterDot = false;
  // Whether a '/' met now may begin a regular expression rather than divide. Like afterDot it is
  // not part of the state, so each line starts afresh.
  bool regexOK = true;
  bool prefixes = false;
  std::bitset<256> opens;  // first bytes of the string forms' openers
  bool herePending = false;  // a here-document opener was met: its body starts on the next line
  uint32_t hereFlags = 0, hereHash = 0;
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

// Must run again after a change to strings, because Tokenize takes opens and prefixed as they are
// once indexed is set. Without it Tokenize works both out on each line.
void lexer::index() {
  opens.reset();
  for (const lexString& f : strings) opens.set(static_cast<unsigned char>(f.open[0]));
  prefixed = prefixes();
  indexed = true;
}

bool lexer::startsComment(std::string_view s) const {
  for (const std::string& m : lineComments)
    if (s.starts_with(m) && std::none_of(notComments.begin(), notComments.end(), [&](const std::string& t) {
          return s.starts_with(t);
        }))
      return true;
  for (const auto& [open, close] : blockComments)
    if (s.starts_with(open)) return true;
  return false;
}

// Enters the first form in table order whose prefix and opener match at s.i, so a longer opener
// such as """ has to be listed before ". With a prefix, s.i must already stand past it. On failure
// s.i and the mode are untouched.
bool lexer::stringStart(scan& s, std::string_view prefix) const {
  if (!s.opens[static_cast<unsigned char>(s.line[s.i])]) return false;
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

// Bits 0 to 7 of the state are the mode, 8 to 15 the depth and 16 to 39 the stack: one nested
// level inside the first block comment is 1 | 1 << 8, or 257. Each pass of the loop moves s.i or
// changes the mode.
uint64_t lexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  scan s{.line = line, .out = {toks}};
  s.mode = state & 0xFF;
  s.depth = (state >> 8) & 0xFF;
  s.stack = (state >> 16) & 0xFFFFFF;
  bool inHere = s.mode == 255 && hereDocs != hereDoc::none;
  if (!inHere) {
    // A state this lexer cannot have written starts the line in code rather than out of range.
    if ((s.mode >= 1 && s.mode < 32 && s.mode > blockComments.size()) ||
        (s.mode >= 32 && s.mode - 32 >= strings.size()))
      s.mode = 0, s.depth = 0, s.stack = 0;
    // Frames index strings in code(), so a stack with one impossible frame is dropped whole. The
    // limit is 31 because inString pushes no form above index 30.
    for (uint32_t st = s.stack; st != 0; st >>= 8)
      if ((st & 0xFF) < 8 || (st & 0xFF) / 8 - 1 >= std::min<size_t>(strings.size(), 31)) s.stack = 0;
  }
  if (indexed) {
    s.opens = opens, s.prefixes = prefixed;
  } else {
    for (const lexString& f : strings) {
      s.prefixes = s.prefixes || !f.prefix.empty();
      s.opens.set(static_cast<unsigned char>(f.open[0]));
    }
  }
  if (inHere) inHereDoc(s);
  while (s.i < s.n()) {
    if (s.mode >= 32)
      inString(s);
    else if (s.mode == 0)
      code(s);
    else
      inComment(s);
  }
  // The body goes on, and its flags and hash must reach the next line unchanged. This has to come
  // before the next test, where mode 255 would index strings at 223.
  if (s.mode == 255 && hereDocs != hereDoc::none) return state;
  // An unclosed quote in a single-line form ends with its line, and takes along any expressions it
  // was nested in.
  if (s.mode >= 32 && !strings[s.mode - 32].multiline) s.mode = 0, s.stack = 0;
  if (s.herePending) s.mode = 255, s.depth = s.hereFlags, s.stack = s.hereHash;
  return s.mode | uint64_t{s.depth & 0xFF} << 8 | uint64_t{s.stack} << 16;
}

namespace {

// A here-document's delimiter as the line state keeps it.
uint32_t hereHash(std::string_view word) {
  uint32_t h = 2166136261u;
  for (unsigned char c : word) h = (h ^ c) * 16777619u;
  return (h ^ (h >> 24)) & 0xFFFFFF;
}

}  // namespace

// Returns the index past the opener at s.i, or -1 when "<<" does not open a here-document. It
// leaves s.i alone and records only the pending fields; code() adds the token.
int64_t lexer::hereDocStart(scan& s) const {
  std::string_view l = s.line;
  int64_t n = s.n(), i = s.i, j = i + 2;
  if (!s.at("<<")) return -1;
  bool indent = false, vars = variables;
  auto blanks = [&] {
    while (j < n && (l[j] == ' ' || l[j] == '\t')) j++;
  };
  switch (hereDocs) {
    case hereDoc::none:
      return -1;
    case hereDoc::shell: {
      if (j < n && l[j] == '<') return -1;  // a here-string
      // Inside "(( ))" arithmetic, "<<" shifts.
      std::string_view before = l.substr(0, i);
      // Counts "((" against "))" on this line up to the "<<". In "(( x << 2 ))" open is 1, so it
      // is a shift.
      int64_t open = 0;
      for (size_t k = 0; k + 1 < before.size(); k++) {
        if (before[k] == '(' && before[k + 1] == '(') open++, k++;
        else if (before[k] == ')' && before[k + 1] == ')') open--, k++;
      }
      if (open > 0) return -1;
      if (j < n && l[j] == '-') indent = true, j++;
      blanks();
      break;
    }
    case hereDoc::ruby:
      if (j < n && (l[j] == '~' || l[j] == '-')) indent = true, j++;
      vars = false;
      break;
    case hereDoc::php:
      if (j >= n || l[j] != '<') return -1;
      j++;
      blanks();
      indent = true;
      break;
  }
  if (j >= n) return -1;
  int64_t from = j, to = j, end = j;
  char q = l[j];
  if (q == '\'' || q == '"' || (q == '`' && hereDocs == hereDoc::ruby)) {
    size_t close = l.find(q, j + 1);
    if (close == std::string_view::npos) return -1;
    from = j + 1, to = static_cast<int64_t>(close), end = to + 1;
    // Quoting the word turns expansion off in the shell; PHP's nowdoc is the single-quoted one.
    if (hereDocs == hereDoc::shell || q == '\'') vars = false;
  } else {
    if (q == '\\' && hereDocs == hereDoc::shell) from = ++j, vars = false;
    to = from;
    while (to < n && isIdentByte(l[to])) to++;
    end = to;
    if (to == from || isDigit(l[from])) return -1;
    // "a <<b" shifts in Ruby; its bare here-documents are written in capitals by custom.
    if (hereDocs == hereDoc::ruby && !indent && !(l[from] >= 'A' && l[from] <= 'Z')) return -1;
  }
  if (to == from) return -1;
  // The state has room for one hash, so the first opener on a line decides which word closes the
  // body: with "<<A <<B" it is A.
  if (!s.herePending) {
    s.herePending = true;
    s.hereFlags = (indent ? 1u : 0u) | (vars ? 2u : 0u);
    s.hereHash = hereHash(l.substr(from, to - from));
  }
  return end;
}

void lexer::inHereDoc(scan& s) const {
  std::string_view l = s.line;
  int64_t n = s.n(), j = 0;
  if (s.depth & 1) {
    // The shell's "<<-" strips tabs alone.
    while (j < n && (l[j] == '\t' || (l[j] == ' ' && hereDocs != hereDoc::shell))) j++;
  }
  int64_t e = j;
  if (hereDocs == hereDoc::php) {
    // PHP's closing word may be followed by the rest of the statement: "EOT;".
    while (e < n && isIdentByte(l[e])) e++;
  } else {
    e = n;
    if (e > j && l[e - 1] == '\r') e--;
  }
  // s.stack holds the hash of the opener's word here. An empty line has e == j and stays body.
  if (e > j && hereHash(l.substr(j, e - j)) == s.stack) {
    s.out.add(j, TokenText);
    s.out.add(s.i = e, TokenString);
    s.mode = 0, s.depth = 0, s.stack = 0;
    return;
  }
  for (int64_t k = 0; k < n;) {
    if ((s.depth & 2) && l[k] == '$' && k + 1 < n && (isIdentByte(l[k + 1]) || l[k + 1] == '{')) {
      s.out.add(k, TokenString);
      k = dollarEnd(l, k);
      s.out.add(k, TokenVariable);
    } else {
      k++;
    }
  }
  s.out.add(s.i = n, TokenString);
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
  // A form without a closer is its opener alone: stringStart has coloured it, and the line goes on
  // as code.
  if (k.close.empty()) {
    s.mode = 0;
    return;
  }
  while (s.i < s.n()) {
    unsigned char c = s.line[s.i];
    // Tested before the closer, so that \" does not end the string. The escape takes the whole
    // rune after it; at the end of the line it stands alone.
    if (k.escape != 0 && c == k.escape) {
      s.out.add(s.i, k.kind);
      int64_t e = s.i + 1;
      if (e < s.n()) e += base::DecodeRune(s.line.substr(e)).size;
      s.out.add(e, TokenEscape);
      s.i = e;
      continue;
    }
    // Must precede the closer's own test: in 'it''s' the first quote of the pair would otherwise
    // end the string.
    if (k.doubled && s.at(k.close) && s.line.substr(s.i + k.close.size()).starts_with(k.close)) {
      s.out.add(s.i, k.kind);
      s.out.add(s.i += 2 * std::ssize(k.close), TokenEscape);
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
      // The stack holds three one-byte frames, and form 30 is the last that fits: 31 * 8 + 7 is
      // 255. Beyond either limit the opener is still coloured, but what follows stays string text.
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

// The end of the number that starts at i; quotes, when they separate digits, continue it.
int64_t numberEnd(std::string_view l, int64_t i, bool quotes) {
  int64_t n = std::ssize(l);
  // In hex, e is a digit and p marks the exponent: "0x1p-3" is one number, while "0xE+1" stops
  // before the plus. In decimal, "1e-5" is whole.
  bool hex = l[i] == '0' && i + 1 < n && (l[i + 1] == 'x' || l[i + 1] == 'X');
  int64_t j = i + 1;
  while (j < n) {
    unsigned char c = l[j];
    if (isIdentByte(c)) {
      j++;
    } else if (c == '.' && j + 1 < n && isDigit(l[j + 1])) {
      j++;
    } else if (c == '\'' && quotes && j + 1 < n &&
               (isDigit(l[j + 1]) || (hex && std::isxdigit(static_cast<unsigned char>(l[j + 1]))))) {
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
  // Inside brackets a '/' is plain, so /[/]/ ends at its last slash.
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

// Needs s.i inside the line. The order of the tests is their precedence: comments and strings come
// before operators, whose characters their openers may share, and a prefixed string is found only
// once its prefix has been read as a word.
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
      // Three bits count the braces, so the count stays at 7: one more would turn form 0's frame
      // from 15 into 16, which is form 1.
      if (open < 7) s.stack = (s.stack & ~0xFFu) | (top + 1);
      s.out.add(s.i = i + 1, TokenPunctuation);
      return;
    }
    // A closing brace ends the expression only when no brace opened inside it is pending: in "#{
    // {a} }" the first '}' takes open from 1 to 0 below, and the second returns to the string.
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
    if (s.at(m) && std::none_of(notComments.begin(), notComments.end(), [&](const std::string& t) { return s.at(t); })) {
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
    s.out.add(s.i = numberEnd(l, i, digitQuotes), TokenNumber);
    s.afterDot = false;
    s.regexOK = false;
    return;
  }
  if (identStart(l.substr(i), identChars)) {
    int64_t j = i;
    while (j < n && identPart(l.substr(j), identChars)) j += base::DecodeRune(l.substr(j)).size;
    std::string_view id = l.substr(i, j - i);
    if (j < n && s.prefixes) {
      // stringStart looks at s.i, so it is moved past the word for the try and put back if no form
      // has this prefix.
      s.i = j;
      if (stringStart(s, id)) return;
      s.i = i;
    }
    TokenKind kind = TokenVariable;
    bool found = false;
    if (!s.afterDot) {
      // With foldCase the table has to hold lower-case words, since only the identifier is folded.
      auto it = foldCase ? words.find(base::ToLower(id)) : words.find(id);
      if (it != words.end()) kind = it->second, found = true;
    }
    if (!found) {
      int64_t k = j;
      while (k < n && (l[k] == ' ' || l[k] == '\t')) k++;
      char next = k < n ? l[k] : '\0';
      // The order decides: "name(" after a dot is a call, not a property. "::" is excluded so that
      // a scope is not taken for a key.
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
    // After a keyword, as in "return /x/", a slash may begin a pattern; after any other word it
    // divides.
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
      // A closing bracket ends a value, so the slash in "(a) / b" divides.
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
  if (c == '<' && hereDocs != hereDoc::none) {
    int64_t e = hereDocStart(s);
    if (e > 0) {
      s.out.add(s.i = e, TokenString);
      s.afterDot = false;
      s.regexOK = false;
      return;
    }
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

lexer languageLexer(std::string_view language) {
  lexer l = lexerSettings(language);
  if (language == "Shell" || language == "Dockerfile") {
    l.hereDocs = hereDoc::shell;
  } else if (language == "Ruby") {
    l.hereDocs = hereDoc::ruby;
    // Percent literals, written so that the quotes inside need no escapes: "%q(it's)".
    for (std::string_view brackets : {"()", "[]", "{}"}) {
      for (std::string_view letter : {"q", "Q", "w", "W", "i", "I", "", "r"}) {
        // Three bracket pairs by eight letters append 24 forms after the settings' own, which keep
        // their indexes and are tried first.
        lexString f{.open = "%" + std::string(letter) + brackets[0], .close = std::string(1, brackets[1]),
                    .escape = '\\', .multiline = true};
        if (letter.empty() || letter == "Q" || letter == "W" || letter == "I" || letter == "r")
          f.interpOpen = "#{", f.interpClose = "}";
        if (letter == "r") f.kind = TokenRegexp;
        l.strings.push_back(std::move(f));
      }
    }
  } else if (language == "PHP") {
    l.hereDocs = hereDoc::php;
    // "#[" opens an attribute, not a comment.
    l.notComments = {"#["};
    // The empty closer colours "#[" alone, and the attribute's contents are lexed as code.
    l.strings.push_back({.open = "#[", .close = "", .kind = TokenMeta});
  } else if (language == "C++") {
    l.digitQuotes = true;
  } else if (language == "C#") {
    l.strings[0].doubled = true;  // @"…"
  } else if (language == "SQL") {
    for (lexString& f : l.strings) f.doubled = true;
  } else if (language == "GraphQL") {
    // A block string's one escape is \""", which must not close it.
    l.strings[0].escape = '\\';
  }
  // Last, because the branches above add forms that the index has to cover.
  l.index();
  return l;
}

}  // namespace vexo::editor::detail
