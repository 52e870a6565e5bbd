// The full-screen reader's pages: one vertical stack of an asset's pages, 24 points apart and
// centred on one line, with its look-ups (the pages in a band, the page under a point, the
// current page) and the reader's fitting of that stack to the window. Layout units are PDF
// points, y downwards. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/chrome/sheet.h"
#include "internal/doc/canvas.h"
#include "vexo/base/geometry.h"

namespace plenith::pdfview {

// Points between two pages of the stack.
inline constexpr double kPageGap = 24;

struct Sheets {
  std::vector<vexo::base::RectD> boxes;  // one a page, sorted by Y
  double w = 0;                          // the widest page
  double h = 0;                          // top of the first page to bottom of the last
};

// The stack of the asset's page sizes.
Sheets layOut(const doc::Asset& a);

// The layout of the last asset asked for. A new record for the same ID lays out again even
// with equal sizes, and raises gen. The record is watched, not held (its bytes may be large):
// while it lives no other record can have its address, and once it is gone nothing matches it.
struct SheetsCache {
  doc::ID id;
  std::weak_ptr<const doc::Asset> asset;
  uint64_t gen = 0;
  Sheets sheets;

  // The layout of a; empty for none.
  const Sheets& of(const std::shared_ptr<const doc::Asset>& a);
};

// The pages whose boxes meet the band [top, bottom] of layout y, as [first, end).
std::pair<int64_t, int64_t> pdfPagesIn(const std::vector<vexo::base::RectD>& boxes, double top,
                                       double bottom);
// The page under a screen point (bar height top), edges included; -1 in a gap or beside.
int64_t pdfPageAt(const Sheets& s, const chrome::SheetCam& cam, double top, double sx,
                  double sy);
// The page at the vertical middle of the view; the upper half of a gap counts to the page
// above. 0 without pages.
int64_t pdfCurrent(const Sheets& s, const chrome::SheetCam& cam, double top, double viewH);

// The zoom that fits the layout width w into a view V wide, keeping 40 px each side, at most
// 5, yet never showing the layout narrower than 420 px.
double pdfWidthZoom(double viewW, double w);

// How the reader keeps its placement when the window resizes.
inline const std::string FitWidth = "width";
inline const std::string FitPage = "page";

// The reader's camera and its fitting, the part of the reader's state the fits change.
struct Placement {
  chrome::SheetCam cam;
  std::string fit;       // FitWidth, FitPage or empty (actual size, or zoomed by hand)
  double vw = 0, vh = 0;  // the view size seen by the last refit
  double top = 0;         // bar height, set by the view every frame
};

// The view the reader draws into: the editor's view size.
using ViewSize = vexo::base::SizeD;

// Centres the layout at zoom k with page box's top under the inset, then clamps.
void placePDF(Placement& p, ViewSize v, double k, const vexo::base::RectD& page,
              const Sheets& s);
void fitPDFWidthAt(Placement& p, ViewSize v, const Sheets& s, int64_t page);
void fitPDFPageAt(Placement& p, ViewSize v, const Sheets& s, int64_t page);
// The first placement, by the "pdfZoom" preference ("actual", "fit-page", else fit width),
// at the card's current page clamped into the layout.
void fitPDFOpen(Placement& p, ViewSize v, const Sheets& s, int64_t page, const std::string& zoom);
// Keeps the fitting across a change of the view size; a width fit keeps cam.y.
void refitPDF(Placement& p, ViewSize v, const Sheets& s);
// Scrolls so that the page starts under the inset; other indices do nothing.
void showPDFPage(Placement& p, const Sheets& s, int64_t page);

}  // namespace plenith::pdfview
