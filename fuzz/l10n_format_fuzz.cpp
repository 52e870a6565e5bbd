// Skeletons and numerals come from message catalogs: any text must format without crashing.
// Input: a locale, a skeleton and a numeral on three lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vexo/i18n/date.h"
#include "vexo/i18n/dtpg.h"
#include "vexo/i18n/number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto line = [&in] {
    size_t p = in.find('\n');
    std::string_view l = in.substr(0, p);
    in = p == std::string_view::npos ? std::string_view{} : in.substr(p + 1);
    return std::string(l);
  };
  std::string locale = line(), skeleton = line(), numeral = line();
  using namespace vexo::i18n;
  ZonedTime t{std::chrono::sys_seconds(std::chrono::seconds(1735653845)), 678000000, {3600, "CET", false}};
  (void)FormatDate(locale, t, {.Skeleton = skeleton});
  (void)FormatDate(locale, t, {.Skeleton = skeleton, .HourCycle = 12});
  (void)patternSkeleton(skeleton);
  (void)NewNumberFormatter(locale, {.Percent = size % 2 == 0, .HalfEven = size % 3 == 0})->formatDecimal(numeral);
  return 0;
}
