// The special lexers: JSON and TOML on top of the configurable lexer, CSS, diffs, HTML and
// XML with embedded script and style, and Markdown with lexed fences.
//
// Sections: relabelling · JSON · TOML · CSS · diff · markup · Markdown.
#include <algorithm>

#include "vexo/base/strings.h"
#include "vexo/base/unicode.h"
#include "vexo/ui/editor/internal_lexer.h"
#include "vexo/ui/editor/languages.h"

namespace vexo::editor::detail {

namespace {

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr size_t npos = std::string_view::npos;

// A found offset, or n when the search found nothing.
int64_t orEnd(size_t found, int64_t n) { return found == npos ? n : static_cast<int64_t>(found); }

// Appends tokens lexed on their own, shifted by offset, through the add rule.
void addShifted(lexOut& out, const std::vector<Token>& toks, int64_t offset) {
  // Token ends are relative to the piece that was lexed, so the offset of the piece turns them
  // into ends within the line.
  for (const Token& t : toks) out.add(t.End + offset, t.Kind);
}

}  // namespace

// --- Relabelling -------------------------------------------------------------------------

std::vector<Token> relabel(const std::vector<Token>& toks, int64_t from, int64_t to, TokenKind kind) {
  // Gives the bytes in [from, to) a new kind and splits tokens that cross either edge. With tokens
  // ending at 3 and 8 and the range 2 to 5, the first keeps its kind up to 2, the new kind covers
  // 2 to 5, and the second keeps its kind up to 8. The two relabelled pieces, ending at 3 and 5,
  // merge in add.
  std::vector<Token> res;
  lexOut out{res};
  int64_t start = 0;
  for (const Token& t : toks) {
    if (from < t.End && start < to) {
      if (start < from) out.add(from, t.Kind);
      out.add(std::min(to, t.End), kind);
      if (to < t.End) out.add(t.End, t.Kind);
    } else {
      out.add(t.End, t.Kind);
    }
    start = t.End;
  }
  return res;
}

// --- JSON --------------------------------------------------------------------------------

uint64_t jsonLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  // Whether a string is a key depends on what follows it, so the line is lexed into a separate
  // list first and copied to the caller afterwards.
  std::vector<Token> mine;
  uint64_t end = l_.Tokenize(line, state, mine);
  lexOut out{toks};
  for (size_t t = 0; t < mine.size();) {
    if (mine[t].Kind == TokenString) {
      // Escapes split a string into several tokens, so the run of string and escape tokens is
      // gathered before looking for the colon. A key such as "a\nb" then becomes a single property
      // token, escape included.
      size_t last = t;
      while (last + 1 < mine.size() && (mine[last + 1].Kind == TokenString || mine[last + 1].Kind == TokenEscape)) last++;
      int64_t e = mine[last].End;
      size_t k = line.find_first_not_of(" \t", e);
      // The colon has to be on the same line, with nothing but blanks before it; otherwise the
      // tokens keep their string and escape kinds.
      if (k != npos && line[k] == ':') {
        out.add(e, TokenProperty);
        t = last + 1;
        continue;
      }
    }
    out.add(mine[t].End, mine[t].Kind);
    t++;
  }
  return end;
}

// --- TOML --------------------------------------------------------------------------------

uint64_t tomlLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  std::vector<Token> mine;
  uint64_t end = l_.Tokenize(line, state, mine);
  // A nonzero state means the line begins inside something left open above, where a bracket or an
  // equals sign is no header or key.
  if (state == 0) {
    size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
    if (indent < line.size() && line[indent] == '[') {
      // Searching from the right covers both brackets of a table array: [[a.b]] is relabelled from
      // 0 to 7.
      size_t close = line.rfind(']');
      if (close != npos && close > indent) mine = relabel(mine, indent, close + 1, TokenTypeName);
    } else {
      size_t eq = line.find('=');
      if (eq != npos && eq > indent) {
        std::string_view key = line.substr(indent, eq - indent);
        // A hash sign before the equals sign puts the latter in a comment, and a key with quotes
        // keeps its string tokens. For a bare key the blanks before the equals sign are left out:
        // in "  port = 80" the key runs from 2 to 6.
        if (key.find_first_of("\"'#") == npos) {
          size_t keyEnd = indent + key.find_last_not_of(" \t") + 1;
          mine = relabel(mine, indent, keyEnd, TokenProperty);
        }
      }
    }
  }
  lexOut out{toks};
  addShifted(out, mine, 0);
  return end;
}

