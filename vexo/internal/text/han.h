// Which runes of a paragraph get a locale of their own for font choice: runes of spans with a
// language, and Han and CJK punctuation in a language that does not write Han (those take the
// user's default locale, the empty language).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/text/text.h"

namespace vexo::text {

struct langRun {
  int64_t start = 0, end = 0;
  std::string lang;
  bool operator==(const langRun&) const = default;
};

bool writesHan(std::string_view tag);
bool isCJK(char32_t r);
std::vector<langRun> langRuns(std::span<const char32_t> runes, const std::string& lang,
                              std::span<const Span> spans);

}  // namespace vexo::text
