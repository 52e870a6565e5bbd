// The cost of painting saved excerpts on a PDF page.
//
// A page drawn at twice its size holds 200 excerpts (four in five text passages of one to
// three line rectangles, one in five image regions with their outline). paintSavedExcerpts,
// which looks the page's list up in the excerpt index and maps, clips and colours every
// rectangle, against the peer painting the same screen rectangles, colours and radii from a
// list made in advance, as plain fills. Both paint the same pixels (checked once). Goal: at
// most 1.3 ×.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "internal/app/app.h"
#include "internal/ink/color.h"
#include "vexo/base/base64.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;

constexpr double kPageW = 612, kPageH = 792;
constexpr float kZoom = 2;
constexpr int kViewW = 1300, kViewH = 1700;

struct fill {
  vexo::ui::Rect r;
  vexo::ui::Color fillColor, outline;
  bool image = false;
};

struct excerptPage {
  std::shared_ptr<app::App> a;
  std::shared_ptr<doc::Node> card;
  std::unique_ptr<vexo::ui::Tester> t;
  std::vector<fill> fills;  // the peer's list
  int64_t frame = 0;
  double painting = 0;

  explicit excerptPage(bool peer) {
    auto c = std::make_shared<doc::Canvas>(doc::New());
    auto asset = std::make_shared<doc::Asset>();
    asset->ID = doc::NewAssetID();
    asset->Mime = doc::PDFMime;
    asset->Name = "paper.pdf";
    asset->Src = "data:application/pdf;base64," + vexo::base::Base64Encode("%PDF-1.7");
    asset->Pages = doc::List<doc::PageSize>({{kPageW, kPageH}, {kPageW, kPageH}});
    card = std::make_shared<doc::Node>();
    card->ID = doc::NewID();
    card->Kind = doc::Kind::PDF;
    card->Set().AssetID = asset->ID;
    card->W = kPageW;
    c->Nodes.push_back(card);
    c->Assets[asset->ID] = asset;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(20, 400), uy(20, 740), uw(80, 190);
    const char* colors[] = {"yellow", "green", "blue", "pink", "orange"};
    for (int i = 0; i < 200; i++) {
      doc::PDFSource s;
      s.Asset = asset->ID;
      s.Page = 0;
      s.Image = i % 5 == 4;
      s.Color = colors[i % 5];
      std::vector<doc::PageRect> rects;
      const double x = ux(rng), y = uy(rng);
      if (s.Image) {
        rects.push_back({x, y, uw(rng), uw(rng) / 2});
      } else {
        for (int l = 0; l <= i % 3; l++) rects.push_back({x, y + l * 14, uw(rng), 12});
      }
      s.Rects = doc::List<doc::PageRect>(rects);
      const vexo::ui::Color col = ink::highlightColor(s.Color);
      for (const auto& r : rects) {
        // Clipped to the page in advance, as the painter clips each rectangle.
        const float l = float(r.X) * kZoom, t = float(r.Y) * kZoom;
        const float rr = std::min(float(kPageW) * kZoom, l + float(r.W) * kZoom);
        const float b = std::min(float(kPageH) * kZoom, t + float(r.H) * kZoom);
        const vexo::ui::Rect sr{l, t, rr - l, b - t};
        fills.push_back({sr, col.Alpha(s.Image ? 0.07f : 0.17f), col.Alpha(0.65f), s.Image});
      }
      auto n = std::make_shared<doc::Node>();
      n->ID = doc::NewID();
      n->Kind = s.Image ? doc::Kind::Picture : doc::Kind::Markdown;
      n->X = 800;
      n->Y = i * 10;
      n->W = 360;
      n->Set().Source = std::make_shared<const doc::PDFSource>(std::move(s));
      c->Nodes.push_back(n);
    }
    a = app::New({}, c);
    a->pdfExcerpts = true;
    a->syncExcerptIndex();
    t = vexo::ui::NewTester(
        [this, peer](vexo::ui::Context& ctx) {
          // A new frame id each time, so that the box paints again.
          ctx.Key("page:" + std::to_string(frame));
          vexo::ui::Box(ctx).Fill().Draw([this, peer](vexo::ui::Painter& p, vexo::ui::Rect) {
            const auto start = std::chrono::steady_clock::now();
            if (peer) {
              for (const fill& f : fills) {
                p.Fill(f.r, f.fillColor, 2);
                if (f.image) p.Stroke(f.r, f.outline, 2, 1);
              }
            } else {
              a->paintSavedExcerpts(p, *card, 0, 0, float(kPageW) * kZoom,
                                    float(kPageH) * kZoom);
            }
            painting +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

bool samePixels() {
  excerptPage a(false), b(true);
  const vexo::ui::RGBAImage x = a.t->Image(), y = b.t->Image();
  int64_t differ = 0;
  for (size_t i = 0; i < x.Pix.size(); i++) differ += x.Pix[i] != y.Pix[i];
  if (differ > 0) fprintf(stderr, "excerpts: %lld bytes differ\n", (long long)differ);
  return differ == 0;
}

void paint(benchmark::State& st, bool peer) {
  static const bool same = samePixels();
  if (!same) {
    st.SkipWithError("the pictures differ");
    return;
  }
  excerptPage pg(peer);
  double frames = 0;
  for (auto _ : st) {
    const double before = pg.painting;
    const auto start = std::chrono::steady_clock::now();
    pg.step();
    frames += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    st.SetIterationTime(pg.painting - before);
  }
  st.counters["whole frame ms"] = 1000 * frames / double(st.iterations());
  st.counters["rectangles"] = double(pg.fills.size());
}

void BM_PaintSavedExcerpts(benchmark::State& st) { paint(st, false); }
void BM_PlainFills(benchmark::State& st) { paint(st, true); }
BENCHMARK(BM_PaintSavedExcerpts)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFills)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