// --- CSS ---------------------------------------------------------------------------------

bool cssSelectorAhead(std::string_view rest) {
  // Tells a nested selector from a declaration by whether an opening brace comes before the first
  // semicolon. "a:hover { color: red; }" is a selector, "color: red; }" is not. With no brace on
  // the line the answer is false.
  size_t brace = rest.find('{');
  if (brace == npos) return false;
  size_t semi = rest.find(';');
  return semi == npos || brace < semi;
}

namespace {

bool cssNameByte(unsigned char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '-'; }

}  // namespace

// The low four bits of the state hold the comment flag and bits 8 to 15 the brace depth. Whether
// the lexer is inside a value is not stored, so a new line starts outside one. The order of the
// branches matters, since several of them accept the same first byte, and each one must move i
// forward or the loop would not end.
uint64_t cssLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  lexOut out{toks};
  bool comment = (state & 0xF) != 0;
  uint32_t depth = (state >> 8) & 0xFF;
  bool inValue = false;
  int64_t n = std::ssize(line), i = 0;
  auto run = [&](int64_t j, auto pred) {
    while (j < n && pred(static_cast<unsigned char>(line[j]))) j++;
    return j;
  };
  while (i < n) {
    unsigned char c = line[i];
    std::string_view rest = line.substr(i);
    if (comment) {
      size_t close = rest.find("*/");
      if (close == npos) {
        out.add(i = n, TokenComment);
      } else {
        out.add(i += close + 2, TokenComment);
        comment = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      out.add(++i, TokenText);
    } else if (rest.starts_with("/*")) {
      out.add(i += 2, TokenComment);
      comment = true;
    } else if (rest.starts_with("//") && (i == 0 || line[i - 1] != ':')) {
      // Two slashes right after a colon do not get here, which keeps an unquoted http address
      // inside url() from turning into a comment.
      out.add(i = n, TokenComment);
    } else if (c == '"' || c == '\'') {
      int64_t j = i + 1;
      while (j < n && line[j] != static_cast<char>(c)) j += line[j] == '\\' ? 2 : 1;
      // A backslash as the last byte moves j past the end of the line, hence the clamp. An
      // unclosed string stops at the line end and leaves nothing in the state.
      out.add(i = std::min(j + 1, n), TokenString);
    } else if (c == '$' && i + 1 < n && cssNameByte(line[i + 1])) {
      out.add(i = run(i + 1, cssNameByte), TokenVariable);
    } else if (c == ';') {
      out.add(++i, TokenPunctuation);
      inValue = false;
    } else if (c == '@') {
      out.add(i = run(i + 1, cssNameByte), TokenKeyword);
    } else if (c == '{') {
      out.add(++i, TokenPunctuation);
      // The depth has eight bits in the state, so it stops at 255 instead of spilling over; a
      // stray closing brace likewise leaves it at 0.
      depth = std::min<uint32_t>(depth + 1, 255);
      inValue = false;
    } else if (c == '}') {
      out.add(++i, TokenPunctuation);
      depth = depth == 0 ? 0 : depth - 1;
      inValue = false;
    } else if (c == '#' && inValue) {
      // Inside a value a hash sign starts a colour; outside one it falls through to the selector
      // branch further down.
      out.add(i = run(i + 1, [](unsigned char b) { return isLetter(b) || isDigit(b) || b == '_'; }), TokenNumber);
    } else if (isDigit(c) || ((c == '+' || c == '-' || c == '.') && inValue && i + 1 < n && isDigit(line[i + 1]))) {
      // Takes digits and dots first, then a unit of lowercase letters or a percent sign, so -1.5em
      // in a value is one token. A leading sign or dot counts as part of a number only inside a
      // value and right before a digit.
      int64_t j = run(i + 1, [](unsigned char b) { return isDigit(b) || b == '.'; });
      out.add(i = run(j, [](unsigned char b) { return b == '%' || (b >= 'a' && b <= 'z'); }), TokenNumber);
    } else if (cssNameByte(c) || c >= 0x80) {
      // Bytes from 0x80 up count as name bytes, so a multi-byte UTF-8 character is not cut in two.
      int64_t j = run(i, [](unsigned char b) { return cssNameByte(b) || b >= 0x80; });
      std::string_view id = line.substr(i, j - i);
      size_t k = line.find_first_not_of(" \t", j);
      char next = k == npos ? '\0' : line[k];
      // The next nonblank byte settles the kind. In a value, an opening parenthesis makes the name
      // a function. In a block, a colon makes it a property unless a selector lies ahead, so
      // "color: red;" gives a property and "a:hover {" gives a tag.
      TokenKind kind;
      if (inValue)
        kind = next == '(' ? TokenFunction : id.starts_with("--") ? TokenVariable : TokenConstant;
      else if (depth >= 1 && next == ':' && !cssSelectorAhead(line.substr(k)))
        kind = TokenProperty;
      else
        kind = id.starts_with("--") ? TokenVariable : TokenTag;
      out.add(i = j, kind);
    } else if (c == ':' && !inValue && depth >= 1 && !cssSelectorAhead(rest)) {
      out.add(++i, TokenPunctuation);
      // The colon passes the same selector test as the name before it, so the two agree. The value
      // then lasts until a semicolon, a brace or the end of the line.
      inValue = true;
    } else if ((c == '#' || c == '.') && !inValue && i + 1 < n && cssNameByte(line[i + 1])) {
      out.add(i = run(i + 1, cssNameByte), TokenTypeName);
    } else if (c == ':') {
      // A colon that opens no value belongs to a pseudo-class or pseudo-element; further colons
      // are taken along, so ::before is one token.
      out.add(i = run(i + 1, [](unsigned char b) { return cssNameByte(b) || b == ':'; }), TokenKeyword);
    } else if (rest.starts_with("!important")) {
      out.add(i += 10, TokenKeyword);
    } else if (c == '(' || c == ')' || c == ',' || c == '[' || c == ']') {
      out.add(++i, TokenPunctuation);
    } else {
      out.add(++i, TokenOperator);
    }
  }
  return (comment ? 1 : 0) | uint64_t{depth} << 8;
}

