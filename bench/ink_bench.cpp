// The stroke being drawn: 20,000 samples appended one per frame, each frame capturing the new
// sample (pressure and jitter filter) and reshaping the live stroke; the counters compare the
// last thousand frames with the first thousand (the goal is at most 1.2×: a frame costs the new
// samples, not the stroke's length). Simplification of the same stroke's curves against
// boost::geometry::simplify in the same run, both fed the same chunks of 97 points, with the
// same result checked once before timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include "internal/ink/capture.h"
#include "internal/ink/live.h"
#include "internal/ink/shape.h"

namespace {

using namespace plenith::ink;
namespace bg = boost::geometry;
using bpoint = bg::model::d2::point_xy<double>;

constexpr int kSamples = 20000;

// Cursive-like writing at zoom 1: loops that advance to the right and wrap into lines, with
// the pointer moving 1 to 4 pixels between samples.
const std::vector<float>& writing() {
  static const std::vector<float> pts = [] {
    std::vector<float> out;
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&s] {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      return double(s >> 11) / double(uint64_t(1) << 53);
    };
    double t = 0;
    for (int i = 0; i < kSamples; ++i) {
      t += 0.05 + 0.1 * next();
      const double line = std::floor(t / 120);
      const double u = t - line * 120;
      out.push_back(float(20 + u * 8 + 14 * std::cos(u * 1.7)));
      out.push_back(float(40 + line * 60 + 18 * std::sin(u * 1.3 + 0.4 * std::sin(u * 0.31))));
    }
    return out;
  }();
  return pts;
}

void BM_LiveStroke(benchmark::State& state) {
  const std::vector<float>& all = writing();
  inkCapture cap;
  liveInkShape live;
  std::vector<float> pts;
  pts.reserve(all.size());
  double first = 0, last = 0;
  for (auto _ : state) {
    pts.assign(all.begin(), all.begin() + 2);
    inkTime now{};
    beginInk(cap, live, pts, 1, plenith::doc::PenKind::Plain, now);
    for (int i = 1; i < kSamples; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      now += std::chrono::milliseconds(8);
      appendInkPoint(pts, all[size_t(2 * i)], all[size_t(2 * i + 1)], inkPointStep(cap, 1));
      captureInk(cap, pts, 1, now);
      benchmark::DoNotOptimize(live.shape(pts, 1).size());
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
      if (i <= 1000) first += ns;
      if (i > kSamples - 1000) last += ns;
    }
  }
  state.counters["first1000_us"] = first / 1000 / double(state.iterations());
  state.counters["last1000_us"] = last / 1000 / double(state.iterations());
  state.counters["last_over_first"] = last / first;
}
BENCHMARK(BM_LiveStroke)->Unit(benchmark::kMillisecond);

const std::vector<inkPoint>& curves() {
  static const std::vector<inkPoint> c = inkLine(writing());
  return c;
}

const double kTolerance = inkDrawTolerance(0);

std::vector<inkPoint> boostChunked(const std::vector<inkPoint>& c,
                                   bg::model::linestring<bpoint>& in,
                                   bg::model::linestring<bpoint>& out) {
  std::vector<inkPoint> line;
  const int64_t count = int64_t(c.size());
  for (int64_t g = 0; g < count - 1;) {
    const int64_t a = inkChunkEnd(g, count);
    in.clear();
    out.clear();
    for (int64_t k = g; k <= a; ++k) in.push_back({c[size_t(k)].X, c[size_t(k)].Y});
    bg::simplify(in, out, kTolerance);
    if (!line.empty()) line.pop_back();
    for (const bpoint& p : out) line.push_back({float(p.x()), float(p.y())});
    g = a;
  }
  return line;
}

void BM_InkSimplify(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(simplifyInkCurves(curves(), 1).size());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(curves().size()));
}
BENCHMARK(BM_InkSimplify)->Unit(benchmark::kMicrosecond);

void BM_BoostSimplify(benchmark::State& state) {
  bg::model::linestring<bpoint> in, out;
  for (auto _ : state) benchmark::DoNotOptimize(boostChunked(curves(), in, out).size());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(curves().size()));
}
BENCHMARK(BM_BoostSimplify)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bg::model::linestring<bpoint> in, out;
  if (simplifyInkCurves(curves(), 1) != boostChunked(curves(), in, out)) {
    std::fprintf(stderr, "ink_bench: the simplified lines differ from boost's\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
