// Line lexing: a Tokenizer colours one line at a time, given the 64-bit state that the line
// before it ended in, and returns the state at its own end. 0 is the state at the start of a
// document; what a state means beyond that is the tokenizer's own business.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "vexo/ui/editor/token.h"

namespace vexo::editor {

// One token: it runs from the previous token's End (0 for the first) to its own End, in bytes
// of the line. Ends rise strictly and neighbours never share a kind.
struct Token {
  int64_t End = 0;
  TokenKind Kind = TokenText;
  friend bool operator==(const Token&, const Token&) = default;
};

class Tokenizer {
 public:
  virtual ~Tokenizer() = default;
  // Appends the tokens of line (without its line break) to toks and returns the state at its
  // end. Callers reuse toks from line to line, cleared; the last token already in it still
  // takes part in merging. One tokenizer serves any number of callers at once.
  virtual uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const = 0;
};

// A plain function used as a Tokenizer.
class TokenizerFunc final : public Tokenizer {
 public:
  using Func = std::function<uint64_t(std::string_view, uint64_t, std::vector<Token>&)>;
  explicit TokenizerFunc(Func f) : f_(std::move(f)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override {
    return f_(line, state, toks);
  }

 private:
  Func f_;
};

}  // namespace vexo::editor
