// Rasterising the whole installed icon sets (argument 0: Adwaita's scalable icons, 1:
// lucide-static when fetched) at 24 px, against librsvg in the same run. Each iteration draws
// every icon of the set once; the ratio of the two times is the figure to watch. Parsing is
// measured apart from drawing.
// Before timing, each icon is drawn by both and compared as the raster benchmarks compare
// pictures (no channel off by more than 32, at most 0.5% of pixels off by more than 24); both
// sides time only the icons that agree, and the counter "differ" gives how many did not.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vexo/internal/svg/doc.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSize = 24;

const std::vector<std::string>& icons(int64_t set) {
  static const std::array<std::vector<std::string>, 2> all = [] {
    std::array<std::vector<std::string>, 2> sets;
    const fs::path dirs[] = {"/usr/share/icons/Adwaita/scalable",
                             fs::path(VEXO_SOURCE_DIR) / "build/icons/node_modules/lucide-static/icons"};
    for (size_t k = 0; k < 2; k++) {
      const fs::path& dir = dirs[k];
      std::vector<std::string>& out = sets[k];
      std::error_code ec;
      if (!fs::is_directory(dir, ec)) continue;
      std::vector<fs::path> files;
      for (auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().extension() == ".svg") files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out.push_back(ss.str());
      }
    }
    return sets;
  }();
  return all[size_t(set)];
}

// Clears the surface and draws the document over it, fitted into size x size.
void rsvgDraw(RsvgHandle* h, cairo_surface_t* surf, int size) {
  RsvgRectangle vp{0, 0, double(size), double(size)};
  cairo_t* cr = cairo_create(surf);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  rsvg_handle_render_document(h, cr, &vp, nullptr);
  cairo_destroy(cr);
}

// The icons both sides read and draw alike, checked once: ours premultiplied R, G, B, A,
// cairo's premultiplied B, G, R, A in a word.
struct Checked {
  std::vector<std::string> agree;
  int differ = 0;
};
const Checked& checked(int64_t set) {
  static std::array<std::optional<Checked>, 2> all;
  std::optional<Checked>& c = all[size_t(set)];
  if (!c) c = [set] {
    Checked out;
    std::vector<uint8_t> pix(kSize * kSize * 4);
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    for (const std::string& s : icons(set)) {
      auto d = vexo::svg::Parse(s);
      RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(s.data()), s.size(), nullptr);
      bool same = d && h;
      if (same) {
        std::fill(pix.begin(), pix.end(), 0);
        same = bool(d->Draw({pix.data(), kSize * 4, {0, 0, kSize, kSize}}, {0, 0, 0, 255}, false));
        rsvgDraw(h, surf, kSize);
        cairo_surface_flush(surf);
        const uint8_t* theirs = cairo_image_surface_get_data(surf);
        const int stride = cairo_image_surface_get_stride(surf);
        int worst = 0, off = 0;
        for (int y = 0; y < kSize; y++) {
          for (int x = 0; x < kSize; x++) {
            const uint8_t* a = &pix[size_t((y * kSize + x) * 4)];
            const uint8_t* b = theirs + y * stride + x * 4;
            int m = 0;
            for (int k = 0; k < 4; k++) m = std::max(m, std::abs(int(a[k]) - int(b[k == 3 ? 3 : 2 - k])));
            worst = std::max(worst, m);
            off += m > 24;
          }
        }
        same = same && worst <= 32 && off * 200 <= kSize * kSize;
      }
      if (h) g_object_unref(h);
      if (same) out.agree.push_back(s);
      else out.differ++;
    }
    cairo_surface_destroy(surf);
    return out;
  }();
  return *c;
}

