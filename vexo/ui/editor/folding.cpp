// Folding: which line ranges can be folded (the host highlighter's Folder, else import
// blocks, a bracket that ends the line, or indentation), the fold list the commands keep,
// and the carets kept out of hidden lines.
#include <algorithm>
#include <string>
#include <string_view>

#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/edit_internal.h"
#include "vexo/ui/editor/highlighter.h"

namespace vexo::editor {

namespace {

// Bounds how far foldable looks past a line for the next non-blank one, so the test stays cheap
// when the gutter repeats it per painted line.
constexpr int64_t kFoldableLook = 49;
constexpr int64_t kFoldUp = 10'000;

std::string_view trimBlanksRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool editor::startsFold(int64_t line) const {
  return std::any_of(folds.begin(), folds.end(), [line](const fold& f) { return f.start == line; });
}

// The result doesn't own anything: the local shared_ptr ends with this call, so the pointer lasts
// only as long as something else holds the highlighter. Null when there is no buffer or the
// highlighter is no Folder.
Folder* editor::folder() const {
  std::shared_ptr<Highlighter> h = view.buf ? view.buf->highlighter() : nullptr;
  return dynamic_cast<Folder*>(h.get());
}

int64_t editor::indentWidth(int64_t line) const { return visualWidth(view.text.Line(line), tabSize()); }

// Gives the byte column of an opening bracket that ends the line, blanks and a trailing line
// comment aside. For "f() { // note" the marker is found at 6, the text is cut to "f() {" and the
// result is column 4.
std::pair<int64_t, bool> editor::trailingOpener(int64_t line, std::string_view text) {
  const Language* lang = language();
  if (!lang) return {0, false};
  std::string_view s = trimBlanksRight(text);
  if (!lang->LineComment.empty()) {
    size_t at = s.rfind(lang->LineComment);
    if (at != std::string_view::npos) {
      const std::vector<lineToken>& toks = view.lineTokens(line, text);
      auto tok = std::find_if(toks.begin(), toks.end(),
                              [at](const lineToken& k) { return k.end > static_cast<int64_t>(at); });
      // The marker counts as a comment only if the token covering it has kind 11; otherwise, as
      // with a marker inside a string, the line stays whole.
      if (tok != toks.end() && tok->kind == 11) s = trimBlanksRight(s.substr(0, at));
    }
  }
  if (s.empty()) return {0, false};
  for (const BracketPair& p : lang->Brackets) {
    if (p.Open.size() == 1 && p.Open != "<" && p.Open[0] == s.back()) {
      return {static_cast<int64_t>(s.size()) - 1, true};
    }
  }
  return {0, false};
}

// A pattern match isn't enough: the token at the line's first byte must not be of kind 8 or 11,
// which keeps out "import os" inside a multi-line Python string. A line without tokens passes.
bool editor::isImport(const Language& lang, int64_t line) {
  if (!lang.Imports) return false;
  std::string s = view.text.Line(line);
  if (!lang.Imports->Find(s)) return false;
  const std::vector<lineToken>& toks = view.lineTokens(line, s);
  auto tok = std::find_if(toks.begin(), toks.end(), [](const lineToken& k) { return k.end > 0; });
  return tok == toks.end() || (tok->kind != 8 && tok->kind != 11);
}

int64_t editor::importEnd(int64_t line) {
  auto [col, ok] = trailingOpener(line, view.text.Line(line));
  if (!ok) return line;
  auto [open, close, found] = matchBracket(view.text.LineStart(line) + col);
  return found ? view.text.LineOf(close) : line;
}

// Answers only for the first line of an import block. The upward loop skips blanks and stops at
// the nearest line with text; if that is an import, or begins with the closing bracket of one, the
// block started earlier.
std::pair<int64_t, bool> editor::importsEnd(int64_t line) {
  const Language* lang = language();
  if (!lang || !lang->Imports || !isImport(*lang, line)) return {0, false};
  const rope::Text& t = view.text;
  for (int64_t up = line - 1; up >= 0; up--) {
    std::string s = t.Line(up);
    std::string_view rest = std::string_view(s).substr(leadingBlanks(s).size());
    if (rest.empty()) continue;
    if (isImport(*lang, up)) return {0, false};
    auto [open, close, found] = matchBracket(t.LineStart(up) + static_cast<int64_t>(s.size() - rest.size()));
    if (found && isImport(*lang, t.LineOf(open))) return {0, false};
    break;
  }
  int64_t end = importEnd(line);
  for (int64_t n = end + 1; n < t.LineCount(); n++) {
    if (blankLine(t.Line(n))) continue;
    if (!isImport(*lang, n)) break;
    // Moving n to the closing line as well stops the loop from testing the lines inside a
    // bracketed import. Since end changes only here, blank lines after the last import stay out of
    // the block.
    end = n = importEnd(n);
  }
  return {end, end > line};
}

std::pair<int64_t, bool> editor::foldEnd(int64_t line) {
  if (Folder* f = folder()) return f->FoldEnd(line);
  const rope::Text& t = view.text;
  int64_t last = t.LineCount() - 1;
  if (line < 0 || line >= last) return {0, false};
  if (auto [end, ok] = importsEnd(line); ok) return {end, true};
  std::string s = t.Line(line);
  if (blankLine(s)) return {0, false};
  if (auto [col, ok] = trailingOpener(line, s); ok) {
    auto [open, close, found] = matchBracket(t.LineStart(line) + col);
    if (found) {
      int64_t c = t.LineOf(close);
      // The closing line stays visible, so at least one line has to lie between. A matched bracket
      // settles the answer even when nothing can be folded; only an unmatched one falls through to
      // indentation.
      if (c > line + 1) return {c - 1, true};
      return {0, false};
    }
  }
  int64_t base = indentWidth(line), end = line;
  for (int64_t n = line + 1; n <= last; n++) {
    std::string l = t.Line(n);
    if (blankLine(l)) continue;
    if (visualWidth(l, tabSize()) <= base) break;
    end = n;
  }
  return {end, end > line};
}

// A quick test that can differ from foldEnd: without a Folder it takes an import block or a deeper
// next non-blank line as enough and doesn't look at brackets. Code that needs the range must still
// ask foldEnd.
bool editor::foldable(int64_t line) {
  if (view.syntax) {
    if (auto* f = dynamic_cast<Folder*>(view.syntax.get())) return f->FoldEnd(line).second;
  }
  const rope::Text& t = view.text;
  int64_t last = t.LineCount() - 1;
  if (line < 0 || line >= last || blankLine(t.Line(line))) return false;
  if (importsEnd(line).second) return true;
  int64_t own = indentWidth(line);
  for (int64_t n = line + 1; n <= std::min(last, line + kFoldableLook); n++) {
    std::string l = t.Line(n);
    if (blankLine(l)) continue;
    return visualWidth(l, tabSize()) > own;
  }
  return false;
}

bool editor::foldAt(int64_t offset) {
  int64_t b = view.text.LineOf(std::clamp<int64_t>(offset, 0, view.text.Len()));
  for (int64_t i = b; i >= std::max<int64_t>(0, b - kFoldUp + 1); i--) {
    if (i != b && startsFold(i)) continue;
    auto [end, ok] = foldEnd(i);
    // A block above that ends before line b is a sibling, not an enclosing range, so the climb
    // goes on.
    if (!ok || end < b || startsFold(i)) continue;
    folds.push_back({i, end});
    afterFold(i);
    return true;
  }
  return false;
}

// Every selection whose head is hidden becomes a caret at the end of the line to; merged
// when any moved, or always.
void editor::caretsOutOfFolds(const std::function<int64_t(int64_t)>& to, bool mergeAlways) {
  std::vector<lineSpan> hidden = hiddenSpans();
  const rope::Text& t = view.text;
  bool moved = false;
  for (sel& s : sels) {
    int64_t line = t.LineOf(s.head);
    auto span = std::find_if(hidden.begin(), hidden.end(),
                             [line](const lineSpan& h) { return h.from <= line && line <= h.to; });
    if (span == hidden.end()) continue;
    // Anchor and head both move, so a selection with a hidden head collapses even if its anchor is
    // on a visible line.
    s.anchor = s.head = t.LineEnd(to(span->from - 1));
    s.goal = -1;
    moved = true;
  }
  if (moved || mergeAlways) mergeSels(sels);
}

void editor::afterFold(int64_t line) {
  caretsOutOfFolds([line](int64_t) { return line; }, false);
}

void editor::moveOutOfFolds() {
  // Spans are merged, so the line before a span is visible.
  caretsOutOfFolds([](int64_t above) { return above; }, true);
}

bool editor::unfoldAt(int64_t offset, bool recursive) {
  int64_t b = view.text.LineOf(std::clamp<int64_t>(offset, 0, view.text.Len()));
  auto at = [b](const fold& f) { return f.start == b || (f.start < b && b <= f.end); };
  const fold* widest = nullptr;
  for (const fold& f : folds) {
    if (at(f) && f.end - f.start > 0 && (!widest || f.end - f.start > widest->end - widest->start)) widest = &f;
  }
  // Copied because widest points into folds, whose elements erase_if shifts while the predicate is
  // still running.
  fold w = widest ? *widest : fold{b, b};
  size_t before = folds.size();
  std::erase_if(folds, [&](const fold& f) {
    return at(f) || (recursive && widest && f.start >= w.start && f.end <= w.end);
  });
  return folds.size() != before;
}

std::pair<std::vector<fold>, std::vector<int64_t>> editor::foldRanges() {
  std::vector<fold> ranges;
  std::vector<int64_t> levels;
  std::vector<fold> stack;
  int64_t last = view.text.LineCount() - 1;
  for (int64_t n = 0; n < last; n++) {
    while (!stack.empty() && stack.back().end < n) stack.pop_back();
    // foldable misses a bracket block whose body isn't indented, hence the second test; foldEnd
    // then has the final say.
    if (!foldable(n) && !trailingOpener(n, view.text.Line(n)).second) continue;
    auto [end, ok] = foldEnd(n);
    if (!ok) continue;
    ranges.push_back({n, end});
    // The stack holds the ranges still open at line n, so its depth before the push is the
    // nesting. With {0, 8} open, {1, 4} and the later {6, 7} both get level 2.
    levels.push_back(static_cast<int64_t>(stack.size()) + 1);
    stack.push_back({n, end});
  }
  return {std::move(ranges), std::move(levels)};
}

// Replaces the whole fold list instead of adding to it; level 0 takes the ranges of all depths.
bool editor::foldLevel(int64_t level) {
  folds.clear();
  auto [ranges, levels] = foldRanges();
  for (size_t i = 0; i < ranges.size(); i++) {
    if (level == 0 || levels[i] == level) folds.push_back(ranges[i]);
  }
  moveOutOfFolds();
  return true;
}

bool editor::foldRecursive(int64_t offset) {
  if (!foldAt(offset)) return false;
  // Relies on foldAt having appended its fold last, and copies it because the pushes below may
  // reallocate the vector. Carets need no second pass: the inner ranges hide nothing that the
  // outer one doesn't.
  fold outer = folds.back();
  for (const fold& r : foldRanges().first) {
    if (r.start > outer.start && r.end <= outer.end && !startsFold(r.start)) folds.push_back(r);
  }
  return true;
}

// Unlike foldAt, this doesn't climb to an enclosing range: a line that starts nothing is left
// alone.
void editor::toggleFoldLine(int64_t line) {
  if (startsFold(line)) {
    std::erase_if(folds, [line](const fold& f) { return f.start == line; });
    return;
  }
  auto [end, ok] = foldEnd(line);
  if (!ok) return;
  folds.push_back({line, end});
  moveOutOfFolds();
}

bool editor::foldSelections() {
  for (const sel& s : sels) {
    auto [first, last] = lineSpanOf(s);
    // The selected lines are folded as they are, without asking foldEnd, so a fold needn't match
    // any block in the text.
    if (first < last) folds.push_back({first, last});
  }
  moveOutOfFolds();
  return true;
}

int64_t editor::firstImport() {
  const Language* lang = language();
  if (!lang || !lang->Imports) return -1;
  for (int64_t n = 0, count = view.text.LineCount(); n < count; n++) {
    if (isImport(*lang, n)) return n;
  }
  return -1;
}

}  // namespace vexo::editor
