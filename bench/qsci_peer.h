// QScintilla (Qt 5, offscreen) as the code editor's peer: one editor widget over a file,
// highlighted as JavaScript in DejaVu Sans Mono 13 px with line numbers, folding, the caret
// line and brace matching on, as the editor on screen shows them. Positions are bytes, as the
// Buffer's are. Without QScintilla at build time, qsciPeer::Open returns nothing and the
// benchmarks skip their peer rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace benchpeers {

class qsciPeer {
 public:
  virtual ~qsciPeer() = default;
  // The widget (w × h) with the file read in and its first frame painted; none without
  // QScintilla or when the file cannot be read. Creates the application on first use.
  static std::unique_ptr<qsciPeer> Open(const std::string& path, bool wrap, int w, int h);
  // Creates the application alone, so that what it allocates is not counted as the open's.
  static bool Start();

  // Paints what the last change invalidated; false when nothing was painted.
  virtual bool Paint() = 0;
  // Caret to the byte offset, scrolled into view as a jump does.
  virtual void GoTo(int64_t pos) = 0;
  // One key press typing the ASCII character at the caret.
  virtual void Type(char c) = 0;
  virtual int64_t Length() = 0;
  virtual std::string Range(int64_t start, int64_t end) = 0;
  virtual std::pair<int64_t, int64_t> Selection() = 0;
  // The first match from the caret onwards (wrapping), selected; its range or (-1, -1).
  virtual std::pair<int64_t, int64_t> FindFirst(const std::string& query, bool re, bool cs, bool wo) = 0;
  virtual std::pair<int64_t, int64_t> FindNext() = 0;
  // Whether the caret's row is within the view's height.
  virtual bool CaretShown() = 0;
};

}  // namespace benchpeers
