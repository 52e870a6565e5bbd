// Highlighting a Buffer incrementally: a Highlighter follows the Buffer's edits, advances its
// analysis in time-boxed slices between frames and hands out the tokens of any line. A
// language may bring its own (a full parser, say); otherwise the built-in token highlighter
// runs the language's line Tokenizer and keeps the state at the start of every line, so that
// after an edit only lines whose incoming state changed are lexed again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/lexer.h"
#include "vexo/ui/editor/selection.h"

namespace vexo::editor {

class Highlighter {
 public:
  virtual ~Highlighter() = default;
  // The text went from old to now by the changes.
  virtual void Edit(const Snapshot& old, const Snapshot& now, const std::vector<Change>& changes) = 0;
  // Makes lines up to toLine final, working about budget; true when done.
  virtual bool Highlight(int64_t toLine, std::chrono::nanoseconds budget) = 0;
  // The line's tokens appended to toks (its storage reused); exact is false while the line's
  // analysis is not final.
  virtual bool Tokens(int64_t line, std::string_view text, std::vector<Token>& toks) = 0;
};

// Optional interfaces the editor looks for on a Buffer's highlighter.
class Indenter {
 public:
  virtual ~Indenter() = default;
  // Indentation units a line break at the offset adds (negative removes); false: no opinion.
  virtual std::pair<int64_t, bool> IndentAfter(int64_t offset) = 0;
};
class Folder {
 public:
  virtual ~Folder() = default;
  // The last line a fold starting at the line hides; false: the line starts none.
  virtual std::pair<int64_t, bool> FoldEnd(int64_t line) = 0;
};
class SyntaxSelector {
 public:
  virtual ~SyntaxSelector() = default;
  virtual std::pair<Range, bool> Enclosing(int64_t start, int64_t end) = 0;
};
class BracketMatcher {
 public:
  virtual ~BracketMatcher() = default;
  struct Pair {
    Range Open, Close;
    bool Found = false;
  };
  virtual Pair EnclosingBrackets(int64_t start, int64_t end) = 0;
};

// The built-in highlighter over a line Tokenizer.
class tokenHighlighter final : public Highlighter {
 public:
  // Lines longer than this are left without colours (they are still lexed for the state).
  static constexpr size_t kPlainAbove = 10'000;
  // The clock is read once every this many lines.
  static constexpr int64_t kClockEvery = 64;

  tokenHighlighter(std::shared_ptr<const Tokenizer> t, Snapshot text, base::Clock& clock)
      : t_(std::move(t)), text_(std::move(text)), clock_(clock) {}

  void Edit(const Snapshot& old, const Snapshot& now, const std::vector<Change>& changes) override;
  bool Highlight(int64_t toLine, std::chrono::nanoseconds budget) override;
  bool Tokens(int64_t line, std::string_view text, std::vector<Token>& toks) override;
  // Edit with the lines of each change already known, as the Buffer's log keeps them.
  void editLines(const Snapshot& now, const changeList& list);

  // The state at the start of the line, and whether it is up to date.
  std::pair<uint64_t, bool> stateOf(int64_t line) const;
  int64_t frontier() const { return frontier_; }
  int64_t confirmed() const { return confirmed_; }
  int64_t dirty() const { return dirty_; }
  const std::vector<uint64_t>& states() const { return states_; }
  // Lines lexed by Highlight so far, for tests and benchmarks.
  int64_t lexed = 0;

 private:
  std::shared_ptr<const Tokenizer> t_;
  Snapshot text_;
  base::Clock& clock_;
  std::vector<uint64_t> states_{0};
  int64_t frontier_ = 1;
  int64_t confirmed_ = 1;
  int64_t dirty_ = -1;
  std::vector<Token> scratch_;
};

std::shared_ptr<tokenHighlighter> NewTokenHighlighter(std::shared_ptr<const Tokenizer> t,
                                                      Snapshot text,
                                                      base::Clock& clock = base::SystemClock());
// The language's own highlighter when it has a factory (wake repaints the Buffer's views),
// else a token highlighter over its Tokenizer; none for a language with neither.
std::shared_ptr<Highlighter> newHighlighter(const Language& l, const Snapshot& text,
                                            std::function<void()> wake,
                                            base::Clock& clock = base::SystemClock());
std::vector<Change> publicChanges(const changeList& list);

}  // namespace vexo::editor