void BM_VexoDraw(benchmark::State& state) {
  std::vector<vexo::svg::Doc> docs;
  for (auto& s : checked(state.range(0)).agree) docs.push_back(*vexo::svg::Parse(s));
  std::vector<uint8_t> pix(kSize * kSize * 4);
  for (auto _ : state) {
    for (auto& d : docs) {
      std::fill(pix.begin(), pix.end(), 0);
      (void)d.Draw({pix.data(), kSize * 4, {0, 0, kSize, kSize}}, {0, 0, 0, 255}, false);
      benchmark::DoNotOptimize(pix.data());
    }
  }
  state.counters["icons"] = double(docs.size());
  state.counters["differ"] = checked(state.range(0)).differ;
}
BENCHMARK(BM_VexoDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibrsvgDraw(benchmark::State& state) {
  std::vector<RsvgHandle*> handles;
  for (auto& s : checked(state.range(0)).agree)
    handles.push_back(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(s.data()), s.size(), nullptr));
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  for (auto _ : state) {
    for (auto* h : handles) rsvgDraw(h, surf, kSize);
    cairo_surface_flush(surf);
  }
  state.counters["icons"] = double(handles.size());
  for (auto* h : handles) g_object_unref(h);
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_LibrsvgDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Pictures of many large shapes drawn at 256 px, where covered interiors dominate and edges
// hardly matter: 20,000 opaque rectangles the size of the canvas (argument 0), and 2,000
// half-transparent discs nearly as large (argument 1).
const std::string& largeAreas(int64_t which) {
  static const std::array<std::string, 2> svgs = [] {
    const char* fills[] = {"#c33", "#3c3", "#33c", "#cc3"};
    std::string head = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>";
    std::string rects = head, discs = head;
    for (int i = 0; i < 20000; i++) rects += std::string("<rect width='100' height='100' fill='") + fills[i % 4] + "'/>";
    for (int i = 0; i < 2000; i++)
      discs += "<circle cx='" + std::to_string(30 + i % 40) + "' cy='50' r='45' fill='" + fills[i % 4] +
               "' fill-opacity='0.5'/>";
    return std::array<std::string, 2>{rects + "</svg>", discs + "</svg>"};
  }();
  return svgs[which];
}
constexpr int kLarge = 256;

void BM_VexoLargeAreas(benchmark::State& state) {
  auto doc = vexo::svg::Parse(largeAreas(state.range(0)));
  if (!doc) {
    state.SkipWithError("parse failed");
    return;
  }
  std::vector<uint8_t> pix(kLarge * kLarge * 4);
  for (auto _ : state) {
    std::fill(pix.begin(), pix.end(), 0);
    if (!doc->Draw({pix.data(), kLarge * 4, {0, 0, kLarge, kLarge}}, {0, 0, 0, 255}, false)) {
      state.SkipWithError("draw failed");
      return;
    }
    benchmark::DoNotOptimize(pix.data());
  }
}
BENCHMARK(BM_VexoLargeAreas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibrsvgLargeAreas(benchmark::State& state) {
  const std::string& s = largeAreas(state.range(0));
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(s.data()), s.size(), nullptr);
  if (!h) {
    state.SkipWithError("parse failed");
    return;
  }
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLarge, kLarge);
  for (auto _ : state) {
    rsvgDraw(h, surf, kLarge);
    cairo_surface_flush(surf);
  }
  g_object_unref(h);
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_LibrsvgLargeAreas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One path of n random line segments across the picture, filled and stroked at the icons'
// size: every row crosses a third of the segments, so the cost is linear in them at best.
// Goal: ns/segment about level from 10^4 to 10^6 while the draw finishes, and a draw past the
// work budget stopped within about half a second. The counter "refused" is 1 when it was.
std::string randomSegments(int64_t n, bool stroke) {
  uint64_t s = 1;
  auto next = [&] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return std::to_string((s >> 33) % 1000);
  };
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000'><path ";
  svg += stroke ? "fill='none' stroke='#000' d='M" : "d='M";
  for (int64_t i = 0; i <= n; i++) {
    svg += next();
    svg += ' ';
    svg += next();
    svg += ' ';
  }
  svg += "'/></svg>";
  return svg;
}

void BM_VexoRandomSegments(benchmark::State& state) {
  auto doc = vexo::svg::Parse(randomSegments(state.range(0), state.range(1) != 0));
  if (!doc) return state.SkipWithError("parse failed");
  std::vector<uint8_t> pix(kSize * kSize * 4);
  bool refused = false;
  for (auto _ : state) refused = !doc->Draw({pix.data(), kSize * 4, {0, 0, kSize, kSize}}, {0, 0, 0, 255}, false);
  state.counters["refused"] = refused;
  state.counters["ns/segment"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VexoRandomSegments)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->ArgNames({"segments", "stroke"})
    ->Unit(benchmark::kMillisecond);

// A committed hostile seed (a few bytes of use references fanning out to 8^6 rectangles) at
// sides from 64 to 4,096 pixels: the work budget should end every draw within half a second.
void BM_VexoHostileStops(benchmark::State& state) {
  std::ifstream in(fs::path(VEXO_SOURCE_DIR) / "fuzz/seeds/svg/use-fan-out.svg", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  auto doc = vexo::svg::Parse(ss.str());
  if (!doc) {
    state.SkipWithError("parse failed");
    return;
  }
  const int64_t side = state.range(0);
  std::vector<uint8_t> pix(size_t(side * side * 4));
  for (auto _ : state) {
    if (doc->Draw({pix.data(), side * 4, {0, 0, side, side}}, {0, 0, 0, 255}, false)) {
      state.SkipWithError("the draw was not stopped");
      return;
    }
  }
}
BENCHMARK(BM_VexoHostileStops)->Arg(64)->Arg(256)->Arg(1024)->Arg(2048)->Arg(4096)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_VexoParse(benchmark::State& state) {
  for (auto _ : state)
    for (auto& s : icons(state.range(0))) benchmark::DoNotOptimize(vexo::svg::Parse(s));
}
BENCHMARK(BM_VexoParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibrsvgParse(benchmark::State& state) {
  for (auto _ : state) {
    for (auto& s : icons(state.range(0))) {
      auto* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(s.data()), s.size(), nullptr);
      benchmark::DoNotOptimize(h);
      if (h) g_object_unref(h);
    }
  }
}
BENCHMARK(BM_LibrsvgParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
