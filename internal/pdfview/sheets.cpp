// The reader's page stack, bisected by Y, and its fits.
#include "internal/pdfview/sheets.h"

#include <algorithm>

namespace plenith::pdfview {

using vexo::base::RectD;

// The widest page must be known before a page can be centred, hence two passes. Pages of 612 x 792
// and 842 x 595 give boxes at (115, 0) and (0, 816).
Sheets layOut(const doc::Asset& a) {
  Sheets s;
  for (const doc::PageSize& p : a.Pages) s.w = std::max(s.w, p.W);
  double y = 0;
  s.boxes.reserve(a.Pages.size());
  for (const doc::PageSize& p : a.Pages) {
    s.boxes.push_back({(s.w - p.W) / 2, y, p.W, p.H});
    y += p.H + kPageGap;
  }
  // The loop adds a gap after the last page too, which comes off here: 816 + 595 + 24 - 24 = 1411.
  s.h = s.boxes.empty() ? 0 : y - kPageGap;
  return s;
}

const Sheets& SheetsCache::of(const std::shared_ptr<const doc::Asset>& a) {
  static const Sheets none;
  if (!a) return none;
  // A record that is gone locks to null, which cannot equal a here, so a new record at a reused
  // address is still laid out.
  if (a == asset.lock() && a->ID == id) return sheets;
  id = a->ID;
  asset = a;
  ++gen;
  sheets = layOut(*a);
  return sheets;
}

namespace {

// The first page whose bottom reaches y.
int64_t firstReaching(const std::vector<RectD>& boxes, double y) {
  // A y below the last page gives boxes.size(), so a caller must check before indexing.
  auto it = std::partition_point(boxes.begin(), boxes.end(),
                                 [&](const RectD& b) { return b.Y + b.H < y; });
  return it - boxes.begin();
}

}  // namespace

std::pair<int64_t, int64_t> pdfPagesIn(const std::vector<RectD>& boxes, double top,
                                       double bottom) {
  int64_t first = firstReaching(boxes, top);
  // Searching from first on keeps end from falling below it: the band 101 to 123, inside a gap,
  // gives the empty range [1, 1).
  auto end = std::partition_point(boxes.begin() + first, boxes.end(),
                                  [&](const RectD& b) { return b.Y <= bottom; });
  return {first, end - boxes.begin()};
}

int64_t pdfPageAt(const Sheets& s, const chrome::SheetCam& cam, double top, double sx,
                  double sy) {
  // Written as a negation so that a NaN zoom is refused as well.
  if (!(cam.k > 0)) return -1;
  auto [cx, cy] = cam.fromScreen(sx, sy, top);
  int64_t i = firstReaching(s.boxes, cy);
  if (i >= int64_t(s.boxes.size())) return -1;
  const RectD& b = s.boxes[i];
  return cx >= b.X && cx <= b.X + b.W && cy >= b.Y && cy <= b.Y + b.H ? i : -1;
}

int64_t pdfCurrent(const Sheets& s, const chrome::SheetCam& cam, double top, double viewH) {
  if (s.boxes.empty() || !(cam.k > 0)) return 0;
  double cy = cam.y + (viewH - top) / (2 * cam.k);
  auto it = std::partition_point(s.boxes.begin(), s.boxes.end(), [&](const RectD& b) {
    // With a bottom at 792 the page stays current until the middle of the view reaches 804.
    return !(b.Y + b.H + kPageGap / 2 > cy);
  });
  return std::min<int64_t>(it - s.boxes.begin(), int64_t(s.boxes.size()) - 1);
}

double pdfWidthZoom(double viewW, double w) {
  if (!(w > 0)) return 1;
  // The lower bound is applied last and beats the cap of 5: a layout 50 wide gets 420 / 50 = 8.4.
  return std::max(std::max(0.15, 420 / w), std::min(5.0, (viewW - 80) / w));
}

void placePDF(Placement& p, ViewSize v, double k, const RectD& page, const Sheets& s) {
  p.cam.k = k;
  p.cam.x = s.w / 2 - v.W / (2 * k);
  p.cam.y = page.Y - p.cam.gap() / k;
  p.cam.placed = true;
  // Clamping needs the new zoom and position, so it comes last.
  p.cam.clamp(v.W, v.H, p.top, s.w, s.h);
}

void fitPDFWidthAt(Placement& p, ViewSize v, const Sheets& s, int64_t page) {
  if (page < 0 || page >= int64_t(s.boxes.size())) return;
  placePDF(p, v, pdfWidthZoom(v.W, s.w), s.boxes[page], s);
  p.fit = FitWidth;
}

void fitPDFPageAt(Placement& p, ViewSize v, const Sheets& s, int64_t page) {
  if (page < 0 || page >= int64_t(s.boxes.size())) return;
  const RectD& b = s.boxes[page];
  double k = std::max(0.15, std::min(5.0, std::min((v.W - 80) / b.W, (v.H - p.top - 80) / b.H)));
  placePDF(p, v, k, b, s);
  p.fit = FitPage;
}

void fitPDFOpen(Placement& p, ViewSize v, const Sheets& s, int64_t page, const std::string& zoom) {
  if (s.boxes.empty()) return;
  page = std::clamp<int64_t>(page, 0, int64_t(s.boxes.size()) - 1);
  if (zoom == "actual") {
    placePDF(p, v, 1, s.boxes[page], s);
    p.fit.clear();
  } else if (zoom == "fit-page") {
    fitPDFPageAt(p, v, s, page);
  } else {
    fitPDFWidthAt(p, v, s, page);
  }
}

void refitPDF(Placement& p, ViewSize v, const Sheets& s) {
  if (v.W == p.vw && v.H == p.vh) return;
  double before = p.vw;
  // The size is stored before the checks below, so the first sizing is remembered without moving
  // the camera.
  p.vw = v.W;
  p.vh = v.H;
  if (!(before > 0) || !p.cam.placed || s.boxes.empty()) return;
  if (p.fit == FitPage) {
    // The page is looked up while the camera still has its old zoom; fitting first would change
    // which page is current.
    fitPDFPageAt(p, v, s, pdfCurrent(s, p.cam, p.top, v.H));
  } else if (p.fit == FitWidth) {
    double k = pdfWidthZoom(v.W, s.w);
    p.cam.k = k;
    p.cam.x = s.w / 2 - v.W / (2 * k);
  }
}

void showPDFPage(Placement& p, const Sheets& s, int64_t page) {
  if (page < 0 || page >= int64_t(s.boxes.size()) || !(p.cam.k > 0)) return;
  p.cam.y = s.boxes[page].Y - p.cam.gap() / p.cam.k;
}

}  // namespace plenith::pdfview
