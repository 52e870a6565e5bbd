// The rope against libstdc++'s extension rope on a 100 MB text: random inserts, random deletes
// and line lookups. Goal: at least as fast on each.
#include <benchmark/benchmark.h>

#include <ext/rope>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vexo/internal/rope/text.h"

namespace {

constexpr int64_t kTextBytes = 100 << 20;

// Lines of 20 to 120 bytes, mostly ASCII with some accented letters, like source or prose.
const std::string& text() {
  static const std::string s = [] {
    std::mt19937_64 rng(1);
    std::string out;
    out.reserve(static_cast<size_t>(kTextBytes) + 200);
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "caf\xC3\xA9 ", "na\xC3\xAFve ", "x = y + 1; "};
    while (static_cast<int64_t>(out.size()) < kTextBytes) {
      size_t len = 20 + rng() % 100, start = out.size();
      while (out.size() - start < len) out += words[rng() % 7];
      out += '\n';
    }
    return out;
  }();
  return s;
}

int64_t lineCount() {
  static const int64_t n = std::count(text().begin(), text().end(), '\n') + 1;
  return n;
}

// Random offsets moved back to a code point's start, as editors keep them.
std::vector<int64_t> positions(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<int64_t> out(n);
  for (auto& p : out) {
    p = static_cast<int64_t>(rng() % static_cast<uint64_t>(kTextBytes - 1000));
    while ((static_cast<unsigned char>(text()[static_cast<size_t>(p)]) & 0xC0) == 0x80) --p;
  }
  return out;
}

void BM_RopeInsert(benchmark::State& state) {
  vexo::rope::Text t = vexo::rope::BuildText(text());
  auto pos = positions(1 << 16, 2);
  size_t i = 0;
  for (auto _ : state) {
    int64_t p = pos[i++ & 0xFFFF];
    t = t.Replace(p, p, "inserted");
  }
  benchmark::DoNotOptimize(t.Len());
}

void BM_GnuRopeInsert(benchmark::State& state) {
  __gnu_cxx::crope r(text().data(), text().size());
  auto pos = positions(1 << 16, 2);
  size_t i = 0;
  for (auto _ : state) r.insert(static_cast<size_t>(pos[i++ & 0xFFFF]), "inserted");
  benchmark::DoNotOptimize(r.size());
}

void BM_RopeDelete(benchmark::State& state) {
  vexo::rope::Text t = vexo::rope::BuildText(text());
  auto pos = positions(1 << 16, 3);
  size_t i = 0;
  for (auto _ : state) {
    int64_t p = pos[i++ & 0xFFFF];
    t = t.Replace(p, p + 8, "");
  }
  benchmark::DoNotOptimize(t.Len());
}

void BM_GnuRopeDelete(benchmark::State& state) {
  __gnu_cxx::crope r(text().data(), text().size());
  auto pos = positions(1 << 16, 3);
  size_t i = 0;
  for (auto _ : state) r.erase(static_cast<size_t>(pos[i++ & 0xFFFF]), 8);
  benchmark::DoNotOptimize(r.size());
}

void BM_RopeLineStart(benchmark::State& state) {
  vexo::rope::Text t = vexo::rope::BuildText(text());
  std::mt19937_64 rng(4);
  for (auto _ : state) {
    auto line = static_cast<int64_t>(rng() % static_cast<uint64_t>(lineCount()));
    benchmark::DoNotOptimize(t.LineStart(line));
  }
}

// The extension rope keeps no line counts: a lookup walks the text up to the line.
void BM_GnuRopeLineStart(benchmark::State& state) {
  __gnu_cxx::crope r(text().data(), text().size());
  std::mt19937_64 rng(4);
  for (auto _ : state) {
    auto line = static_cast<int64_t>(rng() % static_cast<uint64_t>(lineCount()));
    auto it = r.begin();
    for (int64_t k = 0; k < line; ++k) it = std::find(it, r.end(), '\n') + 1;
    benchmark::DoNotOptimize(it.index());
  }
}

void BM_RopeLineRead(benchmark::State& state) {
  vexo::rope::Text t = vexo::rope::BuildText(text());
  std::mt19937_64 rng(5);
  for (auto _ : state) {
    auto line = static_cast<int64_t>(rng() % static_cast<uint64_t>(lineCount()));
    benchmark::DoNotOptimize(t.Line(line));
  }
}

void BM_RopeBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vexo::rope::BuildText(text()));
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void BM_GnuRopeBuild(benchmark::State& state) {
  for (auto _ : state) {
    __gnu_cxx::crope r(text().data(), text().size());
    benchmark::DoNotOptimize(r.size());
  }
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

}  // namespace

BENCHMARK(BM_RopeInsert);
BENCHMARK(BM_GnuRopeInsert);
BENCHMARK(BM_RopeDelete);
BENCHMARK(BM_GnuRopeDelete);
BENCHMARK(BM_RopeLineStart);
BENCHMARK(BM_GnuRopeLineStart)->Iterations(20);
BENCHMARK(BM_RopeLineRead);
BENCHMARK(BM_RopeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuRopeBuild)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
