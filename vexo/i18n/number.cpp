/*
 * Formats decimal text with a locale's digits, symbols and patterns. NewNumberFormatter looks up
 * the locale's number system, picks a pattern, settles the digit limits and caches the result.
 * formatDecimal then works on digit strings: it scales for percent, rounds, trims or pads the
 * fraction, and writes it between the pattern's affixes. Both Format overloads turn their value
 * into such text first; infinity and not-a-number go through special instead. A formatter holds
 * plain pointers into a number system owned by the locale data, so that data has to outlive every
 * cached formatter.
 */
#include "vexo/i18n/number.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <shared_mutex>

#include "vexo/base/shared_mutex.h"
#include "vexo/base/utf8.h"
#include "vexo/base/format.h"

namespace vexo::i18n {
namespace {

constexpr int kMaxDigits = 999;

bool numberChar(char c) { return c == '#' || c == '0' || c == ',' || c == '.' || c == '@'; }

// Copies affix text: quotes resolved, the pattern's sign and percent letters localised.
std::string affix(std::string_view s, const numberSystem& sys) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\'') {
      // A doubled quote is one literal quote inside and outside quoted text, and leaves the
      // quoting state alone; a lone quote only switches it.
      if (i + 1 < s.size() && s[i + 1] == '\'') {
        out += '\'';
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    if (!quoted && c == '%') out += sys.percentSign;
    else if (!quoted && c == '-') out += sys.minus;
    else if (!quoted && c == '+') out += sys.plus;
    else out += c;
  }
  return out;
}

struct affixSplit {
  std::string_view prefix, number, suffix;
};

// The number part runs from the first to the last unquoted number character, including whatever
// stands between them. Quotes stay in the pieces for affix to resolve, and a doubled quote needs
// no special case because it toggles the state twice. The results are views into s.
affixSplit splitAffixes(std::string_view s) {
  size_t first = std::string_view::npos, last = 0;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\'') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && numberChar(s[i])) {
      if (first == std::string_view::npos) first = i;
      last = i + 1;
    }
  }
  // Text without a number part, such as "abc", becomes all prefix.
  if (first == std::string_view::npos) return {s, {}, {}};
  return {s.substr(0, first), s.substr(first, last - first), s.substr(last)};
}

// Reads eleven consecutive entries of d.v: the digits at base, eight symbols after them, then the
// decimal and percent patterns. Returns null when the digits entry is empty, and the caller picks
// the fallback.
std::shared_ptr<const numberSystem> buildSystem(const localeData& d, int base, int minGrouping) {
  std::string_view digits = d.v[static_cast<size_t>(base)];
  if (digits.empty()) return nullptr;
  auto sys = std::make_shared<numberSystem>();
  std::string_view rest = digits;
  for (size_t i = 0; i < 10 && !rest.empty(); ++i) {
    auto r = base::DecodeRune(rest);
    // Digits may take several bytes each, so the text is cut by rune. Stepping at least one byte
    // keeps the loop moving.
    size_t n = r.size > 0 ? static_cast<size_t>(r.size) : 1;
    sys->digits[i] = std::string(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  auto f = [&](int k) { return std::string(d.v[static_cast<size_t>(base + k)]); };
  sys->decimalSep = f(1);
  sys->group = f(2);
  sys->minus = f(3);
  sys->plus = f(4);
  sys->percentSign = f(5);
  sys->exponential = f(6);
  sys->infinity = f(7);
  sys->nan = f(8);
  sys->latin = digits == "0123456789";
  sys->minGrouping = minGrouping;
  // The patterns are parsed last because their affixes copy the minus, plus and percent symbols
  // set above.
  sys->decimal = parseNumberPattern(d.v[static_cast<size_t>(base + 9)], *sys);
  sys->percent = parseNumberPattern(d.v[static_cast<size_t>(base + 10)], *sys);
  return sys;
}

// Leading zeros dropped, "0" when none remain.
std::string trimZeros(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == '0') ++i;
  return i == s.size() ? "0" : std::string(s.substr(i));
}

// Rounds int.frac to max fraction digits; halfEven breaks exact ties towards an even digit.
void roundDigits(std::string& in, std::string& frac, int max, bool halfEven) {
  size_t keep = static_cast<size_t>(max);
  if (frac.size() <= keep) return;
  char first = frac[keep];
  bool up;
  if (first > '5') {
    up = true;
  } else if (first < '5') {
    up = false;
  } else {
    // Only a 5 followed by nothing but zeros is a tie: 2.50000001 goes up even with halfEven.
    bool tie = frac.find_first_not_of('0', keep + 1) == std::string::npos;
    if (halfEven && tie) {
      // With no fraction digit kept, the last integer digit decides, so 2.5 gives 2 and 3.5 gives
      // 4. This needs a non-empty in, which trimZeros ensures.
      char last = keep > 0 ? frac[keep - 1] : in.back();
      up = (last - '0') % 2 == 1;
    } else {
      up = true;
    }
  }
  // Both parts are joined so that a carry can cross the decimal point. 999.9995 at three places
  // becomes "999999", then "1000000", and cutting the last three digits off again leaves "1000"
  // and "000".
  std::string all = in + frac.substr(0, keep);
  if (up) {
    size_t i = all.size();
    while (i > 0) {
      --i;
      if (all[i] == '9') {
        all[i] = '0';
        if (i == 0) all.insert(all.begin(), '1');
      } else {
        ++all[i];
        break;
      }
    }
  }
  in = all.substr(0, all.size() - keep);
  frac = all.substr(all.size() - keep);
}

}  // namespace

