// The prefilter's scan: sixteen bytes at a time, the candidates for the first byte of a match
// and the candidates for the second, compared at once.
#include <cstring>

#include "vexo/internal/regex/internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo::regex::detail {

namespace {

bool prefilterHas(const std::string& set, char c) { return set.find(c) != std::string::npos; }

#if defined(__SSE2__)
// Bytes of s equal to one of the (up to four) bytes of set, as a vector mask.
struct byteSet {
  __m128i v[4];
  explicit byteSet(const std::string& set) {
    for (size_t k = 0; k < 4; ++k) v[k] = _mm_set1_epi8(set[k < set.size() ? k : 0]);
  }
  __m128i in(__m128i x) const {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v[0]), _mm_cmpeq_epi8(x, v[1])),
                        _mm_or_si128(_mm_cmpeq_epi8(x, v[2]), _mm_cmpeq_epi8(x, v[3])));
  }
};
#endif

}  // namespace

size_t Prefilter::Next(std::string_view s, size_t at) const {
  size_t n = s.size();
  if (at >= n) return n;
  if (second.empty() && first.size() == 1) {
    const void* p = std::memchr(s.data() + at, first[0], n - at);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - s.data()) : n;
  }
  size_t i = at;
#if defined(__SSE2__)
  if (first.size() == 1 && second.size() == 1) {
    // One byte pair, the common case of a pattern that starts with a literal: two compares
    // a block instead of eight, four blocks a step so that most steps take one branch.
    const __m128i f0 = _mm_set1_epi8(first[0]), g0 = _mm_set1_epi8(second[0]);
    auto hits = [&](size_t j) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j + 1));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(b, g0))));
    };
    for (; i + 65 <= n; i += 64) {
      const unsigned m0 = hits(i), m1 = hits(i + 16), m2 = hits(i + 32), m3 = hits(i + 48);
      if ((m0 | m1 | m2 | m3) == 0) continue;
      if (m0) return i + static_cast<size_t>(__builtin_ctz(m0));
      if (m1) return i + 16 + static_cast<size_t>(__builtin_ctz(m1));
      if (m2) return i + 32 + static_cast<size_t>(__builtin_ctz(m2));
      return i + 48 + static_cast<size_t>(__builtin_ctz(m3));
    }
    for (; i + 17 <= n; i += 16) {
      if (const unsigned m = hits(i)) return i + static_cast<size_t>(__builtin_ctz(m));
    }
  }
  byteSet f(first);
  if (second.empty()) {
    for (; i + 16 <= n; i += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      if (int mask = _mm_movemask_epi8(f.in(a))) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  } else {
    byteSet g(second);
    for (; i + 17 <= n; i += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 1));
      if (int mask = _mm_movemask_epi8(_mm_and_si128(f.in(a), g.in(b)))) {
        return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      }
    }
  }
#endif
  for (; i < n; ++i) {
    if (prefilterHas(first, s[i]) && (second.empty() || i + 1 == n || prefilterHas(second, s[i + 1]))) return i;
  }
  return n;
}

}  // namespace vexo::regex::detail
