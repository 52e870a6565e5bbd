// Reading and writing a large canvas (10,000 cards and 50 MB of embedded assets) against the
// base library's raw JSON parse of the same bytes, which is the floor that reading stands on.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/doc/file.h"
#include "vexo/base/json.h"

namespace {

using namespace plenith::doc;

const std::string& largeFile() {
  static const std::string bytes = [] {
    std::mt19937_64 rng(1);
    Canvas c = New();
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 50 assets of 1 MB of base64 each.
    for (int i = 0; i < 50; ++i) {
      auto a = std::make_shared<Asset>();
      a->ID = NewAssetID();
      a->Mime = i % 2 == 0 ? "application/pdf" : "image/png";
      a->W = 800;
      a->H = 600;
      std::string src = "data:" + a->Mime + ";base64,";
      src.reserve(src.size() + (1 << 20));
      for (int k = 0; k < (1 << 20); ++k) src.push_back(alphabet[rng() % 64]);
      a->Src = std::move(src);
      if (i % 2 == 0) a->Pages = {{612, 792}, {612, 792}, {595.5, 842.25}};
      c.Assets[a->ID] = std::move(a);
    }
    std::uniform_real_distribution<double> pos(-50000, 50000);
    const Kind kinds[] = {Kind::Text, Kind::Sticky, Kind::Markdown, Kind::Code, Kind::Ink};
    for (int i = 0; i < 10000; ++i) {
      auto n = std::make_shared<Node>();
      n->ID = NewID();
      n->Kind = kinds[i % 5];
      n->X = pos(rng);
      n->Y = pos(rng);
      if (n->Kind == Kind::Ink) {
        std::vector<float> pts;
        for (int k = 0; k < 64; ++k) pts.push_back(static_cast<float>(pos(rng) / 1000));
        n->Points = List<float>(std::move(pts));
        n->Pen = PenKind::Pencil;
        n->Width = 2.5;
      } else {
        n->Text = "Card number " + std::to_string(i) + " with a little text in it.";
      }
      c.Add(std::move(n));
    }
    auto w = Write(c);
    if (!w) abort();
    return *w;
  }();
  return bytes;
}

void BM_Read(benchmark::State& state) {
  const std::string& bytes = largeFile();
  for (auto _ : state) {
    auto c = Read(bytes);
    if (!c) state.SkipWithError(c.error().Message().c_str());
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Reading from a file parses in place, so the asset bytes are not copied again.
void BM_ReadFile(benchmark::State& state) {
  const std::string& bytes = largeFile();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "doc_bench.vellumor";
  std::ofstream(path, std::ios::binary) << bytes;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    auto c = Read(in);
    if (!c) state.SkipWithError(c.error().Message().c_str());
    benchmark::DoNotOptimize(c);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_JSONParse(benchmark::State& state) {
  const std::string& bytes = largeFile();
  for (auto _ : state) {
    auto v = vexo::base::json::Parse(bytes);
    if (!v) state.SkipWithError(v.error().Message().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Write(benchmark::State& state) {
  auto c = Read(largeFile());
  if (!c) abort();
  for (auto _ : state) {
    auto w = Write(*c);
    if (!w) state.SkipWithError(w.error().Message().c_str());
    benchmark::DoNotOptimize(w);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeFile().size()));
}

void BM_Snapshot(benchmark::State& state) {
  auto c = Read(largeFile());
  if (!c) abort();
  for (auto _ : state) benchmark::DoNotOptimize(c->Snapshot());
}

void BM_EqualAfterSnapshot(benchmark::State& state) {
  auto c = Read(largeFile());
  if (!c) abort();
  Canvas s = c->Snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(Equal(*c, s));
}

BENCHMARK(BM_JSONParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqualAfterSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
