// A screen of 500 SVG icons at mixed sizes (50 Adwaita icons at ten sizes from 12 to 128
// pixels), drawn as atlas masks and as full-colour pictures, with a cold cache (a new window
// and atlas every frame) and a warm one. The peer renders the same 500 with librsvg.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/icon.h"

namespace vexo::ui {

using namespace detail;
namespace {

namespace fs = std::filesystem;

const int sizes[] = {12, 16, 20, 24, 32, 40, 48, 64, 96, 128};

const std::vector<std::string>& sources() {
  static const std::vector<std::string> all = [] {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator("/usr/share/icons/Adwaita/scalable", ec)) {
      if (e.path().extension() == ".svg") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const fs::path& p : files) {
      if (out.size() == 50) break;
      std::ifstream in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      if (ParseSVG(ss.str())) out.push_back(ss.str());
    }
    return out;
  }();
  return all;
}

std::vector<std::shared_ptr<const SVG>> docs() {
  std::vector<std::shared_ptr<const SVG>> out;
  for (const std::string& s : sources()) out.push_back(*ParseSVG(s));
  return out;
}

// A window over its own text system, so that a cold frame starts from an empty atlas.
struct Screen {
  text::System sys{[] { return std::make_unique<text::fakeEngine>(); }};
  Headless host;
  engine e{[](Context&) {}, &host, &sys};
  scene::Scene sc;
  Painter& p = e.painter;

  // One frame as the frame loop paints it: in a text frame, painted again with room made
  // while the atlas is full.
  void draw(const std::vector<std::shared_ptr<const SVG>>& d, bool pictures) {
    text::TextFrame frame(sys);
    paint(d, pictures);
    for (int retry = 0; retry < 2 && sys.Full(); ++retry) {
      sys.MakeRoom();
      paint(d, pictures);
    }
  }

  void paint(const std::vector<std::shared_ptr<const SVG>>& d, bool pictures) {
    sc.Ops.clear(), sc.Glyphs.clear(), sc.Wide.clear();
    p.reset(&e, &sc, 1, 1600, 1000);
    e.frame++;
    float x = 0, y = 0, row = 0;
    for (int size : sizes) {
      for (size_t i = 0; i < d.size(); ++i) {
        float s = float(size);
        if (x + s > 1600) x = 0, y += row + 2, row = 0;
        Rect r{x, std::fmod(y, 1000 - s), s, s};
        if (pictures) {
          p.drawSVG(d[i].get(), FitContain, false, r, {}, RGB(30, 30, 30));
        } else {
          p.drawIcon(d[i].get(), r, 0, RGB(30, 30, 30));
        }
        x += s + 2, row = std::max(row, s);
      }
    }
  }
};

void BM_IconsCold(benchmark::State& state) {
  auto d = docs();
  for (auto _ : state) {
    Screen s;
    s.draw(d, false);
    benchmark::DoNotOptimize(s.sc.Glyphs.data());
  }
  state.counters["icons"] = double(d.size() * std::size(sizes));
}
BENCHMARK(BM_IconsCold)->Unit(benchmark::kMillisecond);

void BM_IconsWarm(benchmark::State& state) {
  auto d = docs();
  Screen s;
  s.draw(d, false);
  s.draw(d, false);  // permanent atlas cells from the second use on
  for (auto _ : state) {
    s.draw(d, false);
    benchmark::DoNotOptimize(s.sc.Glyphs.data());
  }
  state.counters["icons"] = double(d.size() * std::size(sizes));
}
BENCHMARK(BM_IconsWarm)->Unit(benchmark::kMillisecond);

void BM_PicturesCold(benchmark::State& state) {
  auto d = docs();
  for (auto _ : state) {
    Screen s;
    s.draw(d, true);
    benchmark::DoNotOptimize(s.sc.Ops.data());
  }
  state.counters["icons"] = double(d.size() * std::size(sizes));
}
BENCHMARK(BM_PicturesCold)->Unit(benchmark::kMillisecond);

void BM_PicturesWarm(benchmark::State& state) {
  auto d = docs();
  Screen s;
  s.draw(d, true);
  for (auto _ : state) {
    s.draw(d, true);
    benchmark::DoNotOptimize(s.sc.Ops.data());
  }
  state.counters["icons"] = double(d.size() * std::size(sizes));
  state.counters["cacheMB"] = double(s.e.svgs->bytes) / (1 << 20);
}
BENCHMARK(BM_PicturesWarm)->Unit(benchmark::kMillisecond);

// The peer: librsvg rendering the same 500 into surfaces of their sizes, every frame.
void BM_LibrsvgPeer(benchmark::State& state) {
  std::vector<RsvgHandle*> handles;
  for (const std::string& s : sources()) {
    handles.push_back(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(s.data()), s.size(), nullptr));
  }
  std::vector<cairo_surface_t*> surfs;
  for (int size : sizes) surfs.push_back(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  for (auto _ : state) {
    for (size_t k = 0; k < std::size(sizes); ++k) {
      for (RsvgHandle* h : handles) {
        if (!h) continue;
        RsvgRectangle vp{0, 0, double(sizes[k]), double(sizes[k])};
        cairo_t* cr = cairo_create(surfs[k]);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        rsvg_handle_render_document(h, cr, &vp, nullptr);
        cairo_destroy(cr);
      }
    }
  }
  state.counters["icons"] = double(handles.size() * std::size(sizes));
  for (RsvgHandle* h : handles) if (h) g_object_unref(h);
  for (cairo_surface_t* s : surfs) cairo_surface_destroy(s);
}
BENCHMARK(BM_LibrsvgPeer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo::ui

BENCHMARK_MAIN();
