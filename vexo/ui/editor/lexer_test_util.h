// Test helpers of the lexers: tokens shown as "kind'text'" pieces, and lines lexed in turn.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/ui/editor/lexer.h"

namespace vexo::editor {

inline std::string kindName(TokenKind k) {
  static const char* names[] = {"text", "kw", "type", "fn", "var", "prop", "const", "num", "str",
                                "esc", "re", "com", "op", "punct", "tag", "attr", "meta", "head",
                                "em", "strong", "link", "code", "add", "del", "invalid"};
  return k < 25 ? names[k] : "?";
}

// "kind'text' kind'text' …"; whitespace-only text tokens are left out to keep tables short.
inline std::string show(std::string_view line, const std::vector<Token>& toks) {
  std::string out;
  int64_t start = 0;
  for (const Token& t : toks) {
    std::string_view text = line.substr(start, t.End - start);
    start = t.End;
    if (t.Kind == TokenText && text.find_first_not_of(" \t") == std::string_view::npos && !text.empty()) continue;
    if (!out.empty()) out += ' ';
    out += kindName(t.Kind) + "'" + std::string(text) + "'";
  }
  return out;
}

// Lexes lines in turn from state 0 and shows each; *end receives the last state.
inline std::vector<std::string> lexLines(const Tokenizer& t, const std::vector<std::string_view>& lines,
                                         uint64_t* end = nullptr) {
  std::vector<std::string> res;
  uint64_t st = 0;
  std::vector<Token> toks;
  for (std::string_view l : lines) {
    toks.clear();
    st = t.Tokenize(l, st, toks);
    res.push_back(show(l, toks));
  }
  if (end) *end = st;
  return res;
}

inline std::string lexOne(const Tokenizer& t, std::string_view line, uint64_t state = 0) {
  std::vector<Token> toks;
  t.Tokenize(line, state, toks);
  return show(line, toks);
}

// A line and how it should lex, shown as show() does.
struct lexCase {
  std::string_view line, want;
};

// Checks each case, every line lexed from state.
inline void expectLexes(const Tokenizer& t, uint64_t state, std::initializer_list<lexCase> cases) {
  for (const lexCase& c : cases) EXPECT_EQ(lexOne(t, c.line, state), c.want) << c.line;
}

}  // namespace vexo::editor
