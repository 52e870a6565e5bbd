// Notebook sheets on the software renderer. One dotted A4 sheet at zoom 1 (1,472 dots) is
// painted and drawn every frame, moved by a pixel between frames so that nothing is reused;
// the peer is cairo's image backend filling the same paper and the same round dots, all in one
// path, into an image of the same size. Goal: ours within 1.5 times cairo's time.
//
// The notebook view over a 500-sheet notebook, every sheet written on, painted every frame
// while it scrolls by a pixel, against the same view over 5 such sheets: only the visible
// sheets are visited. Goal: at most 1.2 times the 5-sheet time. And one pen stroke finished
// on a sheet deep in that notebook (added through the editor, one undo step) against one in
// the 5-sheet notebook: no other sheet's strokes are copied. Goal: at most 1.5 times.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "internal/cards/paper.h"
#include "internal/editor/editor.h"
#include "internal/notebook/notebook.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/painter.h"

namespace {

using namespace plenith;

constexpr int kW = 796, kH = 1125;
const doc::PaperStyle kDots{"dots", 0};

struct ours {
  ink::notebookInkCache sheets;
  ink::inkShapeCache shapes;
  ink::inkPaintBuffers buffers;
  std::shared_ptr<const doc::Sheet> sheet = std::make_shared<doc::Sheet>();
  int64_t k = 0;
  std::unique_ptr<vexo::ui::Tester> t;
  ours() {
    t = vexo::ui::NewTester(
        [this](vexo::ui::Context& c) {
          c.Key("sheet");
          vexo::ui::Box(c).Fill().Background(vexo::ui::RGB(230, 230, 230)).Draw(
              [this](vexo::ui::Painter& p, vexo::ui::Rect) {
                float o = float(k % 2);
                cards::paintSheet(p, {sheets, shapes, buffers}, sheet, {o, o, 794, 1123}, kDots,
                                  1, {0, 0, kW, kH});
              });
        },
        kW, kH);
    vexo::raster::setMaxWorkers(t->Host().img, 1);
    t->Frame();
  }
  void frame(int64_t at) {
    k = at;
    t->Frame();
  }
};

// The same sheet: paper, then every dot 2 across centred on its place, as one path.
void cairoSheet(cairo_t* cr, int64_t k) {
  const double o = double(k % 2);
  cairo_set_source_rgb(cr, 230 / 255.0, 230 / 255.0, 230 / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, o, o, 794, 1123);
  cairo_fill(cr);
  vexo::ui::Color c = cards::dotColor.Alpha(0.6f);
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
  for (int r = 1; r <= 46; ++r) {
    for (int col = 1; col <= 32; ++col) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, o + col * 24, o + r * 24, 1, 0, 2 * M_PI);
    }
  }
  cairo_fill(cr);
}

int64_t dotted(const uint8_t* px, int64_t stride, bool bgra) {
  int64_t n = 0;
  for (int64_t y = 0; y < kH; ++y) {
    for (int64_t x = 0; x < kW; ++x) {
      const uint8_t* p = px + y * stride + x * 4;
      int red = bgra ? p[2] : p[0];
      n += red < 240 && red > 100;
    }
  }
  return n;
}

// Both sides draw the same picture: as many dotted pixels, give or take 15 %.
bool samePicture() {
  ours o;
  o.frame(0);
  vexo::ui::RGBAImage img = o.t->Image();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairoSheet(cr, 0);
  cairo_surface_flush(s);
  int64_t a = dotted(img.Pix.data(), img.Stride, false);
  int64_t b = dotted(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), true);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  std::fprintf(stderr, "dotted pixels: ours %lld, cairo %lld\n", (long long)a, (long long)b);
  return a > 0 && std::abs(double(a - b)) <= 0.15 * double(b);
}