numberPattern parseNumberPattern(std::string_view pattern, const numberSystem& sys) {
  numberPattern p;
  std::string_view pos = pattern, neg;
  bool hasNeg = false;
  // Only the affixes are taken from the part after the semicolon; digit counts and grouping come
  // from the positive part. Without a negative part, the minus sign goes before the positive
  // prefix.
  if (size_t semi = pattern.find(';'); semi != std::string_view::npos) {
    pos = pattern.substr(0, semi);
    neg = pattern.substr(semi + 1);
    hasNeg = true;
  }
  auto sp = splitAffixes(pos);
  p.prefix = affix(sp.prefix, sys);
  p.suffix = affix(sp.suffix, sys);
  if (hasNeg) {
    auto sn = splitAffixes(neg);
    p.negPrefix = affix(sn.prefix, sys);
    p.negSuffix = affix(sn.suffix, sys);
  } else {
    p.negPrefix = sys.minus + p.prefix;
    p.negSuffix = p.suffix;
  }
  std::string_view num = sp.number, ip = num, fp;
  if (size_t dot = num.find('.'); dot != std::string_view::npos) {
    ip = num.substr(0, dot);
    fp = num.substr(dot + 1);
  }
  for (char c : fp) p.minFrac += c == '0';
  p.maxFrac = static_cast<int>(fp.size());
  for (char c : ip) p.minInt += c == '0';
  // In "#,##,##0" the commas sit at 1 and 4 of 8 characters, so primary is 8-4-1 = 3 and secondary
  // 4-1-1 = 2. With a single comma the secondary size equals the primary.
  if (size_t last = ip.rfind(','); last != std::string_view::npos) {
    p.primary = static_cast<int>(ip.size() - last - 1);
    // For a comma at index 0, last - 1 would wrap round and the search would find the same comma
    // again.
    size_t prev = last == 0 ? std::string_view::npos : ip.rfind(',', last - 1);
    p.secondary = prev == std::string_view::npos ? p.primary : static_cast<int>(last - prev - 1);
  }
  return p;
}

void numberSystem::writeDigits(std::string& out, std::string_view ascii) const {
  if (latin) {
    out += ascii;
    return;
  }
  for (char c : ascii) {
    if (c >= '0' && c <= '9') out += digits[static_cast<size_t>(c - '0')];
    else out += c;
  }
}

