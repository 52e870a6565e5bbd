/*
 * Runs the pattern generator against tables of skeletons and expected patterns, first for English
 * and later for a few other locales. These lookups work on a copy of the locale's generator, with
 * the default hour letter set for the case at hand. The other tests go below that level: they
 * check how a skeleton is parsed, how the distance between two skeletons adds up, and how a
 * generator filled by hand settles duplicates and ties.
 */
#include "vexo/i18n/dtpg.h"

#include <gtest/gtest.h>

#include "vexo/i18n/cldr.h"

namespace vexo::i18n {
namespace {

// English patterns put U+202F before the day period; tests write it as a plain space.
std::string plain(std::string s) {
  // U+202F takes three bytes in UTF-8, hence the count of 3.
  for (size_t p; (p = s.find("\u202F")) != std::string::npos;) s.replace(p, 3, " ");
  return s;
}

std::string best(std::string_view locale, char hour, std::string_view sk) {
  patternGenerator g = keyOf(locale).dates().generator();
  // Set on the local copy, so one case's hour letter does not carry over into the next.
  g.defaultHour = hour;
  return plain(g.bestPattern(sk));
}

TEST(Dtpg, EnglishBestPatterns) {
  struct Case {
    char hour;
    std::string_view skeleton, want;
  };
  // The rows with H and K show how far the default hour reaches: an explicit h stays h under H,
  // but becomes K under K.
  const Case cases[] = {
      {'h', "yMMMd", "MMM d, y"},
      {'h', "yMd", "M/d/y"},
      {'h', "MMMMd", "MMMM d"},
      {'h', "dMMM", "MMM d"},
      {'h', "yMMMMEEEEd", "EEEE, MMMM d, y"},
      {'h', "MMMEEEEd", "EEEE, MMM d"},
      {'h', "EEEEd", "d EEEE"},
      {'h', "yMMMEd", "EEE, MMM d, y"},
      {'h', "jm", "h:mm a"},
      {'h', "jjmm", "hh:mm a"},
      {'h', "jjjm", "h:mm aaaa"},
      {'h', "Hm", "HH:mm"},
      {'h', "hhmm", "hh:mm a"},
      {'h', "jmv", "h:mm a v"},
      {'h', "mmss", "mm:ss"},
      {'h', "ms", "mm:ss"},
      {'H', "jm", "HH:mm"},
      {'H', "Cm", "HH:mm"},
      {'H', "hm", "h:mm a"},
      {'K', "Cm", "K:mm a"},
      {'K', "jm", "K:mm a"},
      {'K', "hm", "K:mm a"},
      {'h', "yMMMdjm", "MMM d, y, h:mm a"},
      {'h', "yMMMdHms", "MMM d, y, HH:mm:ss"},
      {'h', "yMMMdhmszzzz", "MMM d, y, h:mm:ss a zzzz"},
      {'h', "yQQQ", "y QQQ"},
      {'h', "GGGGy", "y GGGG"},
      {'h', "hmsSSS", "h:mm:ss a SSS"},
      {'h', "yMMMMccccd", "EEEE, MMMM d, y"},
      {'h', "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(best("en", c.hour, c.skeleton), c.want) << c.hour << " " << c.skeleton;
}

TEST(Dtpg, PatternSkeleton) {
  struct Case {
    std::string_view pattern, want;
  };
  // Quoted text is dropped, the day period moves in front of the hour, and beside a 24-hour H it
  // disappears.
  const Case cases[] = {
      {"h:mm a", "ahmm"},
      {"HH:mm", "HHmm"},
      {"h:mm", "hmm"},
      {"EEEE, MMMM d, y 'at' h:mm a", "yMMMMEEEEdahmm"},
      {"HH:mm a", "HHmm"},
  };
  for (const auto& c : cases) EXPECT_EQ(patternSkeleton(c.pattern), c.want) << c.pattern;
}

TEST(Dtpg, Skeleton) {
  skeleton s = newSkeleton("yMMMdhm");
  // The h brings in a day period that the text did not ask for, which is why bit 10 is in the mask
  // below.
  EXPECT_EQ(s.baseString(), "yMMMdahm");
  EXPECT_EQ(s.originalString(), "yMMMdahm");
  EXPECT_TRUE(s.addedDayPeriod);
  EXPECT_EQ(s.typ[3], -259);
  EXPECT_EQ(s.typ[1], 257);
  EXPECT_EQ(s.fieldMask(), (1 << 1) | (1 << 3) | (1 << 9) | (1 << 10) | (1 << 11) | (1 << 12));
  // "MM" shares the numeric row of "M"; a later item of a field overwrites an earlier one.
  skeleton n = newSkeleton("MMdM");
  EXPECT_EQ(n.base[3], "M");
  EXPECT_EQ(n.original[3], "M");
  EXPECT_EQ(n.typ[3], 257);
  // Letters without rows are ignored.
  EXPECT_EQ(newSkeleton("ñ'x'Ro").baseString(), "");
}

TEST(Dtpg, Distance) {
  skeleton r = newSkeleton("yMMMd");
  auto [d0, m0] = r.distance(newSkeleton("yMMMd"), -1);
  EXPECT_EQ(d0, 0);
  EXPECT_EQ(m0, 0);
  auto [d1, m1] = r.distance(newSkeleton("yMMM"), -1);
  // A field the candidate lacks costs 4096 and sets its bit; an extra one, like E below, costs
  // 65536 and leaves the mask 0.
  EXPECT_EQ(d1, 4096);
  EXPECT_EQ(m1, 1 << 9);
  auto [d2, m2] = r.distance(newSkeleton("yMMMEd"), -1);
  EXPECT_EQ(d2, 65536);
  EXPECT_EQ(m2, 0);
  auto [d3, m3] = r.distance(newSkeleton("yMd"), -1);
  // Only the month differs, -259 against 257, so the cost is 516.
  EXPECT_EQ(d3, 257 + 259);
  EXPECT_EQ(m3, 0);
}

TEST(Dtpg, AddAndTies) {
  patternGenerator g;
  g.add("d", "", false);
  g.add("'day' d", "d", true);  // an explicit skeleton overrides the derived one
  EXPECT_EQ(g.bestPattern("d"), "'day' d");
  g.add("d.", "", false);       // an unspecified pattern does not replace a specified one
  EXPECT_EQ(g.bestPattern("d"), "'day' d");
  // For "yd" below, this entry misses d (bit 9) and the "d" entry misses y (bit 1), so this one
  // leads and the other is appended after a space.
  g.add("'x'y", "y", true);
  g.add("M", "", false);
  // Equal distances: the candidate missing the greater mask wins.
  EXPECT_EQ(g.bestPattern("yd"), "'x'y 'day' d");
  patternGenerator empty;
  EXPECT_EQ(empty.bestPattern("yMd"), "");
}

TEST(Dtpg, OtherLocales) {
  EXPECT_EQ(best("de", 'H', "yMMMd"), "d. MMM y");
  EXPECT_EQ(best("zh", 'h', "Bhm"), "Bh:mm");
  EXPECT_EQ(best("en", 'h', "Bhm"), "h:mm B");
  EXPECT_EQ(best("ja", 'H', "yMMMd"), "y年M月d日");
}

}  // namespace
}  // namespace vexo::i18n
