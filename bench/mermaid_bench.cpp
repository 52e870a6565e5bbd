// Laying out flowcharts of 50, 500 and 2,000 nodes, against Graphviz's dot in the same run.
// Painting a 500-node flowchart per frame (scene build and software raster) against librsvg
// drawing an SVG of the same picture at the same size; and a canvas of 129 and of 130 distinct
// Mermaid fences, where the 130th empties the fence cache every frame.
// Both sides get the same graphs: our layout from the parsed chart, dot a graph built with the
// same node boxes (fixed size), the same edge labels and the same spacing. Before timing, the
// run counts the crossings of both layouts once (crossing segments of the drawn routes), so a
// faster layout that draws a worse picture shows.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <graphviz/gvc.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "internal/cards/diagram.h"
#include "vexo/internal/mermaid/layout.h"
#include "vexo/internal/mermaid/paint.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/mermaid/mermaid.h"
#include "vexo/ui/theme.h"

namespace {

using namespace vexo;
using mermaid::Flowchart;
namespace cards = plenith::cards;

// Charts with the shapes people draw: a main flow with branches that join again, a few
// back edges, labels on one edge in five, and subgraphs around runs of steps.
std::string chartSource(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int hi) { return int(rng() % uint32_t(hi)); };
  std::string s = "flowchart TB\n";
  for (int i = 1; i < n; i++) {
    int from = std::max(0, i - 1 - pick(std::min(i, 6)));
    s += fmt::format("n{}[step {}] {} n{}[step {}]\n", from, from, pick(5) == 0 ? "-->|ok|" : "-->", i, i);
    if (pick(4) == 0 && i > 3) s += fmt::format("n{} --> n{}\n", i - 2 - pick(std::min(i - 2, 8)), i);
    if (pick(25) == 0 && i > 10) s += fmt::format("n{} --> n{}\n", i, i - 5 - pick(5));
  }
  return s;
}

struct sample {
  Flowchart Chart;
  std::string Source;
};

const sample& sampleOf(int n) {
  static std::map<int, sample> made;
  auto it = made.find(n);
  if (it == made.end()) {
    std::string src = chartSource(n, uint32_t(n));
    it = made.emplace(n, sample{*mermaid::ParseFlowchart(src), src}).first;
  }
  return it->second;
}

using segment = std::pair<base::PointD, base::PointD>;

int64_t countCrossings(const std::vector<std::vector<base::PointD>>& routes) {
  auto side = [](base::PointD p, base::PointD q, base::PointD r) { return (q.X - p.X) * (r.Y - p.Y) - (q.Y - p.Y) * (r.X - p.X); };
  std::vector<std::pair<size_t, segment>> segs;
  for (size_t e = 0; e < routes.size(); e++) {
    for (size_t i = 1; i < routes[e].size(); i++) segs.push_back({e, {routes[e][i - 1], routes[e][i]}});
  }
  int64_t c = 0;
  for (size_t i = 0; i < segs.size(); i++) {
    for (size_t j = i + 1; j < segs.size(); j++) {
      if (segs[i].first == segs[j].first) continue;
      auto [a, b] = segs[i].second;
      auto [p, q] = segs[j].second;
      if (side(a, b, p) * side(a, b, q) < 0 && side(p, q, a) * side(p, q, b) < 0) c++;
    }
  }
  return c;
}