void numberSystem::writeInteger(std::string& out, std::string_view ascii, const numberPattern& p, bool grouping,
                                int minIntegerDigits) const {
  int want = std::max(p.minInt, minIntegerDigits);
  // Declared outside the branch because ascii may go on to view it until the end of the method.
  std::string padded;
  if (static_cast<int>(ascii.size()) < want) {
    padded.assign(static_cast<size_t>(want) - ascii.size(), '0');
    padded += ascii;
    ascii = padded;
  }
  int n = static_cast<int>(ascii.size());
  // Padding zeros count as digits here. With primary 3 and minGrouping 2, 1234 stays whole and
  // 12345 is the shortest number to be grouped.
  if (!grouping || p.primary <= 0 || n < p.primary + minGrouping) {
    writeDigits(out, ascii);
    return;
  }
  int secondary = p.secondary > 0 ? p.secondary : p.primary;
  // The leading group takes what is left over so that the rest divides evenly: for 1234567 with
  // sizes 3 and 2, (7-3) % 2 is 0, so it gets a full 2 and the result is 12,34,567. The remainder
  // thus reaches exactly the primary size at the last group.
  int first = (n - p.primary) % secondary;
  if (first == 0) first = secondary;
  writeDigits(out, ascii.substr(0, static_cast<size_t>(first)));
  size_t at = static_cast<size_t>(first);
  while (at < ascii.size()) {
    size_t left = ascii.size() - at;
    size_t g = left == static_cast<size_t>(p.primary) ? static_cast<size_t>(p.primary) : static_cast<size_t>(secondary);
    out += group;
    writeDigits(out, ascii.substr(at, g));
    at += g;
  }
}

// Builds both systems on the first call, once even with concurrent callers. Afterwards neither
// pointer is null, and the reference lives as long as this object's num entries.
const numberSystem& localeData::numbers(bool latn) {
  std::call_once(numOnce, [&] {
    int minGrouping = 1;
    std::string_view mg = v[213];
    // Digits only and fewer than six of them, so stoi can neither throw nor overflow.
    if (!mg.empty() && mg.find_first_not_of("0123456789") == std::string_view::npos && mg.size() < 6) {
      minGrouping = std::stoi(std::string(mg));
    }
    if (minGrouping <= 0) minGrouping = 1;
    num[0] = buildSystem(*this, 191, minGrouping);
    num[1] = buildSystem(*this, 202, minGrouping);
    // The root defines the default system, so num[0] is always built.
    if (!num[0]) num[0] = std::make_shared<numberSystem>();
    // Without a separate second set, both requests share the first one.
    if (!num[1]) num[1] = num[0];
  });
  return *num[latn ? 1 : 0];
}

std::shared_ptr<const NumberFormatter> NewNumberFormatter(std::string_view locale, const NumberOptions& o) {
  struct cache {
    base::SharedMutex mu;
    std::map<std::pair<std::string, std::array<int, 7>>, std::shared_ptr<const NumberFormatter>> map;
  };
  static cache c;
  // The key holds the locale text as given and the options before capping, so two spellings of one
  // locale get separate entries. A new option has to join the array, or formatters that differ
  // only in it would be mixed up.
  auto key = std::make_pair(std::string(locale),
                            std::array<int, 7>{o.Percent, o.Integer, o.MinFractionDigits, o.MaxFractionDigits,
                                               o.MinIntegerDigits, o.NoGrouping, o.HalfEven});
  {
    std::shared_lock lock(c.mu);
    if (auto it = c.map.find(key); it != c.map.end()) return it->second;
  }
  // Building happens outside the lock. Two threads may build the same key at once; the later one
  // replaces the entry, and both results stay usable.
  const localeKey& k = keyOf(locale);
  auto f = std::make_shared<NumberFormatter>();
  f->sys = &k.dat().numbers(k.latn);
  f->pat = o.Percent ? &f->sys->percent : &f->sys->decimal;
  f->o = o;
  // Digit counts beyond any real use are capped so that a wild option cannot exhaust memory.
  f->o.MinIntegerDigits = std::min(o.MinIntegerDigits, kMaxDigits);
  f->min = std::clamp(o.MinFractionDigits, 0, kMaxDigits);
  f->max = std::min(o.MaxFractionDigits, kMaxDigits);
  if (o.Integer) {
    f->min = f->max = 0;
  } else if (f->max <= 0 && f->min == 0) {
    // A maximum of 0 means "not set" here, so the pattern decides; Integer is the way to ask for
    // no fraction.
    f->max = f->pat->maxFrac;
  }
  // The minimum wins over a smaller maximum: minimum 2 with maximum 1 formats 1.005 as 1.01.
  if (f->max < f->min) f->max = f->min;
  std::unique_lock lock(c.mu);
  // Dropping all entries is harmless to callers, whose shared pointers keep their formatters
  // alive.
  if (c.map.size() > 512) c.map.clear();
  c.map[key] = f;
  return f;
}

