// Package-private pieces of the line lexers: the token writer, the configurable lexer and its
// settings, the special lexers of data, style, diff, markup and Markdown text, and the
// helpers they share with the rest of the editor.
//
// Sections: token writer · character helpers · configurable lexer · special lexers · language
// table helpers.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vexo/ui/editor/lexer.h"

namespace vexo::editor {
struct BracketPair;
}

namespace vexo::editor::detail {

// --- Token writer ------------------------------------------------------------------------

// The one rule every tokenizer writes through: a piece that ends at or before the last token
// (or at the line's start) adds nothing, a piece of the last token's kind extends it, anything
// else is a new token. Empty tokens would only make every reader skip them.
struct lexOut {
  std::vector<Token>& toks;
  void add(int64_t end, TokenKind kind) {
    if (end <= 0) return;
    if (!toks.empty()) {
      Token& last = toks.back();
      if (last.End >= end) return;
      if (last.Kind == kind) {
        last.End = end;
        return;
      }
    }
    toks.push_back({end, kind});
  }
};

// --- Character helpers -------------------------------------------------------------------

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isIdentByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// The first code point of s; U+FFFD when s is empty or starts with an invalid sequence.
char32_t firstRune(std::string_view s);
// Whether an identifier may begin at the start of the non-empty s: a letter or "_", an extra
// character other than "-" and ".", or a non-ASCII letter.
bool identStart(std::string_view s, std::string_view extra);
// Whether the first character of the non-empty s may continue an identifier.
bool identPart(std::string_view s, std::string_view extra);
// Where the variable starting with the "$" at line[i] ends: past "${…}", past one special
// character, or past the run of identifier bytes (i + 1 when there is none).
int64_t dollarEnd(std::string_view line, int64_t i);

// Word → kind, looked up with the identifier's text.
struct wordHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using wordTable = std::unordered_map<std::string, TokenKind, wordHash, std::equal_to<>>;
// A kind sets the kind of the words that follow; a string lists words split at blanks.
using wordArg = std::variant<TokenKind, std::string_view>;
wordTable words(std::initializer_list<wordArg> args);

// --- Configurable lexer ------------------------------------------------------------------

// One form of string literal. An empty close makes the opener alone one token of kind.
struct lexString {
  std::string open;
  std::string close;
  uint8_t escape = 0;  // 0: no escapes
  bool multiline = false;
  std::string interpOpen;  // opener of an embedded expression; empty: none
  std::string interpClose;
  std::string prefix;  // identifier that must stand right before open
  bool dollar = false;  // "$" variables inside are marked
  TokenKind kind = TokenString;
  bool doubled = false;  // the closer written twice stands for itself: C#'s @"a""b", SQL's 'it''s'
};

// How a language writes here-documents: the opener ("<<EOF", "<<~EOS", "<<<EOT") ends its
// line, the lines after it are text up to the line that holds the delimiter alone.
enum class hereDoc : uint8_t { none, shell, ruby, php };

// The settings-driven lexer of most languages. Its line state:
//   bits 0–7   mode: 0 code, 1–31 block comment (position + 1), 32–254 string form (position
//              + 32), 255 a here-document's body (with hereDocs set)
//   bits 8–15  nesting depth of the open block comment beyond its first level, modulo 256; in
//              a here-document: bit 8 its delimiter may be indented, bit 9 "$" variables show
//   bits 16–39 up to three frames of embedded expressions, innermost lowest; a frame is
//              (string position + 1) × 8 + the "{" opened inside it and not yet closed (0–7);
//              in a here-document a 24-bit hash of its delimiter
// The body of a here-document stays below bit 40, so a Markdown fence keeps it.
class lexer final : public Tokenizer {
 public:
  std::vector<std::string> lineComments;
  std::vector<std::pair<std::string, std::string>> blockComments;  // at most 31
  bool nestComments = false;
  std::vector<lexString> strings;  // at most 224; only the first 31 may interpolate
  wordTable words;
  bool foldCase = false;  // words holds lower-case words
  std::string identChars;
  bool capitalTypes = false;
  bool calls = false;
  bool keys = false;
  uint8_t decorator = 0;
  bool directives = false;
  bool regexps = false;
  bool variables = false;
  std::string operators;
  hereDoc hereDocs = hereDoc::none;
  bool digitQuotes = false;  // "'" between two digits continues a number (1'000)
  std::vector<std::string> notComments;  // texts a line-comment marker begins that are no comment
  // What index() gathers from strings, so that a line need not walk every form: the first
  // bytes of their openers and whether any has a prefix. A lexer not indexed walks them on
  // each line; one whose strings change afterwards must be indexed again.
  std::bitset<256> opens;
  bool prefixed = false;
  bool indexed = false;
  void index();

  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;

