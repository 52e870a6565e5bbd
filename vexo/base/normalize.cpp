/*
 * Decomposes UTF-8 text into NFD and compares texts in that form. NFD collects decomposed runes in
 * a buffer, and flush sorts their combining marks and appends them to the output. ASCII and
 * invalid bytes flush the buffer first, since marks never move across them.
 */
#include "vexo/base/normalize.h"

#include <algorithm>
#include <vector>

#include "vexo/base/utf8.h"

namespace vexo::base {

namespace {

struct Decomposition {
  char32_t rune, first, second;
};
struct CombiningClassEntry {
  char32_t rune;
  uint8_t value;
};

#include "vexo/base/normalize_tables.inc"

constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

void decompose(char32_t r, std::vector<char32_t>& out) {
  if (r >= kSBase && r < kSBase + kSCount) {
    char32_t s = r - kSBase;
    // Hangul syllables are computed, not looked up: U+D55C has s = 10588, which gives 18, 0 and 4,
    // so U+1112, U+1161 and U+11AB.
    out.push_back(kLBase + s / kNCount);
    out.push_back(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount != 0) out.push_back(kTBase + s % kTCount);
    return;
  }
  // The binary search needs the table sorted by rune.
  auto it = std::lower_bound(std::begin(kDecompositions), std::end(kDecompositions), r,
                             [](const Decomposition& d, char32_t x) { return d.rune < x; });
  if (it == std::end(kDecompositions) || it->rune != r) {
    out.push_back(r);
    return;
  }
  // A table entry may itself decompose further, hence the recursion; a second of 0 marks a mapping
  // to a single rune.
  decompose(it->first, out);
  if (it->second != 0) decompose(it->second, out);
}

// Orders the non-starters of runes[from, end) by class, stably, and appends them all.
void flush(std::vector<char32_t>& runes, std::string& out) {
  for (size_t i = 0; i < runes.size();) {
    size_t j = i;
    while (j < runes.size() && CombiningClass(runes[j]) != 0) ++j;
    // Marks of equal class must keep their order, because swapping them would change the text.
    std::stable_sort(runes.begin() + static_cast<std::ptrdiff_t>(i), runes.begin() + static_cast<std::ptrdiff_t>(j),
                     [](char32_t a, char32_t b) { return CombiningClass(a) < CombiningClass(b); });
    // runes[i] is a starter here; without this step the loop would never advance.
    if (j == i) ++j;
    i = j;
  }
  for (char32_t r : runes) AppendRune(out, r);
  runes.clear();
}

}  // namespace

uint8_t CombiningClass(char32_t r) {
  auto it = std::lower_bound(std::begin(kCombiningClasses), std::end(kCombiningClasses), r,
                             [](const CombiningClassEntry& e, char32_t x) { return e.rune < x; });
  return it != std::end(kCombiningClasses) && it->rune == r ? it->value : 0;
}

std::string NFD(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::vector<char32_t> runes;
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) {
      // A starter with no decomposition: what came before is complete.
      flush(runes, out);
      out += s[0];
      s.remove_prefix(1);
      continue;
    }
    DecodedRune d = DecodeRune(s);
    // kRuneError also stands for a real U+FFFD, so only its exact three bytes count as valid.
    // Otherwise one byte is kept and decoding resumes at the next.
    if (d.rune == kRuneError && !(d.size == 3 && s.substr(0, 3) == "\xef\xbf\xbd")) {
      flush(runes, out);
      out += s[0];
      s.remove_prefix(1);
      continue;
    }
    decompose(d.rune, runes);
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  flush(runes, out);
  return out;
}

bool CanonicallyEqual(std::string_view a, std::string_view b) { return a == b || NFD(a) == NFD(b); }

}  // namespace vexo::base
