// The regex engine's peers in process: RE2, and PCRE2 with its JIT. Both count every
// leftmost-first match from the end of the one before, an empty match stepping one byte on.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace benchpeers {

// With groups, every group's span is asked for, not only the whole match's.
inline int64_t countRE2(const RE2& re, const std::string& s, bool groups) {
  int n = groups ? re.NumberOfCapturingGroups() + 1 : 1;
  std::vector<re2::StringPiece> sub(static_cast<size_t>(n));
  int64_t count = 0;
  size_t at = 0;
  while (at <= s.size() && re.Match(s, at, s.size(), RE2::UNANCHORED, sub.data(), n)) {
    ++count;
    size_t end = static_cast<size_t>(sub[0].data() - s.data()) + sub[0].size();
    at = sub[0].empty() ? end + 1 : end;
  }
  return count;
}

struct pcre {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  explicit pcre(const std::string& p, uint32_t flags = PCRE2_UTF) {
    int err;
    PCRE2_SIZE off;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(), flags, &err, &off, nullptr);
    if (!code) std::abort();
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    data = pcre2_match_data_create_from_pattern(code, nullptr);
  }
  pcre(const pcre&) = delete;
  pcre& operator=(const pcre&) = delete;
  ~pcre() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
  int64_t count(const std::string& s) const {
    int64_t n = 0;
    size_t at = 0;
    while (at <= s.size() &&
           pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), at, 0, data, nullptr) > 0) {
      ++n;
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
      at = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    return n;
  }
};

}  // namespace benchpeers
