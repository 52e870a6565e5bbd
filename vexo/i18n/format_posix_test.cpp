// Number and date formatting diffed against ICU, whose CLDR release is older than ours. Every
// difference is listed below with its reason; anything else must agree.
#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uversion.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vexo/i18n/date.h"
#include "vexo/i18n/number.h"

namespace vexo::i18n {
namespace {

// The base set for both tests; each adds regional locales of its own, chosen for what numbers or
// dates do there.
const char* const kLocales[] = {"en", "de", "fr", "es", "pt", "ja", "ko", "zh-Hans", "zh-Hant", "ar", "fa"};

// Converts ICU's UTF-16 text; toUTF8String appends, so it starts from an empty string.
std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The one intended difference: dates write U+202F NARROW NO-BREAK SPACE as an ordinary space,
// ICU keeps it. Applied to ICU's dates before comparing; numbers keep it on both sides.
std::string plainSpaces(std::string s) {
  // The character is three bytes long in UTF-8 and its replacement one, and the loop ends once
  // none is left.
  for (size_t p; (p = s.find("\u202F")) != std::string::npos;) s.replace(p, 3, " ");
  return s;
}

// Option sets compared, each as ours and as ICU's number skeleton API, which applies the
// locale's minimum grouping digits as ours does.
struct Variant {
  // Goes into the case key right before the numeral, hence the trailing space: "en percent 12".
  // The default variant's name is empty, which gives "en 12".
  const char* name;
  NumberOptions ours;
};
const Variant kVariants[] = {
    {"", {}},
    {"percent ", {.Percent = true}},
    {"integer-even ", {.Integer = true, .HalfEven = true}},
    {"frac2-4 ", {.MinFractionDigits = 2, .MaxFractionDigits = 4}},
    {"plain-int3 ", {.MinIntegerDigits = 3, .NoGrouping = true}},
};

// Builds ICU's answer for one numeral by translating our options into its fluent settings. Each
// setter returns a new formatter, so f has to be reassigned at every step. An option added to a
// variant needs its counterpart here, or the two sides will be asked for different things.
std::string icuNumber(const char* locale, const std::string& numeral, const NumberOptions& o) {
  using namespace icu::number;
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(locale, st);
  // Half-up is the rule unless the variant asks for half-even. The numeral 0.5 shows the
  // difference: the integer-even variant rounds it to 0, where half-up would give 1.
  LocalizedNumberFormatter f = icu::number::NumberFormatter::withLocale(loc).roundingMode(
      o.HalfEven ? UNUM_ROUND_HALFEVEN : UNUM_ROUND_HALFUP);
  if (o.Percent) {
    // ICU's percent unit only adds the sign, so the scale has to multiply by 100: 0.256 becomes
    // 25.6 and is then rounded to 26%.
    f = f.unit(icu::NoUnit::percent()).scale(Scale::powerOfTen(2)).precision(Precision::integer());
  } else if (o.Integer) {
    f = f.precision(Precision::integer());
  } else if (o.MinFractionDigits > 0) {
    f = f.precision(Precision::minMaxFraction(o.MinFractionDigits, o.MaxFractionDigits));
  } else {
    // With no precision asked for, at most three fraction digits are kept, so 0.0005 rounds up to
    // 0.001 and 999.9995 to 1000.
    f = f.precision(Precision::maxFraction(3));
  }
  if (o.NoGrouping) f = f.grouping(UNUM_GROUPING_OFF);
  // Pads with zeros without cutting longer numbers: with 3, "1" becomes "001" and "1234" keeps its
  // four digits.
  if (o.MinIntegerDigits > 0) f = f.integerWidth(IntegerWidth::zeroFillTo(o.MinIntegerDigits));
  // Passes the numeral as decimal text, so that halves such as 0.0005 are not shifted by a
  // conversion to double. ICU calls do nothing once the status holds an error, so the one check
  // below also covers the locale lookup.
  auto out = f.formatDecimal(icu::StringPiece(numeral.c_str()), st);
  EXPECT_TRUE(U_SUCCESS(st)) << locale;
  return utf8(out.toString(st));
}

// One accepted disagreement: the exact text expected from each side, and the reason printed when
// either changes. The pointers are not owned; the tables use literals and static constants.
struct Difference {
  const char* ours;
  const char* icu;
  const char* why;
};

// Key: locale, a space, the case.
using Differences = std::map<std::string, Difference>;

// Compares one case. A listed key has both sides pinned to their recorded texts, so a change in
// our output or in ICU's fails even if the two now agree. An unlisted key must simply match.
// Listed keys that come up are collected in used, for the count at the end of each test.
void check(const std::string& key, const std::string& ours, const std::string& icu, const Differences& known,
           std::set<std::string>& used) {
  if (auto it = known.find(key); it != known.end()) {
    used.insert(key);
    EXPECT_EQ(ours, it->second.ours) << key << " (" << it->second.why << ")";
    EXPECT_EQ(icu, it->second.icu) << key << " (" << it->second.why << ")";
    return;
  }
  // The fields are separated by tabs, so failures can be cut into key, our text and ICU's text.
  // The failure is not fatal, and one run reports all mismatches.
  if (ours != icu) ADD_FAILURE() << "MISMATCH\t" << key << "\t" << ours << "\t" << icu;
}

// Covers 18 locales, 5 variants and 15 numerals, which makes 1350 comparisons.
TEST(FormatOracle, Numbers) {
  // The numerals sit where rules change: 1234 and 12345 on either side of a minimum of two
  // grouping digits, as in Spanish, 0.0005 and 999.9995 halfway at the third decimal, and 0.5
  // halfway between integers.
  const std::vector<std::string> numerals = {"0",      "1",     "-1",          "12",          "1234",
                                             "12345",  "123456", "1234567.891", "-9876543.21", "0.0005",
                                             "0.5",    "999.9995", "1000000",  "0.256",       "-0.256"};
  // Since CLDR 46 "ar" writes Latin digits by default; ICU's older data still gives Arabic
  // digits there, so "ar" is compared with ICU's "ar-u-nu-latn".
  const std::map<std::string, std::string> icuLocale = {{"ar", "ar-u-nu-latn"}};
  // Empty, so no number may differ after the rewrites below.
  const Differences known = {};
  // Older data: ICU's Swiss grouping separators, which CLDR has since made an apostrophe.
  struct Rewrite {
    const char* locale;
    const char* from;
    const char* to;
  };
  // Applied to ICU's text only, and only for the locale named in the row. French in France, for
  // one, also groups with U+202F and must keep it.
  const Rewrite olderGrouping[] = {{"de-CH", "\u2019", "'"}, {"fr-CH", "\u202F", "'"}};
  std::set<std::string> used;
  std::vector<std::string> locales(std::begin(kLocales), std::end(kLocales));
  // Regional locales that differ from their base language in digits, separators or group sizes,
  // such as the 12,34,567 of en-IN.
  for (const char* more : {"ar-EG", "ar-SA", "en-IN", "de-CH", "fr-CH", "pt-PT", "es-MX"}) locales.push_back(more);
  for (const auto& locale : locales) {
    std::string theirs = icuLocale.count(locale) ? icuLocale.at(locale) : locale;
    for (const auto& variant : kVariants) {
      // Built once for each locale and variant, then used for the whole list of numerals.
      auto f = NewNumberFormatter(locale, variant.ours);
      for (const auto& n : numerals) {
        std::string key = locale + " " + variant.name + n;
        std::string icu = icuNumber(theirs.c_str(), n, variant.ours);
        for (const auto& r : olderGrouping) {
          if (locale != r.locale) continue;
          // Replaces every separator in the number. The length comes from the row, and the
          // apostrophe does not contain the searched text, so the loop ends.
          for (size_t p; (p = icu.find(r.from)) != std::string::npos;) icu.replace(p, std::string_view(r.from).size(), r.to);
        }
        check(key, f->formatDecimal(n), icu, known, used);
      }
    }
  }
  // Catches entries whose key never came up, for instance after a locale or numeral was taken out
  // of the lists.
  EXPECT_EQ(used.size(), known.size()) << "a listed difference no longer occurs";
}

// Formats one instant with ICU at UTC+1. A nonempty skeleton decides the format alone and the two
// styles are ignored; an empty one selects the styles, where -1 leaves out the date or the time.
std::string icuDate(const char* locale, UDate when, const std::string& skeleton, int dateStyle, int timeStyle) {
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(locale, st);
  std::unique_ptr<icu::DateFormat> f;
  if (!skeleton.empty()) {
    f.reset(icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString::fromUTF8(skeleton), loc, st));
  } else {
    f.reset(icu::DateFormat::createDateTimeInstance(static_cast<icu::DateFormat::EStyle>(dateStyle),
                                                    static_cast<icu::DateFormat::EStyle>(timeStyle), loc));
  }
  EXPECT_TRUE(U_SUCCESS(st) && f) << locale << " " << skeleton;
  // The expectation above does not stop the function, so a null formatter has to be caught before
  // it is used.
  if (!f) return "";
  // The formatter takes ownership of the new zone, so it is not deleted here. Without this call
  // ICU would use the machine's default zone and the results would depend on where the test runs.
  f->adoptTimeZone(icu::TimeZone::createTimeZone("GMT+01:00"));
  icu::UnicodeString out;
  f->format(when, out);
  return plainSpaces(utf8(out));
}

// Runs each of 18 locales at two instants through 14 skeletons and 24 pairs of styles. One instant
// is an afternoon with a two-digit day, the other a morning with a one-digit day and hour, so zero
// padding and both day periods are exercised.
TEST(FormatOracle, Dates) {
  using namespace std::chrono;
  // The offset is in seconds and has to match the zone that icuDate sets, since the full and long
  // time styles print it.
  const Zone plusOne{3600, "GMT+01:00", false};
  // 31 December 2024, 15:04:05 and 7 March 2025, 09:05:00, both at UTC+1.
  const sys_seconds instants[] = {sys_days(year(2024) / 12 / 31) + hours(14) + minutes(4) + seconds(5),
                                  sys_days(year(2025) / 3 / 7) + hours(8) + minutes(5)};
  // The j skeletons leave the hour cycle to the locale, while Hm asks for 24 hours everywhere.
  // That is why es-MX has listed differences for jm and jms but none for Hm.
  const char* const skeletons[] = {"yMd",  "yMMMd", "yMMMMd", "yMMMEd", "yMMMMEEEEd", "MMMd", "Md",
                                   "jm",   "jms",   "Hm",     "yMMM",   "yMMMdjm",    "EEEE", "MMMM"};
  // ICU's style constants: full 0, long 1, medium 2, short 3, none -1; ours count up from short.
  const std::pair<Style, int> styles[] = {{Style::None, -1}, {Style::Full, 0}, {Style::Long, 1}, {Style::Medium, 2},
                                          {Style::Short, 3}};
  // ICU's "fa" counts in the Persian calendar; ours writes the Gregorian one everywhere.
  const std::map<std::string, std::string> icuLocale = {{"ar", "ar-u-nu-latn-ca-gregory"},
                                                        {"fa", "fa-u-ca-gregory"}};
  // Differences that come only from ICU's older CLDR data.
  static constexpr const char* kEsLongAt = "older data: Spanish long dates took no \"a las\" before the time";
  // Covers the zh-Hant rows whose date style is 3 and which have a time; a short date alone has no
  // joint and agrees.
  static constexpr const char* kThinSpace = "older data: zh-Hant joined short dates and times with a plain space, not U+2009";
  static constexpr const char* kWeekdaySpace = "older data: zh-Hant put a space before the weekday of yMMMEd and yMMMMEEEEd";
  // The medium pattern also padded the day: ICU writes 07-Mar-2025 where ours writes 7 Mar 2025.
  static constexpr const char* kIndianEnglish = "older data: en-IN put a comma after the month and wrote medium dates dd-MMM-y";
  // The es-MX rows with a long date differ in "a las" as well, but carry this reason too.
  static constexpr const char* kMexicanHours = "older data: es-MX wrote 24-hour times";
  // Listed for the second instant only: 31 December reads 12-31 with or without padding, while 7
  // March is 03-07 against 3-7.
  static constexpr const char* kCanadianFrench = "older data: fr-CA wrote Md as M-d";
  // A constant table copied into the map: built in place, its rows' strings made one function
  // that took most of this file's sanitized compile time.
  static constexpr std::pair<const char*, Difference> kKnown[] = {
      {"en-IN 0 yMMMMEEEEd", {"Tuesday, 31 December 2024", "Tuesday, 31 December, 2024", kIndianEnglish}},
      {"en-IN 0 style 0/-1", {"Tuesday, 31 December 2024", "Tuesday, 31 December, 2024", kIndianEnglish}},
      {"en-IN 0 style 0/0", {"Tuesday, 31 December 2024 at 3:04:05 pm GMT+01:00", "Tuesday, 31 December, 2024 at 3:04:05 pm GMT+01:00", kIndianEnglish}},
      {"en-IN 0 style 0/1", {"Tuesday, 31 December 2024 at 3:04:05 pm GMT+1", "Tuesday, 31 December, 2024 at 3:04:05 pm GMT+1", kIndianEnglish}},
      {"en-IN 0 style 0/2", {"Tuesday, 31 December 2024 at 3:04:05 pm", "Tuesday, 31 December, 2024 at 3:04:05 pm", kIndianEnglish}},
      {"en-IN 0 style 0/3", {"Tuesday, 31 December 2024 at 3:04 pm", "Tuesday, 31 December, 2024 at 3:04 pm", kIndianEnglish}},
      {"en-IN 0 style 2/-1", {"31 Dec 2024", "31-Dec-2024", kIndianEnglish}},
      {"en-IN 0 style 2/0", {"31 Dec 2024, 3:04:05 pm GMT+01:00", "31-Dec-2024, 3:04:05 pm GMT+01:00", kIndianEnglish}},
      {"en-IN 0 style 2/1", {"31 Dec 2024, 3:04:05 pm GMT+1", "31-Dec-2024, 3:04:05 pm GMT+1", kIndianEnglish}},
      {"en-IN 0 style 2/2", {"31 Dec 2024, 3:04:05 pm", "31-Dec-2024, 3:04:05 pm", kIndianEnglish}},
      {"en-IN 0 style 2/3", {"31 Dec 2024, 3:04 pm", "31-Dec-2024, 3:04 pm", kIndianEnglish}},
      {"en-IN 1 yMMMMEEEEd", {"Friday, 7 March 2025", "Friday, 7 March, 2025", kIndianEnglish}},
      {"en-IN 1 style 0/-1", {"Friday, 7 March 2025", "Friday, 7 March, 2025", kIndianEnglish}},
      {"en-IN 1 style 0/0", {"Friday, 7 March 2025 at 9:05:00 am GMT+01:00", "Friday, 7 March, 2025 at 9:05:00 am GMT+01:00", kIndianEnglish}},
      {"en-IN 1 style 0/1", {"Friday, 7 March 2025 at 9:05:00 am GMT+1", "Friday, 7 March, 2025 at 9:05:00 am GMT+1", kIndianEnglish}},
      {"en-IN 1 style 0/2", {"Friday, 7 March 2025 at 9:05:00 am", "Friday, 7 March, 2025 at 9:05:00 am", kIndianEnglish}},
      {"en-IN 1 style 0/3", {"Friday, 7 March 2025 at 9:05 am", "Friday, 7 March, 2025 at 9:05 am", kIndianEnglish}},
      {"en-IN 1 style 2/-1", {"7 Mar 2025", "07-Mar-2025", kIndianEnglish}},
      {"en-IN 1 style 2/0", {"7 Mar 2025, 9:05:00 am GMT+01:00", "07-Mar-2025, 9:05:00 am GMT+01:00", kIndianEnglish}},
      {"en-IN 1 style 2/1", {"7 Mar 2025, 9:05:00 am GMT+1", "07-Mar-2025, 9:05:00 am GMT+1", kIndianEnglish}},
      {"en-IN 1 style 2/2", {"7 Mar 2025, 9:05:00 am", "07-Mar-2025, 9:05:00 am", kIndianEnglish}},
      {"en-IN 1 style 2/3", {"7 Mar 2025, 9:05 am", "07-Mar-2025, 9:05 am", kIndianEnglish}},
      {"fr-CA 1 Md", {"03-07", "3-7", kCanadianFrench}},
      {"es-MX 0 jm", {"3:04 p.m.", "15:04", kMexicanHours}},
      {"es-MX 0 jms", {"3:04:05 p.m.", "15:04:05", kMexicanHours}},
      {"es-MX 0 yMMMdjm", {"31 dic 2024, 3:04 p.m.", "31 dic 2024, 15:04", kMexicanHours}},
      {"es-MX 0 style -1/0", {"3:04:05 p.m. GMT+01:00", "15:04:05 GMT+01:00", kMexicanHours}},
      {"es-MX 0 style -1/1", {"3:04:05 p.m. GMT+1", "15:04:05 GMT+1", kMexicanHours}},
      {"es-MX 0 style -1/2", {"3:04:05 p.m.", "15:04:05", kMexicanHours}},
      {"es-MX 0 style -1/3", {"3:04 p.m.", "15:04", kMexicanHours}},
      {"es-MX 0 style 0/0", {"martes, 31 de diciembre de 2024, 3:04:05 p.m. GMT+01:00", "martes, 31 de diciembre de 2024, 15:04:05 GMT+01:00", kMexicanHours}},
      {"es-MX 0 style 0/1", {"martes, 31 de diciembre de 2024, 3:04:05 p.m. GMT+1", "martes, 31 de diciembre de 2024, 15:04:05 GMT+1", kMexicanHours}},
      {"es-MX 0 style 0/2", {"martes, 31 de diciembre de 2024, 3:04:05 p.m.", "martes, 31 de diciembre de 2024, 15:04:05", kMexicanHours}},
      {"es-MX 0 style 0/3", {"martes, 31 de diciembre de 2024, 3:04 p.m.", "martes, 31 de diciembre de 2024, 15:04", kMexicanHours}},
      {"es-MX 0 style 1/0", {"31 de diciembre de 2024 a las 3:04:05 p.m. GMT+01:00", "31 de diciembre de 2024, 15:04:05 GMT+01:00", kMexicanHours}},
      {"es-MX 0 style 1/1", {"31 de diciembre de 2024 a las 3:04:05 p.m. GMT+1", "31 de diciembre de 2024, 15:04:05 GMT+1", kMexicanHours}},
      {"es-MX 0 style 1/2", {"31 de diciembre de 2024 a las 3:04:05 p.m.", "31 de diciembre de 2024, 15:04:05", kMexicanHours}},
      {"es-MX 0 style 1/3", {"31 de diciembre de 2024 a las 3:04 p.m.", "31 de diciembre de 2024, 15:04", kMexicanHours}},
      {"es-MX 0 style 2/0", {"31 dic 2024, 3:04:05 p.m. GMT+01:00", "31 dic 2024, 15:04:05 GMT+01:00", kMexicanHours}},
      {"es-MX 0 style 2/1", {"31 dic 2024, 3:04:05 p.m. GMT+1", "31 dic 2024, 15:04:05 GMT+1", kMexicanHours}},
      {"es-MX 0 style 2/2", {"31 dic 2024, 3:04:05 p.m.", "31 dic 2024, 15:04:05", kMexicanHours}},
      {"es-MX 0 style 2/3", {"31 dic 2024, 3:04 p.m.", "31 dic 2024, 15:04", kMexicanHours}},
      {"es-MX 0 style 3/0", {"31/12/24, 3:04:05 p.m. GMT+01:00", "31/12/24, 15:04:05 GMT+01:00", kMexicanHours}},
      {"es-MX 0 style 3/1", {"31/12/24, 3:04:05 p.m. GMT+1", "31/12/24, 15:04:05 GMT+1", kMexicanHours}},
      {"es-MX 0 style 3/2", {"31/12/24, 3:04:05 p.m.", "31/12/24, 15:04:05", kMexicanHours}},
      {"es-MX 0 style 3/3", {"31/12/24, 3:04 p.m.", "31/12/24, 15:04", kMexicanHours}},
      {"es-MX 1 jm", {"9:05 a.m.", "09:05", kMexicanHours}},
      {"es-MX 1 jms", {"9:05:00 a.m.", "09:05:00", kMexicanHours}},
      {"es-MX 1 yMMMdjm", {"7 mar 2025, 9:05 a.m.", "7 mar 2025, 09:05", kMexicanHours}},
      {"es-MX 1 style -1/0", {"9:05:00 a.m. GMT+01:00", "09:05:00 GMT+01:00", kMexicanHours}},
      {"es-MX 1 style -1/1", {"9:05:00 a.m. GMT+1", "09:05:00 GMT+1", kMexicanHours}},
      {"es-MX 1 style -1/2", {"9:05:00 a.m.", "09:05:00", kMexicanHours}},
      {"es-MX 1 style -1/3", {"9:05 a.m.", "09:05", kMexicanHours}},
      {"es-MX 1 style 0/0", {"viernes, 7 de marzo de 2025, 9:05:00 a.m. GMT+01:00", "viernes, 7 de marzo de 2025, 09:05:00 GMT+01:00", kMexicanHours}},
      {"es-MX 1 style 0/1", {"viernes, 7 de marzo de 2025, 9:05:00 a.m. GMT+1", "viernes, 7 de marzo de 2025, 09:05:00 GMT+1", kMexicanHours}},
      {"es-MX 1 style 0/2", {"viernes, 7 de marzo de 2025, 9:05:00 a.m.", "viernes, 7 de marzo de 2025, 09:05:00", kMexicanHours}},
      {"es-MX 1 style 0/3", {"viernes, 7 de marzo de 2025, 9:05 a.m.", "viernes, 7 de marzo de 2025, 09:05", kMexicanHours}},
      {"es-MX 1 style 1/0", {"7 de marzo de 2025 a las 9:05:00 a.m. GMT+01:00", "7 de marzo de 2025, 09:05:00 GMT+01:00", kMexicanHours}},
      {"es-MX 1 style 1/1", {"7 de marzo de 2025 a las 9:05:00 a.m. GMT+1", "7 de marzo de 2025, 09:05:00 GMT+1", kMexicanHours}},
      {"es-MX 1 style 1/2", {"7 de marzo de 2025 a las 9:05:00 a.m.", "7 de marzo de 2025, 09:05:00", kMexicanHours}},
      {"es-MX 1 style 1/3", {"7 de marzo de 2025 a las 9:05 a.m.", "7 de marzo de 2025, 09:05", kMexicanHours}},
      {"es-MX 1 style 2/0", {"7 mar 2025, 9:05:00 a.m. GMT+01:00", "7 mar 2025, 09:05:00 GMT+01:00", kMexicanHours}},
      {"es-MX 1 style 2/1", {"7 mar 2025, 9:05:00 a.m. GMT+1", "7 mar 2025, 09:05:00 GMT+1", kMexicanHours}},
      {"es-MX 1 style 2/2", {"7 mar 2025, 9:05:00 a.m.", "7 mar 2025, 09:05:00", kMexicanHours}},
      {"es-MX 1 style 2/3", {"7 mar 2025, 9:05 a.m.", "7 mar 2025, 09:05", kMexicanHours}},
      {"es-MX 1 style 3/0", {"07/03/25, 9:05:00 a.m. GMT+01:00", "07/03/25, 09:05:00 GMT+01:00", kMexicanHours}},
      {"es-MX 1 style 3/1", {"07/03/25, 9:05:00 a.m. GMT+1", "07/03/25, 09:05:00 GMT+1", kMexicanHours}},
      {"es-MX 1 style 3/2", {"07/03/25, 9:05:00 a.m.", "07/03/25, 09:05:00", kMexicanHours}},
      {"es-MX 1 style 3/3", {"07/03/25, 9:05 a.m.", "07/03/25, 09:05", kMexicanHours}},
      {"es 0 style 1/0", {"31 de diciembre de 2024 a las 15:04:05 (GMT+01:00)", "31 de diciembre de 2024, 15:04:05 (GMT+01:00)", kEsLongAt}},
      {"es 0 style 1/1", {"31 de diciembre de 2024 a las 15:04:05 GMT+1", "31 de diciembre de 2024, 15:04:05 GMT+1", kEsLongAt}},
      {"es 0 style 1/2", {"31 de diciembre de 2024 a las 15:04:05", "31 de diciembre de 2024, 15:04:05", kEsLongAt}},
      {"es 0 style 1/3", {"31 de diciembre de 2024 a las 15:04", "31 de diciembre de 2024, 15:04", kEsLongAt}},
      {"es 1 style 1/0", {"7 de marzo de 2025 a las 9:05:00 (GMT+01:00)", "7 de marzo de 2025, 9:05:00 (GMT+01:00)", kEsLongAt}},
      {"es 1 style 1/1", {"7 de marzo de 2025 a las 9:05:00 GMT+1", "7 de marzo de 2025, 9:05:00 GMT+1", kEsLongAt}},
      {"es 1 style 1/2", {"7 de marzo de 2025 a las 9:05:00", "7 de marzo de 2025, 9:05:00", kEsLongAt}},
      {"es 1 style 1/3", {"7 de marzo de 2025 a las 9:05", "7 de marzo de 2025, 9:05", kEsLongAt}},
      {"zh-Hant 0 yMMMEd", {"2024年12月31日週二", "2024年12月31日 週二", kWeekdaySpace}},
      {"zh-Hant 0 yMMMMEEEEd", {"2024年12月31日星期二", "2024年12月31日 星期二", kWeekdaySpace}},
      {"zh-Hant 0 style 3/0", {"2024/12/31\u2009下午3:04:05 [GMT+01:00]", "2024/12/31 下午3:04:05 [GMT+01:00]", kThinSpace}},
      {"zh-Hant 0 style 3/1", {"2024/12/31\u2009下午3:04:05 [GMT+1]", "2024/12/31 下午3:04:05 [GMT+1]", kThinSpace}},
      {"zh-Hant 0 style 3/2", {"2024/12/31\u2009下午3:04:05", "2024/12/31 下午3:04:05", kThinSpace}},
      {"zh-Hant 0 style 3/3", {"2024/12/31\u2009下午3:04", "2024/12/31 下午3:04", kThinSpace}},
      {"zh-Hant 1 yMMMEd", {"2025年3月7日週五", "2025年3月7日 週五", kWeekdaySpace}},
      {"zh-Hant 1 yMMMMEEEEd", {"2025年3月7日星期五", "2025年3月7日 星期五", kWeekdaySpace}},
      {"zh-Hant 1 style 3/0", {"2025/3/7\u2009上午9:05:00 [GMT+01:00]", "2025/3/7 上午9:05:00 [GMT+01:00]", kThinSpace}},
      {"zh-Hant 1 style 3/1", {"2025/3/7\u2009上午9:05:00 [GMT+1]", "2025/3/7 上午9:05:00 [GMT+1]", kThinSpace}},
      {"zh-Hant 1 style 3/2", {"2025/3/7\u2009上午9:05:00", "2025/3/7 上午9:05:00", kThinSpace}},
      {"zh-Hant 1 style 3/3", {"2025/3/7\u2009上午9:05", "2025/3/7 上午9:05", kThinSpace}},
  };
  // The map keeps the first of two rows with the same key, so the final count is one of distinct
  // keys.
  const Differences known(std::begin(kKnown), std::end(kKnown));
  std::set<std::string> used;
  std::vector<std::string> locales(std::begin(kLocales), std::end(kLocales));
  // Regional locales that order, pad or join dates in their own way; several of them account for
  // rows in the table above.
  for (const char* more : {"ar-EG", "en-GB", "en-IN", "de-CH", "fr-CA", "es-MX", "pt-PT"}) locales.push_back(more);
  for (const auto& locale : locales) {
    // Locales without an entry get the Gregorian calendar added. The extension is not appended to
    // an entry from the map, so each entry must name the calendar itself. Digits are forced to
    // Latin for "ar" alone; ar-EG is compared with the digits ICU picks.
    std::string theirs = icuLocale.count(locale) ? icuLocale.at(locale) : locale + "-u-ca-gregory";
    for (size_t i = 0; i < std::size(instants); ++i) {
      ZonedTime t{instants[i], 0, plusOne};
      // UDate counts milliseconds since the epoch as a double, while the instants count seconds.
      UDate when = static_cast<UDate>(instants[i].time_since_epoch().count()) * 1000.0;
      for (const char* sk : skeletons) {
        // Locale, index of the instant and skeleton, as in "es-MX 0 jm". The table rows use this
        // form, so reordering the instants would break them.
        std::string key = locale + " " + std::to_string(i) + " " + sk;
        // The two zeros are placeholders, since the skeleton takes precedence in icuDate.
        check(key, FormatDate(locale, t, {.Skeleton = sk}), icuDate(theirs.c_str(), when, sk, 0, 0), known, used);
      }
      for (auto [ds, di] : styles) {
        for (auto [ts, ti] : styles) {
          // With neither a date nor a time there is nothing to compare; the other 24 of the 25
          // pairs remain.
          if (ds == Style::None && ts == Style::None) continue;
          // The key uses ICU's style numbers, date first: "style 0/-1" is a full date without a
          // time, and "style -1/3" a short time alone.
          std::string key = locale + " " + std::to_string(i) + " style " + std::to_string(di) + "/" +
                            std::to_string(ti);
          check(key, FormatDate(locale, t, {.Date = ds, .Time = ts}), icuDate(theirs.c_str(), when, "", di, ti),
                known, used);
        }
      }
    }
  }
  // A row whose key was never produced leaves used smaller than the table, so rows have to go when
  // their locale or skeleton does.
  EXPECT_EQ(used.size(), known.size()) << "a listed difference no longer occurs";
}

}  // namespace
}  // namespace vexo::i18n
