// What a word is for word-wise caret movement, double-click selection and word deletion.
// CJK ideographs and kana are words of one character each.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vexo::text {

// A letter, a decimal digit or the low line.
bool IsWordRune(char32_t r);
// A Han, Hiragana or Katakana word character (and the prolonged sound marks): a word alone.
bool StandsAlone(char32_t r);
bool WordBoundary(char32_t a, char32_t b);

// Grapheme and word boundaries of a rune sequence, kept for repeated queries. The sequence is
// referenced, not copied: it must outlive its use here unchanged.
class Boundaries {
 public:
  void Reset(std::span<const char32_t> runes);
  std::vector<int64_t> GraphemeOffsets() const;
  int64_t NextGrapheme(int64_t i) const;
  int64_t PrevGrapheme(int64_t i) const;
  int64_t NextWord(int64_t i) const;
  int64_t PrevWord(int64_t i) const;
  std::pair<int64_t, int64_t> WordAt(int64_t i) const;

 private:
  bool boundary(int64_t k) const;
  std::span<const char32_t> runes_;
  std::vector<int> graphemes_;
  bool reset_ = false;
};

}  // namespace vexo::text
