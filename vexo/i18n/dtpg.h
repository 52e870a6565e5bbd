// The date-time pattern generator: turns a skeleton (wanted fields and widths, such as
// "yMMMd" or "jm") into a locale's best pattern by a distance over sixteen fields.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::i18n {

constexpr int kDateFieldMask = 0x3FF;
constexpr int kTimeFieldMask = 0xFC00;
constexpr int kHourField = 11;
constexpr int kDayPeriodField = 10;

// The 62 skeletons whose available formats a locale record holds from field 214 on.
extern const std::array<std::string_view, 62> kSkeletons;

struct skeleton {
  std::array<int, 16> typ{};
  std::array<std::string, 16> original;
  std::array<std::string, 16> base;
  bool addedDayPeriod = false;

  std::string baseString() const;
  std::string originalString() const;
  int fieldMask() const;
  // The distance from this request to candidate c over the fields in mask, and the fields c misses.
  std::pair<int, int> distance(const skeleton& c, int mask) const;
};

skeleton newSkeleton(std::string_view text);

struct dtpEntry {
  std::string pattern;
  skeleton skel;
  std::string base;
  bool specified = false;
};

struct patternGenerator {
  std::array<std::vector<dtpEntry>, 52> buckets;
  char defaultHour = 0;  // the hour letter for "j" and "C"; set only in copies
  std::array<std::string, 4> dateTime;  // full, long, medium, short

  // The empty text when nothing matches.
  std::string bestPattern(std::string_view skeletonText) const;

  void add(std::string_view pattern, std::string_view skeletonText, bool override);

 private:
  struct match {
    const dtpEntry* entry = nullptr;
    int dist = 0;
    int missing = 0;
  };
  match bestRawDist(const skeleton& r, int mask) const;
  std::string bestAppending(const skeleton& r, int mask) const;
  std::string mapHourMetacharacters(std::string_view s) const;
  std::string adjustFieldTypes(std::string_view pattern, const dtpEntry& e, const skeleton& r) const;
};

// The skeleton of a pattern: "h:mm a" gives "ahmm", "HH:mm" gives "HHmm".
std::string patternSkeleton(std::string_view pattern);

}  // namespace vexo::i18n
