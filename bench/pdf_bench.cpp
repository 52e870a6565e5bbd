// The PDF engine's renders against Poppler's own slice render of the same rectangles, on the
// pages of source2e.pdf (texlive-latex-base-doc: text, rules, tables, a few figures):
// - Page2048/<page>: the whole page 2048 px wide, as the canvas draws a page card;
// - Tiles4096/<page>: the page 4096 px wide in tiles of 1024 by 1024, as the reader zoomed in.
// The peer keeps one document and one Splash output device for the run and renders each
// rectangle with PDFDoc::displayPageSlice at the same resolution, as pdftoppm does: *Poppler
// draws into the one bitmap it reuses (Splash's own byte order); *PopplerRGBA produces what ours
// does, an image in R, G, B, A order that the caller keeps: it takes each bitmap away (the next
// render draws into new memory, as ours does) and reorders its bytes in place. Ours goes through
// Document::Render, its lock and the copy into the image (Splash cannot draw into memory of ours). Before timing, both sides' pixels of every
// rectangle are compared once (they must be equal). Goal: ours at most 1.1x the peer.
#include <benchmark/benchmark.h>

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <splash/SplashBitmap.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/pdf/engine.h"
#include "vexo/pdf/pdf.h"

namespace {

using namespace vexo;

constexpr const char* kFile = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";
constexpr int kPages[] = {0, 9, 100, 600};

struct shared {
  std::string bytes;
  std::shared_ptr<pdf::Document> ours;
  std::unique_ptr<PDFDoc> peer;
  std::unique_ptr<SplashOutputDev> out;
};

shared& data() {
  static shared s = [] {
    shared s;
    auto b = base::ReadFile(kFile);
    if (!b) {
      std::fprintf(stderr, "%s: %s (tools/deps.sh installs it)\n", kFile, b.error().Message().c_str());
      std::exit(1);
    }
    s.bytes = std::move(*b);
    auto d = pdf::Open(s.bytes);
    if (!d) std::exit(1);
    s.ours = *d;  // Poppler's global parameters are set up by now
    s.peer = std::make_unique<PDFDoc>(
        new MemStream(s.bytes.data(), 0, static_cast<Goffset>(s.bytes.size()), Object(objNull)));
    SplashColor paper = {255, 255, 255, 255};
    s.out = std::make_unique<SplashOutputDev>(splashModeXBGR8, 4, false, paper);
    s.out->setFontAntialias(true);
    s.out->setVectorAntialias(true);
    s.out->startDoc(s.peer.get());
    return s;
  }();
  return s;
}

// The rectangles of one page at a width: the whole page, or tiles of 1024.
std::vector<base::IRect> rects(int page, double width, bool tiles, double* scale) {
  const pdf::Size s = data().ours->PageSize(page);
  *scale = width / s.W;
  const auto px = *pdf::pagePixels(s, *scale);
  if (!tiles) return {{0, 0, px.Width, px.Height}};
  std::vector<base::IRect> out;
  for (int64_t y = 0; y < px.Height; y += 1024)
    for (int64_t x = 0; x < px.Width; x += 1024)
      out.push_back({x, y, std::min(x + 1024, px.Width), std::min(y + 1024, px.Height)});
  return out;
}

SplashBitmap* peerRender(int page, double scale, base::IRect r) {
  shared& s = data();
  s.peer->displayPageSlice(s.out.get(), page + 1, 72 * scale, 72 * scale, 0, false, true, false,
                           static_cast<int>(r.MinX), static_cast<int>(r.MinY),
                           static_cast<int>(r.Dx()), static_cast<int>(r.Dy()));
  return s.out->getBitmap();
}

bool same(int page, double scale, base::IRect r) {
  auto img = data().ours->Render(page, scale, r);
  SplashBitmap* bm = peerRender(page, scale, r);
  if (!img || bm->getWidth() != img->Width || bm->getHeight() != img->Height) return false;
  for (int64_t y = 0; y < img->Height; y++)
    for (int64_t x = 0; x < img->Width; x++) {
      const uint8_t* p = &img->Pix[y * img->Stride + x * 4];
      const uint8_t* q = bm->getDataPtr() + y * bm->getRowSize() + x * 4;
      if (p[0] != q[2] || p[1] != q[1] || p[2] != q[0]) return false;
    }
  return true;
}

enum class side { ours, poppler, popplerRGBA };

void run(benchmark::State& state, side who, bool tiles) {
  const int page = kPages[state.range(0)];
  double scale = 0;
  const auto rs = rects(page, tiles ? 4096 : 2048, tiles, &scale);
  static bool checked[2][std::size(kPages)] = {};
  if (!checked[tiles][state.range(0)]) {
    for (const auto& r : rs)
      if (!same(page, scale, r)) {
        state.SkipWithError("the two renders differ");
        return;
      }
    checked[tiles][state.range(0)] = true;
  }
  int64_t pixels = 0;
  for (auto _ : state) {
    for (const auto& r : rs) {
      if (who == side::ours) {
        auto img = data().ours->Render(page, scale, r);
        benchmark::DoNotOptimize(img->Pix.data());
      } else if (who == side::poppler) {
        benchmark::DoNotOptimize(peerRender(page, scale, r)->getDataPtr());
      } else {
        peerRender(page, scale, r);
        std::unique_ptr<SplashBitmap> kept(data().out->takeBitmap());
        // Into R, G, B, A order where it lies, the least a program needs for our images.
        uint8_t* p = kept->getDataPtr();
        for (int64_t y = 0; y < kept->getHeight(); y++) {
          uint8_t* row = p + y * kept->getRowSize();
          for (int64_t x = 0; x < kept->getWidth(); x++) {
            uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            v = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF) | 0xFF000000u;
            std::memcpy(row + x * 4, &v, 4);
          }
        }
        benchmark::DoNotOptimize(kept->getDataPtr());
      }
      pixels += r.Dx() * r.Dy();
    }
  }
  state.counters["px/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

void Page2048(benchmark::State& s) { run(s, side::ours, false); }
void Page2048Poppler(benchmark::State& s) { run(s, side::poppler, false); }
void Page2048PopplerRGBA(benchmark::State& s) { run(s, side::popplerRGBA, false); }
void Tiles4096(benchmark::State& s) { run(s, side::ours, true); }
void Tiles4096Poppler(benchmark::State& s) { run(s, side::poppler, true); }
void Tiles4096PopplerRGBA(benchmark::State& s) { run(s, side::popplerRGBA, true); }

BENCHMARK(Page2048)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Page2048Poppler)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Page2048PopplerRGBA)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles4096)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles4096Poppler)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles4096PopplerRGBA)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
