// The rope against libstdc++'s extension rope and against the piece tree of vscode-textbuffer
// (through Node, tools/piece-tree-peer) on a 100 MB text: random inserts, random deletes,
// line lookups both ways and line reads. Goal: at least as fast as both on each.
#include <benchmark/benchmark.h>

#include <ext/rope>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "node_peer.h"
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

// The line that holds a byte offset: the inverse of LineStart, as a caret's line needs it.
void BM_RopeLineOf(benchmark::State& state) {
  vexo::rope::Text t = vexo::rope::BuildText(text());
  auto pos = positions(1 << 16, 6);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.LineOf(pos[i++ & 0xFFFF]));
}

// A 1 MB text that stays in the cache, in Russian and Chinese words: a lookup's cost is the
// work inside the leaf rather than the misses of the descent.
const std::string& prose() {
  static const std::string s = [] {
    std::mt19937_64 rng(7);
    const char* words[] = {"\xD0\xB4\xD0\xBE\xD0\xBC ",
                           "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 ",
                           "\xE6\x96\x87\xE6\x9C\xAC", "\xE8\xA1\x8C ", "x = 1; "};
    std::string out;
    while (out.size() < (1u << 20)) {
      size_t len = 20 + rng() % 100, start = out.size();
      while (out.size() - start < len) out += words[rng() % 5];
      out += '\n';
    }
    return out;
  }();
  return s;
}

void BM_RopeCachedLines(benchmark::State& state, bool lineOf) {
  vexo::rope::Text t = vexo::rope::BuildText(prose());
  std::mt19937_64 rng(8);
  std::vector<int64_t> at(1 << 16);
  for (auto& p : at) {
    p = static_cast<int64_t>(rng() % prose().size());
    while ((static_cast<unsigned char>(prose()[static_cast<size_t>(p)]) & 0xC0) == 0x80) --p;
  }
  const int64_t lines = t.LineCount();
  size_t i = 0;
  for (auto _ : state) {
    int64_t p = at[i++ & 0xFFFF];
    benchmark::DoNotOptimize(lineOf ? t.LineOf(p) : t.LineStart(p % lines));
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

// The piece tree's numbers, from one run of the Node script on the same text: nanoseconds per
// operation by name; empty when Node or the package is missing.
const std::map<std::string, double>& pieceTree() {
  static const std::map<std::string, double> out = [] {
    std::map<std::string, double> m;
    std::string path = "/tmp/vexo-rope-bench-" + std::to_string(::getpid()) + ".txt";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text().data(), 1, text().size(), f);
      std::fclose(f);
    }
    std::string cmd = "cd " VEXO_SOURCE_DIR "/tools/piece-tree-peer && node bench.mjs " + path +
                      " 2>/dev/null";
    m = vexo::bench::nodePeerNumbers(cmd);
    std::remove(path.c_str());
    return m;
  }();
  return out;
}

void BM_PieceTree(benchmark::State& state, const char* op) {
  auto it = pieceTree().find(op);
  if (it == pieceTree().end()) {
    state.SkipWithError("node or vscode-textbuffer missing: run `npm ci` in tools/piece-tree-peer");
    return;
  }
  for (auto _ : state) state.SetIterationTime(it->second / 1e9);
}

}  // namespace

// The piece tree's script makes 65,536 edits on a fresh text: so do the rope's rows. Each edit
// that cuts a leaf adds one, so that more edits would cost the rope more per edit than the
// piece tree measured.
constexpr int64_t kEdits = 1 << 16;
BENCHMARK(BM_RopeInsert)->Iterations(kEdits);
BENCHMARK_CAPTURE(BM_PieceTree, Insert, "insert_ns")->UseManualTime()->Iterations(1);
BENCHMARK(BM_GnuRopeInsert)->Iterations(kEdits);
BENCHMARK(BM_RopeDelete)->Iterations(kEdits);
BENCHMARK(BM_GnuRopeDelete)->Iterations(kEdits);
BENCHMARK_CAPTURE(BM_PieceTree, Delete, "delete_ns")->UseManualTime()->Iterations(1);
BENCHMARK(BM_RopeLineStart);
BENCHMARK(BM_GnuRopeLineStart)->Iterations(20);
BENCHMARK_CAPTURE(BM_PieceTree, LineStart, "linestart_ns")->UseManualTime()->Iterations(1);
BENCHMARK(BM_RopeLineOf);
BENCHMARK_CAPTURE(BM_RopeCachedLines, LineStartInCachedProse, false);
BENCHMARK_CAPTURE(BM_RopeCachedLines, LineOfInCachedProse, true);
BENCHMARK_CAPTURE(BM_PieceTree, LineOf, "lineof_ns")->UseManualTime()->Iterations(1);
BENCHMARK(BM_RopeLineRead);
BENCHMARK_CAPTURE(BM_PieceTree, LineRead, "lineread_ns")->UseManualTime()->Iterations(1);
BENCHMARK(BM_RopeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuRopeBuild)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