  struct scan;
  void code(scan& s) const;
  void inString(scan& s) const;
  void inComment(scan& s) const;
  // Enters the first form with this prefix whose opener stands at the scan position; false
  // when none does.
  bool stringStart(scan& s, std::string_view prefix) const;
  bool prefixes() const;
  bool startsComment(std::string_view s) const;
  // The end of a here-document opener at the scan position (recording its delimiter), or −1.
  int64_t hereDocStart(scan& s) const;
  // A line of a here-document's body, or the line that ends it.
  void inHereDoc(scan& s) const;
};

// The settings of a built-in language by its name, as its design text gives them; fatal for
// any other name.
lexer lexerSettings(std::string_view language);
// lexerSettings with what the text leaves out and real files need: here-documents, GraphQL's
// escaped block-string quotes, C++'s digit separators.
lexer languageLexer(std::string_view language);
// The commonest string form: quote on both sides, backslash escapes, one line.
lexString cString(std::string_view quote);

// --- Special lexers ----------------------------------------------------------------------

// toks with the bytes from … to of the line given kind, the rest unchanged, merged again.
std::vector<Token> relabel(const std::vector<Token>& toks, int64_t from, int64_t to, TokenKind kind);

// JSON: the configurable lexer, then string keys before ":" as properties. Same state.
class jsonLexer final : public Tokenizer {
 public:
  explicit jsonLexer(lexer l) : l_(std::move(l)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;

 private:
  lexer l_;
};

// TOML: the configurable lexer, then table headers and bare keys. Same state.
class tomlLexer final : public Tokenizer {
 public:
  explicit tomlLexer(lexer l) : l_(std::move(l)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;

 private:
  lexer l_;
};

// Whether the rest of a line holds a "{" before its first ";": a selector, not a declaration.
bool cssSelectorAhead(std::string_view rest);

// CSS, told apart by position and brace depth. State: bit 0 inside "/*", bits 8–15 depth.
class cssLexer final : public Tokenizer {
 public:
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;
};

// Unified and context diffs, one class per line. Inside a unified hunk the state counts the
// old (bits 0–19) and new (bits 20–39) lines still to come, so a removed "-- x" or an added
// "++i" is no file header.
uint64_t tokenizeDiff(std::string_view line, uint64_t state, std::vector<Token>& toks);

// The first offset of pattern in s under simple case folding, or −1.
int64_t indexFold(std::string_view s, std::string_view pattern);

// HTML and XML. State: bits 0–3 mode (0 text, 1 tag, 2 comment, 3 and 4 quoted value, 5
// CDATA, 6 script, 7 style), bits 4–5 the raw-text element a tag opens (1 script, 2 style),
// bits 16–63 the low 48 bits of the embedded tokenizer's state.
class markupLexer final : public Tokenizer {
 public:
  markupLexer(bool html, std::shared_ptr<const Tokenizer> script, std::shared_ptr<const Tokenizer> style)
      : html_(html), script_(std::move(script)), style_(std::move(style)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;

  bool html_;
  std::shared_ptr<const Tokenizer> script_;
  std::shared_ptr<const Tokenizer> style_;
};

// Markdown source, with fenced code lexed by the fence's language. State: bits 0–39 the
// fence language's state (dropped to 0 when it does not fit), bit 40 inside a fence, 41 a "~"
// fence, 42–45 the opening run's length (at most 15), 46–53 the language's position + 1,
// 54 inside an HTML comment from an earlier line.
class markdownLexer final : public Tokenizer {
 public:
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;
};

// Inline Markdown from offset i to the line's end; true when an HTML comment is left open.
bool mdInline(std::string_view line, int64_t i, lexOut& out);

// --- Language table helpers --------------------------------------------------------------

// The lower-case language name an alias stands for; other texts come back unchanged.
std::string_view languageAlias(std::string_view s);
// The three standard brackets, then each quote as a pair not closed in strings and comments.
std::vector<BracketPair> cAutoClose(const std::vector<std::string_view>& quotes);

}  // namespace vexo::editor::detail
