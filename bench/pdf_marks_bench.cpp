// The cost of marks on PDF pages.
//
// Eraser rows: a sweep of 100 pointer moves in pixel mode across a page holding 500 ink marks
// and highlights, each move one eraseMarks (a ReplaceMarks inside the sweep's transaction and
// a rebuild of the page's mark index), committed as one step; in a canvas that also holds a
// 50 MB PDF against the same canvas without it. Goal: at most 1.2 ×. A snapshot shares every
// asset, so the PDF's bytes must never be copied; the rows also report the growth of the
// process in copies of that PDF.
//
// Paint rows: paintMarks of a page with 1,000 ink marks, half of them outside the visible part,
// against painting the visible strokes alone with the ink painter directly (the peer is told
// which strokes show, with their bounds, and skips those outside the part of the view the
// painter draws, as the page painter does). Both rows build and draw a frame of the same pixels (checked once); goal
// at most 1.2 ×.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "internal/app/app.h"
#include "internal/ink/color.h"
#include "internal/ink/paint.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/base64.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;

constexpr double kPageW = 612, kPageH = 792;

std::shared_ptr<const doc::Asset> pdfAsset(std::string src) {
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::NewAssetID();
  a->Mime = doc::PDFMime;
  a->Name = "paper.pdf";
  a->Src = std::move(src);
  a->Pages = doc::List<doc::PageSize>({{kPageW, kPageH}, {kPageW, kPageH}});
  return a;
}

std::shared_ptr<doc::Node> pdfCard(const doc::ID& asset, double x) {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::PDF;
  n->Set().AssetID = asset;
  n->X = x;
  n->W = kPageW;
  n->H = kPageH;
  return n;
}

// Handwriting-like strokes: a random walk of 40 samples from a start within box, 1.5 points
// apart on average; every tenth mark a highlight of two lines.
std::vector<std::shared_ptr<const doc::Mark>> marks(const doc::ID& asset, int64_t n,
                                                    vexo::base::RectD box, uint32_t seed,
                                                    bool highlights) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ux(box.X, box.Right()), uy(box.Y, box.Bottom()),
      turn(-0.6, 0.6), step(0.8, 2.2);
  std::vector<std::shared_ptr<const doc::Mark>> out;
  for (int64_t i = 0; i < n; i++) {
    doc::Mark m;
    m.ID = doc::NewMarkID();
    m.Asset = asset;
    m.Page = 0;
    const double x = ux(rng), y = uy(rng);
    if (highlights && i % 10 == 9) {
      m.Kind = doc::MarkKind::Highlight;
      m.Color = "yellow";
      m.Rects = {{x, y, 180, 12}, {x - 40, y + 14, 120, 12}};
      m.Set().Text = "highlighted words";
    } else {
      m.Kind = doc::MarkKind::Ink;
      m.Color = "red";
      std::vector<float> pts;
      double px = x, py = y, dir = turn(rng) * 5;
      for (int k = 0; k < 40; k++) {
        pts.push_back(float(px));
        pts.push_back(float(py));
        dir += turn(rng);
        const double s = step(rng);
        px += s * std::cos(dir);
        py += s * std::sin(dir);
      }
      doc::MarkExtras& e = m.Set();
      e.Points = doc::List<float>(std::move(pts));
      e.Width = 2;
      e.Pen = doc::PenKind::Plain;
    }
    out.push_back(std::make_shared<const doc::Mark>(std::move(m)));
  }
  return out;
}

int64_t statusBytes(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) * 1024;
  }
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// ---- erasing ----

struct eraseCanvas {
  std::shared_ptr<app::App> a;
  std::shared_ptr<doc::Node> card;
  size_t big = 0;  // bytes of the large PDF's data URL; 0 without it

