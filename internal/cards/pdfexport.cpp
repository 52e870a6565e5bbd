// The annotated PDF export. Sections: painting the marks offscreen · placing the overlay ·
// changing the page · the whole file.
#include "internal/cards/pdfexport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <fmt/format.h>

#include "internal/cards/pdfmarks.h"
#include "internal/ink/brush.h"
#include "internal/ink/cache.h"
#include "vexo/pdf/pdf.h"
#include "vexo/ui/api.h"
#include "vexo/ui/element.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/theme.h"

namespace plenith::cards {

using vexo::base::Errorf;
using vexo::base::Fail;
using vexo::base::Result;
using vexo::base::Wrap;

namespace {

// ---- painting the marks offscreen ----

// What the painted bounds of an ink mark reach: the pen's half extent, or the brush's radius
// at full pressure when that is wider, so that no pressure can widen a stroke past the image.
std::optional<ink::inkBounds> paintedInkBounds(const doc::Mark& m) {
  const auto& pts = m.Points();
  // Written as !(width > 0) so that a NaN width is refused along with zero and negative ones.
  if (pts.size() < 2 || !(m.Width() > 0)) return std::nullopt;
  bool finite = false;
  for (size_t i = 0; i + 1 < pts.size() && !finite; i += 2) {
    finite = std::isfinite(pts[i]) && std::isfinite(pts[i + 1]);
  }
  if (!finite) return std::nullopt;
  ink::inkBounds b = ink::boundsOfInk(pts.Items(), m.Pen(), m.Width());
  const ink::inkBounds core = ink::boundsOfInkPoints(pts.Items());
  const double widest = ink::brushRadius(m.Pen(), m.Width(), 1);
  if (widest > (b.right - core.right)) {
    b = core.expand(float(std::min(widest, double(std::numeric_limits<float>::max()))));
  }
  return b;
}

// Storage of one export's painting: nothing is shared with a window.
struct markPainter {
  ink::inkPaintBuffers buffers;
  ink::inkShapeCache shapes;
};

// ---- placing the overlay ----

// Fixed-point text with 8 decimals; never "-0".
std::string fixed8(double v) {
  // Fixed notation matters because PDF numbers have no exponent form. A value such as -0.000000001
  // rounds to "-0.00000000" and then loses its sign.
  std::string s = fmt::format("{:.8f}", v);
  if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

int64_t pdfRotation(int64_t r) {
  // % keeps the sign of r, so -90 stays -90 and becomes 270 below, while 450 gives 90 and 45 ends
  // as 0.
  int64_t n = r % 360;
  if (n < 0) n += 360;
  return n == 90 || n == 180 || n == 270 ? n : 0;
}

std::optional<pdfOverlay> renderPDFMarks(const pdfMarkList& marks, double W, double H) {
  // The bounds start inside out and marks can only widen them. With nothing added on a
  // 612-point-wide page, left becomes 610 and right 2, and the check below returns none.
  double minX = W, minY = H, maxX = 0, maxY = 0;
  auto add = [&](double x0, double y0, double x1, double y1) {
    // The running bound comes first: std::min and std::max return their first argument when the
    // second is NaN, so a NaN coordinate leaves the bounds alone.
    minX = std::min(minX, x0);
    minY = std::min(minY, y0);
    maxX = std::max(maxX, x1);
    maxY = std::max(maxY, y1);
  };
  for (const auto& m : marks) {
    if (!m) continue;
    if (m->Kind == doc::MarkKind::Ink) {
      if (auto b = paintedInkBounds(*m)) add(b->left, b->top, b->right, b->bottom);
    } else if (m->Kind == doc::MarkKind::Highlight) {
      for (const doc::PageRect& r : m->Rects) add(r.X, r.Y, r.X + r.W, r.Y + r.H);
    }
  }
  const double left = std::max(0.0, minX - 2), right = std::min(W, maxX + 2);
  const double top = std::max(0.0, minY - 2), bottom = std::min(H, maxY + 2);
  if (!(right > left) || !(bottom > top)) return std::nullopt;
  const double width = right - left, height = bottom - top;
  // The tightest of three limits wins. An area of 612 × 792 gets the full 4 pixels a point, 4000 ×
  // 100 is held to 1.024 by its long side, and 2000 × 2000 to about 1.414 by the pixel total,
  // which makes 2829 pixels a side.
  const double s = std::min({4.0, 4096 / std::max(width, height),
                             std::sqrt(8'000'000 / (width * height))});
  if (!(s > 0) || !std::isfinite(s)) return std::nullopt;
  // The side limit holds against rounding up a product that should be exactly 4,096.
  auto pixels = [&](double v) { return std::clamp<int64_t>(int64_t(std::ceil(v * s)), 1, 4096); };
  const int64_t pw = pixels(width), ph = pixels(height);

  markPainter mp;
  vexo::ui::Theme theme = vexo::ui::LightTheme();
  theme.Background = vexo::ui::Color{};
  vexo::ui::RGBAImage shot = vexo::ui::Render(
      [&](vexo::ui::Context& c) {
        c.SetTheme(&theme);
        c.Key("pdf-marks");
        vexo::ui::Box(c).Fill().Draw([&](vexo::ui::Painter& p, vexo::base::Rect box) {
          const ink::inkBounds visible{float(left), float(top), float(right), float(bottom)};
          p.Clip(box, 0, [&] {
            for (const auto& m : marks) {
              if (m) {
                paintPDFMark(p, mp.buffers, mp.shapes, *m, p.Theme(), visible, float(-left * s),
                             float(-top * s), float(s));
              }
            }
          });
        });
      },
      pw, ph, 1);

  // Width and Height come from the rounded-up pixel counts, not from width and height, so the
  // picture is placed at s pixels a point. With s = 4, a width of 100.1 takes 401 pixels and
  // measures 100.25 points.
  pdfOverlay o{.Left = left, .Top = top, .Width = double(pw) / s, .Height = double(ph) / s};
  o.Image.Width = pw;
  o.Image.Height = ph;
  o.Image.Pix.resize(size_t(pw * ph * 4));
  if (shot.W == pw && shot.H == ph) {
    for (int64_t y = 0; y < ph; ++y) {
      std::copy_n(shot.Pix.begin() + y * shot.Stride, pw * 4, o.Image.Pix.begin() + y * pw * 4);
    }
  }
  // The frame buffer holds premultiplied colour; a PDF image with a soft mask holds straight
  // colour, so translucent highlights would come out darker without this.
  vexo::image::Unpremultiply(o.Image.Pix);
  return o;
}

Result<std::optional<std::pair<pdfOverlay, pdfMatrix>>> renderPDFPageMarks(
    int64_t rotation, const pdfMarkList& marks, double llx, double lly, double urx,
    double ury) {
  const int64_t r = pdfRotation(rotation);
  const bool turned = r == 90 || r == 270;
  // W and H are the page as displayed, so a quarter turn swaps the sides: a 612 × 792 box at 90
  // degrees is 792 wide and 612 high.
  const double W = turned ? ury - lly : urx - llx, H = turned ? urx - llx : ury - lly;
  if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) {
    return Fail(vexo::pdf::ErrNotPDF);
  }
  std::optional<pdfOverlay> o = renderPDFMarks(marks, W, H);
  if (!o) return std::nullopt;
  const double left = o->Left, dw = o->Width, dh = o->Height;
  // Top counts down from the displayed top edge while PDF coordinates run upwards, so m is the gap
  // below the overlay.
  const double m = H - o->Top - dh;
  pdfMatrix t;
  // Each matrix sends the unit square's corner (0, 0) to (E, F), its x axis along (A, B) and its y
  // axis along (C, D). For a 612 × 792 box at the origin turned by 90, an overlay with left 10,
  // top 20, width 100 and height 50 has m = 542, so it starts at (70, 10), runs 100 up and 50 to
  // the left.
  switch (r) {
    case 90: t = {0, dw, -dh, 0, urx - m, lly + left}; break;
    case 180: t = {-dw, 0, 0, -dh, urx - left, ury - m}; break;
    case 270: t = {0, -dw, dh, 0, llx + m, ury - left}; break;
    default: t = {dw, 0, 0, dh, llx + left, lly + m}; break;
  }
  return std::pair{std::move(*o), t};
}

// ---- changing the page ----

Result<> appendPDFOverlay(pdffile::Document& d, pdffile::Dict& page, std::string content) {
  pdffile::Array parts;
  if (const pdffile::Object* own = page.Get("Contents")) {
    const pdffile::Object* c = TRY(d.Resolve(*own));
    // Anything but a stream or an array of them is no content a reader would draw.
    if (c != nullptr && (c->Is<pdffile::Array>() || c->Is<pdffile::Stream>())) {
      // q and Q save and restore the graphics state, so that a transformation or clip set by the
      // page's own content does not carry over to the overlay.
      parts.push_back(TRY(d.AddStream("q\n")));
      if (const auto* list = c->As<pdffile::Array>()) {
        parts.insert(parts.end(), list->begin(), list->end());
      } else {
        parts.push_back(*own);
      }
      parts.push_back(TRY(d.AddStream("\nQ\n")));
    }
  }
  parts.push_back(TRY(d.AddStream(std::move(content))));
  page.Set("Contents", pdffile::Object(std::move(parts)));
  return {};
}

Result<> addPDFMarks(pdffile::Document& d, pdffile::Dict& page, const pdffile::Inherited& attrs,
                     const pdfMarkList& marks) {
  if (!attrs.MediaBox) return Fail(vexo::pdf::ErrNotPDF);
  pdffile::Rect box = *attrs.MediaBox;
  if (attrs.CropBox) {
    // Only the part of the crop box inside the media box counts. Boxes that don't overlap give a
    // side that isn't positive, which renderPDFPageMarks refuses.
    box = {std::max(box.Llx, attrs.CropBox->Llx), std::max(box.Lly, attrs.CropBox->Lly),
           std::min(box.Urx, attrs.CropBox->Urx), std::min(box.Ury, attrs.CropBox->Ury)};
  }
  auto drawn = TRY(renderPDFPageMarks(attrs.Rotate, marks, box.Llx, box.Lly, box.Urx, box.Ury));
  if (!drawn) return {};
  const auto& [overlay, t] = *drawn;
  std::string png = TRY(vexo::image::EncodePNG(overlay.Image));
  pdffile::Object image = TRY(d.AddImagePNG(png));

  // Resources may be inherited and shared with other pages, so a copy is extended and set on this
  // page. The XObject dictionary is copied for the same reason.
  pdffile::Dict resources = attrs.Resources ? *attrs.Resources : pdffile::Dict();
  pdffile::Dict xobjects;
  if (const pdffile::Object* x = resources.Get("XObject")) {
    if (const pdffile::Dict* own = TRY(d.ResolveDict(*x))) xobjects = *own;
  }
  std::string name(kPDFMarksName);
  // A taken name gets a number, starting at 1, so an earlier overlay on the same page isn't
  // replaced when a file is exported twice.
  for (int64_t i = 1; xobjects.Has(name); ++i) name = fmt::format("{}{}", kPDFMarksName, i);
  xobjects.Set(name, std::move(image));
  resources.Set("XObject", pdffile::Object(std::move(xobjects)));
  page.Set("Resources", pdffile::Object(std::move(resources)));

  return appendPDFOverlay(d, page,
                          fmt::format("q {} {} {} {} {} {} cm /{} Do Q\n", fixed8(t.A), fixed8(t.B),
                                      fixed8(t.C), fixed8(t.D), fixed8(t.E), fixed8(t.F), name));
}

// ---- the whole file ----

Result<> writeAnnotatedPDFPages(const pdffile::Sink& w, std::string_view pdf,
                                const pdfMarksByPage& marks, const std::vector<int64_t>& pages) {
  std::unique_ptr<pdffile::Document> d = TRY(pdffile::Read(pdf));
  TRY(d->PageCount());
  static const pdfMarkList none;
  for (int64_t p : pages) {
    auto it = marks.find(p);
    const pdfMarkList& list = it == marks.end() ? none : it->second;
    auto page = d->Page(p + 1);
    if (!page) return Fail(Wrap(page.error(), "PDF page {}", p + 1));
    if (auto r = addPDFMarks(*d, *page->Own, page->Attrs, list); !r) {
      return Fail(Wrap(r.error(), "PDF page {}", p + 1));
    }
  }
  // Writing comes last, so a failure on any page returns before w receives a byte.
  return d->Write(w);
}

Result<> writeAnnotatedPDF(const pdffile::Sink& w, std::string_view pdf,
                           const pdfMarksByPage& marks) {
  if (pdf.size() < 5 || !pdf.starts_with("%PDF-")) return Fail(vexo::pdf::ErrNotPDF);
  std::vector<int64_t> pages;
  for (const auto& [p, list] : marks) {
    // A page with marks that paint nothing still counts here, so such a file is rewritten rather
    // than passed through.
    if (!list.empty()) pages.push_back(p);  // the map keeps its keys ascending
  }
  if (pages.empty()) return w(pdf);
  try {
    return writeAnnotatedPDFPages(w, pdf, marks, pages);
  } catch (const std::bad_alloc&) {
    return Fail(Errorf("pdf: not enough memory for the annotated document"));
  }
}

}  // namespace plenith::cards
