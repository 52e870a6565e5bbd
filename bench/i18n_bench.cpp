// Locale lookups on the formatting path: a cached normalisation and a plural category should
// cost map look-ups, not parsing; a fresh parse is the peer they are compared with.
#include <benchmark/benchmark.h>

#include "vexo/i18n/cldr.h"
#include "vexo/i18n/i18n.h"
#include "vexo/i18n/plural.h"
#include "vexo/internal/langtag/tag.h"

namespace {

void BM_NormalizeCached(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vexo::i18n::Normalize("zh_Hant_TW"));
}
BENCHMARK(BM_NormalizeCached);

void BM_ParseTag(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vexo::langtag::Parse("zh-Hant-TW"));
}
BENCHMARK(BM_ParseTag);

void BM_PluralCategory(benchmark::State& state) {
  auto o = *vexo::i18n::parseOperands("21");
  for (auto _ : state) benchmark::DoNotOptimize(vexo::i18n::PluralCategory("ru", o));
}
BENCHMARK(BM_PluralCategory);

void BM_LocaleKey(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(&vexo::i18n::keyOf("de-CH").dat());
}
BENCHMARK(BM_LocaleKey);

void BM_Match(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vexo::i18n::Match({"de-AT", "en"}, {"en", "fr", "de", "zh-Hant"}));
  }
}
BENCHMARK(BM_Match);

}  // namespace

BENCHMARK_MAIN();
