// The notebook view's state, camera, sheets and overview: see notebook.h.
//
// Index: geometry · painting · the page overview
#include "internal/notebook/notebook.h"

#include <algorithm>
#include <cmath>

#include "internal/locale/locale.h"
#include "vexo/ui/api.h"

namespace plenith::notebook {

using vexo::base::SizeD;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Painter;
using vexo::ui::Rect;

namespace {

// Signed, so that count - 1 is -1 for a notebook without sheets instead of wrapping around.
int64_t sheetCount(const doc::Node& n) { return int64_t(n.Sheets().size()); }

// floor of a finite value within the sheets' index range, else lo.
int64_t floorIndex(double v, int64_t lo, int64_t hi) {
  if (!std::isfinite(v)) return lo;
  // The value is bounded as a double first, because casting one beyond the range of int64_t is
  // undefined. With lo 0 and hi 4, 1e30 becomes 5 and then 4, and -3.2 becomes -1 and then 0.
  return std::clamp<int64_t>(int64_t(std::max(-1.0, std::min(std::floor(v), double(hi) + 1))),
                             lo, hi);
}

}  // namespace

// ---- geometry ----

std::pair<double, double> stackSize(const doc::Node& n, double k) {
  const double pitch = cards::sheetPitch(n.Paper());
  // Sizes are in paper units. Dividing kTail by the zoom gives the tail the same height on screen
  // at any zoom, so the height must be computed anew when k changes.
  return {cards::paperSize(n.Paper()).first, double(sheetCount(n)) * pitch + kTail / k};
}

void placeNotebook(notebookState& s, const doc::Node& n, SizeD view, double top) {
  // Waits until the view has a width, as the fit depends on it. Once the camera is placed, later
  // calls only clamp and so keep the user's position.
  if (!s.cam.placed && view.W > 0) {
    const double pw = cards::paperSize(n.Paper()).first;
    s.cam.fit(view.W, pw, kFitZoom, double(n.Page()) * cards::sheetPitch(n.Paper()));
  }
  clampNotebook(s, n, view, top);
}

void clampNotebook(notebookState& s, const doc::Node& n, SizeD view, double top) {
  // Written as a negation so that NaN is refused too; stackSize divides by k.
  if (!(s.cam.k > 0)) return;
  auto [w, h] = stackSize(n, s.cam.k);
  s.cam.clamp(view.W, view.H, top, w, h);
}

int64_t currentSheet(const notebookState& s, const doc::Node& n, double viewH) {
  const int64_t count = sheetCount(n);
  if (count == 0 || !(s.cam.k > 0)) return 0;
  const double pitch = cards::sheetPitch(n.Paper());
  // Takes the sheet at the middle of the height left beside kViewBar. With 600 pixels left, k = 2,
  // cam.y = 1000 and a pitch of 500, that is (150 + 1000) / 500 = 2.3, so sheet 2. The gap below a
  // sheet counts as that sheet, and the tail as the last one.
  return floorIndex(((viewH - kViewBar) / (2 * s.cam.k) + s.cam.y) / pitch, 0, count - 1);
}

sheetHit sheetAt(const notebookState& s, const doc::Node& n, double x, double y, double top) {
  if (!(s.cam.k > 0)) return {};
  auto [pw, ph] = cards::paperSize(n.Paper());
  const double pitch = ph + cards::kSheetGap;
  vexo::base::PointD at = s.cam.fromScreen(x, y, top);
  const double fi = std::floor(at.Y / pitch);
  sheetHit hit;
  hit.x = at.X;
  if (!std::isfinite(fi)) return hit;
  // With paper 1000 high and a gap of 40, y = 2100 falls in band 2 at 20. For y = 1030 the result
  // is band 0 at 1030, in the gap: x and y are still filled in, but index keeps its default.
  hit.y = at.Y - fi * pitch;
  if (fi >= 0 && fi < double(sheetCount(n)) && at.X >= 0 && at.X <= pw && hit.y >= 0 &&
      hit.y <= ph) {
    hit.index = int64_t(fi);
  }
  return hit;
}

void showSheet(notebookState& s, const doc::Node& n, int64_t index, double viewH) {
  if (index < 0 || !(s.cam.k > 0)) return;
  auto [pw, ph] = cards::paperSize(n.Paper());
  const double top = double(index) * (ph + cards::kSheetGap);
  // A sheet already in full view does not move the camera. One taller than the view always fails
  // this test and is aligned by its top.
  if (top < s.cam.y || top + ph > s.cam.y + (viewH - kViewBar) / s.cam.k) {
    s.cam.y = top - s.cam.gap() / s.cam.k;
  }
}

std::pair<vexo::ui::Scrollbar, vexo::ui::Scrollbar> notebookScrollbars(const notebookState& s,
                                                                       const doc::Node* n,
                                                                       SizeD view) {
  if (n == nullptr || !(s.cam.k > 0)) return {};
  auto [w, h] = stackSize(*n, s.cam.k);
  return s.cam.scrollbars(view.W, view.H, s.top, w, h);
}

// ---- painting ----

void paintNotebook(Painter& p, const cards::sheetCaches& ink, const notebookState& s,
                   const doc::Node& n, Rect view, double top, const strokePainter& stroke,
                   bool marker) {
  const vexo::ui::Theme& t = p.Theme();
  p.Fill(view, t.Dark ? t.Background : t.Surface);
  const double k = s.cam.k;
  const int64_t count = sheetCount(n);
  if (!(k > 0) || count == 0) return;
  auto [pw, ph] = cards::paperSize(n.Paper());
  const double pitch = ph + cards::kSheetGap;
  const doc::PaperStyle style = n.NotebookStyle();
  const double a = ((view.Y - top) / k + s.cam.y) / pitch;
  const double b = ((view.Y + view.H - top) / k + s.cam.y) / pitch;
  // Ends the painting when the view lies wholly above or below the stack, and keeps values that
  // are not finite away from the casts below.
  if (!std::isfinite(a) || !std::isfinite(b) || b < 0 || a >= double(count)) return;
  const int64_t first = std::max<int64_t>(0, int64_t(std::max(std::floor(a), 0.0)));
  const int64_t last = std::min<int64_t>(count - 1, int64_t(std::floor(b)));
  const auto& sheets = n.Sheets();
  for (int64_t i = first; i <= last; ++i) {
    const Rect r{float((0 - s.cam.x) * k), float((double(i) * pitch - s.cam.y) * k + top),
                 float(pw * k), float(ph * k)};
    // The range counts a sheet together with the gap below it, so the first one may show nothing
    // but its gap.
    if (r.Y > view.Y + view.H || r.Y + r.H < view.Y) continue;
    const bool here = s.page == i && s.stroke.size() >= 2 && stroke;
    std::function<void()> between;
    // A marker stroke is handed over to be painted within the sheet; other strokes go on top,
    // after the border. The captures are references to this iteration's values, so the function
    // must not be kept beyond it.
    if (here && marker) between = [&] { stroke(p, r.X, r.Y, k); };
    cards::paintSheetWithHighlight(p, ink, sheets[size_t(i)], r, style, k, view, between);
    p.Stroke(r, t.Border, 0, 1);
    if (here && !marker) stroke(p, r.X, r.Y, k);
  }
}

// ---- the page overview ----

void openNotebookOverview(notebookState& s, const doc::Node& n, SizeD view) {
  const int64_t c = currentSheet(s, n, view.H);
  s.settings = false;
  s.overview = {};
  std::vector<int64_t> pages(size_t(sheetCount(n)));
  for (size_t i = 0; i < pages.size(); ++i) pages[i] = int64_t(i);
  chrome::openPageOverview(s.overview, c, pages);
}

double overviewPick(const notebookState& s, const doc::Node& n, int64_t p) {
  // The same offset as in showSheet: the top of the sheet less the camera's gap, converted from
  // screen to paper units. Needs a zoom above 0, which the caller checks.
  return double(p) * cards::sheetPitch(n.Paper()) - s.cam.gap() / s.cam.k;
}

void notebookOverview(Context& c, const vexo::ui::Theme& t, notebookState& s, const doc::Node& n,
                      const cards::sheetCaches& ink, SizeD view, bool still) {
  if (!s.overview.overview) return;
  auto [pw, ph] = cards::paperSize(n.Paper());
  chrome::pageOverviewArgs a;
  a.label = "Notebook page overview";
  for (int64_t i = 0; i < sheetCount(n); ++i) a.pages.push_back(i);
  a.aspect = ph / pw;
  a.jump = [&s, &n](int64_t p) {
    if (s.cam.k > 0) s.cam.y = overviewPick(s, n, p);
  };
  // Captures this call's parameters by reference, so it may run only while this function does.
  a.cell = [&](int64_t p) { return notebookOverviewPage(c, t, s, n, ink, p, view.H); };
  a.viewWidth = view.W;
  a.still = still;
  chrome::pageOverview(c, t, s.overview, a);
}

bool notebookOverviewPage(Context& c, const vexo::ui::Theme& t, notebookState& s,
                          const doc::Node& n, const cards::sheetCaches& ink, int64_t p,
                          double viewH) {
  const int64_t current = currentSheet(s, n, viewH);
  c.Key("notebook-thumb:" + std::to_string(p));
  std::shared_ptr<const doc::Sheet> sheet =
      p >= 0 && p < sheetCount(n) ? n.Sheets()[size_t(p)] : nullptr;
  const doc::PaperStyle style = n.NotebookStyle();
  auto [pw, ph] = cards::paperSize(n.Paper());
  // The painter holds the sheet by shared pointer, so it stays alive even if the notebook drops it
  // before painting. The theme and the ink caches are held by reference and must outlive the
  // painter.
  return chrome::overviewThumb(
      c, t,
      {.page = p,
       .selected = p == s.overview.overviewPage,
       .current = p == current,
       .pageW = pw,
       .pageH = ph,
       .paint = [sheet, style, &t, &ink, pw](Painter& pa, Rect at, bool) {
         // The zoom follows from the width alone: paper 600 wide in a cell of 90 is drawn at 0.15.
         const double sc = at.W / pw;
         pa.Clip(at, 3, [&] { cards::paintSheet(pa, ink, sheet, at, style, sc, at); });
         pa.Stroke(at, t.Border, 3, 1);
       }});
}

}  // namespace plenith::notebook