// --- Diff --------------------------------------------------------------------------------

namespace {

constexpr uint64_t hunkMax = 0xFFFFF;  // lines a count keeps; a longer hunk ends early

// The old and new line counts of a unified hunk header "@@ -a[,b] +c[,d] @@", as a line state;
// 0 for any other header.
uint64_t hunkState(std::string_view line) {
  size_t i = 2;
  // Reads one count and moves i past it, so the old side must be read before the new one. "@@ -3,2
  // +3,4 @@" gives 2 and 4, stored as 2 | 4 << 20.
  auto count = [&](char sign, uint64_t& n) {
    if (i >= line.size() || line[i] != ' ') return false;
    if (++i >= line.size() || line[i] != sign) return false;
    i++;
    size_t digits = i;
    while (i < line.size() && isDigit(line[i])) i++;
    if (i == digits) return false;
    // A side without a comma stands for one line. After a comma at least one digit is required,
    // and the cap applied at each digit keeps a long number from overflowing.
    n = 1;
    if (i < line.size() && line[i] == ',') {
      size_t from = ++i;
      n = 0;
      while (i < line.size() && isDigit(line[i])) n = std::min(n * 10 + (line[i++] - '0'), hunkMax);
      if (i == from) return false;
    }
    return true;
  };
  uint64_t oldLines = 0, newLines = 0;
  if (!count('-', oldLines) || !count('+', newLines) || !line.substr(i).starts_with(" @@")) return 0;
  return oldLines | newLines << 20;
}

}  // namespace

