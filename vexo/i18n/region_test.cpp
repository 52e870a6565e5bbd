/*
 * Runs FormatLocale over a table of regions and languages, from ordinary pairs to tags that do not
 * parse and values out of range.
 */
#include "vexo/i18n/region.h"

#include <gtest/gtest.h>

namespace vexo::i18n {
namespace {

TEST(Region, FormatLocale) {
  struct Case {
    Region r;
    std::string_view language, want;
  };
  // "de" has no region, so pt-BR keeps its own. "en-US-u-hc-h12" loses both its region and its
  // extension to the user's settings. Weekday 8 wraps to 1, Monday, and -1 to 6, Saturday.
  const Case cases[] = {
      {{"de-DE", 1, 24}, "en", "en-DE-u-fw-mon-hc-h23"},
      {{"en-US", 0, 12}, "zh-Hant", "zh-Hant-US-u-fw-sun-hc-h12"},
      {{"zh-TW", 0, 24}, "zh", "zh-Hans-TW-u-fw-sun-hc-h23"},
      {{"zh-TW", 0, 24}, "en", "en-TW-u-fw-sun-hc-h23"},
      {{"en-GB", 1, 0}, "fr", "fr-GB"},
      {{"de", 0, 12}, "pt-BR", "pt-BR-u-fw-sun-hc-h12"},
      {{"", 0, 12}, "pt-BR", "pt-BR-u-fw-sun-hc-h12"},
      {{"de-DE", 0, 0}, "en-XA", "en-DE"},
      {{"de-DE", 0, 0}, "not a tag", "en-DE"},
      {{"de-DE", 8, 24}, "en", "en-DE-u-fw-mon-hc-h23"},
      {{"de-DE", -1, 24}, "en", "en-DE-u-fw-sat-hc-h23"},
      {{"garbage!", 0, 0}, "de-AT-u-nu-latn", "de-AT"},
      {{"fr-CA", 0, 24}, "en-US-u-hc-h12", "en-CA-u-fw-sun-hc-h23"},
      {{"de-DE", 1, 13}, "en", "en-DE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.FormatLocale(c.language), c.want) << c.r.Locale << " " << c.language;
  }
}

}  // namespace
}  // namespace vexo::i18n
