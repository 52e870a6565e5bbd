/*
 * Checks formatted dates and chosen patterns against fixed expectations, mostly for one moment,
 * kEve, on a wall clock at UTC+1. The helper styles passes date and time styles and sk passes a
 * skeleton; both go through FormatDate and so through the shared cache. Other tests call
 * parsePattern and parsePeriodRules directly, feed in values out of range, and let threads race
 * for the same locales.
 */
#include "vexo/i18n/date.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vexo/i18n/number.h"
#include "vexo/i18n/region.h"

namespace vexo::i18n {
namespace {

using namespace std::chrono;

// Takes the fields as wall clock time in the zone and subtracts the offset: 15:04 at 3600 seconds
// east becomes 14:04 UTC.
ZonedTime at(int y, unsigned m, unsigned d, int hh, int mm, int ss, int ms, Zone z) {
  sys_days date = year(y) / month(m) / day(d);
  auto local = date + hours(hh) + minutes(mm) + seconds(ss) + milliseconds(ms);
  return ZonedTime::At(local - seconds(z.OffsetSeconds), z);
}

const Zone kCET{3600, "CET", false};
const Zone kUTC{0, "UTC", true};
// 31 December 2024, 15:04:05.678 at UTC+1.
const ZonedTime kEve = at(2024, 12, 31, 15, 4, 5, 678, kCET);

std::string styles(std::string_view locale, Style d, Style t, int hc = 0, const ZonedTime& when = kEve) {
  return FormatDate(locale, when, {.Date = d, .Time = t, .HourCycle = hc});
}
// Both styles stay None, as the skeleton is ignored otherwise.
std::string sk(std::string_view locale, std::string_view skel, const ZonedTime& when = kEve, int hc = 0) {
  return FormatDate(locale, when, {.Skeleton = std::string(skel), .HourCycle = hc});
}

// Format turns a narrow no-break space into an ordinary one while Pattern keeps it, so the two
// expectations for en-GB with 12 hours differ in that character. The hour has two digits there
// because HH is rebuilt as hh.
TEST(Date, Styles) {
  EXPECT_EQ(styles("en", Style::Short, Style::None), "12/31/24");
  EXPECT_EQ(styles("en", Style::Medium, Style::None), "Dec 31, 2024");
  EXPECT_EQ(styles("en", Style::Full, Style::Short), "Tuesday, December 31, 2024 at 3:04 PM");
  EXPECT_EQ(styles("en", Style::None, Style::Short, 24), "15:04");
  EXPECT_EQ(styles("en-GB", Style::None, Style::Short), "15:04");
  EXPECT_EQ(styles("en-GB", Style::None, Style::Short, 12), "03:04 pm");
  EXPECT_EQ(NewDateFormatter("en-GB", {.Time = Style::Short, .HourCycle = 12})->Pattern(), "hh:mm\u202Fa");
  EXPECT_EQ(NewDateFormatter("en", {.Date = Style::Short, .Time = Style::Short, .HourCycle = 24})->Pattern(),
            "M/d/yy, HH:mm");
  EXPECT_EQ(styles("de", Style::Medium, Style::Medium), "31.12.2024, 15:04:05");
}

// A forced hour cycle changes only the time part: the date part stays the locale's own.
TEST(Date, ForcedHourCycleKeepsTheDatePart) {
  // Compares patterns, not text: the combined pattern must contain the date pattern of the same
  // style and the time pattern of the same hour cycle unchanged.
  for (std::string_view lang : {"de", "en", "es", "fr", "ja", "ko", "pt", "zh-Hans", "zh-Hant"}) {
    for (Style st : {Style::Short, Style::Medium, Style::Long, Style::Full}) {
      const std::string date = NewDateFormatter(lang, {.Date = st})->Pattern();
      for (int hc : {12, 24}) {
        SCOPED_TRACE(std::string(lang) + " style " + std::to_string(int(st)) + " hc " + std::to_string(hc));
        const std::string time = NewDateFormatter(lang, {.Time = Style::Short, .HourCycle = hc})->Pattern();
        const std::string both =
            NewDateFormatter(lang, {.Date = st, .Time = Style::Short, .HourCycle = hc})->Pattern();
        EXPECT_NE(both.find(date), std::string::npos) << both;
        EXPECT_NE(both.find(time), std::string::npos) << both;
        EXPECT_NE(time.find(hc == 12 ? 'h' : 'H'), std::string::npos) << time;
      }
    }
  }
  EXPECT_EQ(styles("ja", Style::Long, Style::Short, 12), "2024年12月31日 午後3:04");
  EXPECT_EQ(styles("zh-Hans", Style::Long, Style::Short, 12), "2024年12月31日 下午03:04");
}

TEST(Date, Skeletons) {
  struct Case {
    std::string_view locale, skeleton, want;
  };
  // The letter j follows the locale, including an hc extension in its tag, while a written H wins
  // over the locale. Bhm reads PM in English because no period rules exist for it.
  const Case cases[] = {
      {"en", "yMMMd", "Dec 31, 2024"},
      {"de", "yMMMd", "31. Dez. 2024"},
      {"en", "", "12/31/2024"},
      {"en-US", "jm", "3:04 PM"},
      {"en-GB", "jm", "15:04"},
      {"en-US-u-hc-h23", "jm", "15:04"},
      {"en-US", "Hm", "15:04"},
      {"en", "Bhm", "3:04 PM"},
      {"fa", "yMd", "۲۰۲۴/۱۲/۳۱"},
      {"fa-u-nu-latn", "yMd", "2024/12/31"},
      {"en", "QQQ", "QQQ"},
  };
  for (const auto& c : cases) EXPECT_EQ(sk(c.locale, c.skeleton), c.want) << c.locale << " " << c.skeleton;
  // The pattern keeps B although the text says PM: the fallback happens only when the field is
  // written.
  EXPECT_EQ(NewDateFormatter("en", {.Skeleton = "Bhm"})->Pattern(), "h:mm\u202FB");
}

// Eleven S give the nine digits of the nanoseconds and two more zeros. 31 December of a leap year
// is day 366.
TEST(Date, PatternLetters) {
  struct Case {
    std::string_view skeleton, want;
  };
  // Skeletons whose single field the one-letter patterns supply verbatim.
  const Case cases[] = {
      {"SSS", "678"},
      {"SSSSSSSSSSS", "67800000000"},
      {"z", "GMT+1"},
      {"zzzz", "GMT+01:00"},
      {"G", "AD"},
      {"GGGG", "Anno Domini"},
      {"D", "366"},
  };
  for (const auto& c : cases) EXPECT_EQ(sk("en", c.skeleton), c.want) << c.skeleton;
}

TEST(Date, ParsePattern) {
  // The spaces, the quoted word and the doubled quote merge into one literal, which leaves three
  // items.
  auto items = parsePattern("h 'o''clock' ''a");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].letter, 'h');
  EXPECT_EQ(items[1].text, " o'clock '");
  EXPECT_EQ(items[1].raw, " 'o''clock' ''");
  EXPECT_EQ(items[2].letter, 'a');
  auto open = parsePattern("'abc");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].text, "abc");
  EXPECT_EQ(parsePattern("").size(), 0u);
}