// The state holds the old and new lines still expected, 20 bits each. While either is left, the
// first byte decides, so a removed line whose own text begins with two dashes is shown as deleted
// and not as a file header. A line that does not fit the counts is handled as if outside a hunk,
// and the old counts are dropped.
uint64_t tokenizeDiff(std::string_view line, uint64_t state, std::vector<Token>& toks) {
  lexOut out{toks};
  int64_t n = std::ssize(line);
  uint64_t oldLeft = state & hunkMax, newLeft = (state >> 20) & hunkMax;
  if (oldLeft + newLeft > 0) {
    // Inside a hunk a line's first byte says what it is, whatever follows.
    char c = n == 0 ? ' ' : line[0];
    TokenKind kind = TokenText;
    bool in = true;
    // A context line uses up one line on both sides; an empty line is treated as one. A backslash
    // line uses up neither.
    if (c == ' ' && oldLeft > 0 && newLeft > 0) oldLeft--, newLeft--;
    else if (c == '-' && oldLeft > 0) oldLeft--, kind = TokenDeleted;
    else if (c == '+' && newLeft > 0) newLeft--, kind = TokenAdded;
    else if (c == '\\') kind = TokenComment;
    else in = false;
    if (in) {
      out.add(n, kind);
      return oldLeft | newLeft << 20;
    }
  }
  if (n == 0) return 0;
  // These prefixes have to be tried before the switch on the first byte, which would take +++ and
  // --- for added and deleted lines.
  for (std::string_view h : {"+++", "---", "diff ", "index ", "new file", "deleted file", "similarity", "rename ",
                             "old mode", "new mode"}) {
    if (line.starts_with(h)) {
      out.add(n, TokenMeta);
      return 0;
    }
  }
  if (line.starts_with("@@")) {
    // The search starts at 2 to skip the opening pair. Whatever follows the second pair is the
    // section heading and gets its own kind.
    size_t second = line.find("@@", 2);
    if (second == npos) {
      out.add(n, TokenKeyword);
    } else {
      out.add(static_cast<int64_t>(second) + 2, TokenKeyword);
      out.add(n, TokenFunction);
    }
    return hunkState(line);
  }
  switch (line[0]) {
    case '+': case '>': out.add(n, TokenAdded); break;
    case '-': case '<': out.add(n, TokenDeleted); break;
    case '\\': out.add(n, TokenComment); break;
    default: out.add(n, TokenText); break;
  }
  return 0;
}

// --- Markup ------------------------------------------------------------------------------

int64_t indexFold(std::string_view s, std::string_view pattern) {
  if (pattern.empty()) return 0;
  unsigned char first = pattern[0];
  // A first byte that is ASCII but no letter has no other case, so positions can be ruled out with
  // one comparison. For "</script" that skips the folding comparison wherever the byte is not an
  // opening angle bracket.
  bool exactFirst = first < 0x80 && !isLetter(first);
  for (size_t i = 0; i + pattern.size() <= s.size(); i++) {
    if (exactFirst && static_cast<unsigned char>(s[i]) != first) continue;
    if (base::EqualFold(s.substr(i, pattern.size()), pattern)) return static_cast<int64_t>(i);
  }
  return -1;
}

namespace {

// These values are stored in the low four bits of the state. Text must stay 0 to match the start
// state, and mStyle must stay last because larger values are reset to text.
enum : uint32_t { mText, mTag, mComment, mDouble, mSingle, mCData, mScript, mStyle };

bool tagNameByte(unsigned char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == ':'; }

}  // namespace

