/*
 * Checks how locale strings are mapped to data, preferences and names, and how the compressed
 * resources are unpacked. The wanted strings and counts come from the generated data, so they have
 * to be revised when that data changes. Keys and records are cached for the whole process and
 * shared by the tests, which is why some checks compare addresses instead of contents.
 */
#include "vexo/i18n/cldr.h"

#include <gtest/gtest.h>

#include <thread>

#include "vexo/i18n/cldr_data.h"

namespace vexo::i18n {
namespace {

std::string_view dataTag(std::string_view locale) { return keyOf(locale).dat().tag; }

TEST(Cldr, FirstWeekday) {
  struct Case {
    std::string_view locale;
    int want;
  };
  // A tag without a region uses its likely one, so en and pt start on Sunday. With no region at
  // all, as for xx and the empty string, the world's Monday applies. The value "monday" is not one
  // of the three-letter names and is ignored, and of two fw keywords the last one counts.
  const Case cases[] = {
      {"en-US", 0}, {"de-DE", 1}, {"ar-EG", 6}, {"dv-MV", 5}, {"de-DE-u-fw-sun", 0},
      {"xx", 1},    {"", 1},      {"en", 0},    {"pt", 0},    {"de-u-fw-monday", 1},
      {"en-US-u-fw-sat-fw-tue", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstWeekday(c.locale), c.want) << c.locale;
}

TEST(Cldr, HourCycle) {
  struct Case {
    std::string_view locale;
    int want;
  };
  // The cycles h11 and h12 count as 12, h23 and h24 as 24. The value "23" lacks its h, so German
  // keeps its default.
  const Case cases[] = {
      {"en-US", 12},         {"en-GB", 24},          {"fr-CA", 24}, {"en-IN", 12},
      {"de-u-hc-h12", 12},   {"en-US-u-hc-h23", 24}, {"ja-u-hc-h11", 12}, {"de-u-hc-23", 24},
      {"en-US-u-hc-h24", 24}, {"xx", 24},            {"ar", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(HourCycle(c.locale), c.want) << c.locale;
}

TEST(Cldr, DataLocale) {
  struct Case {
    std::string_view locale, data;
  };
  // For zh-TW and sr-ME the region implies another script than the bare language does, and the
  // data follows that script. A variant such as 1996 falls away along the chain, and en-XA, xx and
  // und end at English.
  const Case cases[] = {
      {"zh-TW", "zh-Hant"}, {"sr-ME", "sr-Latn-ME"}, {"en-XA", "en"},   {"xx", "en"},
      {"und", "en"},        {"de-AT-1996", "de-AT"},  {"es-MX", "es-MX"}, {"zh", "zh"},
      {"en-DE-u-fw-sun-hc-h12", "en-DE"}, {"pt-AO", "pt-AO"}, {"en-AT", "en-AT"},
  };
  for (const auto& c : cases) EXPECT_EQ(dataTag(c.locale), c.data) << c.locale;
  // Text that is no tag takes the data of "en" but no language or region of its own.
  EXPECT_EQ(keyOf("xx").lang, "");
  EXPECT_EQ(keyOf("xx").regionOrLikely(), "001");
  EXPECT_EQ(keyOf("en-DE-u-fw-sun-hc-h12").firstDay, 0);
  EXPECT_EQ(keyOf("en-DE-u-fw-sun-hc-h12").hourCycle, 'h');
  EXPECT_EQ(keyOf("ja").region, "JP");
  EXPECT_EQ(keyOf("ja").regionOrLikely(), "JP");
  // The same string must give the same object, not just an equal one.
  EXPECT_EQ(&keyOf("de-CH"), &keyOf("de-CH"));
}

TEST(Cldr, NumberingKeyword) {
  EXPECT_TRUE(keyOf("fa-u-nu-latn").latn);
  // The last nu decides, so arab takes back the earlier latn.
  EXPECT_FALSE(keyOf("fa-u-nu-latn-nu-arab").latn);
  EXPECT_FALSE(keyOf("fa").latn);
}

TEST(Cldr, ResolvedFields) {
  // The root is read through dataAt alone, without the dates resource, so the fields checked here
  // lie in the range from kFirstTableField to kLastTableField.
  const localeData& root = dataAt(0);
  EXPECT_EQ(root.v[191], "0123456789");
  EXPECT_EQ(root.v[194], "-");
  EXPECT_EQ(root.v[199], "NaN");
  EXPECT_EQ(root.v[200], "#,##0.###");
  EXPECT_EQ(root.v[201], "#,##0%");
  EXPECT_EQ(root.v[213], "1");
  const localeData& en = keyOf("en").dates();
  EXPECT_EQ(en.v[191], "0123456789");  // from the root
  EXPECT_EQ(en.v[192], ".");
  EXPECT_EQ(en.v[193], ",");
  EXPECT_EQ(en.v[173], "M/d/yy");
  EXPECT_EQ(en.v[177], "h:mm\u202fa");
  EXPECT_EQ(en.v[182], "{1} 'at' {0}");
  EXPECT_EQ(en.v[24], "January");
  EXPECT_EQ(en.v[93], "Sunday");
  EXPECT_EQ(en.v[186], "GMT{0}");
  EXPECT_EQ(en.v[189], "Coordinated Universal Time");
  EXPECT_EQ(keyOf("de-CH").dat().v[193], "'");
  EXPECT_EQ(keyOf("es").dat().v[213], "2");
  EXPECT_EQ(keyOf("pl").dat().v[213], "2");
  const localeData& fa = keyOf("fa").dat();
  EXPECT_EQ(fa.v[191], "\u06f0\u06f1\u06f2\u06f3\u06f4\u06f5\u06f6\u06f7\u06f8\u06f9");
  EXPECT_EQ(fa.v[202], "0123456789");
  EXPECT_EQ(keyOf("en").dat().v[202], "");
  const localeData& zh = keyOf("zh-Hant").dates();
  EXPECT_EQ(zh.v[130], "\u5348\u591c");
  EXPECT_EQ(zh.v[138], "\u51cc\u6668");
  // "ar" writes Latin digits by default and carries no second system; "ar-SA" writes Arabic
  // digits and carries the Latin system as the second.
  EXPECT_EQ(keyOf("ar").dat().v[202], "");
  EXPECT_EQ(keyOf("ar-SA").dat().v[191], "\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669");
  EXPECT_EQ(keyOf("ar-SA").dat().v[202], "0123456789");
  // Available formats of the skeleton list.
  EXPECT_EQ(en.v[214 + 59], "MMM d, y");  // yMMMd
}

TEST(Cldr, Autonyms) {
  struct Case {
    std::string_view tag, want;
  };
  // Names are found for the tag itself, then through its data locale, as zh-TW through zh-Hant.
  // Pseudo locales return their own tag in normal form. Both "not a tag" and tdf give an empty
  // string; tdf must not take the name of the English data it falls back to.
  const Case cases[] = {
      {"en", "English"},       {"en-GB", "British English"}, {"de", "Deutsch"},
      {"es-419", "espa\u00f1ol latinoamericano"}, {"zh-Hans", "\u7b80\u4f53\u4e2d\u6587"},
      {"zh-Hant", "\u7e41\u9ad4\u4e2d\u6587"}, {"ja", "\u65e5\u672c\u8a9e"},
      {"zh-TW", "\u7e41\u9ad4\u4e2d\u6587"}, {"en-XA", "en-XA"}, {"en_xa", "en-XA"},
      {"not a tag", ""}, {"de-AT-1996", "\u00d6sterreichisches Deutsch"}, {"af-ZA", "Afrikaans"},
      {"fr-CA-u-hc-h23", "fran\u00e7ais canadien"}, {"tdf", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Autonym(c.tag), c.want) << c.tag;
}

TEST(Cldr, RecordsAreSharedAcrossThreads) {
  std::vector<const localeData*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The threads race for the key, the record and the loading of its dates at once. Each writes
    // its own element of seen, so no lock is needed before the join.
    threads.emplace_back([&, i] { seen[i] = &keyOf("fr-CH").dates(); });
  }
  for (auto& t : threads) t.join();
  for (auto* d : seen) EXPECT_EQ(d, seen[0]);
  EXPECT_EQ(seen[0]->tag, "fr-CH");
}

TEST(Cldr, ResourcesInflate) {
  const tablesResource& t = loadTables();
  EXPECT_EQ(t.locales.size(), cldrdata::kLocaleCount);
  EXPECT_EQ(t.locales[1], "af");
  EXPECT_EQ(t.locales.back(), "zu");
  // String number 0 is the empty string.
  EXPECT_EQ(t.strings.at(0), "");
  const datesResource& d = loadDates();
  EXPECT_EQ(d.autonymKeys.size(), 534u);
  EXPECT_EQ(d.autonymKeys.size(), d.autonymStrings.size());
}

TEST(Cldr, BrokenStreamsAreErrors) {
  std::string good(reinterpret_cast<const char*>(cldrdata::kTables), cldrdata::kTablesSize);
  size_t size = 0;
  for (size_t s : cldrdata::kTablesSections) size += s;
  ASSERT_TRUE(inflateRaw(good, size).has_value());
  EXPECT_FALSE(inflateRaw(good.substr(0, good.size() / 2), size).has_value());  // truncated
  // The buffer is full before the stream ends.
  EXPECT_FALSE(inflateRaw(good, size - 1).has_value());                         // longer than said
  // The stream ends properly but one byte short, which the comparison of the sizes catches.
  EXPECT_FALSE(inflateRaw(good, size + 1).has_value());                         // shorter
  std::string corrupt = good;
  // The low bits of FF announce a block of the reserved type 3, which zlib rejects at once.
  corrupt[0] = static_cast<char>(0xFF);
  EXPECT_FALSE(inflateRaw(corrupt, size).has_value());
  EXPECT_FALSE(inflateRaw("", 10).has_value());
}

TEST(Cldr, WeekAndHourTables) {
  EXPECT_EQ(weekData("DE").firstDay, 1);
  EXPECT_EQ(weekData("DE").minDays, 4);
  EXPECT_EQ(weekData("MV").firstDay, 5);
  // ZZ has no entry of its own, so the values are those of region 001.
  EXPECT_EQ(weekData("ZZ").firstDay, 1);
  EXPECT_EQ(weekData("ZZ").minDays, 1);
  // The entry for language and region goes before the one for the region: French and English
  // differ within CA.
  EXPECT_EQ(preferredHour("fr", "CA"), 'H');
  EXPECT_EQ(preferredHour("en", "CA"), 'h');
  EXPECT_EQ(preferredHour("en", "001"), 'h');
  EXPECT_EQ(preferredHour("de", "ZZ"), 'H');
}

}  // namespace
}  // namespace vexo::i18n
