/*
 * Formats the numbers and dates of messages. Numbers take one of two routes: a plain one that
 * works on the digit string with a fixed comma and point, or the locale's number formatter given
 * the same options. Dates go through one process-wide function pointer. linkTimes() installs the
 * locale formatter there; before that, and after unlinkTimes(), dates come out as ISO-style text.
 */
#include "vexo/i18n/internal.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "vexo/base/strings.h"
#include "vexo/i18n/number.h"

namespace vexo::i18n {
namespace {

using dateFunc = std::string (*)(std::string_view, const ZonedTime&, std::string_view,
                                 std::string_view);

std::atomic<dateFunc>& dateHook() {
  static std::atomic<dateFunc> hook{nullptr};
  return hook;
}

// Rounds a digit string in place at `keep` fraction digits; returns the carry out of the
// integer part.
void roundDigits(std::string& intPart, std::string& frac, size_t keep, bool halfEven) {
  if (frac.size() <= keep) return;
  char next = frac[keep];
  bool up = next > '5';
  if (next == '5') {
    // A 5 is a tie only if nothing but zeros follows. At zero fraction digits with halfEven, 2.5
    // goes to 2 and 3.5 to 4; without it both go up.
    bool rest = frac.find_first_not_of('0', keep + 1) != std::string::npos;
    if (rest || !halfEven) {
      up = true;
    } else {
      // The last kept digit, which lies in the integer part when no fraction is kept.
      char prev = keep > 0 ? frac[keep - 1] : (intPart.empty() ? '0' : intPart.back());
      up = (prev - '0') % 2 == 1;
    }
  }
  frac.resize(keep);
  if (!up) return;
  // Joined so that a carry can cross the point: 9.99 at one digit is 99, turns into 100 and splits
  // into 10 and 0.
  std::string all = intPart + frac;
  int i = static_cast<int>(all.size()) - 1;
  while (i >= 0 && all[i] == '9') all[i--] = '0';
  if (i < 0) all.insert(all.begin(), '1');
  else ++all[i];
  intPart = all.substr(0, all.size() - keep);
  frac = all.substr(all.size() - keep);
}

// A point in time in the formatting locale: a "::" style is a skeleton whatever the kind;
// otherwise the style word picks the length (medium by default) and the kind which halves show.
std::string formatLocaleDate(std::string_view locale, const ZonedTime& t, std::string_view kind,
                             std::string_view style) {
  DateOptions o;
  if (style.starts_with("::")) {
    o.Skeleton = std::string(base::TrimSpace(style.substr(2)));
    return FormatDate(locale, t, o);
  }
  Style s = style == "full"    ? Style::Full
            : style == "long"  ? Style::Long
            : style == "short" ? Style::Short
                               : Style::Medium;
  if (kind == "time") {
    o.Time = s;
  } else if (kind == "datetime") {
    // The style word has no effect on this kind.
    o.Date = Style::Short;
    o.Time = Style::Short;
  } else {
    o.Date = s;
  }
  return FormatDate(locale, t, o);
}

}  // namespace

namespace detail {

// Expects an optional sign, digits and at most one point, without an exponent. Staying in text
// avoids binary rounding.
std::string plainNumber(std::string_view digits, const messageNumberStyle& style) {
  bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  std::string intPart(digits.substr(0, digits.find('.')));
  std::string frac;
  if (size_t dot = digits.find('.'); dot != std::string_view::npos) frac = digits.substr(dot + 1);
  if (style.Percent) {
    // Multiplies by 100 by moving two digits across the point: 0.125 becomes 012 and 5, which
    // prints as 13%, or as 12% with HalfEven.
    frac.append(2 > frac.size() ? 2 - frac.size() : 0, '0');
    intPart += frac.substr(0, 2);
    frac.erase(0, 2);
  }
  int minFrac = std::max(style.MinFractionDigits, 0);
  int maxFrac = style.MaxFractionDigits;
  // Zero or less counts as unset and becomes the minimum if there is one, otherwise 3, or 0 for a
  // percentage. Integer then overrides both limits.
  if (maxFrac <= 0) maxFrac = minFrac > 0 ? minFrac : (style.Percent ? 0 : 3);
  if (maxFrac < minFrac) maxFrac = minFrac;
  if (style.Integer) minFrac = maxFrac = 0;
  roundDigits(intPart, frac, static_cast<size_t>(maxFrac), style.HalfEven);
  while (static_cast<int>(frac.size()) > minFrac && frac.back() == '0') frac.pop_back();
  frac.append(static_cast<size_t>(minFrac) > frac.size() ? minFrac - frac.size() : 0, '0');
  // Drops zeros from the input or the percent shift; an empty part becomes 0, so ".5" prints as
  // 0.5.
  size_t lead = intPart.find_first_not_of('0');
  intPart = lead == std::string::npos ? "0" : intPart.substr(lead);
  // Tested after rounding, so that -0.0004 prints as 0 and not -0.
  bool zero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;

  std::string out;
  if (negative && !zero) out += '-';
  for (size_t i = 0; i < intPart.size(); ++i) {
    if (!style.NoGrouping && i > 0 && (intPart.size() - i) % 3 == 0) out += ',';
    out += intPart[i];
  }
  if (!frac.empty()) out += '.' + frac;
  if (style.Percent) out += '%';
  return out;
}

std::string formatMessageNumber(std::string_view locale, std::string_view digits,
                                const messageNumberStyle& style) {
  NumberOptions o;
  o.Percent = style.Percent;
  o.Integer = style.Integer;
  o.MinFractionDigits = style.MinFractionDigits;
  o.MaxFractionDigits = style.MaxFractionDigits;
  o.NoGrouping = style.NoGrouping;
  o.HalfEven = style.HalfEven;
  return NewNumberFormatter(locale, o)->formatDecimal(digits);
}

std::string formatTime(const ZonedTime& t) {
  using namespace std::chrono;
  // Shifting by the offset first makes the calendar fields wall-clock ones. floor keeps the time
  // of day non-negative before the epoch too.
  auto wall = t.Instant + seconds(t.In.OffsetSeconds);
  auto day = floor<days>(wall);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{wall - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()),
                                static_cast<unsigned>(ymd.day()), hms.hours().count(),
                                hms.minutes().count(), hms.seconds().count());
  // A zone at offset zero that is not marked as UTC gets +00:00 instead.
  if (t.In.OffsetSeconds == 0 && t.In.IsUTC) return out + "Z";
  int32_t off = t.In.OffsetSeconds;
  // The sign is written separately because an offset of -1800 seconds has zero hours, which could
  // not carry it: -00:30.
  out += off < 0 ? '-' : '+';
  off = std::abs(off);
  out += fmt::format("{:02}:{:02}", off / 3600, off / 60 % 60);
  return out;
}

std::string formatMessageDate(std::string_view locale, const ZonedTime& t, std::string_view kind,
                              std::string_view style) {
  // Loaded once, so a concurrent unlinkTimes() cannot put null between the test and the call.
  if (dateFunc f = dateHook().load(std::memory_order_acquire)) return f(locale, t, kind, style);
  return formatTime(t);
}

void linkTimes() { dateHook().store(&formatLocaleDate, std::memory_order_release); }

void unlinkTimes() { dateHook().store(nullptr, std::memory_order_release); }

}  // namespace detail

}  // namespace vexo::i18n
