// Locale strings: BCP 47 tags or POSIX locale names, turned into one canonical form, matched
// against the languages a catalog offers, and asked for their writing direction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/langtag/tag.h"

namespace vexo::i18n {

// The canonical tag of a locale string (such as "sr-Latn-RS" for "sr_RS@latin"), or the empty
// string when the text is not a language.
std::string Normalize(std::string_view text);

// The offered string, exactly as given, that best serves the preferred locales (earlier ones
// first), or the empty string when none serves them with high confidence.
std::string Match(const std::vector<std::string>& preferred, const std::vector<std::string>& offered);

// Whether the locale's script, written or likely, is written right to left.
bool Direction(std::string_view text);

// The base language of a locale ("zh" for "zh-Hant-TW"), or the empty string.
std::string Base(std::string_view text);

// Package-internal.

// The tag behind every operation here; none when the text is not a language.
std::optional<langtag::Tag> parse(std::string_view text);

// The tag cut before its first singleton subtag ("en-US-u-ca-gregory" gives "en-US").
std::string stripExtensions(std::string_view tag);

}  // namespace vexo::i18n
