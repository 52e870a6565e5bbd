// A canvas frame of 50 PDF cards whose pages are cached against the same canvas of 50 picture
// cards whose pictures have the pages' pixel sizes (512 × 663, drawn 300 units wide): the App
// builds its view, the engine lays it out and paints it, and the software renderer draws it at
// 3840 × 2160. Each frame pans by a fraction of a pixel so that both redraw everything. Goal:
// the PDF frame within 1.2 × the picture frame. Both pictures are checked once to show the
// same pixels.
//
// The memory rows open a PDF of 50 MB the way a card does (the asset's data URL decoded, then
// opened) and report the peak growth of the process in copies of the file: with the decoded
// bytes shared by the engine, and, as the peer, with the engine keeping a copy of its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>

#include "internal/app/app.h"
#include "internal/cards/pdfasset.h"
#include "internal/cards/pictures.h"
#include "vexo/base/base64.h"
#include "vexo/internal/image/image.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;

constexpr int kW = 3840, kH = 2160;
constexpr int kCols = 10, kRows = 5;
constexpr double kCardW = 300, kCardH = 300 * 792.0 / 612, kStep = 360, kStepY = 420;
constexpr uint32_t kPageColor = 0xDDE4F0FF;
constexpr int64_t kPixW = 512, kPixH = 663;  // the page at its render width

double cameraX(int64_t k) { return 20 + std::fmod(double(k) * 0.6180339887, 16.0); }

std::string pagePNG() {
  vexo::image::RGBA img;
  img.Width = kPixW;
  img.Height = kPixH;
  img.Pix.resize(size_t(kPixW * kPixH * 4));
  for (size_t i = 0; i < img.Pix.size(); i += 4) {
    img.Pix[i] = uint8_t(kPageColor >> 24);
    img.Pix[i + 1] = uint8_t(kPageColor >> 16);
    img.Pix[i + 2] = uint8_t(kPageColor >> 8);
    img.Pix[i + 3] = 255;
  }
  return vexo::image::EncodePNG(img).value();
}

// 50 cards of one asset: a one-page PDF or a picture of its page's pixel size.
std::shared_ptr<doc::Canvas> canvas(bool pdf) {
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Camera = {20, 20, 1};
  doc::Asset a;
  if (pdf) {
    a = cards::makePDFAsset("Paper.pdf", "%PDF-1.7 fake").value();
  } else {
    a.ID = doc::NewAssetID();
    a.Mime = "image/png";
    a.Name = "page.png";
    a.W = kPixW;
    a.H = kPixH;
    a.Src = "data:image/png;base64," + vexo::base::Base64Encode(pagePNG());
  }
  const doc::ID id = a.ID;
  c->Assets[id] = std::make_shared<const doc::Asset>(std::move(a));
  for (int i = 0; i < kCols * kRows; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = pdf ? doc::Kind::PDF : doc::Kind::Picture;
    n->Set().AssetID = id;
    n->X = (i % kCols) * kStep;
    n->Y = double(i / kCols) * kStepY;
    n->W = kCardW;
    n->H = pdf ? kCardH : kCardW * kPixH / kPixW;
    c->Nodes.push_back(n);
  }
  return c;
}

vexo::pdf::fakeScript pageScript() {
  vexo::pdf::fakeScript s;
  s.pages = {vexo::pdf::fakePage{.color = kPageColor}};
  return s;
}

struct cardsFrame {
  std::shared_ptr<app::App> a;
  std::unique_ptr<vexo::ui::Tester> t;
  explicit cardsFrame(bool pdf) : a(app::New({}, canvas(pdf))) {
    // The canvas surface alone; without a host the page renders run inside the first paint.
    a->Preview = true;
    t = vexo::ui::NewTester([a = a](vexo::ui::Context& c) { a->View(c); }, kW, kH);
    t->Frame();
    t->Frame();
  }
  void frame(int64_t k) {
    doc::Camera cam = a->Editor().Cam();
    a->Editor().SetCam({cameraX(k), cam.Y, cam.Z});
    t->Frame();
  }
};

