// A canvas window's frame of 5,000 to 10,000 cards and the dot grid at 3840 x 2160, far enough
// out that the cards show as boxes with their skeleton bars: the App builds its view, the
// engine lays it out and paints it, and the software renderer draws it. The peer is cairo's
// image backend filling the same boxes, borders, bars and dots into an image of the same size,
// each colour's shapes in one path, which is its fastest way. Each frame pans the camera by a
// fraction of a pixel, so that both redraw the whole frame; the zoom rows change the zoom
// every frame as well, as a pinch does. On more than one thread each frame is drawn while the
// next is built, as a window on more than one processor draws them. Goals: ours within
// cairo's time on one thread at every count, a frame's time linear in the cards, and under
// 16 ms for 10,000 cards on four threads, four threads at least 3 times as fast as one (the
// speedup rows take the two in turns in one process). The scene rows also build cards with a
// note's length of text each, whose skeletons show a bar for each line. The chrome variants
// add the window's toolbar, title bar and the pen panel of drawing to the same frames. The pen
// tray frames show the pen tray with its colour well open over an empty canvas, with the pen
// artwork cache warm or emptied before each frame; no peer draws pen trays.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/median.h"
#include "bench/thread_cpu.h"
#include "internal/app/app.h"
#include "internal/cards/cards.h"
#include "internal/ink/art.h"
#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;
using vexo::ui::Color;

constexpr int kW = 3840, kH = 2160;
constexpr int kCols = 100;
// Cards and dots fall on whole pixels, so that neither side's edge rule decides the picture.
constexpr double kZoom = 0.125, kCardW = 200, kCardH = 144, kStepX = 240, kStepY = 176;
constexpr double kCam = 24;

// What the App paints inside a card this far out, in canvas units from the card's corner: the
// skeleton bar of a sticky's one line, and a code card's tinted body and bar. The radii are
// the painted ones at kZoom, in pixels.
constexpr double kInset = 16, kBarY = 24, kBarH = 8, kStickyBarW = 152;
constexpr double kCardR = 10, kStickyBarR = 0.55, kCodeBodyR = 1.3, kCodeBarR = 0.46;

// A card's text of about 1,100 characters in six paragraphs, as notes people keep are: far out,
// each paragraph shows as several skeleton lines.
std::string longText() {
  static constexpr std::array<std::string_view, 8> words{"the", "canvas", "keeps", "a",
                                                         "thought", "beside", "its", "sources"};
  std::string t;
  for (int p = 0; p < 6; ++p) {
    if (p > 0) t += "\n\n";
    for (int w = 0; w < 30; ++w) {
      if (w > 0) t += ' ';
      t += words[size_t(p * 7 + w * 3) % words.size()];
    }
  }
  return t;
}

// Sticky notes in two colours and code cards, in rows of kCols; longCards: each with longText.
std::shared_ptr<doc::Canvas> canvasOf(int cards, bool longCards = false) {
  const std::string text = longCards ? longText() : "A card with a few words";
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Camera = {kCam, kCam, kZoom};
  for (int i = 0; i < cards; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = i % 3 == 2 ? doc::Kind::Code : doc::Kind::Sticky;
    n->Set().Color = i % 3 == 1 ? "blue" : "yellow";
    n->X = (i % kCols) * kStepX;
    n->Y = double(i / kCols) * kStepY;
    n->W = kCardW;
    n->H = kCardH;
    n->Text = text;
    c->Nodes.push_back(n);
  }
  return c;
}

// The camera's X for frame k: frame 0 on whole pixels, then panned by a step that never
// brings the same fraction of a pixel back, so that nothing drawn can be reused. The step is
// over a pixel: cards lie on whole pixels, and a smaller one leaves them in place in some
// frames.
double cameraX(int64_t k) { return kCam + std::fmod(double(k) * 1.6180339887, 48.0) / kZoom; }

// The zoom for frame k of a pinch: 1.37 times kZoom over 60 frames, out and in again, never
// twice the same.
double zoomOf(int64_t k) {
  const double t = std::fmod(double(k) / 60.0, 2.0);
  return kZoom * std::pow(1.37, t <= 1 ? t : 2 - t) * (1 + 1e-6 * double(k % 7));
}

