// ICU's LocaleMatcher over the updater's language keys, for the tags on standard input (one a
// line): prints "tag<TAB>best key" with English as the default. Test-only; built and run by
// make_rows.sh.
#include <unicode/localematcher.h>
#include <unicode/locid.h>

#include <iostream>
#include <string>
#include <vector>

int main() {
  const char* keys[] = {"en", "de", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt-BR", "ru", "tr", "uk", "zh-Hans", "zh-Hant"};
  UErrorCode status = U_ZERO_ERROR;
  std::vector<icu::Locale> supported;
  for (const char* k : keys) supported.push_back(icu::Locale::forLanguageTag(k, status));
  icu::LocaleMatcher::Builder builder;
  for (const auto& l : supported) builder.addSupportedLocale(l);
  builder.setDefaultLocale(&supported[0]);
  icu::LocaleMatcher matcher = builder.build(status);
  if (U_FAILURE(status)) return 1;
  std::string tag;
  while (std::getline(std::cin, tag)) {
    UErrorCode s = U_ZERO_ERROR;
    icu::Locale desired = icu::Locale::createCanonical(tag.c_str());
    const icu::Locale* best = matcher.getBestMatch(desired, s);
    std::string out = "en";
    if (U_SUCCESS(s) && best) {
      UErrorCode t = U_ZERO_ERROR;
      out = best->toLanguageTag<std::string>(t);
    }
    std::cout << tag << '\t' << out << '\n';
  }
  return 0;
}