int64_t pagePixels(const vexo::ui::RGBAImage& img) {
  int64_t n = 0;
  for (int64_t y = 0; y < img.H; ++y) {
    for (int64_t x = 0; x < img.W; ++x) {
      auto p = img.At(x, y);
      n += std::abs(int(p[0]) - int(kPageColor >> 24)) <= 2 &&
           std::abs(int(p[1]) - int((kPageColor >> 16) & 0xFF)) <= 2 &&
           std::abs(int(p[2]) - int((kPageColor >> 8) & 0xFF)) <= 2;
    }
  }
  return n;
}

// Both frames show 50 pages of the same colour and size, and the PDF frame renders nothing.
bool samePicture() {
  vexo::pdf::fakeOpener fake(pageScript());
  cardsFrame pdf(true), pic(false);
  const int64_t renders = fake.calls().renders;
  pdf.frame(1);
  pic.frame(1);
  const int64_t a = pagePixels(pdf.t->Image()), b = pagePixels(pic.t->Image());
  const bool ok = renders == 1 && fake.calls().renders == 1 && pdf.a->pdf.images.size() == 1 &&
                  a > 50 * 290 * 380 && std::abs(a - b) < b / 50;
  if (!ok) {
    fprintf(stderr, "pdf_cards: renders %lld, cached %zu, page pixels %lld against %lld\n",
            (long long)fake.calls().renders, pdf.a->pdf.images.size(), (long long)a,
            (long long)b);
  }
  return ok;
}

void run(benchmark::State& st, bool pdf) {
  static const bool same = samePicture();
  if (!same) {
    st.SkipWithError("the frames differ");
    return;
  }
  vexo::pdf::fakeOpener fake(pageScript());
  cardsFrame f(pdf);
  int64_t k = 0;
  for (auto _ : st) f.frame(++k);
  st.counters["frames/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_PDFCardsFrame(benchmark::State& st) { run(st, true); }
void BM_PictureCardsFrame(benchmark::State& st) { run(st, false); }
BENCHMARK(BM_PDFCardsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureCardsFrame)->Unit(benchmark::kMillisecond);

// ---- memory ----

// The process's resident and peak resident bytes; the peak reset by writing "5" to
// clear_refs (Linux 4.0 on).
int64_t statusBytes(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) * 1024;
  }
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A valid one-page PDF of about 50 MB: its content stream carries a long comment.
std::string bigPDF() {
  const std::string pad(50'000'000, 'x');
  std::string content = "%" + pad + "\n0 0 m 10 10 l S";
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> at;
  auto obj = [&](const std::string& body) {
    at.push_back(out.size());
    out += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const size_t xref = out.size();
  out += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t o : at) {
    char line[32];
    snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

void memory(benchmark::State& st, bool shared) {
  const std::string src = "data:application/pdf;base64," + vexo::base::Base64Encode(bigPDF());
  const double file = double(src.size()) * 3 / 4;
  double peak = 0, held = 0;
  for (auto _ : st) {
    resetPeak();
    const int64_t before = statusBytes("VmRSS:");
    std::shared_ptr<vexo::pdf::Document> d;
    if (shared) {
      auto bytes = std::make_shared<const std::string>(cards::decodeDataURL(src).value());
      d = vexo::pdf::Open(bytes).value();
    } else {
      d = vexo::pdf::Open(cards::decodeDataURL(src).value()).value();
    }
    held = double(statusBytes("VmRSS:") - before) / file;
    peak = double(statusBytes("VmHWM:") - before) / file;
    d->Close();
  }
  st.counters["peak copies"] = peak;
  st.counters["held copies"] = held;
}

void BM_PDFMemoryShared(benchmark::State& st) { memory(st, true); }
void BM_PDFMemoryCopied(benchmark::State& st) { memory(st, false); }
BENCHMARK(BM_PDFMemoryShared)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PDFMemoryCopied)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
