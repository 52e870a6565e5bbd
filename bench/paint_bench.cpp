// Painting a canvas-like view of 2,000 cards (rounded rectangles with borders, shadows and
// three lines of text) into a scene, per frame. The peer is the same paint without the reuse
// the painter allows: with culling by ink bounds off, and with a fresh scene every frame.
#include <benchmark/benchmark.h>

#include <deque>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
namespace {

text::System& fakeText() {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  return sys;
}

struct Canvas {
  Headless host;
  engine e{[](Context&) {}, &host, &fakeText()};
  std::deque<node> nodes;
  node* root = nullptr;

  node* add(node* parent, Rect r) {
    node& n = nodes.emplace_back();
    n.x = r.X, n.y = r.Y, n.w = r.W, n.h = r.H;
    if (parent) parent->add(&n);
    return &n;
  }

  // 50 x 40 cards of 180 x 100; the window shows the top-left 1280 x 800 of the canvas, or
  // the whole canvas zoomed out when all are to be seen.
  explicit Canvas(bool all) {
    root = add(nullptr, {0, 0, 1280, 800});
    root->bg = RGB(240, 240, 236);
    node* view = add(root, {0, 0, 1280, 800});
    view->flags = flagClipX | flagClipY;
    scene::Affine zoom = all ? scene::Scaling(0.125f, 0.125f) : scene::Affine{};
    for (int i = 0; i < 2000; ++i) {
      float x = float(i % 50) * 200 + 20, y = float(i / 50) * 120 + 20;
      node* c = add(view, {x, y, 180, 100});
      c->world = zoom;
      c->bg = RGB(255, 255, 255);
      c->radii = {8, 8, 8, 8};
      c->editLs(&layoutStyle::border) = {1, 1, 1, 1};
      c->borderC = RGB(210, 210, 220);
      c->paint.edit().shadows = {{.y = 2, .blur = 8, .color = RGBA(0, 0, 0, 60)}};
      for (int l = 0; l < 3; ++l) {
        node* t = add(c, {x + 10, y + 10 + float(l) * 26, 160, 22});
        t->world = zoom;
        t->kind = kindText;
        text::Params p;
        p.Text = l == 0 ? "Card " + std::to_string(i) : (l == 1 ? "a second line of text" : "and a third");
        p.Style.Size = 14;
        t->tl = fakeText().Layout(p);
        t->textColor = RGB(30, 30, 40);
      }
    }
    ink(root);
    e.c.root = root;
    e.painted = {1280, 800, 1.5f};
  }
  void ink(node* n) {
    for (node* ch = n->first; ch; ch = ch->next) ink(ch);
    Rect b = n->world.Set ? n->world.Bounds({n->x, n->y, n->w, n->h}) : Rect{n->x, n->y, n->w, n->h};
    setInk(n, b.X, b.Y, b.W, b.H);
  }
};

void run(benchmark::State& st, bool all, bool cull, bool fresh) {
  Canvas c(all);
  c.e.inkStale = !cull;
  text::TextFrame frame(fakeText());
  for (auto _ : st) {
    if (fresh) *c.e.scene = scene::Scene{};
    c.e.paint();
    benchmark::DoNotOptimize(c.e.scene->Ops.data());
  }
  st.counters["ops"] = double(c.e.scene->Ops.size());
  st.counters["glyphs"] = double(c.e.scene->Glyphs.size());
}

// A window onto part of the canvas: culling skips the cards out of view.
void BM_PaintWindow(benchmark::State& st) { run(st, false, true, false); }
void BM_PaintWindowNoCulling(benchmark::State& st) { run(st, false, false, false); }
void BM_PaintWindowFreshScene(benchmark::State& st) { run(st, false, true, true); }
// Every card in view.
void BM_PaintAll(benchmark::State& st) { run(st, true, true, false); }
void BM_PaintAllFreshScene(benchmark::State& st) { run(st, true, true, true); }

BENCHMARK(BM_PaintWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintWindowNoCulling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintWindowFreshScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintAllFreshScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexo::ui

BENCHMARK_MAIN();