// Lays the chart out with dot; the routes are the control polygons of its splines.
std::vector<std::vector<base::PointD>> dotLayout(GVC_t* gvc, const Flowchart& chart, const mermaid::Diagram& ours,
                                                 bool wantRoutes) {
  Agraph_t* g = agopen(const_cast<char*>("g"), Agdirected, nullptr);
  agattr(g, AGRAPH, const_cast<char*>("nodesep"), const_cast<char*>("0.69"));
  agattr(g, AGRAPH, const_cast<char*>("ranksep"), const_cast<char*>("0.69"));
  agattr(g, AGNODE, const_cast<char*>("shape"), const_cast<char*>("box"));
  agattr(g, AGNODE, const_cast<char*>("fixedsize"), const_cast<char*>("true"));
  agattr(g, AGNODE, const_cast<char*>("label"), const_cast<char*>(""));
  agattr(g, AGNODE, const_cast<char*>("width"), const_cast<char*>("1"));
  agattr(g, AGNODE, const_cast<char*>("height"), const_cast<char*>("0.5"));
  agattr(g, AGEDGE, const_cast<char*>("label"), const_cast<char*>(""));
  std::vector<Agnode_t*> nodes;
  for (const mermaid::Item& it : ours.Items) {
    if (it.Kind != mermaid::ItemKind::Node) continue;
    Agnode_t* n = agnode(g, const_cast<char*>(chart.Nodes[it.Source].ID.c_str()), 1);
    agset(n, const_cast<char*>("width"), const_cast<char*>(fmt::format("{:.3f}", it.Box.W / 72).c_str()));
    agset(n, const_cast<char*>("height"), const_cast<char*>(fmt::format("{:.3f}", it.Box.H / 72).c_str()));
    nodes.push_back(n);
  }
  std::vector<Agedge_t*> edges;
  for (const mermaid::FlowEdge& e : chart.Edges) {
    Agedge_t* a = agedge(g, nodes[e.From], nodes[e.To], nullptr, 1);
    if (!e.Text.Text.empty()) agset(a, const_cast<char*>("label"), const_cast<char*>(e.Text.Text.c_str()));
    edges.push_back(a);
  }
  gvLayout(gvc, g, "dot");
  std::vector<std::vector<base::PointD>> routes;
  if (wantRoutes) {
    for (Agedge_t* a : edges) {
      std::vector<base::PointD> r;
      if (ED_spl(a) != nullptr) {
        for (size_t b = 0; b < ED_spl(a)->size; b++) {
          const bezier& bz = ED_spl(a)->list[b];
          for (size_t i = 0; i < bz.size; i++) r.push_back({bz.list[i].x, bz.list[i].y});
        }
      }
      routes.push_back(std::move(r));
    }
  }
  gvFreeLayout(gvc, g);
  agclose(g);
  return routes;
}

GVC_t* context() {
  static GVC_t* gvc = gvContext();
  return gvc;
}

void checkOnce(int n) {
  static std::map<int, bool> done;
  if (done[n]) return;
  done[n] = true;
  const sample& s = sampleOf(n);
  mermaid::Diagram d = *mermaid::LayoutFlowchart(s.Chart);
  std::vector<std::vector<base::PointD>> ours;
  for (const mermaid::Item& it : d.Items) {
    if (it.Kind == mermaid::ItemKind::Edge) ours.push_back(it.Route);
  }
  auto theirs = dotLayout(context(), s.Chart, d, true);
  int64_t mine = countCrossings(ours), dot = countCrossings(theirs);
  std::fprintf(stderr, "%d nodes, %zu edges: crossings ours %lld, dot %lld (dot's spline control polygons): %s\n", n,
               s.Chart.Edges.size(), (long long)mine, (long long)dot,
               double(mine) <= 1.1 * double(dot) + 1 ? "within 1.1 x dot's + 1" : "MORE than 1.1 x dot's + 1");
}

void BM_Ours(benchmark::State& state) {
  int n = int(state.range(0));
  checkOnce(n);
  const sample& s = sampleOf(n);
  for (auto _ : state) {
    auto d = mermaid::LayoutFlowchart(s.Chart);
    benchmark::DoNotOptimize(d);
  }
}

void BM_Dot(benchmark::State& state) {
  int n = int(state.range(0));
  checkOnce(n);
  const sample& s = sampleOf(n);
  mermaid::Diagram d = *mermaid::LayoutFlowchart(s.Chart);
  for (auto _ : state) dotLayout(context(), s.Chart, d, false);
}

BENCHMARK(BM_Ours)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dot)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// ---- painting: ours against librsvg

constexpr int kPaintW = 1600, kPaintH = 1000;

struct paintSample {
  mermaid::Diagram D;
  double Scale = 1;
  std::string SVG;  // the same picture, element for element
};

