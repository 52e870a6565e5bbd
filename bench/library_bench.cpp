// Listing a library of 5,000 canvases, as the library window does on every refresh: Browse
// without a cache (every presentation read from its file) and re-listed with the cache of the
// previous listing (no file opened). The peer in the same run is a plain std::filesystem walk
// that reads the first 4 KiB of each file; the goals are at most 1.5 times the peer uncached and
// at most 0.2 times it re-listed. Each side first checks that it sees every canvas.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "internal/library/library.h"
#include "vexo/base/file.h"

namespace {

constexpr int kCanvases = 5000;

const std::string& library() {
  static const std::string dir = [] {
    std::string d = vexo::base::MkdirTemp("", "vellumor-library-bench-").value();
    std::string body = R"({"version":8,"primary":{"node":"n:md1","kind":"markdown"},"nodes":[)";
    body += std::string(6000, ' ') + "]}";
    for (int i = 0; i < kCanvases; ++i) {
      std::ofstream(std::filesystem::path(d) / fmt::format("Canvas {}.vellumor", i)) << body;
    }
    std::atexit([] { (void)vexo::base::RemoveAll(library()); });
    return d;
  }();
  return dir;
}

// Both sides must have seen every canvas before their times are compared.
bool sawAll(benchmark::State& state, size_t seen, const char* who) {
  if (seen == kCanvases) return true;
  state.SkipWithError(fmt::format("{} saw {} of {} canvases", who, seen, kCanvases).c_str());
  return false;
}

void BM_BrowseUncached(benchmark::State& state) {
  const std::string& dir = library();
  auto once = plenith::library::Browse(dir, plenith::library::kNewest, nullptr);
  if (!once || !sawAll(state, once->second.size(), "Browse")) return;
  for (auto _ : state) {
    auto r = plenith::library::Browse(dir, plenith::library::kNewest, nullptr);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BrowseUncached)->Unit(benchmark::kMillisecond);

void BM_BrowseCached(benchmark::State& state) {
  const std::string& dir = library();
  plenith::library::Cache cache;
  auto first = plenith::library::Browse(dir, plenith::library::kNewest, nullptr).value();
  for (const auto& e : first.second) cache[e.Path] = e;
  for (auto _ : state) {
    auto r = plenith::library::Browse(dir, plenith::library::kNewest, &cache);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BrowseCached)->Unit(benchmark::kMillisecond);

// The peer: a directory walk that reads each file's head.
void BM_PlainWalkReadingHeads(benchmark::State& state) {
  const std::string& dir = library();
  std::string head(4096, '\0');
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  if (!sawAll(state, files, "the walk")) return;
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      n += static_cast<size_t>(in.gcount());
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainWalkReadingHeads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