  explicit eraseCanvas(bool withBig) {
    auto c = std::make_shared<doc::Canvas>(doc::New());
    c->Camera = {0, 0, 1};
    auto small = pdfAsset("data:application/pdf;base64," + vexo::base::Base64Encode("%PDF-1.7"));
    card = pdfCard(small->ID, 0);
    c->Nodes.push_back(card);
    c->Marks = marks(small->ID, 500, {20, 20, 560, 740}, 7, true);
    c->Assets[small->ID] = small;
    if (withBig) {
      std::string src = "data:application/pdf;base64,";
      src += std::string(size_t(50'000'000) * 4 / 3, 'A');
      big = src.size();
      auto large = pdfAsset(std::move(src));
      c->Nodes.push_back(pdfCard(large->ID, 700));
      c->Assets[large->ID] = large;
    }
    a = app::New({}, c);
    a->Preview = true;
    a->Editor().VW = 1400;
    a->Editor().VH = 900;
    prefs::Current().EraserMode = "pixel";
    a->startReading(card->ID);
  }

  // 100 moves down a zigzag across the page, one step.
  void sweep() {
    a->Editor().Begin();
    double x = 40, y = 40;
    for (int i = 0; i < 100; i++) {
      const double nx = 40 + (i % 20) * 27, ny = 40 + i * 7;
      a->eraseMarks(*card, x, y, nx, ny);
      x = nx;
      y = ny;
    }
    (void)a->Editor().Commit();
  }
};

void erase(benchmark::State& st, bool withBig) {
  eraseCanvas e(withBig);
  e.sweep();
  const size_t cut = [&] {
    size_t n = 0;
    for (const auto& m : e.a->Editor().Doc->Marks) n += !m->InkCuts().empty();
    return n;
  }();
  if (cut == 0) {
    st.SkipWithError("the sweep cut nothing");
    return;
  }
  e.a->Editor().Undo();
  resetPeak();
  const int64_t before = statusBytes("VmRSS:");
  for (auto _ : st) {
    e.sweep();
    st.PauseTiming();
    e.a->Editor().Undo();
    st.ResumeTiming();
  }
  st.counters["cut marks"] = double(cut);
  if (e.big > 0) {
    st.counters["PDF copies"] = double(statusBytes("VmHWM:") - before) / double(e.big);
  }
}

void BM_EraserSweepWith50MBPDF(benchmark::State& st) { erase(st, true); }
void BM_EraserSweep(benchmark::State& st) { erase(st, false); }
BENCHMARK(BM_EraserSweepWith50MBPDF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraserSweep)->Unit(benchmark::kMillisecond);

// ---- painting ----

constexpr int kViewW = 800, kViewH = 1000;

// A page drawn at twice its size from (0, 0) in a view 800 wide: the visible part is the page's
// left 400 points. Half the strokes start left of 280 points and stay in it (40 samples of at
// most 2.2 points), half start right of 520 and stay out of it.
struct paintPage {
  std::shared_ptr<app::App> a;
  std::shared_ptr<doc::Node> card;
  std::unique_ptr<vexo::ui::Tester> t;
  std::vector<std::shared_ptr<const doc::Mark>> shown;  // the peer's list: the visible strokes
  std::vector<ink::inkBounds> bounds;                   // theirs, in page points
  int64_t frame = 0;
  int64_t calls = 0;  // paint callbacks run
  double painting = 0;  // seconds spent in them

