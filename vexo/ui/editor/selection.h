// Selections and the text motions that caret movement, word selection and deletion rest on:
// grapheme steps, word and subword steps, and the word around an offset. Motions read code
// points through the rope one at a time, stop at the first boundary and never look past the
// text; offsets outside it are safe.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/rope/text.h"

namespace vexo::editor {

struct Selection {
  int64_t Anchor = 0;
  int64_t Head = 0;  // the caret
  int64_t Start() const { return Anchor < Head ? Anchor : Head; }
  int64_t End() const { return Anchor < Head ? Head : Anchor; }
  bool Empty() const { return Anchor == Head; }
  friend bool operator==(const Selection&, const Selection&) = default;
};

// The controller's selection. The primary one of a list has the highest id (the first of
// equal ones): ids only grow, so it is the newest.
struct sel {
  int64_t anchor = 0;
  int64_t head = 0;
  float goal = -1;  // the x that vertical motions aim for; −1 for none
  int64_t id = 0;
  int64_t start() const { return anchor < head ? anchor : head; }
  int64_t end() const { return anchor < head ? head : anchor; }
  bool empty() const { return anchor == head; }
  friend bool operator==(const sel&, const sel&) = default;
};

// A byte range, End excluded.
struct Range {
  int64_t Start = 0;
  int64_t End = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// Sorted by position, overlapping ones and carets touching another merged; the primary
// selection survives every merge. Reorders and reuses the list.
void mergeSels(std::vector<sel>& sels);

// Character classes of the word motions.
enum : int { classSpace = 0, classOther = 1, classWord = 2 };
// wordChars: UTF-8 code points that count as word characters besides letters, digits and "_".
int classOf(char32_t r, std::string_view wordChars);
// Two neighbouring word code points that are still separate words (a Han ideograph, a kana).
bool apart(int cls, char32_t left, char32_t right);

int64_t wordRight(const rope::Text& t, int64_t offset, std::string_view wordChars, bool subword);
int64_t wordLeft(const rope::Text& t, int64_t offset, std::string_view wordChars, bool subword);
// Moving right between a and b; q is the offset after b.
bool subwordBreak(char32_t a, char32_t b, const rope::Text& t, int64_t q);
bool subwordBreakBack(char32_t a, char32_t b);
// The run of one class around the offset, within its line: a word, blanks or punctuation.
std::pair<int64_t, int64_t> wordAt(const rope::Text& t, int64_t offset,
                                   std::string_view wordChars);

// Clusters as the editor steps over them: marks, variation selectors, skin tones and tags
// extend, a joiner takes the next code point, regional indicators pair, "\r\n" is one.
int64_t graphemeRight(const rope::Text& t, int64_t offset);
int64_t graphemeLeft(const rope::Text& t, int64_t offset);
int64_t regionalBefore(const rope::Text& t, int64_t offset);
bool extends(char32_t r);

}  // namespace vexo::editor
