// The stand-in back end over Poppler's core and its Splash rasteriser, for builds without PDFium.
// Poppler is entered by one task at a time (standInMu, taken after the document's own lock);
// every call stops at a deadline through Poppler's abort callback.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <GlobalParams.h>
#include <Link.h>
#include <Page.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include "vexo/base/scope.h"
#include "vexo/pdf/internal.h"

namespace vexo::pdf::detail {
namespace {

std::mutex& standInMu() {
  static std::mutex mu;
  return mu;
}

// The 14 standard fonts, for PDFs that use them without embedding them: drawn with the metric
// twins of fonts-urw-base35 rather than whatever the system's font search picks.
constexpr std::array<std::pair<const char*, const char*>, 14> kBase14{{
    {"Courier", "NimbusMonoPS-Regular"},
    {"Courier-Bold", "NimbusMonoPS-Bold"},
    {"Courier-Oblique", "NimbusMonoPS-Italic"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
    {"Helvetica", "NimbusSans-Regular"},
    {"Helvetica-Bold", "NimbusSans-Bold"},
    {"Helvetica-Oblique", "NimbusSans-Italic"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
    {"Times-Roman", "NimbusRoman-Regular"},
    {"Times-Bold", "NimbusRoman-Bold"},
    {"Times-Italic", "NimbusRoman-Italic"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
    {"Symbol", "StandardSymbolsPS"},
    {"ZapfDingbats", "D050000L"},
}};
#ifdef _WIN32
// Development builds under Wine, where the host's root is drive Z: and the Windows fonts folder
// is empty.
constexpr const char* kURWDir = "Z:/usr/share/fonts/type1/urw-base35/";
#else
constexpr const char* kURWDir = "/usr/share/fonts/type1/urw-base35/";
#endif

void initPoppler() {
  static std::once_flag once;
  std::call_once(once, [] {
    globalParams = std::make_unique<GlobalParams>();
    // Damaged files are the normal case for this engine's errors; the caller gets them as values.
    setErrorCallback([](ErrorCategory, Goffset, const char*) {});
    globalParams->setErrQuiet(true);
    for (auto [name, file] : kBase14) {
      GooString n(name), p(std::string(kURWDir) + file + ".t1");
      globalParams->addFontFile(&n, &p);
    }
  });
}

struct deadline {
  const base::Clock* clock;
  base::Clock::Time at;
  bool hit = false;

  bool passed() {
    if (!hit && clock->Now() >= at) hit = true;
    return hit;
  }
  static bool check(void* d) { return static_cast<deadline*>(d)->passed(); }
};

// Images of more source pixels than this are not drawn: Splash reads and scales every source
// pixel inside one operator, where the deadline cannot stop it (an image of 100,000 by 100,000
// pixels over a page took 42 s). 256 Mpx take about a second.
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

bool tooLarge(int64_t w, int64_t h) { return w > 0 && h > 0 && w > kMaxImagePixels / h; }

class boundedOutput final : public SplashOutputDev {
 public:
  using SplashOutputDev::SplashOutputDev;
  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                     bool invert, bool interpolate, bool inlineImg) override {
    if (tooLarge(width, height)) return;
    SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate,
                                   inlineImg);
  }
  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                 GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                 bool inlineImg) override {
    if (tooLarge(width, height)) return;
    SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors,
                               inlineImg);
  }
  void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                       GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                       int maskWidth, int maskHeight, bool maskInvert,
                       bool maskInterpolate) override {
    if (tooLarge(width, height) || tooLarge(maskWidth, maskHeight)) return;
    SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate,
                                     maskStr, maskWidth, maskHeight, maskInvert, maskInterpolate);
  }
  void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                           GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                           int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                           bool maskInterpolate) override {
    if (tooLarge(width, height) || tooLarge(maskWidth, maskHeight)) return;
    SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate,
                                         maskStr, maskWidth, maskHeight, maskColorMap,
                                         maskInterpolate);
  }
};

// Splash keeps X, B, G, R from the high byte down, that is B, G, R, X in memory; a word at a time,
// which the compiler turns into vector shuffles.
void swizzle(const uint8_t* s, int64_t n, uint8_t* o) {
  for (int64_t x = 0; x < n; x++) {
    uint32_t v;
    std::memcpy(&v, s + x * 4, 4);
    v = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF) | 0xFF000000u;
    std::memcpy(o + x * 4, &v, 4);
  }
}

