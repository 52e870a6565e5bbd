// A frame of the full-screen reader on a 600-page PDF against the same frame on a 3-page PDF:
// the App builds the reader, the engine lays it out and paints it, and the software renderer
// draws it at 1920 × 1080. Both show the same two pages, drawn from the page cache, and each
// frame scrolls by a fraction of a pixel so that everything is drawn again. The page layout
// is made once per asset and the visible pages are found by bisection, so the long document
// should cost what the short one does. Goal: at most 1.2 × the 3-page frame. The rows count
// the pages each frame painted and check once that both painted the same number.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "internal/app/app.h"
#include "internal/cards/pdfasset.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;

constexpr int kW = 1920, kH = 1080;

vexo::pdf::fakeScript script(int64_t pages) {
  vexo::pdf::fakeScript s;
  s.pages.clear();
  // Letter pages with every tenth one of legal length, as bound papers come; one width, so
  // that both documents are fitted at one zoom.
  for (int64_t i = 0; i < pages; ++i) {
    vexo::pdf::fakePage p{.color = 0xF4F1EAFF};
    if (i % 10 == 9) p.size = {612, 1008};
    s.pages.push_back(p);
  }
  return s;
}

struct readerFrame {
  vexo::pdf::fakeOpener engine;
  std::shared_ptr<app::App> a;
  std::unique_ptr<vexo::ui::Tester> t;
  int64_t page = 0;
  double y0 = 0;

  explicit readerFrame(int64_t pages) : engine(script(pages)) {
    auto c = std::make_shared<doc::Canvas>(doc::New());
    c->Camera = {20, 20, 1};
    a = app::New({}, c);  // no host: renders run inside the paint that asks for them
    t = vexo::ui::NewTester([a = a](vexo::ui::Context& ctx) { a->View(ctx); }, kW, kH);
    const doc::ID id = a->AddPDF("Paper.pdf", "%PDF-1.7 fake", 0, 0);
    a->openPDFFull(id);
    t->Frame();
    // The middle of the document, half a page into its page: two pages in view.
    page = pages / 2 - (pages / 2) % 10;
    a->showPDFPage(page);
    a->pdf.full.view.cam.y += 500;
    t->Frame();
    t->Frame();
    y0 = a->pdf.full.view.cam.y;
  }
  void frame(int64_t k) {
    a->pdf.full.view.cam.y = y0 + std::fmod(double(k) * 0.6180339887, 4.0);
    t->Frame();
  }
  int64_t shown() {
    const doc::Camera cam = a->Editor().Cam();
    const auto& s = a->pdfSheets(a->pdfFullNode());
    auto [first, end] = pdfview::pdfPagesIn(s.boxes, -cam.Y, kH / cam.Z - cam.Y);
    return end - first;
  }
};

void run(benchmark::State& st, int64_t pages) {
  readerFrame r(pages);
  static int64_t shownBy3 = -1;
  const int64_t shown = r.shown();
  if (pages == 3) shownBy3 = shown;
  if (pages != 3 && shownBy3 >= 0 && shown != shownBy3) {
    std::fprintf(stderr, "pdf_reader_bench: %lld pages in view, the peer %lld\n",
                 static_cast<long long>(shown), static_cast<long long>(shownBy3));
    std::abort();
  }
  int64_t k = 0;
  for (auto _ : st) r.frame(++k);
  st.counters["pages"] = double(pages);
  st.counters["shown"] = double(shown);
}

void BM_Reader3Pages(benchmark::State& st) { run(st, 3); }
void BM_Reader600Pages(benchmark::State& st) { run(st, 600); }

BENCHMARK(BM_Reader3Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader600Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