// Writes what painting draws as SVG elements: the peer gets exactly our shapes and texts.
struct svgCanvas : mermaid::Canvas {
  std::string body;
  static std::string hex(mermaid::Color c) { return fmt::format("#{:02x}{:02x}{:02x}", c.R, c.G, c.B); }
  static std::string pathData(const mermaid::PathD& p) {
    std::string d;
    for (const auto& c : p.Cmds) {
      switch (c.Kind) {
        case mermaid::PathD::Op::Move: d += fmt::format("M{:.2f} {:.2f}", c.Pts[0].X, c.Pts[0].Y); break;
        case mermaid::PathD::Op::Line: d += fmt::format("L{:.2f} {:.2f}", c.Pts[0].X, c.Pts[0].Y); break;
        case mermaid::PathD::Op::Cubic:
          d += fmt::format("C{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}", c.Pts[0].X, c.Pts[0].Y, c.Pts[1].X, c.Pts[1].Y,
                           c.Pts[2].X, c.Pts[2].Y);
          break;
        case mermaid::PathD::Op::Close: d += "Z"; break;
      }
    }
    return d;
  }
  void Fill(const mermaid::PathD& p, mermaid::Color c) override {
    body += fmt::format("<path d=\"{}\" fill=\"{}\"/>\n", pathData(p), hex(c));
  }
  void Stroke(const mermaid::PathD& p, double w, mermaid::Color c, std::span<const double> dash) override {
    std::string da = dash.empty() ? "" : fmt::format(" stroke-dasharray=\"{:.2f} {:.2f}\"", dash[0], dash.size() > 1 ? dash[1] : dash[0]);
    body += fmt::format(
        "<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"{:.3f}\" stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\"{}/>\n",
        pathData(p), hex(c), w, da);
  }
  void Text(std::string_view line, double x, double y, double size, mermaid::Color c, mermaid::Align a) override {
    std::string esc;
    for (char ch : line) {
      if (ch == '<') esc += "&lt;";
      else if (ch == '&') esc += "&amp;";
      else if (ch == '>') esc += "&gt;";
      else esc += ch;
    }
    body += fmt::format("<text x=\"{:.2f}\" y=\"{:.2f}\" font-family=\"sans-serif\" font-size=\"{:.2f}\" fill=\"{}\"{}>{}</text>\n",
                        x, y + 0.93 * size, size, hex(c), a == mermaid::Align::Centre ? " text-anchor=\"middle\"" : "", esc);
  }
};

// The 500-node chart top to bottom, painted whole into the screen (readable 0: far out, every
// label a few pixels) or at a readable scale with the screen's width across it (readable 1:
// its top in view, the rest below the screen's edge, as a card zoomed in shows it).
const paintSample& paintSampleOf(bool readable) {
  static std::map<bool, paintSample> made;
  auto it = made.find(readable);
  if (it != made.end()) return it->second;
  paintSample s;
  s.D = *mermaid::Layout(sampleOf(500).Source, ui::mermaid::LayoutOptionsFor(ui::mermaid::SharedFonts(), 0));
  s.Scale = readable ? kPaintW / s.D.Width : std::min(kPaintW / s.D.Width, kPaintH / s.D.Height);
  svgCanvas svg;
  mermaid::Paint(svg, s.D, {.Look = &cards::diagramLook(false), .Scale = s.Scale}, {0, 0});
  const mermaid::Color bg = cards::diagramLook(false).Background;
  s.SVG = fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\"><rect width=\"100%\" "
                      "height=\"100%\" fill=\"{}\"/>\n{}</svg>\n",
                      kPaintW, kPaintH, svgCanvas::hex(bg), svg.body);
  return made.emplace(readable, std::move(s)).first->second;
}

int64_t inked(const uint8_t* px, int64_t w, int64_t h, int64_t stride) {
  int64_t n = 0;
  for (int64_t y = 0; y < h; y++) {
    for (int64_t x = 0; x < w; x++) {
      const uint8_t* p = px + y * stride + 4 * x;
      n += (int(p[0]) + int(p[1]) + int(p[2])) < 3 * 220;
    }
  }
  return n;
}