// Bits 0 to 3 of the state are the mode, bits 4 and 5 say whether the open tag is a script (1) or
// style (2) tag, and bits 16 and up carry the embedded lexer's state. The middle field is needed
// because attributes, possibly over several lines, stand between the tag name and the bracket that
// starts the content.
uint64_t markupLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  lexOut out{toks};
  uint32_t mode = state & 0xF, raw = (state >> 4) & 0x3;
  uint64_t inner = state >> 16;
  if (mode > mStyle) mode = mText;
  int64_t n = std::ssize(line), i = 0;
  while (i < n) {
    std::string_view rest = line.substr(i);
    unsigned char c = line[i];
    switch (mode) {
      case mText:
        if (rest.starts_with("<!--")) {
          out.add(i += 4, TokenComment);
          mode = mComment;
        } else if (rest.starts_with("<![CDATA[")) {
          out.add(i += 9, TokenString);
          mode = mCData;
        } else if (c == '<' && i + 1 < n && (line[i + 1] == '!' || line[i + 1] == '?')) {
          size_t e = line.find_first_of("> ", i + 2);
          out.add(i = orEnd(e, n), TokenMeta);
          mode = mTag;
        } else if (c == '<' && i + 1 < n && (line[i + 1] == '/' || identStart(line.substr(i + 1), ""))) {
          bool closing = line[i + 1] == '/';
          out.add(i += closing ? 2 : 1, TokenPunctuation);
          int64_t j = i;
          while (j < n && tagNameByte(line[j])) j++;
          std::string_view name = line.substr(i, j - i);
          out.add(i = j, TokenTag);
          // Without html_ the field stays as it is and no embedded content is entered from here. A
          // closing tag sets 0, so its bracket leads back to text.
          if (html_) raw = closing ? 0 : base::EqualFold(name, "script") ? 1 : base::EqualFold(name, "style") ? 2 : 0;
          mode = mTag;
        } else if (c == '&') {
          // At most 31 bytes may stand between the ampersand and the semicolon. If the semicolon
          // is missing, the ampersand alone becomes text and lexing resumes right after it.
          int64_t j = i + 1;
          while (j < n && j - i - 1 < 31 && (line[j] == '#' || isLetter(line[j]) || isDigit(line[j]) || line[j] == '_')) j++;
          if (j < n && line[j] == ';')
            out.add(i = j + 1, TokenEscape);
          else
            out.add(++i, TokenText);
        } else {
          // The search begins one byte on because the current byte may itself be an angle bracket
          // that opens no tag, as in "a < b"; searching from i would then stand still.
          size_t e = line.find_first_of("<&", i + 1);
          out.add(i = orEnd(e, n), TokenText);
        }
        break;
      case mTag:
        if (c == '>') {
          out.add(++i, TokenPunctuation);
          mode = raw == 1 ? mScript : raw == 2 ? mStyle : mText;
          raw = 0;
        } else if (rest.starts_with("/>")) {
          out.add(i += 2, TokenPunctuation);
          mode = mText;
          raw = 0;
        } else if (c == '"' || c == '\'') {
          out.add(++i, TokenString);
          mode = c == '"' ? mDouble : mSingle;
        } else if (c == '=') {
          out.add(++i, TokenOperator);
        } else if (c == ' ' || c == '\t' || c == '\r') {
          out.add(++i, TokenText);
        } else {
          size_t e = line.find_first_of(" \t\r=>/\"'", i + 1);
          out.add(i = orEnd(e, n), TokenAttribute);
        }
        break;
      case mComment:
      case mDouble:
      case mSingle:
      case mCData: {
        std::string_view close = mode == mComment ? "-->" : mode == mDouble ? "\"" : mode == mSingle ? "'" : "]]>";
        TokenKind kind = mode == mComment ? TokenComment : TokenString;
        size_t e = rest.find(close);
        if (e == npos) {
          out.add(i = n, kind);
        } else {
          out.add(i += e + close.size(), kind);
          // Comments and CDATA sections lie in text, while quoted values lie inside a tag, which
          // is still open after the closing quote.
          mode = mode == mComment || mode == mCData ? mText : mTag;
        }
        break;
      }
      default: {  // script or style content
        // The content ends at the closing tag in upper or lower case, even where the embedded
        // language would see it inside a string. The embedded lexer is given the part before it.
        int64_t b = indexFold(rest, mode == mScript ? "</script" : "</style");
        int64_t end = b < 0 ? n : i + b;
        const std::shared_ptr<const Tokenizer>& inner_t = mode == mScript ? script_ : style_;
        if (inner_t && end > i) {
          std::vector<Token> sub;
          // The embedded state is cut to 48 bits, the room left above bit 16.
          inner = inner_t->Tokenize(line.substr(i, end - i), inner, sub) & ((uint64_t{1} << 48) - 1);
          addShifted(out, sub, i);
        }
        // Covers what the embedded lexer left without a token, or the whole piece when there is no
        // lexer; if the end is already reached, add ignores it.
        out.add(i = end, TokenText);
        // The closing tag itself is not consumed here: the next round reads it in text mode. When
        // it stands at i nothing has moved, and the change of mode is what keeps the loop going.
        if (b >= 0) {
          inner = 0;
          mode = mText;
        }
        break;
      }
    }
  }
  if (mode != mScript && mode != mStyle) inner = 0;
  return mode | uint64_t{raw} << 4 | (inner & ((uint64_t{1} << 48) - 1)) << 16;
}