class standInDoc final : public engine {
 public:
  standInDoc(std::string_view data, const standInOptions& o)
      : data_(keepBytes(data)), clock_(o.clock ? o.clock : &base::SystemClock()),
        limit_(o.deadline) {}

  base::Result<> load() {
    deadline d = start();
    // The stream belongs to the document; the bytes stay ours and outlive it.
    // Poppler only reads through the stream's buffer.
    auto* str = new MemStream(const_cast<char*>(data_->data()), 0,
                              static_cast<Goffset>(data_->size()), Object(objNull));
    doc_ = std::make_unique<PDFDoc>(str);
    if (!doc_->isOk()) return Fail(ErrNotPDF);
    int n = doc_->getNumPages();
    if (n > kMaxPages) {
      pages_ = n;
      return {};
    }
    for (int i = 1; i <= n; i++) {
      if (d.passed()) return Fail(ErrDeadline);
      Page* p = doc_->getPage(i);
      if (!p) return Fail(ErrNotPDF);
      const PDFRectangle* c = p->getCropBox();
      box b = makeBox(c->x1, c->y1, c->x2, c->y2, p->getRotate());
      boxes_.push_back(b);
      sizes_.push_back(b.rotation == 90 || b.rotation == 270 ? Size{b.h, b.w} : Size{b.w, b.h});
    }
    pages_ = n;
    return {};
  }

  void close() override {
    std::lock_guard l(standInMu());
    out_.reset();
    doc_.reset();
    data_.reset();
  }

  int64_t pages() override { return pages_; }
  Size size(int64_t page) override {
    return page < static_cast<int64_t>(sizes_.size()) ? sizes_[page] : Size{};
  }

  base::Result<Image> render(int64_t page, double scale, base::IRect r) override {
    std::lock_guard l(standInMu());
    // A device that ran out of memory halfway through a page is not used again.
    try {
      return renderLocked(page, scale, r);
    } catch (...) {
      out_.reset();
      throw;
    }
  }

  base::Result<Image> renderLocked(int64_t page, double scale, base::IRect r) {
    deadline d = start();
    // One device for the document's life: its font engine keeps the fonts it has loaded.
    if (!out_) {
      SplashColor paper = {255, 255, 255, 255};
      out_ = std::make_unique<boundedOutput>(splashModeXBGR8, 4, false, paper);
      out_->setFontAntialias(true);
      out_->setVectorAntialias(true);
      out_->startDoc(doc_.get());
    }
    boundedOutput& out = *out_;
    const double dpi = 72 * scale;
    doc_->displayPageSlice(&out, static_cast<int>(page) + 1, dpi, dpi, 0, false, true, false,
                           static_cast<int>(r.MinX), static_cast<int>(r.MinY),
                           static_cast<int>(r.Dx()), static_cast<int>(r.Dy()), deadline::check,
                           &d);
    if (d.hit) return Fail(ErrDeadline);
    Image img;
    img.Width = r.Dx();
    img.Height = r.Dy();
    img.Stride = img.Width * 4;
    SplashBitmap* bm = out.getBitmap();
    const int64_t w = bm && bm->getDataPtr() ? std::min<int64_t>(bm->getWidth(), img.Width) : 0;
    const int64_t h = w ? std::min<int64_t>(bm->getHeight(), img.Height) : 0;
    // White where Splash drew nothing (a slice it made smaller).
    if (w < img.Width || h < img.Height) {
      img.Pix.assign(static_cast<size_t>(img.Stride * img.Height), 0xFF);
      for (int64_t y = 0; y < h; y++) swizzle(bm->getDataPtr() + y * bm->getRowSize(), w,
                                               img.Pix.data() + y * img.Stride);
      return img;
    }
    // Row by row through a buffer that stays in the cache, so that the image's memory is written
    // once (a vector's resize would clear it first: a sixth of the time of a page at 2048 px).
    img.Pix.reserve(static_cast<size_t>(img.Stride * img.Height));
    std::vector<uint8_t> row(static_cast<size_t>(img.Stride));
    for (int64_t y = 0; y < h; y++) {
      swizzle(bm->getDataPtr() + y * bm->getRowSize(), w, row.data());
      img.Pix.insert(img.Pix.end(), row.begin(), row.end());
    }
    return img;
  }