void BM_DottedSheet(benchmark::State& st) {
  static const bool checked = samePicture();
  if (!checked) {
    st.SkipWithError("the two sides draw different pictures");
    return;
  }
  ours o;
  int64_t k = 0;
  for (auto _ : st) o.frame(++k);
}
BENCHMARK(BM_DottedSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DottedSheetCairo(benchmark::State& st) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  int64_t k = 0;
  for (auto _ : st) {
    cairoSheet(cr, ++k);
    cairo_surface_flush(s);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_DottedSheetCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

// A notebook of count lined A4 sheets, each with 30 short strokes of handwriting.
std::shared_ptr<doc::Node> writtenNotebook(int count) {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::ID("n:notebook");
  n->Kind = doc::Kind::Notebook;
  n->W = 300;
  n->Set().Paper = "a4";
  std::vector<std::shared_ptr<const doc::Sheet>> sheets;
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  for (int i = 0; i < count; ++i) {
    auto sh = std::make_shared<doc::Sheet>();
    sh->Ruling = "lined";
    std::vector<std::shared_ptr<const doc::Stroke>> ink;
    for (int k = 0; k < 30; ++k) {
      auto st = std::make_shared<doc::Stroke>();
      st->ID = doc::ID("s:" + std::to_string(i) + "-" + std::to_string(k));
      st->Width = 2;
      std::vector<float> pts;
      float x = 100 + 600 * next(), y = 120 + 32 * float(k);
      for (int j = 0; j < 24; ++j) {
        pts.push_back(x + float(j) * 3);
        pts.push_back(y + 6 * std::sin(float(j) * 0.7f + next()));
      }
      st->Points = doc::List<float>(std::move(pts));
      ink.push_back(st);
    }
    sh->Ink = doc::List<std::shared_ptr<const doc::Stroke>>(std::move(ink));
    sheets.push_back(sh);
  }
  n->Set().Sheets = doc::List<std::shared_ptr<const doc::Sheet>>(std::move(sheets));
  return n;
}

struct view {
  ink::notebookInkCache sheets;
  ink::inkShapeCache shapes;
  ink::inkPaintBuffers buffers;
  std::shared_ptr<doc::Node> n;
  notebook::notebookState s;
  std::unique_ptr<vexo::ui::Tester> t;
  explicit view(int count) : n(writtenNotebook(count)) {
    s.cam = {.x = -100, .y = 2 * 1155 + 300, .k = 1, .placed = true};
    t = vexo::ui::NewTester(
        [this](vexo::ui::Context& c) {
          c.Key("view");
          vexo::ui::Box(c).Fill().Draw([this](vexo::ui::Painter& p, vexo::ui::Rect r) {
            notebook::paintNotebook(p, {sheets, shapes, buffers}, s, *n, r, 38, nullptr, false);
          });
        },
        1000, 900);
    vexo::raster::setMaxWorkers(t->Host().img, 1);
    t->Frame();
  }
};

void BM_NotebookView(benchmark::State& st) {
  view v(int(st.range(0)));
  int64_t k = 0;
  for (auto _ : st) {
    v.s.cam.y = 2 * 1155 + 300 + double(++k % 2);
    v.t->Frame();
  }
}
BENCHMARK(BM_NotebookView)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinishStroke(benchmark::State& st) {
  const int count = int(st.range(0));
  auto canvas = std::make_shared<doc::Canvas>(doc::New());
  canvas->Nodes.push_back(writtenNotebook(count));
  auto ed = editor::New(canvas);
  const doc::ID id("n:notebook");
  const int64_t sheet = count - 3;
  std::vector<float> pts;
  for (int j = 0; j < 60; ++j) {
    pts.push_back(200 + float(j) * 2);
    pts.push_back(500 + 5 * std::sin(float(j) * 0.5f));
  }
  const doc::List<float> points(pts);
  bool stored = true;
  for (auto _ : st) {
    doc::Stroke s;
    s.Width = 2;
    s.Points = points;
    ed->AddStroke(id, sheet, s);
    // Each stroke lands on the same 30-stroke sheet, as the next one of a user would.
    st.PauseTiming();
    stored = stored && ed->Doc->Node(id)->Sheets()[size_t(sheet)]->Ink.size() == 31;
    ed->Undo();
    st.ResumeTiming();
  }
  if (!stored) st.SkipWithError("the strokes were not stored");
}
BENCHMARK(BM_FinishStroke)->Arg(5)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