// --- Markdown ----------------------------------------------------------------------------

namespace {

// Layout of the Markdown state: bits 0 to 39 hold the fenced language's own state, 40 marks an
// open fence, 41 a tilde fence, 42 to 45 the fence length, 46 to 53 the language position, and 54
// an open HTML comment.
constexpr uint64_t bitFence = uint64_t{1} << 40;
constexpr uint64_t bitTilde = uint64_t{1} << 41;
constexpr int fenceLenShift = 42;
constexpr int fenceLangShift = 46;
constexpr uint64_t bitComment = uint64_t{1} << 54;
constexpr uint64_t innerMask = bitFence - 1;

bool mdEscapable(char c) {
  return std::string_view("\\`*_{}[]()#+-.!|<>~").find(c) != npos;
}

}  // namespace

// Colours spans from offset i to the end of the line and returns true when an HTML comment is
// still open there. Other spans must close on the same line; if they do not, their opening marks
// become text and lexing goes on behind them.
bool mdInline(std::string_view line, int64_t i, lexOut& out) {
  int64_t n = std::ssize(line);
  while (i < n) {
    unsigned char c = line[i];
    std::string_view rest = line.substr(i);
    if (c == '\\' && i + 1 < n && mdEscapable(line[i + 1])) {
      out.add(i += 2, TokenEscape);
    } else if (c == '`') {
      int64_t j = i;
      while (j < n && line[j] == '`') j++;
      // The closing run is searched with the same number of backticks, so a code span opened by
      // two may contain a single one.
      std::string run(j - i, '`');
      size_t close = line.find(run, j);
      if (close == npos)
        out.add(i = j, TokenText);
      else
        out.add(i = static_cast<int64_t>(close + run.size()), TokenCode);
    } else if (rest.starts_with("<!--")) {
      size_t close = line.find("-->", i + 4);
      if (close == npos) {
        out.add(n, TokenComment);
        return true;
      }
      out.add(i = static_cast<int64_t>(close) + 3, TokenComment);
    } else if (c == '<' && i + 1 < n && (line[i + 1] == '/' || identStart(line.substr(i + 1), ""))) {
      size_t gt = line.find('>', i + 1);
      if (gt == npos) {
        out.add(++i, TokenText);
      } else {
        std::string_view span = line.substr(i, gt + 1 - i);
        bool link = span.find("://") != npos || span.find('@') != npos;
        out.add(i = static_cast<int64_t>(gt) + 1, link ? TokenLink : TokenTag);
      }
    } else if (c == '[' || (c == '!' && i + 1 < n && line[i + 1] == '[')) {
      int64_t open = c == '!' ? i + 1 : i;
      size_t close = line.find(']', open + 1);
      if (close == npos) {
        out.add(i = open + 1, TokenText);
      } else {
        out.add(i = static_cast<int64_t>(close) + 1, TokenLink);
        // The target must follow the bracket directly. In "[a](b)" the link covers 0 to 3 and the
        // target 3 to 6; an unclosed target is left to the following rounds.
        if (i < n && (line[i] == '(' || line[i] == '[')) {
          size_t e = line.find(line[i] == '(' ? ')' : ']', i + 1);
          if (e != npos) out.add(i = static_cast<int64_t>(e) + 1, TokenString);
        }
      }
    } else if (c == '*' || c == '_' || c == '~') {
      int64_t j = i;
      while (j < n && line[j] == static_cast<char>(c)) j++;
      std::string_view run = line.substr(i, j - i);
      // Such a run cannot open a span: a single tilde, a run before a space or the line end, or an
      // underscore inside a word, which keeps snake_case plain.
      bool plain = (c == '~' && run.size() == 1) || j == n || line[j] == ' ' ||
                   (c == '_' && i > 0 && (isLetter(line[i - 1]) || isDigit(line[i - 1]) || line[i - 1] == '_'));
      size_t close = plain ? npos : line.find(run, j);
      if (close == npos || line[close - 1] == ' ') {
        out.add(i = j, TokenText);
      } else {
        TokenKind kind = c == '~' ? TokenDeleted : run.size() == 1 ? TokenEmphasis : TokenStrong;
        out.add(i = static_cast<int64_t>(close + run.size()), kind);
      }
    } else if (rest.starts_with("http://") || rest.starts_with("https://")) {
      size_t e = line.find_first_of(" )>", i);
      out.add(i = orEnd(e, n), TokenLink);
    } else if (c == '|') {
      out.add(++i, TokenPunctuation);
    } else {
      // The set holds the first bytes of the other branches, with h standing for http. A new
      // branch needs its first byte here, or plain text would run over it.
      size_t e = line.find_first_of("\\`<[!*_~h|", i + 1);
      out.add(i = orEnd(e, n), TokenText);
    }
  }
  return false;
}