// One window over the diagram; every frame moves it by a pixel so the whole scene is built
// and rasterised again.
struct paintScreen {
  int frame = 0;
  std::unique_ptr<ui::Tester> t;
  explicit paintScreen(const paintSample& s) {
    t = ui::NewTester(
        [this, &s](ui::Context& c) {
          ui::Box(c).Size(kPaintW, kPaintH).Background(ui::mermaid::ColorOf(cards::diagramLook(false).Background)).Draw(
              [this, &s](ui::Painter& p, ui::Rect b) {
                ui::mermaid::Paint(p, s.D, {.Look = &cards::diagramLook(false), .Scale = s.Scale},
                                   {b.X + float(frame % 2), b.Y});
              });
        },
        kPaintW, kPaintH);
  }
  void draw() {
    frame++;
    t->Frame();
  }
};

cairo_surface_t* rsvgDraw(RsvgHandle* h, cairo_surface_t* surf) {
  RsvgRectangle vp{0, 0, double(kPaintW), double(kPaintH)};
  cairo_t* cr = cairo_create(surf);
  rsvg_handle_render_document(h, cr, &vp, nullptr);
  cairo_destroy(cr);
  return surf;
}

void checkPaintOnce(bool readable) {
  static std::map<bool, bool> done;
  if (done[readable]) return;
  done[readable] = true;
  const paintSample& s = paintSampleOf(readable);
  paintScreen ours(s);
  ours.draw();
  ui::RGBAImage img = ours.t->Image();
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(s.SVG.data()), s.SVG.size(), nullptr);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPaintW, kPaintH);
  rsvgDraw(h, surf);
  cairo_surface_flush(surf);
  std::fprintf(stderr, "500-node diagram, %s: %.0f x %.0f at scale %.3f, %zu items, %zu bytes of SVG: inked pixels ours %lld, librsvg %lld\n",
               readable ? "readable" : "whole", s.D.Width, s.D.Height, s.Scale, s.D.Items.size(), s.SVG.size(),
               (long long)inked(img.Pix.data(), img.W, img.H, img.Stride),
               (long long)inked(cairo_image_surface_get_data(surf), kPaintW, kPaintH, cairo_image_surface_get_stride(surf)));
  cairo_surface_destroy(surf);
  g_object_unref(h);
}

void BM_PaintOurs(benchmark::State& state) {
  bool readable = state.range(0) != 0;
  checkPaintOnce(readable);
  paintScreen screen(paintSampleOf(readable));
  screen.draw();
  for (auto _ : state) screen.draw();
}

void BM_PaintLibrsvg(benchmark::State& state) {
  bool readable = state.range(0) != 0;
  checkPaintOnce(readable);
  const paintSample& s = paintSampleOf(readable);
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(s.SVG.data()), s.SVG.size(), nullptr);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPaintW, kPaintH);
  for (auto _ : state) benchmark::DoNotOptimize(rsvgDraw(h, surf));
  cairo_surface_destroy(surf);
  g_object_unref(h);
}

BENCHMARK(BM_PaintOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintLibrsvg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- fences: a frame of n distinct fences on screen

void BM_Fences(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<std::string> sources;
  for (int i = 0; i < n; i++) sources.push_back(fmt::format("flowchart LR\n  A{0}[Step {0}] --> B{0}{{Check}} --> C{0}[Done]\n", i));
  cards::fenceMap fences;
  auto t = ui::NewTester(
      [&](ui::Context& c) {
        ui::Box(c).Size(kPaintW, kPaintH).Row().Wrap().Children([&] {
          for (const std::string& s : sources) cards::mermaid(c, fences, s, 300, 0.4);
        });
      },
      kPaintW, kPaintH);
  t->Frame();
  for (auto _ : state) t->Frame();
  state.counters["entries"] = double(fences.size());
}

BENCHMARK(BM_Fences)->Arg(129)->Arg(130)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
