// Marks on PDF pages: the highlight of the reading selection, pen strokes drawn on the read
// page, the eraser that cuts or removes them, and the painting of a page's marks from the
// per-page mark index. The line rectangles and the painting of one mark are package cards';
// capture, shapes and erasing geometry package ink's.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/app/app.h"
#include "internal/cards/pdfmarks.h"
#include "internal/ink/capture.h"
#include "internal/ink/color.h"
#include "internal/ink/erase.h"
#include "internal/ink/pens.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

// The panel's choice in pdf.hiColor wins over the preference for highlights. Kinds other than
// Highlight take the ink colour.
std::string App::markColor(const doc::MarkKind& kind) const {
  if (kind == doc::MarkKind::Highlight) {
    return pdf.hiColor.empty() ? preferences().HighlightColor : pdf.hiColor;
  }
  return inkColorName();
}

// A panel width of zero or less counts as unset and falls back to the preference.
double App::penWidth() const { return pdf.penWidth > 0 ? pdf.penWidth : preferences().InkWidth; }

// Returns true only when a mark was added; each failure leaves the selection as it was.
bool App::highlightSelection() {
  doc::Node* n = readingNode();
  if (n == nullptr) return false;
  auto [text, links] = textOf(*n);
  if (text == nullptr) return false;
  const auto [a, b] = pdf.sel;
  // The ends may come in either order and form a half-open range: {7, 4} gives lo 4 and hi 7, so
  // characters 4, 5 and 6.
  const int64_t lo = std::min(a, b), hi = std::max(a, b);
  // Equal ends are an empty selection. Runes and Boxes are both indexed with this range below, so
  // both must reach hi.
  if (lo < 0 || lo >= hi || int64_t(text->Runes.size()) < hi ||
      int64_t(text->Boxes.size()) < hi) {
    return false;
  }
  std::vector<doc::PageRect> rects =
      cards::lineRects(std::span(text->Boxes).subspan(size_t(lo), size_t(hi - lo)));
  // Glyph boxes without area yield no rectangles, and then no mark is stored.
  if (rects.empty()) return false;
  doc::Mark m;
  m.Asset = n->AssetID();
  m.Page = n->Page();
  m.Kind = doc::MarkKind::Highlight;
  m.Color = markColor(doc::MarkKind::Highlight);
  m.Rects = doc::List<doc::PageRect>(std::move(rects));
  std::string words;
  for (int64_t i = lo; i < hi; i++) vexo::base::AppendRune(words, text->Runes[size_t(i)]);
  m.Set().Text = std::move(words);
  ed->AddMark(std::move(m));
  pdf.sel = {};
  return true;
}

// Page points per screen pixel: a 612-point page on a card 306 wide gives 2 at zoom 1 and 1 at
// zoom 2. Callers that need pixels per point take the inverse. Falls back to 1 when the page or
// the scale is unusable.
double App::pagePerScreen(const doc::Node& n) {
  const doc::Asset* a = ed->Doc->Asset(n.AssetID());
  if (a == nullptr || a->Pages.empty()) return 1;
  auto [size, ok] = a->PageSize(n.Page());
  if (!ok) return 1;
  // In the full reader the page's width comes from its sheet and the reader's camera, not from the
  // card. A page without a sheet falls through to the card's measure.
  if (pdf.full.id == n.ID) {
    const pdfview::Sheets& s = pdfSheets(&n);
    if (n.Page() >= 0 && n.Page() < int64_t(s.boxes.size())) {
      const double d = s.boxes[size_t(n.Page())].W * pdf.full.view.cam.k;
      return d > 0 && std::isfinite(d) ? size.W / d : 1;
    }
  }
  double z = ed->Cam().Z;
  if (!(z > 0) || !std::isfinite(z)) z = 1;
  const double d = ed->BoxForNode(&n).W * z;
  return d > 0 && std::isfinite(d) ? size.W / d : 1;
}

void App::penDown(const doc::Node& n, double x, double y) {
  auto at = pagePoint(n, x, y);
  if (!at) return;
  pdf.stroke = {float(at->X), float(at->Y)};
  beginInk(pdf.stroke, 1 / pagePerScreen(n));
}

void App::penMove(const doc::Node& n, double x, double y) {
  auto at = pagePoint(n, x, y);
  // Fewer than two floats means no point from penDown, so there is no stroke to extend.
  if (!at || pdf.stroke.size() < 2) return;
  const double z = 1 / pagePerScreen(n);
  ink::appendInkPoint(pdf.stroke, float(at->X), float(at->Y), inkPointStep(z));
  captureInk(pdf.stroke, z);
}

void App::penUp(const doc::Node& n, double x, double y) {
  // The live stroke is emptied before any return, so paintMarks stops drawing it even when no mark
  // results.
  std::vector<float> pts = std::move(pdf.stroke);
  pdf.stroke.clear();
  if (pts.size() < 2) return;
  // A release off the page still stores the stroke, ending at its last captured point. The step is
  // 0 here, not the zoom-dependent one of penMove.
  if (auto at = pagePoint(n, x, y)) ink::appendInkPoint(pts, float(at->X), float(at->Y), 0);
  captureInk(pts, 1 / pagePerScreen(n));
  auto [pen, pressure] = capturedInk(pts);
  doc::Mark m;
  m.Asset = n.AssetID();
  m.Page = n.Page();
  m.Kind = doc::MarkKind::Ink;
  m.Color = inkColorName();
  doc::MarkExtras& e = m.Set();
  e.Width = penWidth();
  e.Points = doc::List<float>(ink::finishedInkPoints(pts));
  e.Pen = pen;
  if (pressure) e.Pressure = doc::List<float>(std::move(*pressure));
  ed->AddMark(std::move(m));
}

