// The stroke being drawn: 20,000 samples appended one per frame, each frame capturing the new
// sample (pressure and jitter filter) and reshaping the live stroke; the counters compare the
// last thousand frames with the first thousand (the goal is at most 1.2×: a frame costs the new
// samples, not the stroke's length). Simplification of the same stroke's curves against
// boost::geometry::simplify in the same run, both fed the same chunks of 97 points, with the
// same result checked once before timing. The fountain pen's pressure outline of the same
// stroke against perfect-freehand's getStroke through Node (tools/freehand-peer), with radii
// matched to ours: the whole stroke at once, and a frame of a stroke being drawn (the peer has
// no live form, so its frame outlines the stroke so far; ours is BM_LiveStroke's counters).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include "node_peer.h"
#include "internal/ink/brush.h"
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
  // Microseconds per frame (the sums are in nanoseconds over a thousand frames).
  state.counters["first1000_us"] = first / 1e6 / double(state.iterations());
  state.counters["last1000_us"] = last / 1e6 / double(state.iterations());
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

// The stroke as the capture leaves it: the filtered samples and their synthetic pressure.
struct capturedStroke {
  std::vector<float> points;
  std::vector<float> pressure;
};

const capturedStroke& captured() {
  static const capturedStroke out = [] {
    const std::vector<float>& all = writing();
    inkCapture cap;
    liveInkShape live;
    std::vector<float> pts(all.begin(), all.begin() + 2);
    inkTime now{};
    beginInk(cap, live, pts, 1, plenith::doc::PenKind::Fountain, now);
    for (int i = 1; i < kSamples; ++i) {
      now += std::chrono::milliseconds(8);
      appendInkPoint(pts, all[size_t(2 * i)], all[size_t(2 * i + 1)], inkPointStep(cap, 1));
      captureInk(cap, pts, 1, now);
    }
    return capturedStroke{pts, cap.pressure};
  }();
  return out;
}

constexpr double kFountainWidth = 3;

// The whole outline from the samples, smoothing and simplification included, as the peer's
// getStroke does its own.
void BM_BrushOutline(benchmark::State& state) {
  const capturedStroke& s = captured();
  inkBrush brush;
  for (auto _ : state) {
    const std::vector<inkPoint> strokeCurves = inkLine(s.points);
    const std::vector<inkPoint> line = simplifyInkCurves(strokeCurves, 1);
    brush.build(s.pressure, int64_t(s.points.size() / 2), plenith::doc::PenKind::Fountain,
                kFountainWidth, 1, strokeCurves, line);
    benchmark::DoNotOptimize(brush.layers[0].commands.size());
  }
  state.counters["samples"] = double(s.points.size() / 2);
  state.counters["commands"] = double(brush.layers[0].commands.size());
}
BENCHMARK(BM_BrushOutline)->Unit(benchmark::kMicrosecond);

// The peer's numbers from one run of the Node script on the captured stroke, by name; empty
// when Node or the package is missing. Our radius is 0.7·w·(0.18 + 0.82·p); the peer's is
// size·(0.5 − thinning·(0.5 − p)), so size 1.18·0.7·w and thinning 0.82 / 1.18 give the same.
const std::map<std::string, double>& freehand() {
  static const std::map<std::string, double> out = [] {
    std::map<std::string, double> m;
    const capturedStroke& s = captured();
    std::string path = "/tmp/vexo-ink-bench-" + std::to_string(::getpid()) + ".txt";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      for (size_t i = 0; i < s.pressure.size() && 2 * i + 1 < s.points.size(); ++i) {
        std::fprintf(f, "%.9g %.9g %.9g\n", s.points[2 * i], s.points[2 * i + 1], s.pressure[i]);
      }
      std::fclose(f);
    }
    const double size = 1.18 * 0.7 * kFountainWidth, thinning = 0.82 / 1.18;
    std::string cmd = "cd " VEXO_SOURCE_DIR "/tools/freehand-peer && node bench.mjs " + path +
                      " " + std::to_string(size) + " " + std::to_string(thinning) + " 2>/dev/null";
    m = vexo::bench::nodePeerNumbers(cmd);
    std::remove(path.c_str());
    return m;
  }();
  return out;
}

void BM_Freehand(benchmark::State& state, const char* what) {
  auto it = freehand().find(what);
  if (it == freehand().end()) {
    state.SkipWithError("node or perfect-freehand missing: run `npm ci` in tools/freehand-peer");
    return;
  }
  for (auto _ : state) state.SetIterationTime(it->second / 1e9);
  state.counters["outline_points"] = freehand().at("outline_points");
}
BENCHMARK_CAPTURE(BM_Freehand, WholeStroke, "whole_ns")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Freehand, FirstThousandFrames, "first_frame_ns")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Freehand, LastThousandFrames, "last_frame_ns")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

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