TEST(Date, Zones) {
  struct Case {
    Zone z;
    std::string_view skeleton, want;
  };
  // For z and v, a zero offset gives the UTC names only if the zone is marked or abbreviated as
  // UTC. X has no such names and gives GMT, as does a zone called GMT.
  const Case cases[] = {
      {kCET, "z", "GMT+1"},
      {kCET, "zzzz", "GMT+01:00"},
      {{19800, "IST", false}, "z", "GMT+5:30"},
      {{-8 * 3600, "PST", false}, "z", "GMT-8"},
      {kUTC, "z", "UTC"},
      {kUTC, "zzzz", "Coordinated Universal Time"},
      {kUTC, "X", "GMT"},
      {{0, "GMT", false}, "z", "GMT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sk("en", c.skeleton, at(2024, 12, 31, 15, 4, 5, 0, c.z)), c.want) << c.z.Abbreviation << " " << c.skeleton;
  }
}

TEST(Date, WeekYearAndLocalWeekday) {
  // Both days lie in a week that spans two years. The Friday belongs to 2020 in Germany but to
  // 2021 in the United States, as the two regions choose the first week differently.
  auto mon = at(2024, 12, 30, 12, 0, 0, 0, kUTC);
  auto fri = at(2021, 1, 1, 12, 0, 0, 0, kUTC);
  EXPECT_EQ(sk("de-DE", "Y", mon), "2025");
  EXPECT_EQ(sk("en-US", "Y", mon), "2025");
  EXPECT_EQ(sk("de-DE", "Y", fri), "2020");
  EXPECT_EQ(sk("en-US", "Y", fri), "2021");
  // kEve is a Tuesday: day 2 from Monday, day 3 from Sunday. The fw extension outranks the region.
  EXPECT_EQ(sk("de-DE", "e"), "2");
  EXPECT_EQ(sk("en-US", "e"), "3");
  EXPECT_EQ(sk("de-DE-u-fw-sun", "e"), "3");
}

TEST(Date, FlexibleDayPeriods) {
  // 15:04 is minute 904 and falls into 780-1140, 12:30 is minute 750 and falls into 720-780, and
  // 3:00 is minute 180 and falls into 0-300.
  auto t = [](int h, int m) { return at(2024, 12, 31, h, m, 0, 0, kCET); };
  EXPECT_EQ(styles("zh-Hant", Style::None, Style::Short, 0, t(15, 4)), "下午3:04");
  EXPECT_EQ(styles("zh-Hant", Style::None, Style::Short, 0, t(12, 30)), "中午12:30");
  EXPECT_EQ(styles("zh-Hant", Style::None, Style::Short, 0, t(3, 0)), "凌晨3:00");
  EXPECT_EQ(NewDateFormatter("zh", {.Skeleton = "Bhm"})->Pattern(), "Bh:mm");
  // The data of "zh" names these periods as well.
  EXPECT_EQ(sk("zh", "Bhm", t(12, 30)), "中午12:30");
  EXPECT_EQ(sk("zh", "Bhm", t(3, 0)), "凌晨3:00");
  // Noon has a name only at a whole hour, and only where the rules have a noon point.
  EXPECT_EQ(sk("zh", "Bhm", t(12, 0)), "中午12:00");
  EXPECT_EQ(sk("en", "Bhm", t(15, 4)), "3:04 PM");
}

TEST(Date, PeriodRules) {
  auto r = parsePeriodRules("6:720-780 7:780-1140 8:1140-1440 2@0 4:300-480 5:480-720 10:0-300");
  // One slot for each hour: 4:300-480 covers the hours 5 to 7. The single-minute rule 2@0 changes
  // nothing.
  const int want[24] = {10, 10, 10, 10, 10, 4, 4, 4, 5, 5, 5, 5, 6, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8};
  for (int h = 0; h < 24; ++h) EXPECT_EQ(r.byHour[static_cast<size_t>(h)], want[h]) << h;
  EXPECT_FALSE(r.noon);
  EXPECT_TRUE(parsePeriodRules("3@720").noon);
  // Wrapping past midnight, and rules that do not read are skipped.
  auto w = parsePeriodRules("10:1260-180 x:1-2 4:5 99:0-60");
  EXPECT_EQ(w.byHour[21], 10);
  EXPECT_EQ(w.byHour[2], 10);
  // Minute 180 is the end of the range and not part of it, so hour 3 keeps its default.
  EXPECT_EQ(w.byHour[3], 0);
  EXPECT_EQ(w.byHour[0], 10);
  EXPECT_EQ(periodRules("en", "en"), nullptr);
  // The table has no entry for zh-Hant, so the language zh supplies the rules.
  EXPECT_NE(periodRules("zh", "zh-Hant"), nullptr);
}

TEST(Date, RegionFormatLocale) {
  // The language en stays and the region comes from de-DE. The first day 0 and the 12-hour clock
  // travel as extensions of the tag, where the formatter finds them.
  std::string loc = Region{"de-DE", 0, 12}.FormatLocale("en");
  EXPECT_EQ(loc, "en-DE-u-fw-sun-hc-h12");
  EXPECT_EQ(FirstWeekday(loc), 0);
  EXPECT_EQ(HourCycle(loc), 12);
  EXPECT_EQ(styles("en-DE", Style::Short, Style::None), "31/12/2024");
  EXPECT_EQ(sk(loc, "jm"), "3:04 pm");
}

TEST(Date, WildInput) {
  // Values above full are no styles.
  EXPECT_EQ(FormatDate("en", kEve, {.Date = static_cast<Style>(9), .Time = Style::None}), "12/31/2024");
  // The date stands alone once the time style counts as none. In the case above no style is left,
  // so the default yMd applies and the year has four digits.
  EXPECT_EQ(FormatDate("en", kEve, {.Date = Style::Short, .Time = static_cast<Style>(200)}), "12/31/24");
  // The skeleton is literal text only, so no field is requested and the pattern is empty.
  EXPECT_EQ(sk("en", "'unclosed"), "");
  EXPECT_EQ(sk("xx-unknown", "yMMMd"), "Dec 31, 2024");
  // A year far above 9999, nanoseconds out of range, which count as 0, and an offset of almost a
  // day. The test asks only for some text.
  ZonedTime far{sys_seconds(seconds(253402300799LL * 40)), 2000000000, {-86399, "", false}};
  EXPECT_FALSE(sk("en", "yMMMdjmsSSSz", far).empty());
}

TEST(Date, ExtremeYears) {
  // std::chrono has a year 0, so -43 is 44 BC.
  auto bc = ZonedTime{sys_days(year(-43) / 3 / 15), 0, kUTC};
  EXPECT_EQ(sk("en", "yMMMdG", bc), "Mar 15, 44 BC");
  // The generator writes the era year even for "u".
  EXPECT_EQ(FormatDate("en", bc, {.Skeleton = "u"}), "44");
  EXPECT_EQ(sk("en", "yy", at(2005, 1, 1, 0, 0, 0, 0, kUTC)), "05");
}

}  // namespace
}  // namespace vexo::i18n

namespace vexo::i18n {
namespace {

TEST(Date, ConcurrentFirstUse) {
  // Records, generators and number systems are built under once-guards while threads race.
  const char* const locales[] = {"ko", "pt-PT", "zh-Hant-HK", "fr-CA", "ar-SA", "es-419"};
  // Sized before the threads start, so that each writes its own element and nothing moves. 24
  // threads over 6 locales make four for each locale.
  std::vector<std::string> results(24);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      const char* loc = locales[i % std::size(locales)];
      results[i] = FormatDate(loc, kEve, {.Skeleton = "yMMMEdjm"}) + "|" +
                   NewNumberFormatter(loc)->formatDecimal("-1234567.891");
    });
  }
  for (auto& t : threads) t.join();
  // The first six results are the reference for the later threads with the same locale. They may
  // be read without a lock because all threads have been joined.
  for (size_t i = std::size(locales); i < results.size(); ++i) {
    EXPECT_EQ(results[i], results[i % std::size(locales)]);
    EXPECT_FALSE(results[i].empty());
  }
}

}  // namespace
}  // namespace vexo::i18n