  explicit paintPage(bool peer) {
    auto c = std::make_shared<doc::Canvas>(doc::New());
    auto asset = pdfAsset("data:application/pdf;base64," + vexo::base::Base64Encode("%PDF-1.7"));
    card = pdfCard(asset->ID, 0);
    c->Nodes.push_back(card);
    c->Assets[asset->ID] = asset;
    auto left = marks(asset->ID, 500, {20, 40, 260, 700}, 11, false);
    auto right = marks(asset->ID, 500, {520, 40, 60, 700}, 13, false);
    shown = left;
    for (const auto& m : shown) bounds.push_back(ink::boundsOfInk(m->Points().Items(), m->Pen(), m->Width()));
    c->Marks = left;
    c->Marks.insert(c->Marks.end(), right.begin(), right.end());
    a = app::New({}, c);
    a->Preview = true;
    t = vexo::ui::NewTester(
        [this, peer](vexo::ui::Context& ctx) {
          // A fraction of a pixel of movement each frame, so that the page paints again.
          const float dx = float(std::fmod(double(frame) * 0.6180339887, 1.0));
          vexo::ui::Box(ctx).Fill().Draw([this, peer, dx](vexo::ui::Painter& p, vexo::ui::Rect) {
            const float k = 2;
            calls++;
            const auto start = std::chrono::steady_clock::now();
            struct timed {
              std::chrono::steady_clock::time_point start;
              double& into;
              ~timed() {
                into += std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
              }
            } time{start, painting};
            if (peer) {
              const vexo::ui::Theme& t = p.Theme();
              // The page's clip too, as the page painter has it.
              p.Clip({dx, 0, float(kPageW) * k, float(kPageH) * k}, 0, [&] {
                // The painter may ask for one part of the view at a time: only the strokes
                // reaching it, by bounds known in advance.
                const vexo::ui::Rect v = p.Visible();
                for (size_t i = 0; i < shown.size(); i++) {
                  const ink::inkBounds& b = bounds[i];
                  if (dx + b.right * k < v.X || dx + b.left * k > v.Right() || b.bottom * k < v.Y ||
                      b.top * k > v.Bottom()) {
                    continue;
                  }
                  const auto& m = shown[i];
                  ink::paintSavedInk(p, a->inkPaint, a->inkShapes, ink::inkKey::ID(m->ID),
                                     m->Points(), m->Pressure(), m->InkCuts(),
                                     {.pen = m->Pen(), .width = m->Width(), .ox = dx, .oy = 0,
                                      .sx = k, .sy = k,
                                      .color = ink::strokeColor(t, m->Color, m->Pen())});
                }
              });
            } else {
              a->paintMarks(p, *card, dx, 0, float(kPageW) * k, float(kPageH) * k, kPageW, kPageH);
            }
          });
        },
        kViewW, kViewH);
    t->Frame();
  }
  void step() {
    frame++;
    t->Frame();
  }
};

// Both sides paint the same pixels.
bool samePixels() {
  paintPage a(false), b(true);
  const vexo::ui::RGBAImage x = a.t->Image(), y = b.t->Image();
  int64_t differ = 0, inked = 0;
  for (size_t i = 0; i < x.Pix.size(); i += 4) {
    differ += x.Pix[i] != y.Pix[i] || x.Pix[i + 1] != y.Pix[i + 1];
    inked += x.Pix[i + 1] < 200;
  }
  if (differ > 0 || inked == 0) {
    fprintf(stderr, "pdf_marks: %lld pixels differ, %lld inked\n", (long long)differ,
            (long long)inked);
  }
  return differ == 0 && inked > 0;
}

// The time is that of the paint callback alone (the marks handed to the painter); the frame
// with its rasterisation, the same pixels on both sides, is reported beside it.
void paint(benchmark::State& st, bool peer) {
  double frames = 0;
  static const bool same = samePixels();
  if (!same) {
    st.SkipWithError("the pictures differ");
    return;
  }
  paintPage pg(peer);
  for (auto _ : st) {
    const double before = pg.painting;
    const auto start = std::chrono::steady_clock::now();
    pg.step();
    frames += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    st.SetIterationTime(pg.painting - before);
  }
  st.counters["whole frame ms"] = 1000 * frames / double(st.iterations());
  st.counters["visible strokes"] = double(pg.shown.size());
  st.counters["paints/frame"] = double(pg.calls) / double(pg.frame + 1);
}

void BM_PaintMarks(benchmark::State& st) { paint(st, false); }
void BM_InkPainterVisibleOnly(benchmark::State& st) { paint(st, true); }
BENCHMARK(BM_PaintMarks)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InkPainterVisibleOnly)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