  base::Result<pdf::Text> text(int64_t page) override {
    std::lock_guard l(standInMu());
    deadline d = start();
    TextOutputDev out(nullptr, false, 0, false, false);
    if (!out.isOk()) return pdf::Text{};
    doc_->displayPage(&out, static_cast<int>(page) + 1, 72, 72, 0, false, true, false,
                      deadline::check, &d);
    if (d.hit) return Fail(ErrDeadline);
    TextPage* tp = out.takeText();
    if (!tp) return pdf::Text{};
    base::ScopeExit release([tp] { tp->decRefCnt(); });
    textBuilder tb;
    bool first = true;
    for (const TextFlow* f = tp->getFlows(); f && !tb.full(); f = f->getNext())
      for (const TextBlock* b = f->getBlocks(); b && !tb.full(); b = b->getNext())
        for (const TextLine* ln = b->getLines(); ln && !tb.full(); ln = ln->getNext()) {
          if (!first) tb.add(U'\n', {});
          first = false;
          for (const TextWord* w = ln->getWords(); w && !tb.full(); w = w->getNext()) {
            const int64_t n = w->getLength();
            tb.walk(
                n, [&](int64_t i) { return static_cast<uint32_t>(*w->getChar(static_cast<int>(i))); },
                [&](int64_t i) {
                  double x0, y0, x1, y1;
                  w->getCharBBox(static_cast<int>(i), &x0, &y0, &x1, &y1);
                  Rect b{x0, y0, x1 - x0, y1 - y0};
                  return b.W > 0 && b.H > 0 ? b : Rect{};
                },
                [](int64_t) { return false; });
            if (w->getSpaceAfter() && w->getNext()) tb.add(U' ', {});
          }
        }
    return std::move(tb.text);
  }

  base::Result<std::vector<Link>> links(int64_t page) override {
    std::lock_guard l(standInMu());
    deadline d = start();
    Page* p = doc_->getPage(static_cast<int>(page) + 1);
    if (!p) return Fail(ErrNoPage);
    const box& b = boxes_[page];
    std::vector<Link> out;
    auto links = p->getLinks();
    if (!links) return out;
    for (AnnotLink* a : links->getLinks()) {
      if (static_cast<int64_t>(out.size()) >= kMaxLinks) break;
      if (d.passed()) return Fail(ErrDeadline);
      Link k;
      if (LinkAction* act = a->getAction()) {
        if (act->getKind() == actionGoTo) {
          auto* g = static_cast<LinkGoTo*>(act);
          k.Page = destPage(g);
        } else if (act->getKind() == actionURI) {
          const std::string& u = static_cast<LinkURI*>(act)->getURI();
          if (!u.empty() && static_cast<int64_t>(u.size()) <= kMaxURL) k.URL = trimURL(u);
        }
      }
      if (k.URL.empty() && k.Page < 0) continue;
      double x1, y1, x2, y2;
      a->getRect(&x1, &y1, &x2, &y2);
      k.Rect = b.rect(x1, y1, x2, y2);
      out.push_back(std::move(k));
    }
    return out;
  }

 private:
  deadline start() const { return {clock_, clock_->Now() + limit_}; }

  int64_t destPage(const LinkGoTo* g) {
    std::unique_ptr<LinkDest> named;
    const LinkDest* dest = g->getDest();
    if (!dest && g->getNamedDest()) {
      named = doc_->findDest(g->getNamedDest());
      dest = named.get();
    }
    if (!dest || !dest->isOk()) return -1;
    int n = dest->isPageRef() ? doc_->findPage(dest->getPageRef()) : dest->getPageNum();
    return n >= 1 && n <= pages_ ? n - 1 : -1;
  }

  std::shared_ptr<const std::string> data_;
  const base::Clock* clock_;
  std::chrono::nanoseconds limit_;
  std::unique_ptr<PDFDoc> doc_;
  std::unique_ptr<boundedOutput> out_;
  int64_t pages_ = 0;
  std::vector<Size> sizes_;
  std::vector<box> boxes_;
};

}  // namespace

base::Result<std::unique_ptr<engine>> openStandIn(std::string_view data, const standInOptions& o) {
  initPoppler();
  std::lock_guard l(standInMu());
  auto d = std::make_unique<standInDoc>(data, o);
  if (auto r = d->load(); !r) {
    // Closed under the lock already held.
    return Fail(r.error());
  }
  return std::unique_ptr<engine>(std::move(d));
}

}  // namespace vexo::pdf::detail
