#include "internal/pdfview/sheets.h"

#include <gtest/gtest.h>

namespace plenith::pdfview {
namespace {

using vexo::base::RectD;

std::shared_ptr<const doc::Asset> asset(std::vector<doc::PageSize> pages, const char* id = "a") {
  doc::Asset a;
  a.ID = doc::ID(id);
  a.Mime = doc::PDFMime;
  a.Pages = doc::List<doc::PageSize>(std::move(pages));
  return std::make_shared<const doc::Asset>(std::move(a));
}

TEST(Sheets, LayOut) {
  Sheets s = layOut(*asset({{612, 792}, {842, 595}}));
  EXPECT_EQ(s.w, 842);
  EXPECT_EQ(s.h, 1411);
  ASSERT_EQ(s.boxes.size(), 2u);
  EXPECT_EQ(s.boxes[0], (RectD{115, 0, 612, 792}));
  EXPECT_EQ(s.boxes[1], (RectD{0, 816, 842, 595}));
  Sheets none = layOut(*asset({}));
  EXPECT_TRUE(none.boxes.empty());
  EXPECT_EQ(none.w, 0);
  EXPECT_EQ(none.h, 0);
}

TEST(Sheets, CacheFollowsTheRecordNotItsAddress) {
  SheetsCache cache;
  auto a = asset({{612, 792}});
  EXPECT_EQ(cache.of(a).boxes.size(), 1u);
  uint64_t gen = cache.gen;
  EXPECT_EQ(&cache.of(a), &cache.sheets);
  EXPECT_EQ(cache.gen, gen);  // the same record: no new layout
  // A new record for the same ID, equal sizes: laid out again.
  auto again = asset({{612, 792}});
  cache.of(again);
  EXPECT_EQ(cache.gen, gen + 1);
  // Another asset.
  EXPECT_EQ(cache.of(asset({{10, 10}, {10, 10}}, "b")).boxes.size(), 2u);
  EXPECT_EQ(cache.gen, gen + 2);
  // A record that went matches nothing, wherever its successor lies.
  {
    auto gone = asset({{612, 792}}, "c");
    cache.of(gone);
  }
  EXPECT_TRUE(cache.asset.expired());
  const uint64_t before = cache.gen;
  cache.of(asset({{612, 792}}, "c"));
  EXPECT_EQ(cache.gen, before + 1);
  EXPECT_TRUE(cache.of(nullptr).boxes.empty());
}

TEST(Sheets, PagesIn) {
  // Pages of 100 points: [0,100], [124,224], [248,348], [372,472].
  Sheets s = layOut(*asset({{50, 100}, {50, 100}, {50, 100}, {50, 100}}));
  struct Case {
    double top, bottom;
    int64_t first, end;
  } cases[] = {
      {-50, -1, 0, 0},   {0, 0, 0, 1},     {100, 124, 0, 2}, {101, 123, 1, 1},
      {150, 260, 1, 3},  {-1e9, 1e9, 0, 4}, {473, 900, 4, 4}, {472, 472, 3, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdfPagesIn(s.boxes, c.top, c.bottom), std::make_pair(c.first, c.end))
        << c.top << ".." << c.bottom;
  }
  EXPECT_EQ(pdfPagesIn({}, 0, 100), std::make_pair(int64_t{0}, int64_t{0}));
}

TEST(Sheets, PageAtAndCurrent) {
  Sheets s = layOut(*asset({{612, 792}, {842, 595}}));
  chrome::SheetCam cam{0, 0, 1};
  const double top = 40;
  struct At {
    double sx, sy;
    int64_t want;
  } at[] = {
      {115, 40, 0},  {727, 832, 0}, {114, 100, -1},  // beside page 0
      {400, 833, -1}, {400, 855, -1},                 // in the gap
      {0, 856, 1},   {842, 1451, 1}, {400, 1452, -1}, // below the last page
  };
  for (const At& c : at) EXPECT_EQ(pdfPageAt(s, cam, top, c.sx, c.sy), c.want) << c.sx << "," << c.sy;

  // View 640 high under a 40-px bar: the middle lies 300 points below cam.y.
  struct Cur {
    double y;
    int64_t want;
  } cur[] = {
      {-300, 0}, {792 - 300, 0},
      {803.9 - 300, 0},  // upper half of the gap
      {804 - 300, 1}, {1e6, 1},
  };
  for (const Cur& c : cur) {
    cam.y = c.y;
    EXPECT_EQ(pdfCurrent(s, cam, top, 640), c.want) << c.y;
  }
  EXPECT_EQ(pdfCurrent(Sheets{}, cam, top, 640), 0);
}

TEST(Sheets, Fits) {
  struct Case {
    double viewW, layoutW, want;
  } width[] = {
      {300, 612, 420.0 / 612},     // overflows rather than (300 - 80) / 612
      {1304, 612, 2},
      {10000, 612, 5},
      {10000, 50, 420.0 / 50},     // above 5 to stay 420 px wide
  };
  for (const Case& c : width) EXPECT_DOUBLE_EQ(pdfWidthZoom(c.viewW, c.layoutW), c.want) << c.viewW;

  Sheets s = layOut(*asset({{612, 792}, {842, 595}}));
  Placement p;
  p.top = 40;
  ViewSize v{1000, 800};
  fitPDFOpen(p, v, s, 5, "fit-page");  // the page clamps to the last
  EXPECT_EQ(p.fit, FitPage);
  EXPECT_DOUBLE_EQ(p.cam.k, std::min(920.0 / 842, 680.0 / 595));
  EXPECT_DOUBLE_EQ(p.cam.y, 816 - 24 / p.cam.k);
  EXPECT_TRUE(p.cam.placed);

  fitPDFOpen(p, v, s, 0, "actual");
  EXPECT_EQ(p.cam.k, 1);
  EXPECT_TRUE(p.fit.empty());
  refitPDF(p, v, s);  // first sizing: remembered only
  refitPDF(p, {600, 500}, s);
  EXPECT_EQ(p.cam.k, 1);

  fitPDFOpen(p, v, s, 0, "fit-width");
  EXPECT_EQ(p.fit, FitWidth);
  p.cam.y = 300;
  refitPDF(p, {1304, 900}, s);
  EXPECT_DOUBLE_EQ(p.cam.k, pdfWidthZoom(1304, 842));
  EXPECT_EQ(p.cam.y, 300);  // a width fit keeps the vertical position

  fitPDFPageAt(p, v, s, 0);
  p.cam.y = 700;  // page 1 is current
  refitPDF(p, {1200, 700}, s);
  EXPECT_DOUBLE_EQ(p.cam.y, 816 - 24 / p.cam.k);

  double y = p.cam.y;
  showPDFPage(p, s, 2);
  showPDFPage(p, s, -1);
  EXPECT_EQ(p.cam.y, y);
  showPDFPage(p, s, 0);
  EXPECT_DOUBLE_EQ(p.cam.y, -24 / p.cam.k);
}

}  // namespace
}  // namespace plenith::pdfview
