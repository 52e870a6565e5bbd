// Fallback of locales along the CLDR parent locales.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexo::i18n {

// The parent locale ("en-001" for "en-GB"), or the empty string at the root.
std::string Parent(std::string_view text);

// Package-internal: the locale and its successive parents, at most 8 entries, none empty.
std::vector<std::string> chain(std::string_view text);

// Generated CLDR parent locales, sorted by child; an empty parent is the root.
struct ParentEntry {
  std::string_view child;
  std::string_view parent;
};
extern const ParentEntry kParentLocales[199];

}  // namespace vexo::i18n
