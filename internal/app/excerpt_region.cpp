// Image-region excerpts: the capture tool's pointer handling, the render of the region on the
// PDF worker (its result ignored once the capture's token moved on), the rectangle painted
// while capturing, and the tool's bar.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/cards/excerpts.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/base/base64.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/api.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;

// Starts a capture at the pressed page point. A press during a running render is ignored.
// Otherwise the old capture is reset before the point is looked up, so even a press that misses
// the page drops the former rectangle. The card and page are kept because later moves must match
// both.
void App::regionDown(const doc::Node& n, double x, double y) {
  pdfview::excerptRegion& r = excerpts.region;
  if (r.busy) return;
  cancelExcerptRegion();
  const auto at = pagePoint(n, x, y);
  if (!at) return;
  r.id = n.ID;
  r.page = n.Page();
  r.start = {at->X, at->Y};
  r.dragging = true;
}

// Rebuilds the rectangle from the fixed start and the current pointer, in page points. Both
// corners are clamped to the page and then sorted, so the drag may go in any direction: from (310,
// 220) to (10, 20) gives x 10, y 20, width 300, height 200.
void App::regionMove(const doc::Node& n, double x, double y) {
  pdfview::excerptRegion& r = excerpts.region;
  if (!r.dragging || r.id != n.ID || r.page != n.Page()) return;
  const auto at = pagePoint(n, x, y);
  const doc::Asset* a = ed->Doc->Asset(n.AssetID());
  if (!at || a == nullptr) return;
  auto [size, ok] = a->PageSize(n.Page());
  if (!ok) return;
  // With the bound as the first argument of std::min, a NaN coordinate falls to the bound instead
  // of spreading into the rectangle.
  auto clamp = [](double v, double hi) { return std::max(0.0, std::min(hi, v)); };
  const double cx = clamp(at->X, size.W), cy = clamp(at->Y, size.H);
  const double sx = clamp(r.start.X, size.W), sy = clamp(r.start.Y, size.H);
  r.rect = {std::min(cx, sx), std::min(cy, sy), std::abs(cx - sx), std::abs(cy - sy)};
}

void App::regionUp(const doc::Node& n, double x, double y) {
  regionMove(n, x, y);
  excerpts.region.dragging = false;
  if (excerpts.region.rect.W < 2 || excerpts.region.rect.H < 2) cancelExcerptRegion();
}

// Queues the render and returns true once it is queued; the card is added later, by the function
// the job returns. The size tests are negated so that a NaN side is refused too, and the card must
// still show the page the rectangle was drawn on.
bool App::extractImageRegion() {
  pdfview::excerptRegion& r = excerpts.region;
  const doc::Node* n = pdfNode(r.id);
  if (Closed() || r.busy || r.dragging || !(r.rect.W >= 2) || !(r.rect.H >= 2) || n == nullptr ||
      n->Page() != r.page) {
    return false;
  }
  std::shared_ptr<pdfDoc> d = pdfOf(n->AssetID());
  if (!d || !d->doc) {
    r.err = "PDF page is still loading";
    return false;
  }
  // The shared pointer keeps this asset alive and lets the result check that the document still
  // holds the very same object.
  auto found = ed->Doc->Assets.find(n->AssetID());
  if (found == ed->Doc->Assets.end() || !found->second) return false;
  std::shared_ptr<const doc::Asset> pdfAsset = found->second;
  doc::PDFSource src;
  src.Asset = n->AssetID();
  src.Page = n->Page();
  src.Rects = doc::List<doc::PageRect>({r.rect});
  src.Image = true;
  src.Color = markColor(doc::MarkKind::Highlight);
  const cards::regionClip clip = cards::excerptClip(r.rect.X, r.rect.Y, r.rect.W, r.rect.H);
  const doc::ID from = n->ID;
  // The job carries the token, the card's ID and the asset by value, since the card or the capture
  // may be gone when it finishes.
  const uint64_t token = r.token;
  // Set before queueing: from here on a second extraction returns false and a new press is
  // ignored.
  r.busy = true;
  r.err.clear();
  const std::string name = pdfAsset->Name;
  // Captures are initialised in order, so page is read before src is moved away at the end. The
  // work itself leaves the App's state alone and hands this on to the function it returns.
  pdfRun({.work = [this, doc = d->doc, page = src.Page, clip, name, token, from, pdfAsset,
                   src = std::move(src)]() mutable -> std::function<void()> {
    std::shared_ptr<doc::Asset> picture;
    const vexo::base::IRect px{clip.x0, clip.y0, clip.x1, clip.y1};
    // A failed render or encoding leaves picture null, which the result reports as an error.
    if (auto img = doc->Render(page, clip.k, px)) {
      vexo::image::RGBA rgba{.Width = img->Width, .Height = img->Height};
      rgba.Pix.reserve(size_t(img->Width * img->Height * 4));
      // Rows are copied one by one because the stride may be longer than the visible row. A
      // picture 600 pixels wide contributes 2400 bytes per row.
      for (int64_t y = 0; y < img->Height; ++y) {
        const auto row = img->Pix.begin() + y * img->Stride;
        rgba.Pix.insert(rgba.Pix.end(), row, row + img->Width * 4);
      }
      if (auto png = vexo::image::EncodePNG(rgba)) {
        picture = std::make_shared<doc::Asset>();
        picture->ID = doc::NewAssetID();
        picture->Mime = "image/png";
        picture->Name = fmt::format("{} · Page {}.png", name, page + 1);
        picture->W = img->Width;
        picture->H = img->Height;
        picture->Src = "data:image/png;base64," + vexo::base::Base64Encode(*png);
      }
    }
    return [this, token, from, pdfAsset, picture, src = std::move(src)]() mutable {
      // This check comes before busy is cleared; otherwise a late result would unlock a newer
      // capture's running job.
      if (Closed() || excerpts.region.token != token) return;
      excerpts.region.busy = false;
      auto now = ed->Doc->Assets.find(src.Asset);
      // If the PDF was removed or replaced meanwhile, no card is made and the capture is just
      // reset.
      if (now != ed->Doc->Assets.end() && now->second == pdfAsset) {
        // Returning here keeps the rectangle, so the user can press the button again.
        if (!picture) {
          excerpts.region.err = "Couldn't create image excerpt. Try again.";
          return;
        }
        auto card = std::make_shared<doc::Node>();
        card->Kind = doc::Kind::Picture;
        card->Set().Source = std::make_shared<const doc::PDFSource>(std::move(src));
        addExcerpt(from, std::move(card), picture);
      }
      cancelExcerptRegion();
    };
  }});
  return true;
}

