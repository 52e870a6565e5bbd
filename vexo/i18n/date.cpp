/*
 * Writes an instant as text for a locale by way of a pattern. NewDateFormatter looks up the
 * locale's record, lets datePattern choose a pattern from the styles or the skeleton, splits it
 * with parsePattern and stores the finished formatter in a cache that threads share under a
 * reader-writer lock. Format then reads the instant once on the zone's wall clock and sends each
 * letter item to field, which takes names from fixed places in the record and digits from the
 * number system. A formatter is not changed after it enters the cache.
 */
#include "vexo/i18n/date.h"

#include <map>
#include <shared_mutex>
#include <unordered_map>

#include "vexo/base/shared_mutex.h"
#include "vexo/base/strings.h"
#include "vexo/i18n/dtpg.h"
#include "vexo/i18n/number.h"

namespace vexo::i18n {
namespace {

bool isHour(char c) { return c == 'h' || c == 'H' || c == 'k' || c == 'K'; }

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, int m, int d) {
  // Years run from March, so that a leap day comes last; January and February count towards the
  // year before. 1970-01-01 gives year 1969, era 4, year of era 369 and day of year 306, which add
  // up to 719468 and so to day 0.
  y -= m <= 2;
  // Subtracting 399 first rounds the division down for negative years, which keeps yoe within 0 to
  // 399.
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: takes off whole eras of 400 years (146097 days), then finds the year
// and month counted from March. The last step returns January and February to the civil year that
// follows.
void civilFromDays(long long z, long long& y, int& m, int& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// The remainder of a negative count is negative, hence the added 7: day -1 gives (-1 + 7 + 4) % 7
// = 3, a Wednesday. Sunday is 0.
int weekdayOf(long long days) { return static_cast<int>(((days % 7) + 7 + 4) % 7); }  // 1970-01-01 was a Thursday

// Keeps the number of letters, so HH becomes hh. A doubled quote flips the flag twice and leaves
// the state as it was.
std::string replaceHours(std::string_view p, char want) {
  std::string out(p);
  bool quoted = false;
  for (char& c : out) {
    if (c == '\'') quoted = !quoted;
    else if (!quoted && isHour(c)) c = want;
  }
  return out;
}

void replaceFirst(std::string& s, std::string_view what, std::string_view with) {
  if (size_t p = s.find(what); p != std::string::npos) s.replace(p, what.size(), with);
}

// Locales with flexible day-period rules, by data tag or language.
const std::map<std::string_view, std::string_view>& ruleTexts() {
  // A rule reads slot:from-to in minutes after midnight, without the end: 6:720-780 gives slot 6
  // the time from 12:00 to 13:00. An entry with @ names a single minute.
  static const std::map<std::string_view, std::string_view> m = {
      {"zh", "6:720-780 7:780-1140 8:1140-1440 2@0 4:300-480 5:480-720 10:0-300"},
  };
  return m;
}

}  // namespace

// Filled once per call of Format. The year is astronomical, so 0 stands for 1 BC.
struct DateFormatter::wall {
  long long year = 0;
  int month = 1, day = 1, weekday = 0, dayOfYear = 1;
  int hour = 0, minute = 0, second = 0;
  long long nanos = 0;
  long long days = 0;  // since 1970-01-01 on the wall clock
};

// Joining the raw parts of all items gives the input back; adjustFieldTypes relies on this when it
// copies items unchanged.
std::vector<patItem> parsePattern(std::string_view p) {
  std::vector<patItem> items;
  auto literal = [&]() -> patItem& {
    if (items.empty() || items.back().letter != 0) items.push_back({});
    return items.back();
  };
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    if (c == '\'') {
      if (i + 1 < p.size() && p[i + 1] == '\'') {
        auto& it = literal();
        it.text += '\'';
        it.raw += "''";
        i += 2;
        continue;
      }
      auto& it = literal();
      it.raw += '\'';
      ++i;
      // Without a closing quote the rest of the pattern becomes literal text.
      while (i < p.size()) {
        if (p[i] == '\'') {
          if (i + 1 < p.size() && p[i + 1] == '\'') {
            it.text += '\'';
            it.raw += "''";
            i += 2;
            continue;
          }
          it.raw += '\'';
          ++i;
          break;
        }
        it.text += p[i];
        it.raw += p[i];
        ++i;
      }
      continue;
    }
    if (base::IsASCIILetter(c)) {
      size_t j = i;
      while (j < p.size() && p[j] == c) ++j;
      items.push_back({c, static_cast<int>(j - i), "", std::string(p.substr(i, j - i))});
      i = j;
      continue;
    }
    auto& it = literal();
    it.text += c;
    it.raw += c;
    ++i;
  }
  return items;
}

// With a style set, the locale's own patterns are used, and the generator is asked only when the
// hour cycle differs. With no style, the skeleton goes to the generator.
std::string datePattern(const localeKey& k, localeData& d, const DateOptions& given) {
  // Values above full are no styles; they count as none rather than reading past the record.
  DateOptions o = given;
  if (static_cast<int>(o.Date) > 4) o.Date = Style::None;
  if (static_cast<int>(o.Time) > 4) o.Time = Style::None;
  // A copy, because defaultHour depends on the locale key while the record's generator is shared.
  patternGenerator g = d.generator();
  g.defaultHour = k.defaultHour();
  // 0 means no preference: the pattern then keeps its own hour letter.
  char want = o.HourCycle == 12 ? 'h' : o.HourCycle == 24 ? 'H' : k.hourCycle;
  // The record lists the fullest style first: Full gives 0, Short gives 3.
  auto idx = [](Style s) { return static_cast<size_t>(4 - static_cast<int>(s)); };
  if (o.Date != Style::None || o.Time != Style::None) {
    // A wanted hour cycle rebuilds the time part alone, so that the date part stays the
    // locale's own (a skeleton of both would lose literals such as 年月日).
    std::string time;
    if (o.Time != Style::None) {
      time = std::string(d.v[174 + idx(o.Time)]);
      if (want != 0) {
        char found = 0;
        for (const auto& it : parsePattern(time)) {
          if (isHour(it.letter)) {
            found = it.letter;
            break;
          }
        }
        if (found != want) {
          // The wanted letter goes into the skeleton so that the generator adds or drops the day
          // period to match. It is set again afterwards because the generator may answer with
          // another hour letter. With h wanted, HH:mm goes in as hhmm.
          time = replaceHours(g.bestPattern(replaceHours(patternSkeleton(time), want)), want);
        }
      }
    }
    if (o.Date == Style::None) return time;
    std::string p(d.v[170 + idx(o.Date)]);
    if (o.Time == Style::None) return p;
    std::string_view glue = d.v[182 + idx(o.Date)];
    if (glue.empty()) glue = d.v[178 + idx(o.Date)];
    std::string date = std::move(p);
    p = std::string(glue);
    replaceFirst(p, "{1}", date);
    replaceFirst(p, "{0}", time);
    return p;
  }
  std::string sk = o.Skeleton.empty() ? "yMd" : o.Skeleton;
  if (o.HourCycle == 0) {
    // An hour letter written in the skeleton outranks the locale's preference, but not an hour
    // cycle in the options. The letter j is no such choice.
    if (size_t h = sk.find_first_of("hHkK"); h != std::string::npos) want = sk[h];
  }
  if (want != 0) {
    for (char& c : sk) {
      // replaceHours does not know j, so it first becomes an ordinary hour letter.
      if (c == 'j') c = 'h';
    }
    sk = replaceHours(sk, want);
  }
  std::string p = g.bestPattern(sk);
  if (want != 0) p = replaceHours(p, want);
  return p;
}

// Later rules overwrite earlier ones, and a rule that does not parse is skipped without harm to
// the rest. Hours that no rule covers keep slot 0 or 1, which field writes as the plain day
// period.
dayPeriodRules parsePeriodRules(std::string_view text) {
  dayPeriodRules r;
  for (int h = 0; h < 24; ++h) r.byHour[static_cast<size_t>(h)] = h < 12 ? 0 : 1;
  while (!text.empty()) {
    size_t sp = text.find(' ');
    std::string_view rule = text.substr(0, sp);
    text = sp == std::string_view::npos ? std::string_view{} : text.substr(sp + 1);
    auto toInt = [](std::string_view s, int& v) {
      // At most six digits, so std::stoi cannot overflow.
      if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
      v = std::stoi(std::string(s));
      return true;
    };
    if (size_t at = rule.find('@'); at != std::string_view::npos) {
      if (rule == "3@720") r.noon = true;
      continue;
    }
    size_t colon = rule.find(':'), dash = rule.find('-');
    int slot, from, to;
    if (colon == std::string_view::npos || dash == std::string_view::npos || dash < colon) continue;
    if (!toInt(rule.substr(0, colon), slot) || !toInt(rule.substr(colon + 1, dash - colon - 1), from) ||
        !toInt(rule.substr(dash + 1), to) || slot > 11) {
      continue;
    }
    // A range whose end is not above its start runs past midnight: 1260-180 ends at 1620 and
    // covers the hours 21, 22, 23, 0, 1 and 2.
    int end = from < to ? to : to + 1440;
    for (int m = from; m < end; m += 60) r.byHour[static_cast<size_t>((m / 60) % 24)] = slot;
  }
  return r;
}

// The result stays valid while the program runs: entries are never removed, and the map holds them
// by pointer, so growth does not move them.
const dayPeriodRules* periodRules(std::string_view lang, std::string_view tag) {
  struct cache {
    base::SharedMutex mu;
    std::unordered_map<std::string, std::unique_ptr<const dayPeriodRules>> map;
  };
  static cache c;
  const auto& texts = ruleTexts();
  auto it = texts.find(tag);
  if (it == texts.end()) it = texts.find(lang);
  if (it == texts.end()) return nullptr;
  std::string text(it->second);
  {
    std::shared_lock lock(c.mu);
    if (auto f = c.map.find(text); f != c.map.end()) return f->second.get();
  }
  auto parsed = std::make_unique<const dayPeriodRules>(parsePeriodRules(text));
  std::unique_lock lock(c.mu);
  // If another thread stored the same text meanwhile, its entry stays and the one parsed here is
  // dropped.
  auto [f, inserted] = c.map.emplace(std::move(text), std::move(parsed));
  return f->second.get();
}

// No lock is held while a formatter is built, so two threads may build the same one. The later
// replaces the earlier in the cache, and both live on through their shared pointers.
std::shared_ptr<const DateFormatter> NewDateFormatter(std::string_view locale, const DateOptions& o) {
  struct cache {
    base::SharedMutex mu;
    std::map<std::tuple<std::string, int, int, std::string, int>, std::shared_ptr<const DateFormatter>> map;
  };
  static cache c;
  auto key = std::make_tuple(std::string(locale), static_cast<int>(o.Date), static_cast<int>(o.Time), o.Skeleton,
                             o.HourCycle);
  {
    std::shared_lock lock(c.mu);
    if (auto it = c.map.find(key); it != c.map.end()) return it->second;
  }
  const localeKey& k = keyOf(locale);
  auto f = std::make_shared<DateFormatter>();
  // Bare pointers: the key, its data and the number system must outlive the formatter.
  f->key = &k;
  f->data = &k.dates();
  f->sys = &f->data->numbers(k.latn);
  f->pattern = datePattern(k, *f->data, o);
  f->items = parsePattern(f->pattern);
  for (const auto& it : f->items) {
    f->hasMin = f->hasMin || it.letter == 'm';
    f->hasSec = f->hasSec || it.letter == 's';
  }
  std::unique_lock lock(c.mu);
  // Above 512 entries the whole cache is emptied; callers keep the formatters they hold.
  if (c.map.size() > 512) c.map.clear();
  c.map[key] = f;
  return f;
}

std::string FormatDate(std::string_view locale, const ZonedTime& t, const DateOptions& o) {
  return NewDateFormatter(locale, o)->Format(t);
}

// A first day set in the key wins over the region's. Negative means not set, 0 is Sunday.
int DateFormatter::firstDay() const {
  if (key->firstDay >= 0) return key->firstDay;
  return weekData(key->regionOrLikely()).firstDay;
}

// Finds the latest year whose first week has begun by this day. The next year is tried first,
// since late December may belong to it: with weeks from Monday and a minimum of 4 days, Monday 30
// December 2024 opens week 1 of 2025.
int DateFormatter::weekYear(const wall& w) const {
  int first = firstDay();
  int minDays = weekData(key->regionOrLikely()).minDays;
  for (long long y : {w.year + 1, w.year, w.year - 1}) {
    long long jan1 = daysFromCivil(y, 1, 1);
    int offset = (weekdayOf(jan1) - first + 7) % 7;
    long long start = jan1 - offset;
    // Week 1 needs at least minDays days of January. 1 January 2021 is a Friday, which leaves 3
    // days in a week from Monday; with a minimum of 4, week 1 starts on 4 January.
    if (7 - offset < minDays) start += 7;
    if (start <= w.days) return static_cast<int>(y);
  }
  return static_cast<int>(w.year);
}

// The width is a minimum: 5 at width 2 gives 05, and longer numbers are not cut.
void DateFormatter::num(std::string& out, long long v, int width) const {
  if (v < 0) {
    out += sys->minus;
    v = -v;
  }
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  sys->writeDigits(out, digits);
}

void DateFormatter::field(std::string& out, const patItem& it, const wall& w, const ZonedTime& t) const {
  const auto& v = data->v;
  int n = it.n;
  auto name = [&](size_t base, size_t i) { out += v[base + i]; };
  auto yearField = [&](long long year) {
    // Years up to 0 count backwards in their era: 0 becomes 1 and -43 becomes 44.
    long long era = year <= 0 ? 1 - year : year;
    if (n == 2) num(out, era % 100, 2);
    else num(out, era, n);
  };
  auto weekdayName = [&](int count, size_t abbr, size_t wide, size_t narrow, size_t shrt) {
    size_t wd = static_cast<size_t>(w.weekday);
    if (count == 4) name(wide, wd);
    else if (count == 5) name(narrow, wd);
    else if (count == 6) name(shrt, wd);
    else name(abbr, wd);
  };
  // 1 is the locale's first day of the week, so a Tuesday gives 2 when weeks start on Monday and 3
  // when they start on Sunday.
  auto localDay = [&] { return (w.weekday - firstDay() + 7) % 7 + 1; };
  switch (it.letter) {
    case 'G': {
      size_t ad = w.year > 0 ? 1 : 0;
      if (n == 4) name(168, ad);
      else if (n == 5) name(166, ad);
      else name(164, ad);
      return;
    }
    case 'y': yearField(w.year); return;
    case 'Y': yearField(weekYear(w)); return;
    case 'u':
      if (n == 2) num(out, ((w.year % 100) + 100) % 100, 2);
      else num(out, w.year, n);
      return;
    case 'M':
    case 'L': {
      bool stand = it.letter == 'L';
      size_t m = static_cast<size_t>(w.month - 1);
      if (n <= 2) num(out, w.month, n);
      else if (n == 4) name(stand ? 60 : 24, m);
      else if (n == 5) name(stand ? 48 : 12, m);
      else name(stand ? 36 : 0, m);
      return;
    }
    case 'd': num(out, w.day, n); return;
    case 'D': num(out, w.dayOfYear, n); return;
    case 'E': weekdayName(n, 72, 93, 79, 86); return;
    case 'e':
      if (n <= 2) num(out, localDay(), n);
      else weekdayName(n, 72, 93, 79, 86);
      return;
    case 'c':
      if (n <= 2) num(out, localDay(), n);
      else weekdayName(n, 100, 121, 107, 114);
      return;
    case 'a':
    case 'b': {
      size_t pm = w.hour >= 12 ? 1 : 0;
      if (n == 4) name(152, pm);
      else if (n == 5) name(140, pm);
      else name(128, pm);
      return;
    }
    case 'B': {
      // Selects one of three rows of 12 names. They start at 128, 140 and 152, where the letter a
      // finds its names too.
      size_t width = n == 5 ? 1 : n >= 4 ? 2 : 0;
      const dayPeriodRules* r = periodRules(key->lang, data->tag);
      auto asA = [&](int count) { field(out, {'a', count, "", ""}, w, t); };
      if (!r) return asA(n);
      int slot = r->byHour[static_cast<size_t>(w.hour)];
      // Only the parts that the pattern shows must be zero: with minutes shown 12:30 is not noon,
      // without them it may be.
      if (w.hour == 12 && (!hasMin || w.minute == 0) && (!hasSec || w.second == 0) && r->noon &&
          !v[128 + 12 * width + 3].empty()) {
        slot = 3;
      }
      // Slots 0 and 1, like an empty name, fall back to the letter a.
      std::string_view nm = slot >= 2 ? v[128 + 12 * width + static_cast<size_t>(slot)] : std::string_view{};
      if (nm.empty()) return asA(std::min(n, 5));
      out += nm;
      return;
    }
    case 'h': num(out, w.hour % 12 == 0 ? 12 : w.hour % 12, n); return;
    case 'H': num(out, w.hour, n); return;
    case 'K': num(out, w.hour % 12, n); return;
    case 'k': num(out, w.hour == 0 ? 24 : w.hour, n); return;
    case 'm': num(out, w.minute, n); return;
    case 's': num(out, w.second, n); return;
    case 'S': {
      std::string ns = std::to_string(w.nanos);
      // Pads to nine digits, then cuts without rounding: 678000000 at width 3 gives 678. Format
      // limits nanos to nine digits; with more, the pad length would wrap around.
      ns.insert(0, 9 - ns.size(), '0');
      if (n <= 9) ns.resize(static_cast<size_t>(n));
      else ns.append(static_cast<size_t>(n - 9), '0');
      sys->writeDigits(out, ns);
      return;
    }
    case 'z': case 'v': case 'O': case 'V': case 'X': case 'x': case 'Z': {
      bool shortForm = n < 4 && it.letter != 'V';
      int off = t.In.OffsetSeconds;
      if ((it.letter == 'z' || it.letter == 'v') && off == 0 && (t.In.IsUTC || t.In.Abbreviation == "UTC")) {
        out += v[shortForm ? 190 : 189];
        return;
      }
      if (off == 0) {
        out += v[187];
        return;
      }
      std::string_view hf = v[188];
      size_t semi = hf.find(';');
      // A semicolon separates the positive form from the negative one. Without it both signs use
      // the whole text.
      std::string_view part = off > 0 ? hf.substr(0, semi) : (semi == std::string_view::npos ? hf : hf.substr(semi + 1));
      int a = off < 0 ? -off : off;
      int hours = a / 3600, minutes = a / 60 % 60;
      int hourWidth = 2;
      if (shortForm) {
        hourWidth = 1;
        // Whole hours in the short form lose everything after the hour, the separator included:
        // GMT+1, but GMT+5:30.
        if (minutes == 0) {
          size_t mm = part.find("mm");
          size_t lastH = part.substr(0, mm == std::string_view::npos ? part.size() : mm).rfind('H');
          if (lastH != std::string_view::npos) part = part.substr(0, lastH + 1);
        }
      }
      std::string r;
      for (size_t i = 0; i < part.size();) {
        if (part[i] == 'H') {
          while (i < part.size() && part[i] == 'H') ++i;
          std::string d = std::to_string(hours);
          if (static_cast<int>(d.size()) < hourWidth) d.insert(0, static_cast<size_t>(hourWidth) - d.size(), '0');
          sys->writeDigits(r, d);
        } else if (part.substr(i, 2) == "mm") {
          std::string d = std::to_string(minutes);
          if (d.size() < 2) d.insert(0, "0");
          sys->writeDigits(r, d);
          i += 2;
        } else {
          r += part[i++];
        }
      }
      std::string g(v[186]);
      if (size_t p = g.find("{0}"); p != std::string::npos) g.replace(p, 3, r);
      out += g;
      return;
    }
    // A letter without a case is written as it stands, so QQQ stays QQQ.
    default: out.append(static_cast<size_t>(n), it.letter); return;
  }
}

std::string DateFormatter::Format(const ZonedTime& t) const {
  using namespace std::chrono;
  auto local = t.Instant + seconds(t.In.OffsetSeconds);
  // Rounding down keeps the rest within one day before 1970 too: second -1 is 23:59:59 on day -1.
  auto day = floor<days>(local);
  auto rest = local - day;
  wall w;
  w.days = day.time_since_epoch().count();
  civilFromDays(w.days, w.year, w.month, w.day);
  w.weekday = weekdayOf(w.days);
  w.dayOfYear = static_cast<int>(w.days - daysFromCivil(w.year, 1, 1)) + 1;
  long long secs = duration_cast<seconds>(rest).count();
  w.hour = static_cast<int>(secs / 3600);
  w.minute = static_cast<int>(secs / 60 % 60);
  w.second = static_cast<int>(secs % 60);
  w.nanos = t.Nanos < 0 || t.Nanos > 999999999 ? 0 : t.Nanos;

  std::string out;
  out.reserve(pattern.size() + 16);
  for (const auto& it : items) {
    if (it.letter == 0) out += it.text;
    else field(out, it, w, t);
  }
  // Narrow no-break spaces become ordinary spaces.
  for (size_t p; (p = out.find("\u202F")) != std::string::npos;) out.replace(p, 3, " ");
  return out;
}

}  // namespace vexo::i18n