void setSource(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

void rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  if (r > 0) {
    roundedRect(cr, x, y, w, h, std::min(r, std::min(w, h) / 2));
  } else {
    cairo_rectangle(cr, x, y, w, h);
  }
}

// The same frame drawn by cairo: canvas colour, dots, then the cards by colour, their borders
// as rings over the canvas (even-odd, as ours draws them) and their bars over them.
void cairoFrame(cairo_t* cr, int cards, double camX, double z = kZoom) {
  const vexo::ui::Theme t = vexo::ui::LightTheme();
  double camY = kCam;
  setSource(cr, cards::canvasColor(t));
  cairo_paint(cr);
  double spacing = plenith::app::App::gridSpacing(z);
  for (double row = std::floor(-camY / spacing) * spacing; row <= kH / z - camY; row += spacing) {
    for (double col = std::floor(-camX / spacing) * spacing; col <= kW / z - camX;
         col += spacing) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, (col + camX) * z, (row + camY) * z, 1, 0, 2 * std::numbers::pi);
    }
  }
  setSource(cr, t.Border.Alpha(0.8f));
  cairo_fill(cr);
  const double r = kCardR * z, in = kInset * z;
  double w = 0, h = 0;
  // Only the cards that meet the frame, as ours draws, their edges on whole pixels as ours
  // lays them out.
  auto each = [&](int which, auto&& fn) {
    for (int i = 0; i < cards; ++i) {
      if (i % 3 != which) continue;
      const double x = ((i % kCols) * kStepX + camX) * z, y = (double(i / kCols) * kStepY + camY) * z;
      const double x0 = std::round(x), y0 = std::round(y);
      w = std::round(x + kCardW * z) - x0;
      h = std::round(y + kCardH * z) - y0;
      if (x0 >= kW || y0 >= kH || x0 + w <= 0 || y0 + h <= 0) continue;
      fn(x0, y0);
    }
  };
  for (int which : {0, 1}) {
    each(which, [&](double x, double y) { rect(cr, x, y, w, h, r); });
    setSource(cr, cards::stickyColor(which == 0 ? "yellow" : "blue"));
    cairo_fill(cr);
  }
  // A code card: white inside its 1 px border, the border a ring.
  each(2, [&](double x, double y) { rect(cr, x + 1, y + 1, w - 2, h - 2, r - 1); });
  setSource(cr, cards::cardFill(t));
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  each(2, [&](double x, double y) {
    rect(cr, x, y, w, h, r);
    rect(cr, x + 1, y + 1, w - 2, h - 2, r - 1);
  });
  setSource(cr, t.Border.Alpha(0.75f));
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  each(2, [&](double x, double y) {
    rect(cr, x + in, y + in, w - 2 * in, h - 2 * in, kCodeBodyR);
  });
  setSource(cr, {24, 24, 27, 10});
  cairo_fill(cr);
  each(2, [&](double x, double y) {
    rect(cr, x + in, y + kBarY * z, w - 2 * in, kBarH * z, kCodeBarR);
  });
  setSource(cr, {37, 99, 235, 71});
  cairo_fill(cr);
  for (int which : {0, 1}) {
    each(which, [&](double x, double y) {
      rect(cr, x + in, y + kBarY * z, kStickyBarW * z, kBarH * z, kStickyBarR);
    });
  }
  setSource(cr, {32, 34, 40, 51});
  cairo_fill(cr);
}

// zooms: each frame at a new zoom too. chrome: the window's toolbar, title bar and pen panel
// over the canvas, else the canvas surface alone. longCards: each card with longText.
struct frameKind {
  bool zooms = false, chrome = false, longCards = false;
};