std::string NumberFormatter::formatDecimal(std::string_view numeral) const {
  // The sign is settled before rounding, so -0.001 at two places prints as "-0".
  bool negative = !numeral.empty() && numeral[0] == '-';
  if (!numeral.empty() && (numeral[0] == '-' || numeral[0] == '+')) numeral.remove_prefix(1);
  std::string_view ip = numeral, fp;
  if (size_t dot = numeral.find('.'); dot != std::string_view::npos) {
    ip = numeral.substr(0, dot);
    fp = numeral.substr(dot + 1);
  }
  std::string in = trimZeros(ip), frac(fp);
  if (o.Percent) {
    // Moves the decimal point two places right before rounding, so the digit limits apply to the
    // percentage: 0.256 becomes "025" and "6", then 25.6, and rounds to 26.
    for (int i = 0; i < 2; ++i) {
      if (frac.empty()) {
        in += '0';
      } else {
        in += frac[0];
        frac.erase(0, 1);
      }
    }
    in = trimZeros(in);
  }
  roundDigits(in, frac, max, o.HalfEven);
  while (static_cast<int>(frac.size()) > min && !frac.empty() && frac.back() == '0') frac.pop_back();
  while (static_cast<int>(frac.size()) < min) frac += '0';

  std::string out;
  out.reserve(in.size() + frac.size() + 16);
  out += negative ? pat->negPrefix : pat->prefix;
  sys->writeInteger(out, in, *pat, !o.NoGrouping, o.MinIntegerDigits);
  if (!frac.empty()) {
    out += sys->decimalSep;
    sys->writeDigits(out, frac);
  }
  out += negative ? pat->negSuffix : pat->suffix;
  return out;
}

// Puts the symbol between the pattern's affixes, so a percent formatter keeps its percent sign,
// while grouping and digit limits play no part.
std::string NumberFormatter::special(bool negative, std::string_view symbol) const {
  std::string out = negative ? pat->negPrefix : pat->prefix;
  out += symbol;
  out += negative ? pat->negSuffix : pat->suffix;
  return out;
}

std::string NumberFormatter::Format(double v) const {
  if (std::isnan(v)) return special(false, sys->nan);
  if (std::isinf(v)) return special(v < 0, sys->infinity);
  // The shortest text that reads back as v, with its exponent spelled out as places.
  std::string s = fmt::format("{}", v);
  size_t e = s.find_first_of("eE");
  if (e != std::string::npos) {
    int exp = std::stoi(s.substr(e + 1));
    std::string mant = s.substr(0, e);
    bool neg = mant[0] == '-';
    if (neg) mant.erase(0, 1);
    size_t dot = mant.find('.');
    int intLen = static_cast<int>(dot == std::string::npos ? mant.size() : dot);
    if (dot != std::string::npos) mant.erase(dot, 1);
    // The decimal point's place within the bare digits, once sign and dot are gone. 1.5e-7 has
    // digits "15" and point 1-7 = -6, which gives "0.", six zeros and "15"; 1e21 has point 22 and
    // gets 21 zeros appended.
    int point = intLen + exp;
    if (point <= 0) mant = "0." + std::string(static_cast<size_t>(-point), '0') + mant;
    else if (point >= static_cast<int>(mant.size())) mant += std::string(static_cast<size_t>(point) - mant.size(), '0');
    else mant.insert(static_cast<size_t>(point), ".");
    s = (neg ? "-" : "") + mant;
  }
  return formatDecimal(s);
}

std::string NumberFormatter::Format(long long v) const { return formatDecimal(std::to_string(v)); }

}  // namespace vexo::i18n
