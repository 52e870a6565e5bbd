// PDF pages painted from the window's cache of rendered page images: a power-of-two width
// that follows the page's size on screen, a whole-page image up to 2048 pixels and 1024-pixel
// tiles of the visible part above, the widest cached image of the page stretched in while the
// right one renders.
#include <memory>

#include "internal/app/app.h"
#include "vexo/internal/scene/image.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

namespace {

using vexo::ui::Rect;

// The engine's opaque RGBA rows as a bitmap, sharing the pixels when the rows are packed.
std::shared_ptr<const vexo::ui::Bitmap> pageBitmapOf(vexo::pdf::Image&& im) {
  vexo::scene::RGBAImage src;
  src.Stride = im.Stride;
  src.Rect = {0, 0, im.Width, im.Height};
  src.Pix = std::make_shared<std::vector<uint8_t>>(std::move(im.Pix));
  auto bm = std::make_shared<vexo::ui::Bitmap>();
  bm->img = vexo::scene::NewImage(src);
  bm->w = im.Width;
  bm->h = im.Height;
  return bm;
}

void drawBitmap(vexo::ui::Painter& p, const pageBitmap& bm, Rect r) {
  if (bm && bm->img) p.Image(bm->img, r, vexo::ui::FitFill);
}

}  // namespace

void App::paintPDF(vexo::ui::Painter& p, const doc::Node& n, pdfDoc& d, float x, float y,
                   float w, float h) {
  const Rect r{x, y, w, h};
  pdf.painted = true;
  p.Fill(r, vexo::ui::RGBA(255, 255, 255, 255));
  // The outline is drawn last, on every way out.
  struct outline {
    vexo::ui::Painter& p;
    Rect r;
    ~outline() { p.Stroke(r, p.Theme().Border, 0, 1); }
  } last{p, r};
  const int64_t page = n.Page();
  if (!d.doc || page >= d.pages()) return;
  const vexo::pdf::Size size = page < 0 ? vexo::pdf::Size{} : d.pageSize(page);
  const auto plan = cards::planPage(double(p.Scale()) * w, size);
  if (!plan) return;
  const doc::ID& asset = n.AssetID();
  if (plan->whole > 0) {
    const pageKey whole{asset, page, plan->whole, -1, -1};
    if (const pageBitmap* bm = pdf.images.draw(whole, pdf.frame)) {
      drawBitmap(p, *bm, r);
    } else {
      renderPage(d, whole, size, {});
      if (const pageBitmap* near = nearestPage(asset, page)) drawBitmap(p, *near, r);
    }
  } else if (const pageBitmap* near = nearestPage(asset, page)) {
    drawBitmap(p, *near, r);
  }
  if (plan->tiles > 0) paintTiles(p, n, d, plan->tiles, x, y, w, h, size);
  paintMarks(p, n, x, y, w, h, size.W, size.H);
  paintExcerpt(p, n, x, y, w, h);
  paintSelection(p, n, d, r, size);
}

void App::paintTiles(vexo::ui::Painter& p, const doc::Node& n, pdfDoc& d, int64_t width, float x,
                     float y, float w, float h, vexo::pdf::Size page) {
  const vexo::base::RectD rect{x, y, w, h}, view{0, 0, ed->VW, ed->VH};
  for (const cards::pageTile& t : cards::visibleTiles(width, page, rect, view)) {
    const pageKey key{n.AssetID(), n.Page(), width, t.col, t.row};
    if (const pageBitmap* bm = pdf.images.draw(key, pdf.frame)) {
      drawBitmap(p, *bm, Rect{float(t.at.X), float(t.at.Y), float(t.at.W), float(t.at.H)});
    } else {
      renderPage(d, key, page, t.px);
    }
  }
}

void App::renderPage(pdfDoc& d, const pageKey& key, vexo::pdf::Size page, vexo::base::IRect px) {
  if (pdf.pending.contains(key)) {
    want(key);
    return;
  }
  if (!d.doc || !(page.W > 0)) return;
  pdf.pending[key] = true;
  const double scale = double(key.width) / page.W;
  std::shared_ptr<pdfDoc> self;
  if (pdf.docs) {
    if (auto it = pdf.docs->find(key.asset); it != pdf.docs->end() && it->second.get() == &d) {
      self = it->second;
    }
  }
  pdfRun({.key = key,
          .wanted = pdf.frame,
          .work = [this, key, self, doc = d.doc, scale, px]() -> std::function<void()> {
            auto im = doc->Render(key.page, scale, px);
            pageBitmap bm = im ? pageBitmapOf(std::move(*im)) : nullptr;
            return [this, key, self, bm] {
              pdf.pending.erase(key);
              if (!bm || !holds(key.asset, self)) return;
              pdf.images.put(key, bm, 4 * bm->w * bm->h, pdf.frame);
            };
          }});
}

const pageBitmap* App::nearestPage(const doc::ID& asset, int64_t page) {
  const pageKey* k = pdf.images.nearest(asset, page);
  return k ? pdf.images.draw(*k, pdf.frame) : nullptr;
}

void App::evictPages() { pdf.images.evict(pdf.frame); }

}  // namespace plenith::app
