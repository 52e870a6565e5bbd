// The text store of one text field: the text with one record per paragraph, kept either as a
// plain string (every field the element API makes) or as a rope root taken from a snapshot of
// a shared TextBuffer. Positions are runes; UTF-16 units serve the input-method boundary.
// Also here: the field's grapheme cache and the paragraph height index of text areas.
//
// Index: buffer, graphemes, heights.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/rope/text_buffer.h"
#include "vexo/internal/text/text.h"

namespace vexo::ui::detail {

// What a text area keeps for a block of text it lays out as one (a paragraph, or a piece of a
// long one): the layout, the composition and styled-range spans it was made with, and the
// measured height.
struct blockCache {
  std::shared_ptr<const text::Layout> layout;
  std::string compose;
  std::string spans;
  float h = 0;  // measured height; 0 not measured
};

// A piece of a paragraph too long to lay out whole: where it starts within the paragraph.
struct piece {
  int64_t rune = 0, byte = 0;
  blockCache cache;
};

// One paragraph: where it starts (plain mode only) and the caches a text area keeps for it.
// The buffer clears the caches of the paragraphs an edit touches and never reads them.
struct paragraph {
  int64_t rune = 0, byte = 0, units = 0;
  blockCache cache;
  // The pieces a text area lays a long paragraph out in; none while it lays it out whole.
  std::shared_ptr<std::vector<piece>> pieces;
};

// What a replacement touched: the first paragraph, the old records of the touched paragraphs
// and the number of paragraphs that now cover the region; and the replacement itself, in runes
// and bytes from the start of the text.
struct replaced {
  int64_t first = 0;
  std::vector<paragraph> old;
  int64_t count = 1;
  int64_t at = 0, removed = 0, inserted = 0;
  int64_t atByte = 0, removedBytes = 0, insertedBytes = 0;
};

// The byte length of the longest start of text[0, b) that ends on a grapheme boundary, found
// among the 64 runes before b (text must hold the rune at b, if any); the start of those runes
// when none of them begins a grapheme.
size_t graphemeCut(std::string_view text, size_t b);

// UTF-16 length of UTF-8 text: runes, plus one for every rune above U+FFFF.
int64_t countUnits(std::string_view s);

// ============================================================================================
// buffer
// ============================================================================================
class buffer {
 public:
  buffer() { set({}); }

  void set(std::string_view text);
  void setSnapshot(const rope::TextSnapshot& snap);

  std::string string() const;
  // The text itself, in plain mode only.
  std::string_view plain() const { return s_; }
  // Whether the text is s, without a copy of it in plain mode.
  bool holds(std::string_view s) const;
  int64_t byteLen() const;
  int64_t len() const { return n_; }
  int64_t unitLen() const { return units_; }
  int64_t paraCount() const { return static_cast<int64_t>(paras.size()); }

  int64_t start(int64_t p) const;
  // The byte where paragraph p starts, and the byte just before its newline.
  int64_t startByte(int64_t p) const;
  int64_t endByte(int64_t p) const;
  // Where paragraph p + 1 starts, as (rune, byte); (n, byte length) for the last paragraph.
  std::pair<int64_t, int64_t> next(int64_t p) const;
  // The offset just before the paragraph's newline.
  int64_t end(int64_t p) const;
  int64_t para(int64_t r) const;
  int64_t byteOf(int64_t r) const;
  std::string slice(int64_t a, int64_t b) const;
  // The text's bytes [a, b).
  std::string bytes(int64_t a, int64_t b) const;
  std::string text(int64_t p) const;
  int64_t utf16At(int64_t r) const;
  int64_t runeAtUTF16(int64_t u) const;
  char32_t runeAt(int64_t r) const;

  replaced replace(int64_t a, int64_t b, std::string_view text);

  int64_t nextWord(int64_t r) const { return wordStep(r, 1); }
  int64_t prevWord(int64_t r) const { return wordStep(r, -1); }
  std::pair<int64_t, int64_t> wordAt(int64_t r) const;

  // Zeroes the text's storage and lets it go (password fields, when cleared).
  void wipe();

  bool indexed() const { return indexed_; }
  // Set for password fields: a change overwrites the storage it leaves behind.
  bool secret = false;
  const rope::NodePtr& root() const { return root_; }
  uint64_t version = 0;
  std::vector<paragraph> paras;

 private:
  // The rune starting at a byte offset, and the one ending there.
  base::DecodedRune decodeAt(int64_t byte) const;
  base::DecodedRune decodeBefore(int64_t byte) const;
  void sizeRecords(size_t count);
  int64_t wordStep(int64_t r, int dir) const;

  std::string s_;
  int64_t n_ = 0, units_ = 0;
  bool indexed_ = false;
  rope::NodePtr root_;
};

// ============================================================================================
// graphemes: the grapheme boundaries around a position of one paragraph, for caret steps
// ============================================================================================
struct graphemes {
  std::vector<char32_t> runes;  // from offset start, in paragraph para
  std::vector<int> bounds;
  int64_t para = -1, start = 0;
  uint64_t version = 0;
  bool valid = false;

  // Loads the runes of paragraph p around offset r (all of a short paragraph) unless held;
  // returns the offset of the first.
  int64_t of(const buffer& b, int64_t p, int64_t r);
  int64_t next(const buffer& b, int64_t r);
  int64_t prev(const buffer& b, int64_t r);
};

// ============================================================================================
// heights: a Fenwick tree over paragraph heights, with unmeasured paragraphs counted apart
// ============================================================================================
class heights {
 public:
  void reset(const std::vector<paragraph>& paras);
  // Rebuilds the trees over n entries, the height of entry i being h[i] (0: not measured).
  void reset(const std::vector<float>& h);
  // The top of paragraph p; top(P) is the whole height.
  double top(int64_t p) const;
  void add(int64_t p, double dh, int32_t dn);
  // (sum of measured heights, count of unmeasured paragraphs).
  std::pair<double, int64_t> totals() const;
  // The paragraph whose extent holds y.
  int64_t at(double y) const;
  int64_t size() const { return static_cast<int64_t>(measured_.size()) - 1; }

  double est = 0;

 private:
  template <typename F>
  void resetWith(size_t n, F hOf);
  std::vector<double> measured_{0};
  std::vector<int32_t> unknown_{0};
};

}  // namespace vexo::ui::detail
