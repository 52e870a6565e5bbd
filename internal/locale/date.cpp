/*
 * Writes a point in time as text. With a UI context that names a locale, the skeleton and the
 * platform's region settings go to the i18n library's formatter. Without a context, or with an
 * empty locale, the percent-letter layout is filled in here with English names, and the skeleton
 * is ignored.
 */
#include <fmt/format.h>

#include <chrono>

#include "internal/locale/locale.h"
#include "vexo/i18n/region.h"
#include "vexo/ui/element.h"

namespace plenith::locale {
namespace {

// Indexed by weekday::c_encoding(), which counts from Sunday as 0, so the order must stay.
constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};

// The wall-clock time of t in its zone by the layout.
std::string fixedDate(const vexo::i18n::ZonedTime& t, std::string_view layout) {
  using namespace std::chrono;
  // Shifting the instant by the zone's offset lets the calendar arithmetic below read local
  // fields: 23:30 UTC with an offset of 3600 seconds becomes 00:30 on the next day.
  sys_seconds wall = t.Instant + seconds(t.In.OffsetSeconds);
  // floor rather than a cast, which would round towards zero: one second before 1970 belongs to 31
  // December 1969 and leaves 23:59:59, not a negative time.
  sys_days day = floor<days>(wall);
  year_month_day ymd(day);
  hh_mm_ss<seconds> hms(wall - day);
  unsigned wd = weekday(day).c_encoding();
  unsigned mon = unsigned(ymd.month()) - 1;
  auto out = fmt::memory_buffer();
  auto it = std::back_inserter(out);
  for (size_t i = 0; i < layout.size(); ++i) {
    // A lone '%' at the very end has no letter to read and is written as it is.
    if (layout[i] != '%' || i + 1 == layout.size()) {
      out.push_back(layout[i]);
      continue;
    }
    switch (char c = layout[++i]) {
      case 'Y': fmt::format_to(it, "{:04}", int(ymd.year())); break;
      case 'm': fmt::format_to(it, "{:02}", unsigned(ymd.month())); break;
      case 'd': fmt::format_to(it, "{:02}", unsigned(ymd.day())); break;
      case 'e': fmt::format_to(it, "{:2}", unsigned(ymd.day())); break;
      case 'H': fmt::format_to(it, "{:02}", hms.hours().count()); break;
      case 'M': fmt::format_to(it, "{:02}", hms.minutes().count()); break;
      case 'S': fmt::format_to(it, "{:02}", hms.seconds().count()); break;
      case 'A': fmt::format_to(it, "{}", kWeekdays[wd]); break;
      case 'a': fmt::format_to(it, "{}", kWeekdays[wd].substr(0, 3)); break;
      case 'B': fmt::format_to(it, "{}", kMonths[mon]); break;
      case 'b': fmt::format_to(it, "{}", kMonths[mon].substr(0, 3)); break;
      case '%': out.push_back('%'); break;
      // An unknown letter keeps its '%', so "%q" comes out unchanged.
      default:
        out.push_back('%');
        out.push_back(c);
    }
  }
  return fmt::to_string(out);
}

// Values of the platform outside their range count as unset.
vexo::i18n::Region regionOf(const vexo::ui::Context& c) {
  auto r = c.Region();
  vexo::i18n::Region out;
  out.Locale = r.Locale;
  // A value such as -1 or 7 leaves the field at the default that Region gives it.
  if (r.FirstWeekday >= 0 && r.FirstWeekday <= 6) out.FirstWeekday = int(r.FirstWeekday);
  if (r.HourCycle == 12 || r.HourCycle == 24) out.HourCycle = int(r.HourCycle);
  return out;
}

}  // namespace

std::string localDate(const vexo::i18n::ZonedTime& t, std::string_view, std::string_view layout) {
  return fixedDate(t, layout);
}

std::string localDate(const vexo::ui::Context& c, const vexo::i18n::ZonedTime& t,
                      std::string_view skeleton, std::string_view layout) {
  std::string lang = c.Locale();
  if (lang.empty()) return fixedDate(t, layout);
  vexo::i18n::Region region = regionOf(c);
  return vexo::i18n::FormatDate(region.FormatLocale(lang), t,
                                {.Skeleton = std::string(skeleton), .HourCycle = region.HourCycle});
}

}  // namespace plenith::locale
