// The tag service's tables, generated from the IANA subtag registry and CLDR (data.cpp). Each
// table is one string, split on first use.
#pragma once

#include <string_view>

namespace vexo::langtag::data {

// Sorted, space-separated lists of valid subtags: languages and variants lower case, scripts
// title case, regions upper case.
extern const std::string_view kLanguages;
extern const std::string_view kScripts;
extern const std::string_view kRegions;
extern const std::string_view kVariants;

// Space-separated "key:value" pairs sorted by key.
// Deprecated subtags (keys lower case) with their preferred values.
extern const std::string_view kLanguageAliases;
extern const std::string_view kScriptAliases;
extern const std::string_view kRegionAliases;
extern const std::string_view kVariantAliases;
// "language-extlang" → preferred language.
extern const std::string_view kExtlangAliases;
// Whole legacy tags (lower case) → preferred tag.
extern const std::string_view kTagAliases;
// Language → the script it is written in unless said otherwise.
extern const std::string_view kSuppressScripts;
// CLDR likely subtags: "lang", "lang-Script", "und-REGION", … → "lang-Script-REGION".
extern const std::string_view kLikelySubtags;
// "$name" → regions joined by "+".
extern const std::string_view kMatchVariables;

// CLDR language-matching rules in order, space separated, each
// "desired:supported:distance:oneway" with patterns of one to three subtags ("*" any,
// "$name" a region set, "$!name" its complement) and oneway 0 or 1.
extern const std::string_view kMatchRules;
extern const std::string_view kParadigmLocales;

}  // namespace vexo::langtag::data