void App::eraseMarks(const doc::Node& n, double x0, double y0, double x1, double y1) {
  auto a = pagePoint(n, x0, y0), b = pagePoint(n, x1, y1);
  if (!a || !b) return;
  const double s = pagePerScreen(n);
  const prefs::Preferences& pr = preferences();
  const bool pixel = pr.EraserMode == "pixel";
  const ink::eraserSweep sweep = ink::newEraserSweep(a->X, a->Y, b->X, b->Y, s, pr.EraserSize);
  // A null value removes the mark, any other replaces it. Changes are gathered and applied once
  // after the loop, so the indexed list isn't altered while it is walked.
  std::map<doc::ID, std::shared_ptr<const doc::Mark>> changes;
  for (const ink::indexedMark& im : markIndex.page(ed->Doc->Marks, n.AssetID(), n.Page())) {
    const doc::Mark& m = *im.mark;
    if (m.Kind == doc::MarkKind::Ink) {
      const ink::inkBounds& r = im.bounds;
      // The bounds test spares distant strokes the costlier shape and edit work.
      if (!sweep.hitsBounds(r.left, r.top, r.right, r.bottom)) continue;
      const ink::inkShape& shape =
          inkShapes.inkShapeFor(ink::inkKey::ID(m.ID), m.Points(), false, 1 / s);
      ink::inkEdit e =
          sweep.editInk(shape.line, m.Points().Items(), m.InkCuts(), m.Width(), m.Pen(), pixel);
      if (!e.changed) continue;
      // Stays null when the edit returns no cuts, which removes the whole stroke.
      std::shared_ptr<const doc::Mark> kept;
      if (e.cuts) {
        // Stored marks are shared as const, so the cuts go into a copy.
        auto copy = std::make_shared<doc::Mark>(m);
        copy->Set().InkCuts = std::move(*e.cuts);
        kept = std::move(copy);
      }
      changes[m.ID] = std::move(kept);
    } else if (m.Kind == doc::MarkKind::Highlight && !pixel) {
      // One touched rectangle removes the whole highlight, on all its lines.
      for (const doc::PageRect& r : m.Rects) {
        if (sweep.overBox(r.X, r.Y, r.W, r.H)) {
          changes[m.ID] = nullptr;
          break;
        }
      }
    }
  }
  ed->ReplaceMarks(changes);
}

void App::paintPDFMark(vexo::ui::Painter& p, const doc::Mark& m, const vexo::ui::Theme& t,
                       const ink::inkBounds& visible, float originX, float originY,
                       float scale) {
  cards::paintPDFMark(p, inkPaint, inkShapes, m, t, visible, originX, originY, scale);
}

void App::paintMarks(vexo::ui::Painter& p, const doc::Node& n, float x, float y, float w,
                     float h, double pageW, double) {
  // Written as a negation so that NaN is rejected too.
  if (!(pageW > 0)) return;
  // Screen units per page point: a 612-point page drawn 306 wide gives 0.5.
  const float k = float(w / pageW);
  const std::optional<ink::inkBounds> view = ink::localInkView(p.Visible(), x, y, w, h, k);
  if (!view) return;
  const std::vector<ink::indexedMark>& marks =
      markIndex.page(ed->Doc->Marks, n.AssetID(), n.Page());
  const doc::Node* read = n.ID == pdf.reading ? pdfNode(n.ID) : nullptr;
  // pdf.stroke doesn't record its page, so the live stroke is drawn only on the node being read,
  // and only while that node shows page n.Page().
  const bool live = read != nullptr && pdf.stroke.size() >= 2 && read->Page() == n.Page();
  if (marks.empty() && !live) return;
  p.Clip({x, y, w, h}, 0, [&] {
    const vexo::ui::Theme& t = p.Theme();
    for (const ink::indexedMark& im : marks) {
      // Only ink is skipped by its bounds here; highlights always go on to be painted.
      if (im.mark->Kind == doc::MarkKind::Ink && !im.bounds.overlaps(*view)) continue;
      paintPDFMark(p, *im.mark, t, *view, x, y, k);
    }
    // The unfinished stroke comes last, so it lies over the stored marks.
    if (!live) return;
    const doc::PenKind& pen = inkCapture.pen;
    const std::string colour =
        ink::penColorName(preferences().PenColors, ink::currentInkPen(preferences().InkPen));
    ink::paintLiveInk(p, inkPaint, inkLive, pdf.stroke, inkCapture.pressure,
                      {.pen = pen, .width = penWidth(), .ox = x, .oy = y, .sx = k, .sy = k,
                       .color = ink::strokeColor(t, colour, pen)});
  });
}

}  // namespace plenith::app
