// Formatting one million numbers and one hundred thousand dates, ours against ICU in the same
// run. Both sides start from the same inputs and end with UTF-8 text.
#include <benchmark/benchmark.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>
#include <vector>

#include "vexo/i18n/date.h"
#include "vexo/i18n/number.h"

namespace {

using namespace std::chrono;

// Builds the list on the first call and returns the same one afterwards, so callers fetch it
// before their timed loop to keep generation out of the figures. The fixed seed gives both sides
// identical text on every run.
const std::vector<std::string>& numerals() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> out;
    out.reserve(1000000);
    uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 1000000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // Both parts come from one x: 1234567890123 gives 67890123 and then 90123, so
      // "67890123.90123". The fraction is not zero-padded, so a remainder of 42 becomes ".42".
      std::string s = std::to_string(x % 100000000);
      if (i % 3 == 0) s = "-" + s;
      s += "." + std::to_string(x % 100000);
      out.push_back(std::move(s));
    }
    return out;
  }();
  return v;
}

const std::vector<sys_seconds>& instants() {
  static const std::vector<sys_seconds> v = [] {
    std::vector<sys_seconds> out;
    out.reserve(100000);
    sys_seconds start = sys_days(year(2000) / 1 / 1);
    // Steps are 483,059 seconds, about 5.6 days, so the dates run from 2000 to around the year
    // 3530 and vary in month, weekday and time of day. The cast must come before the
    // multiplications: in 32-bit int the product would overflow from i = 4446.
    for (int i = 0; i < 100000; ++i) out.push_back(start + seconds(static_cast<int64_t>(i) * 7919 * 61));
    return out;
  }();
  return v;
}

// Indexed by the benchmark argument; DenseRange includes both ends, so a new locale needs the
// upper bound raised in both registrations.
const char* const kNumberLocales[] = {"en", "de", "fa"};

void BM_NumbersOurs(benchmark::State& state) {
  auto f = vexo::i18n::NewNumberFormatter(kNumberLocales[state.range(0)]);
  const auto& in = numerals();
  for (auto _ : state) {
    for (const auto& n : in) benchmark::DoNotOptimize(f->formatDecimal(n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(kNumberLocales[state.range(0)]);
}
BENCHMARK(BM_NumbersOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_NumbersICU(benchmark::State& state) {
  UErrorCode st = U_ZERO_ERROR;
  // These settings replace ICU's defaults of half-even and six fraction digits, so 67890123.90123
  // is rounded to 67890123.901.
  auto f = icu::number::NumberFormatter::withLocale(icu::Locale::forLanguageTag(kNumberLocales[state.range(0)], st))
               .roundingMode(UNUM_ROUND_HALFUP)
               .precision(icu::number::Precision::maxFraction(3));
  const auto& in = numerals();
  for (auto _ : state) {
    for (const auto& n : in) {
      std::string out;
      // The decimal text goes in directly, without passing through a double. ICU produces UTF-16,
      // so the conversion to UTF-8 is timed too.
      f.formatDecimal(icu::StringPiece(n.data(), static_cast<int32_t>(n.size())), st).toString(st).toUTF8String(out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(kNumberLocales[state.range(0)]);
}
BENCHMARK(BM_NumbersICU)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

const char* const kSkeletons[] = {"yMMMd", "yMMMEdjms"};

void BM_DatesOurs(benchmark::State& state) {
  auto f = vexo::i18n::NewDateFormatter("en", {.Skeleton = kSkeletons[state.range(0)]});
  // One hour, matching the GMT+01:00 zone of the ICU run; change both together.
  vexo::i18n::Zone zone{3600, "CET", false};
  const auto& in = instants();
  for (auto _ : state) {
    for (auto t : in) benchmark::DoNotOptimize(f->Format({t, 0, zone}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(kSkeletons[state.range(0)]);
}
BENCHMARK(BM_DatesOurs)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_DatesICU(benchmark::State& state) {
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createInstanceForSkeleton(
      icu::UnicodeString::fromUTF8(kSkeletons[state.range(0)]), icu::Locale::forLanguageTag("en", st), st));
  // The formatter takes ownership of the zone. A custom GMT offset has no daylight saving rules.
  f->adoptTimeZone(icu::TimeZone::createTimeZone("GMT+01:00"));
  const auto& in = instants();
  for (auto _ : state) {
    for (auto t : in) {
      icu::UnicodeString u;
      // UDate is a double counting milliseconds since the epoch, hence the factor on the seconds.
      f->format(static_cast<UDate>(t.time_since_epoch().count()) * 1000.0, u);
      std::string out;
      u.toUTF8String(out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
  state.SetLabel(kSkeletons[state.range(0)]);
}
BENCHMARK(BM_DatesICU)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
