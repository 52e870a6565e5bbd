// Catalog texts on the drawing path: a plain toolkit text is asked for every visible label in
// every frame, so the cached lookup is compared with formatting the same message afresh, and
// a message with arguments (never cached) with its parse.
#include <benchmark/benchmark.h>

#include "vexo/i18n/message.h"
#include "vexo/internal/l10n/catalog.h"

namespace {

void BM_ToolkitPlainTextCached(benchmark::State& state) {
  vexo::l10n::Messages de{"de-AT"};
  for (auto _ : state) benchmark::DoNotOptimize(de.MenuBringAllToFront());
}
BENCHMARK(BM_ToolkitPlainTextCached);

void BM_ToolkitPlainTextUncached(benchmark::State& state) {
  auto found = vexo::l10n::catalog().Message("de-AT", "menuBringAllToFront");
  for (auto _ : state) {
    benchmark::DoNotOptimize(vexo::l10n::catalog().Message("de-AT", "menuBringAllToFront"));
    benchmark::DoNotOptimize(found.message->Format("de-AT"));
  }
}
BENCHMARK(BM_ToolkitPlainTextUncached);

void BM_ToolkitPluralText(benchmark::State& state) {
  vexo::l10n::Messages en{"en"};
  int64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(en.UnmodifiedLines(++n % 100));
}
BENCHMARK(BM_ToolkitPluralText);

void BM_ParsePluralText(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vexo::i18n::parseMessage(
        "{n, plural, one {# unmodified line} other {# unmodified lines}}"));
  }
}
BENCHMARK(BM_ParsePluralText);

}  // namespace

BENCHMARK_MAIN();