namespace {

// The position + 1 of the named language in the table, 0 for none.
uint64_t languagePosition(std::string_view name) {
  std::shared_ptr<const Language> l = LanguageNamed(name);
  if (!l) return 0;
  const auto& all = Languages();
  // The position goes into the line state and is looked up again on later lines, so the order of
  // the table must not change between them.
  for (size_t k = 0; k < all.size(); k++)
    if (all[k] == l) return k + 1;
  return 0;
}

// Also true for an empty string, which lets a closing fence have nothing after it and forces the
// check for an empty rest in the heading test.
bool onlyOf(std::string_view s, std::string_view chars) { return s.find_first_not_of(chars) == npos; }

}  // namespace

// Tries the block forms in order and returns at the first match: open comment, open fence, new
// fence, heading, underline, rule. What remains is a paragraph, quote or list line, whose markers
// are coloured before mdInline takes the rest. An indent of four or more spaces turns off the
// forms from the new fence to the rule, and also the closing of a fence.
uint64_t markdownLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  lexOut out{toks};
  int64_t n = std::ssize(line);
  int64_t indent = static_cast<int64_t>(std::min(line.find_first_not_of(' '), line.size()));
  std::string_view rest = line.substr(indent);
  bool deep = indent > 3;

  if (state & bitComment) {
    size_t close = line.find("-->");
    if (close == npos) {
      out.add(n, TokenComment);
      return state;
    }
    out.add(static_cast<int64_t>(close) + 3, TokenComment);
    bool open = mdInline(line, static_cast<int64_t>(close) + 3, out);
    return open ? state | bitComment : state & ~bitComment;
  }

  if (state & bitFence) {
    char fc = state & bitTilde ? '~' : '`';
    size_t run = std::min(rest.find_first_not_of(fc), rest.size());
    // A closing fence must be at least as long as the opener, so three backticks inside a fence of
    // four are content. The length is stored as at most 15 to fit four bits.
    uint64_t need = (state >> fenceLenShift) & 0xF;
    if (!deep && run >= need && onlyOf(rest.substr(run), " \t\r\f\v")) {
      out.add(n, TokenPunctuation);
      return 0;
    }
    uint64_t k = (state >> fenceLangShift) & 0xFF;
    const auto& all = Languages();
    // The position comes from the state, so it is checked against the table before use. Without a
    // lexer the line is shown as plain code.
    if (k == 0 || k > all.size() || !all[k - 1]->Tokenizer) {
      out.add(n, TokenCode);
      return state;
    }
    size_t before = toks.size();
    uint64_t got = all[k - 1]->Tokenizer->Tokenize(line, state & innerMask, toks);
    // The fenced lexer appends to toks directly. If it adds nothing, as may happen on an empty
    // line, a token is pushed by hand because add would ignore an end at 0; otherwise add fills
    // the tail it left uncovered.
    if (toks.size() == before)
      toks.push_back({n, TokenText});
    else
      out.add(n, TokenText);
    // A state too wide for the 40 bits kept here is dropped: the next line starts afresh.
    return (state & ~innerMask) | (got > innerMask ? 0 : got);
  }

  if (!deep && (rest.starts_with("```") || rest.starts_with("~~~"))) {
    char fc = rest[0];
    size_t run = std::min(rest.find_first_not_of(fc), rest.size());
    std::string_view info = base::TrimSpace(rest.substr(run));
    // A backtick later on the line means an inline code span such as ```a```, not a fence. Tilde
    // fences have no such limit.
    if (fc == '`' && info.find('`') != npos) {
      return mdInline(line, 0, out) ? bitComment : 0;
    }
    out.add(indent + static_cast<int64_t>(run), TokenPunctuation);
    out.add(n, TokenTypeName);
    std::string_view name = info.substr(0, std::min(info.find_first_of(" \t{"), info.size()));
    uint64_t s = bitFence | (fc == '~' ? bitTilde : 0) | uint64_t{std::min<size_t>(run, 15)} << fenceLenShift;
    if (!name.empty()) s |= languagePosition(name) << fenceLangShift;
    return s;
  }
  if (!deep && rest.starts_with('#')) {
    size_t hashes = std::min(rest.find_first_not_of('#'), rest.size());
    // One to six hash signs need a blank or the line end after them, so #tag goes on to the inline
    // rules.
    if (hashes <= 6 && (hashes == rest.size() || rest[hashes] == ' ' || rest[hashes] == '\t')) {
      out.add(n, TokenHeading);
      return state;
    }
  }
  // Has to come before the list markers, or "- - -" would be read as a bullet. A single dash is
  // not enough, while a single equals sign is.
  if (!deep && !rest.empty() &&
      (onlyOf(rest, "=") || (rest.size() > 1 && onlyOf(rest, "- ") && std::count(rest.begin(), rest.end(), '-') >= 2))) {
    out.add(n, TokenHeading);
    return state;
  }
  if (!deep && rest.size() >= 3 && (onlyOf(rest, "* ") || onlyOf(rest, "_ "))) {
    out.add(n, TokenPunctuation);
    return state;
  }

  int64_t i = indent;
  out.add(i, TokenText);
  while (i < n && line[i] == '>') {
    out.add(++i, TokenPunctuation);
    while (i < n && line[i] == ' ') i++;
    out.add(i, TokenText);
  }
  if (i + 1 < n && (line[i] == '*' || line[i] == '+' || line[i] == '-') && line[i + 1] == ' ') {
    out.add(++i, TokenPunctuation);
  } else {
    int64_t j = i;
    while (j < n && j - i < 9 && isDigit(line[j])) j++;
    // For "12. x" the marker ends at 3, past the dot. More than nine digits make no list number,
    // since the byte after the ninth is then another digit.
    if (j > i && j + 1 < n && (line[j] == '.' || line[j] == ')') && line[j + 1] == ' ') out.add(i = j + 1, TokenPunctuation);
  }
  int64_t sp = i;
  while (sp < n && line[sp] == ' ') sp++;
  std::string_view box = line.substr(sp);
  if (box.starts_with("[ ] ") || box.starts_with("[x] ") || box.starts_with("[X] ")) {
    out.add(sp, TokenText);
    // The box is three bytes wide; the space after it is left for mdInline.
    out.add(i = sp + 3, TokenKeyword);
  }
  return mdInline(line, i, out) ? state | bitComment : state;
}

}  // namespace vexo::editor::detail