// Maps the rectangle from page points into the card's box at x, y and clips it there. One scale,
// box width over page width, serves both axes; a 400 wide box on a 612 point page gives about
// 0.65.
void App::paintExcerptRegion(vexo::ui::Painter& p, const doc::Node& n, float x, float y, float w,
                             float h) {
  const pdfview::excerptRegion& r = excerpts.region;
  if (pdf.tool != pdfToolCapture || r.id != n.ID || r.page != n.Page() || !(r.rect.W > 0) ||
      !(r.rect.H > 0)) {
    return;
  }
  const doc::Asset* a = ed->Doc->Asset(n.AssetID());
  if (a == nullptr) return;
  auto [size, ok] = a->PageSize(n.Page());
  if (!ok) return;
  const float s = float(double(w) / size.W);
  const float l = std::max(x, x + float(r.rect.X) * s), t = std::max(y, y + float(r.rect.Y) * s);
  const float rr = std::min(x + w, x + float(r.rect.X) * s + float(r.rect.W) * s);
  const float b = std::min(y + h, y + float(r.rect.Y) * s + float(r.rect.H) * s);
  if (!(l < rr && t < b)) return;
  const vexo::ui::Color accent = p.Theme().Accent;
  p.Fill({l, t, rr - l, b - t}, accent.Alpha(0.12f), 2);
  p.Stroke({l, t, rr - l, b - t}, accent, 2, 1.5f);
}

// Shows one status in order of urgency: the running job, the last error, the size of the
// rectangle, then the hint.
void App::excerptRegionUI(Context& c) {
  const pdfview::excerptRegion& r = excerpts.region;
  if (pdf.tool != pdfToolCapture || pdf.reading.empty() || pageOverviewOpen()) return;
  const vexo::ui::Theme& t = c.Theme();
  std::string status;
  if (r.busy) {
    status = locale::tr(c, "Creating image excerpt…");
  } else if (!r.err.empty()) {
    status = r.err;
  } else if (r.rect.W > 0) {
    status = fmt::format("{:.0f} × {:.0f} pt", r.rect.W, r.rect.H);
  } else {
    status = locale::tr(c, "Drag a rectangle to capture a PDF region");
  }
  const float VW = float(ed->VW);
  // Leaves 12 units on each side in narrow views: a view of 400 gives a width of 376 at left 12,
  // one of 1200 gives 410 at left 395.
  const float w = std::min(410.f, VW - 24);
  c.Key("excerpt-region-tools");
  Element bar = vexo::ui::Row(c)
                    .Absolute()
                    .Width(w)
                    .Left(std::max(12.f, (VW - w) / 2))
                    .Bottom(24)
                    .Padding(6.f, 10.f, 6.f, 10.f)
                    .Gap(8)
                    .Radius(20)
                    .AlignItems(vexo::ui::AlignCenter)
                    .Border(1, t.Border);
  chrome::glass(bar, t);
  bar.Children([&] {
    vexo::ui::Text(c, status).FontSize(chrome::textSize(c, 12)).Grow(1).MinWidth(0).NoWrap().Ellipsis("…");
    // The button waits for the end of the drag and uses the same 2 point minimum as
    // extractImageRegion.
    if (r.rect.W >= 2 && !r.dragging) {
      c.Key("extract-image-region");
      Element b = vexo::ui::ButtonBase(c)
                      .Label(locale::tr(c, "Extract image"))
                      .Padding(7.f, 10.f, 7.f, 10.f)
                      .Radius(14)
                      .Disabled(r.busy)
                      .Background(t.Accent.Alpha(0.13f));
      b.Children([&] {
        vexo::ui::Text(c, locale::tr(c, "Extract image")).FontSize(chrome::textSize(c, 12)).TextColor(t.Accent);
      });
      if (b.Clicked()) {
        extractImageRegion();
        c.Invalidate();
      }
    }
    // Cancelling also leaves the capture tool, while a finished extraction keeps it for the next
    // region.
    chrome::barButton(c, t, "excerpt-region-cancel", "x", locale::tr(c, "Cancel image excerpt"),
                      false, [this] {
                        cancelExcerptRegion();
                        pdf.tool = pdfToolSelect;
                      });
  });
}

}  // namespace plenith::app