struct appFrame {
  std::shared_ptr<app::App> a;
  std::unique_ptr<vexo::ui::Tester> t;
  bool zooms = false;
  explicit appFrame(int threads, int cards = 5000, frameKind k = {})
      : a(app::New({}, canvasOf(cards, k.longCards))), zooms(k.zooms) {
    a->Preview = !k.chrome;
    t = vexo::ui::NewTester([a = a](vexo::ui::Context& c) { a->View(c); }, kW, kH);
    if (k.chrome) {
      t->Host().bar = {.Height = 38, .Right = 138};
      a->draw(app::toolPen);
    }
    vexo::raster::setMaxWorkers(t->Host().img, threads);
    // As a window on more than one processor: each frame drawn while the next is built.
    t->Host().aside = threads > 1;
    t->Frame();
  }
  void frame(int64_t k) {
    doc::Camera cam = a->Editor().Cam();
    a->Editor().SetCam({cameraX(k), cam.Y, zooms ? zoomOf(k) : cam.Z});
    t->Frame();
  }
};

// Both sides draw the same picture: at most one pixel in 200 differs by more than a few
// levels in a channel (the antialiased ends of bars and dots). Checked at the pinch's first
// frame, whose zoom the pan frames keep: at the zooms between, ours puts each box and bar of
// a card on whole pixels by its layout's rules, cairo the cards' edges alone, which draws the
// same shapes over the same area.
bool samePicture(int cards) {
  appFrame ours(1, cards);
  ours.frame(0);
  vexo::ui::RGBAImage img = ours.t->Image();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairoFrame(cr, cards, cameraX(0), zoomOf(0));
  cairo_surface_flush(s);
  const uint8_t* theirs = cairo_image_surface_get_data(s);
  const int64_t stride = cairo_image_surface_get_stride(s);
  int64_t differ = 0;
  for (int64_t y = 0; y < kH; ++y) {
    for (int64_t x = 0; x < kW; ++x) {
      const uint8_t* p = img.Pix.data() + y * img.Stride + x * 4;
      const uint8_t* q = theirs + y * stride + x * 4;
      const int d = std::max({std::abs(p[0] - q[2]), std::abs(p[1] - q[1]), std::abs(p[2] - q[0])});
      differ += d > 4;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  if (differ * 200 > int64_t(kW) * kH) {
    std::fprintf(stderr, "%d cards: %lld pixels differ from cairo's\n", cards, (long long)differ);
    return false;
  }
  return true;
}

bool checked(int cards) {
  static std::map<int, bool> same;
  auto it = same.find(cards);
  if (it == same.end()) it = same.emplace(cards, samePicture(cards)).first;
  return it->second;
}

// Arguments: threads, cards; the zoom rows change the zoom every frame.
void ours(benchmark::State& st, bool zooms) {
  if (!checked(int(st.range(1)))) {
    st.SkipWithError("the two sides draw different pictures");
    return;
  }
  appFrame f(int(st.range(0)), int(st.range(1)), {.zooms = zooms});
  int64_t k = 0;
  for (auto _ : st) f.frame(++k);
  st.counters["cards"] = double(f.a->handles.size());
}
void BM_CanvasFrame(benchmark::State& st) { ours(st, false); }
void BM_CanvasFrameZoom(benchmark::State& st) { ours(st, true); }

void theirs(benchmark::State& st, bool zooms) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  int64_t k = 0;
  for (auto _ : st) {
    ++k;
    cairoFrame(cr, int(st.range(1)), cameraX(k), zooms ? zoomOf(k) : kZoom);
    cairo_surface_flush(s);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
void BM_CanvasFrameCairo(benchmark::State& st) { theirs(st, false); }
void BM_CanvasFrameZoomCairo(benchmark::State& st) { theirs(st, true); }

// One thread at every count, and the threads a frame of 5,000 and of 10,000 is for.
void oursArgs(benchmark::internal::Benchmark* b) {
  for (int n : {5000, 7500, 10000}) b->Args({1, n});
  b->Args({4, 5000})->Args({4, 10000})->Args({8, 5000});
  b->ArgNames({"threads", "cards"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
void cairoArgs(benchmark::internal::Benchmark* b) {
  for (int n : {5000, 7500, 10000}) b->Args({1, n});
  b->ArgNames({"threads", "cards"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_CanvasFrame)->Apply(oursArgs);
BENCHMARK(BM_CanvasFrameCairo)->Apply(cairoArgs);
BENCHMARK(BM_CanvasFrameZoom)->Apply(oursArgs);
BENCHMARK(BM_CanvasFrameZoomCairo)->Apply(cairoArgs);

// Register-only arithmetic on independent chains, which keep the arithmetic units busy and read
// and write no memory: what a number of threads gets of the machine against one, with no
// cache or memory shared, is what a frame's threads could get at best. The plain chains are
// as the compiler writes them for any x86-64 processor (two lanes to an instruction); the wide
// ones are eight, as the renderer's fills and blends are where its wide kernels run. On a
// shared machine, four threads can get less of the wide ones.
// The chains start away from the value they settle at, and from the count, so that the compiler
// cannot find them constant and drop the loop.
double chains(int64_t rounds) {
  std::array<double, 16> a;
  for (size_t i = 0; i < a.size(); ++i) a[i] = 2 + double(i) * 1e-3 + double(rounds % 7);
  for (int64_t n = 0; n < rounds; ++n) {
    for (double& x : a) x = x * 0.999999 + 1e-6;
  }
  return std::accumulate(a.begin(), a.end(), 0.0);
}
__attribute__((target("avx2"))) double wideChains(int64_t rounds) {
  __m256 a[12];
  for (size_t i = 0; i < std::size(a); ++i) {
    a[i] = _mm256_set1_ps(2 + float(i) * 1e-3f + float(rounds % 7));
  }
  const __m256 m = _mm256_set1_ps(0.9999f), c = _mm256_set1_ps(1e-4f);
  for (int64_t n = 0; n < rounds; ++n) {
    for (__m256& x : a) x = _mm256_add_ps(_mm256_mul_ps(x, m), c);
  }
  float sum = 0;
  for (const __m256& x : a) sum += _mm256_cvtss_f32(x);
  return sum;
}
// What `threads` threads running the chains at once get against one, each thread doing the
// one's work.
double chainsSpeedup(double (*fn)(int64_t), int threads, int64_t rounds) {
  std::atomic<int64_t> sink = 0;
  auto wall = [&](int n) {
    const auto t0 = std::chrono::steady_clock::now();
    {
      std::vector<std::jthread> team;
      for (int i = 0; i < n; ++i) team.emplace_back([&] { sink += fn(rounds) > 0; });
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const double one = wall(1);
  const double many = wall(threads);
  benchmark::DoNotOptimize(sink.load());
  return threads * one / many;
}

// One thread against more in one process, in turns of a few frames each, so that a shared
// machine whose speed drifts from second to second slows both sides of a pair alike, where
// rows run apart compare different moments. The many threads' turn starts with a scene built
// while nothing is drawn, which a pan's later frames never wait for: a turn is long enough
// that this one build weighs little in it. A turn ends once its last frame is drawn; the
// speedup is the median of the pairs' ratios, and the slowest pair's is shown beside it; the
// window thread's own time in the many threads' frame shows whether building bounds it, and a
// third turn builds the same frames without drawing them. The chains, on one thread and on as
// many as draw the frame, are the machine's own speedup in the same moments (the wide ones 0
// where the renderer's wide kernels do not run).
// Arguments: threads, cards.
void BM_CanvasFrameSpeedup(benchmark::State& st) {
  const int threads = int(st.range(0)), cards = int(st.range(1));
  if (!checked(cards)) {
    st.SkipWithError("the two sides draw different pictures");
    return;
  }
  appFrame one(1, cards), many(threads, cards), built(1, cards);
  built.t->Host().draw = false;
  constexpr int kTurn = 24;
  int64_t k = 0;
  // A turn's wall time a frame, and the window thread's processor time in it.
  auto turn = [&](appFrame& f, double* window = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadCPUSeconds();
    for (int i = 0; i < kTurn; ++i) f.frame(++k);
    f.t->Host().awaitDrawn();
    if (window) *window = (threadCPUSeconds() - c0) / kTurn;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kTurn;
  };
  std::vector<double> ones, manys, windows, scenes, ratios, machine, machineWide;
  // About 8 ms a turn on one thread.
  constexpr int64_t kRounds = 1500000, kWideRounds = 2800000;
  // Where the renderer's own wide kernels run.
  const bool wide = vexo::raster::wideKernels();
  for (auto _ : st) {
    double w = 0;
    const double a = turn(one), b = turn(many, &w);
    ones.push_back(a);
    manys.push_back(b);
    windows.push_back(w);
    ratios.push_back(a / b);
    // The row's time is the pair's alone: the undrawn turn is outside it.
    st.SetIterationTime((a + b) * kTurn);
    scenes.push_back(turn(built));
    machine.push_back(chainsSpeedup(chains, threads, kRounds));
    if (wide) machineWide.push_back(chainsSpeedup(wideChains, threads, kWideRounds));
  }
  using vexo::bench::median;
  st.counters["one_ms"] = median(ones) * 1e3;
  st.counters["many_ms"] = median(manys) * 1e3;
  // What of the many threads' frame the window thread is busy building.
  st.counters["window_ms"] = median(windows) * 1e3;
  // The same frames built and not drawn, in turns with the others: what the scene rows
  // measure, and its share of the one-thread frame.
  st.counters["scene_ms"] = median(scenes) * 1e3;
  st.counters["scene_share"] = median(scenes) / median(ones);
  st.counters["speedup"] = median(ratios);
  st.counters["worst"] = ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end());
  st.counters["machine"] = median(machine);
  st.counters["machine_wide"] = median(machineWide);
}
BENCHMARK(BM_CanvasFrameSpeedup)
    ->Args({4, 5000})
    ->Args({4, 10000})
    ->ArgNames({"threads", "cards"})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The same frames without the renderer: what building, laying out and painting the view cost.
// Arguments: cards, 1 for the frames at a new zoom each time, and 1 for cards of longText,
// whose skeletons have a bar for each line that shows.
void BM_CanvasFrameScene(benchmark::State& st) {
  appFrame f(1, int(st.range(0)), {.zooms = st.range(1) != 0, .longCards = st.range(2) != 0});
  f.t->Host().draw = false;
  int64_t k = 0;
  for (auto _ : st) f.frame(++k);
}
BENCHMARK(BM_CanvasFrameScene)
    ->ArgsProduct({{5000, 10000}, {0, 1}, {0, 1}})
    ->ArgNames({"cards", "zooms", "long"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same two with the toolbar, the title bar and the pen panel: what the chrome adds to a
// frame.
void BM_CanvasFrameChrome(benchmark::State& st) {
  appFrame f(1, 5000, {.chrome = true});
  f.t->Host().draw = st.range(0) != 0;
  int64_t k = 0;
  for (auto _ : st) f.frame(++k);
}
BENCHMARK(BM_CanvasFrameChrome)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1280 x 820 window drawing with the pen, its tray's colour popover open; each frame pans
// the empty canvas so that the window redraws. Arg 1 empties the pen artwork cache first.
void BM_PenTrayFrame(benchmark::State& st) {
  auto a = app::New({}, std::make_shared<doc::Canvas>(doc::New()));
  auto t = vexo::ui::NewTester([a](vexo::ui::Context& c) { a->View(c); }, 1280, 820);
  t->Host().bar = {.Height = 38, .Right = 138};
  vexo::raster::setMaxWorkers(t->Host().img, 1);
  a->draw(app::toolPen);
  a->penTrayState("canvas-pens").colors = true;
  t->Frame();
  t->Frame();
  const bool cold = st.range(0) != 0;
  int64_t k = 0;
  for (auto _ : st) {
    if (cold) plenith::ink::penArtShared().clear();
    doc::Camera cam = a->Editor().Cam();
    a->Editor().SetCam({cameraX(++k), cam.Y, cam.Z});
    t->Frame();
  }
  st.counters["popover"] = a->penTrayState("canvas-pens").colors ? 1 : 0;
}
BENCHMARK(BM_PenTrayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
