/*
 * Finds where words and graphemes begin and end in a rune sequence. Reset computes the grapheme
 * offsets once and keeps a view of the runes; the queries then binary-search those offsets or scan
 * the runes with the pairwise word test. Offsets lie between runes, so a boundary at k separates
 * rune k - 1 from rune k.
 */
#include "vexo/internal/text/words.h"

#include <algorithm>

#include "vexo/base/unicode.h"
#include "vexo/internal/segment/segment.h"

namespace vexo::text {

bool IsWordRune(char32_t r) {
  if (r < 0x100) {
    return (r >= '0' && r <= '9') || r == '_' || base::IsLetter(r);
  }
  return base::IsLetter(r) || base::IsDigit(r);
}

bool StandsAlone(char32_t r) {
  if (r < 0x2E80) return false;
  // Unicode gives both marks the Common script, so the script test below would miss them.
  if (r == 0x30FC || r == 0xFF70) return true;
  if (!IsWordRune(r)) return false;
  using S = base::Script;
  S s = base::ScriptOf(r);
  return s == S::Han || s == S::Hiragana || s == S::Katakana;
}

bool WordBoundary(char32_t a, char32_t b) {
  return IsWordRune(a) != IsWordRune(b) || StandsAlone(a) || StandsAlone(b);
}

void Boundaries::Reset(std::span<const char32_t> runes) {
  runes_ = runes;
  segment::Graphemes(runes, graphemes_);
  reset_ = true;
}

std::vector<int64_t> Boundaries::GraphemeOffsets() const {
  if (!reset_) return {};
  return {graphemes_.begin(), graphemes_.end()};
}

int64_t Boundaries::NextGrapheme(int64_t i) const {
  auto it = std::upper_bound(graphemes_.begin(), graphemes_.end(), i);
  return it == graphemes_.end() ? static_cast<int64_t>(runes_.size()) : *it;
}

int64_t Boundaries::PrevGrapheme(int64_t i) const {
  auto it = std::lower_bound(graphemes_.begin(), graphemes_.end(), i);
  return it == graphemes_.begin() ? 0 : *std::prev(it);
}

// Needs 0 < k < runes_.size(); the scans check this before they call.
bool Boundaries::boundary(int64_t k) const { return WordBoundary(runes_[k - 1], runes_[k]); }

int64_t Boundaries::NextWord(int64_t i) const {
  const auto n = static_cast<int64_t>(runes_.size());
  if (i < 0) i = 0;
  while (i < n && !IsWordRune(runes_[i])) i++;
  if (i >= n) return i;
  // Steps off the word's first rune; otherwise the scan would stop where it began.
  i++;
  while (i < n && !boundary(i)) i++;
  return i;
}

int64_t Boundaries::PrevWord(int64_t i) const {
  const auto n = static_cast<int64_t>(runes_.size());
  if (i > n) i = n;
  while (i > 0 && !IsWordRune(runes_[i - 1])) i--;
  if (i <= 0) return i;
  int64_t k = i - 1;
  while (k > 0 && !boundary(k)) k--;
  return k;
}

std::pair<int64_t, int64_t> Boundaries::WordAt(int64_t i) const {
  const auto n = static_cast<int64_t>(runes_.size());
  if (n == 0) return {0, 0};
  // An offset at or past the end picks the last rune, which needs n > 0.
  const int64_t j = std::clamp<int64_t>(i, 0, n - 1);
  int64_t start = j;
  while (start >= 1 && runes_[start - 1] != U'\n' && !boundary(start)) start--;
  if (runes_[j] == U'\n') return {start, j};
  int64_t end = j + 1;
  while (end < n && runes_[end] != U'\n' && !boundary(end)) end++;
  return {start, end};
}

}  // namespace vexo::text
