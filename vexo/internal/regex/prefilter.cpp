// The prefilter's scan: sixteen bytes at a time (32 for a literal where the processor has
// AVX2), the candidates for the first byte of a match and the candidates for the second,
// compared at once.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vexo/internal/regex/internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEXO_REGEX_AVX2 1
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

// Whether the literal may start at s[i]: its bytes that s holds from there are equal.
bool literalAt(std::string_view s, size_t i, const std::string& lit) {
  // A byte loop: most places differ within the first few bytes, and a call costs more.
  for (size_t j = 0, m = std::min(lit.size(), s.size() - i); j < m; ++j) {
    if (s[i + j] != lit[j]) return false;
  }
  return true;
}

#if defined(VEXO_REGEX_AVX2)
bool wideScan() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

__attribute__((target("avx2"), always_inline)) inline unsigned literalHits(const char* p, size_t k, __m256i f,
                                                                           __m256i g) {
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, f), _mm256_cmpeq_epi8(b, g))));
}

// The literal's scan 64 bytes a step: the first place it may start, or npos with i where
// the narrow scan goes on.
__attribute__((target("avx2"))) size_t nextLiteralWide(std::string_view s, size_t& i, const std::string& lit,
                                                       size_t k) {
  const size_t n = s.size();
  const __m256i f = _mm256_set1_epi8(lit[0]), g = _mm256_set1_epi8(lit[k]);
  for (; i + k + 64 <= n; i += 64) {
    const unsigned m0 = literalHits(s.data() + i, k, f, g), m1 = literalHits(s.data() + i + 32, k, f, g);
    if ((m0 | m1) == 0) continue;
    for (uint64_t m = m0 | uint64_t{m1} << 32; m; m &= m - 1) {
      size_t c = i + static_cast<size_t>(__builtin_ctzll(m));
      if (literalAt(s, c, lit)) return c;
    }
  }
  return std::string_view::npos;
}
#endif

// The first place at or after i where the literal may start.
size_t nextLiteral(std::string_view s, size_t i, const std::string& lit, size_t k) {
  const size_t n = s.size();
#if defined(VEXO_REGEX_AVX2)
  if (wideScan()) {
    if (size_t c = nextLiteralWide(s, i, lit, k); c != std::string_view::npos) return c;
  }
#endif
#if defined(__SSE2__)
  const __m128i f = _mm_set1_epi8(lit[0]), g = _mm_set1_epi8(lit[k]);
  auto hits = [&](size_t j) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j + k));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, g))));
  };
  // The places where both bytes agree, compared whole; false when none is the literal.
  auto check = [&](size_t j, unsigned m, size_t& out) {
    for (; m; m &= m - 1) {
      size_t c = j + static_cast<size_t>(__builtin_ctz(m));
      if (literalAt(s, c, lit)) return out = c, true;
    }
    return false;
  };
  size_t found;
  for (; i + k + 64 <= n; i += 64) {
    const unsigned m0 = hits(i), m1 = hits(i + 16), m2 = hits(i + 32), m3 = hits(i + 48);
    if ((m0 | m1 | m2 | m3) == 0) continue;
    if (check(i, m0, found) || check(i + 16, m1, found) || check(i + 32, m2, found) || check(i + 48, m3, found)) {
      return found;
    }
  }
  for (; i + k + 16 <= n; i += 16) {
    if (check(i, hits(i), found)) return found;
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == lit[0] && literalAt(s, i, lit)) return i;
  }
  return n;
}

}  // namespace

size_t Prefilter::Next(std::string_view s, size_t at) const {
  size_t n = s.size();
  if (at >= n) return n;
  if (lit.size() >= 2) return nextLiteral(s, at, lit, pairAt);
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
