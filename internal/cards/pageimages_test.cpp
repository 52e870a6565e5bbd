#include "internal/cards/pageimages.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace plenith::cards {
namespace {

using vexo::base::IRect;
using vexo::base::RectD;
using vexo::pdf::Size;

const Size kLetter{612, 792};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PageImages, WidthChoice) {
  struct row {
    double device;
    int64_t render;
    pagePlan plan;
  };
  const row rows[] = {
      {300, 512, {512, 0}},
      {2048, 2048, {2048, 0}},
      {2049, 4096, {2048, 4096}},  // the 2048 base image under tiles
      {0, 128, {128, 0}},
      {128, 128, {128, 0}},
      {129, 256, {256, 0}},
      {1e12, 32768, {2048, 32768}},
      {kInf, 32768, {2048, 32768}},
      {kNaN, 128, {128, 0}},
      {-5, 128, {128, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.device);
    EXPECT_EQ(renderWidth(r.device), r.render);
    EXPECT_EQ(planPage(r.device, kLetter), r.plan);
  }
}

TEST(PageImages, LetterTilesAt4096) {
  EXPECT_EQ(pagePixelHeight(4096, kLetter), 5301);
  // The page shown 4096 units wide at one pixel a unit, whole within a large view.
  const RectD rect{0, 0, 4096, 4096 * 792.0 / 612};
  auto tiles = visibleTiles(4096, kLetter, rect, {0, 0, 10000, 10000});
  ASSERT_EQ(tiles.size(), 24u);
  int64_t area = 0;
  for (size_t i = 0; i < tiles.size(); i++) {
    const pageTile& t = tiles[i];
    EXPECT_EQ(t.row, int64_t(i) / 4);  // rows outer, columns inner
    EXPECT_EQ(t.col, int64_t(i) % 4);
    EXPECT_LE(t.px.Dx(), kTileSide);
    EXPECT_LE(t.px.Dy(), kTileSide);
    area += t.px.Dx() * t.px.Dy();
  }
  EXPECT_EQ(area, 4096 * 5301);  // they cover the page without overlapping
  EXPECT_EQ(tiles.back().px, (IRect{3072, 5120, 4096, 5301}));  // the last row 181 high
  EXPECT_FLOAT_EQ(tiles.back().at.Y, 5120);
  EXPECT_FLOAT_EQ(tiles.back().at.H, 181);

  // Half the scale: the same tiles drawn half as large.
  auto half = visibleTiles(4096, kLetter, {10, 20, 2048, 2650}, {0, 0, 10000, 10000});
  ASSERT_EQ(half.size(), 24u);
  EXPECT_EQ(half[5].px, (IRect{1024, 1024, 2048, 2048}));
  EXPECT_FLOAT_EQ(half[5].at.X, 10 + 512);
  EXPECT_FLOAT_EQ(half[5].at.W, 512);
}

// The grid's height is a ceiling, the engine's a rounding: at 4096 pixels this page is 5121
// rows by the one and 5120 by the other, and a tile of the 5121st row alone is never asked for.
TEST(PageImages, NoTilePastTheRenderedRows) {
  const Size page{612, 765.03};
  EXPECT_EQ(pagePixelHeight(4096, page), 5121);
  const double w = 4096;
  auto tiles = visibleTiles(4096, page, {0, 0, w, w * page.H / page.W}, {0, 0, 1e4, 1e4});
  ASSERT_EQ(tiles.size(), 20u);
  EXPECT_EQ(tiles.back().px, (IRect{3072, 4096, 4096, 5120}));
}

TEST(PageImages, OnlyTilesMeetingTheView) {
  const RectD rect{-1500, -2000, 4096, 4096 * 792.0 / 612};
  auto tiles = visibleTiles(4096, kLetter, rect, {0, 0, 1000, 800});
  std::vector<std::pair<int64_t, int64_t>> got;
  for (const pageTile& t : tiles) got.push_back({t.col, t.row});
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
  EXPECT_TRUE(visibleTiles(4096, kLetter, {2000, 0, 4096, 5300}, {0, 0, 1000, 800}).empty());
  EXPECT_TRUE(visibleTiles(4096, kLetter, {0, 0, 0, 5300}, {0, 0, 1000, 800}).empty());
}

// Pages without a usable size paint white: nothing divides by their width.
TEST(PageImages, UnusablePageSizes) {
  const Size sizes[] = {{0, 792}, {612, 0}, {0, 0}, {-612, 792}, {kNaN, 792}, {612, kInf}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(::testing::Message() << s.W << " x " << s.H);
    EXPECT_EQ(planPage(300, s), std::nullopt);
    EXPECT_EQ(pagePixelHeight(512, s), std::nullopt);
    EXPECT_EQ(wholeWidth(512, s), 0);
    EXPECT_TRUE(visibleTiles(4096, s, {0, 0, 4096, 5300}, {0, 0, 1000, 800}).empty());
  }
}

// A whole-page image stays within 16 Mpx however tall the page: a 3 × 14,400 pt page at the
// plain 2048-pixel cap would be 2048 × 9,830,400 pixels (20 Gpx). It gets a narrow whole-page
// image and tiles at the width the screen asks for.
TEST(PageImages, TallPagesStayWithinBounds) {
  const Size strip{3, 14400};
  EXPECT_EQ(planPage(300, strip), (pagePlan{32, 512}));
  EXPECT_EQ(planPage(2049, strip), (pagePlan{32, 4096}));
  EXPECT_EQ(pagePixelHeight(32, strip), 153600);

  struct row {
    Size page;
    double device;
  };
  const row rows[] = {{strip, 300},         {strip, 1e6},      {{14400, 3}, 300},
                      {{14400, 3}, 1e6},    {{200, 1000}, 2048}, {kLetter, 40000},
                      {{1e-6, 1e6}, 300},  {{1e-3, 14400}, 1e6}};
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.page.W << " x " << r.page.H << " at " << r.device);
    auto p = planPage(r.device, r.page);
    ASSERT_TRUE(p);
    if (p->whole > 0) {
      auto h = pagePixelHeight(p->whole, r.page);
      ASSERT_TRUE(h);
      EXPECT_LE(p->whole * *h, kMaxWholePixels);
    }
    if (p->tiles > 0) {
      EXPECT_GT(p->tiles, p->whole);
      const double w = static_cast<double>(p->tiles);
      auto tiles = visibleTiles(p->tiles, r.page, {0, 0, w, w * r.page.H / r.page.W},
                                {0, 0, 4000, 3000});
      EXPECT_FALSE(tiles.empty());
      for (const pageTile& t : tiles) {
        EXPECT_LE(t.px.Dx(), kTileSide);
        EXPECT_LE(t.px.Dy(), kTileSide);
      }
    }
  }
  // A page too tall for the engine even one pixel wide has neither.
  EXPECT_EQ(planPage(300, {1e-6, 1e6}), (pagePlan{0, 0}));
  EXPECT_EQ(planPage(300, {200, 1000}), (pagePlan{512, 0}));
  EXPECT_EQ(planPage(2048, {200, 1000}), (pagePlan{1024, 2048}));
}

pageKey whole(const char* asset, int64_t page, int64_t width) {
  return {doc::ID(asset), page, width, -1, -1};
}

TEST(PageCache, FrameAgeEvictionKeepsThisFrame) {
  pageCache<std::string> c(100);
  c.put(whole("a", 0, 512), "a512", 40, 5);
  c.put(whole("a", 1, 512), "b512", 40, 5);
  c.put(whole("a", 2, 512), "c512", 40, 5);
  // All drawn in this frame: the cache stays over its budget.
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c.bytes(), 120);

  // The next frame draws the first and makes a fourth: the two not drawn go, the older first.
  ASSERT_NE(c.draw(whole("a", 0, 512), 6), nullptr);
  c.put(whole("a", 3, 512), "d512", 40, 6);
  EXPECT_EQ(c.bytes(), 80);
  EXPECT_TRUE(c.contains(whole("a", 0, 512)));
  EXPECT_TRUE(c.contains(whole("a", 3, 512)));

  // Oldest stamp first, whatever the order of making.
  pageCache<int> o(100);
  o.put(whole("a", 0, 512), 0, 30, 1);
  o.put(whole("a", 1, 512), 1, 30, 2);
  o.put(whole("a", 2, 512), 2, 30, 3);
  o.draw(whole("a", 0, 512), 4);
  o.put(whole("a", 3, 512), 3, 30, 5);
  EXPECT_FALSE(o.contains(whole("a", 1, 512)));
  EXPECT_TRUE(o.contains(whole("a", 2, 512)));
  EXPECT_EQ(o.bytes(), 90);
  o.put(whole("a", 4, 512), 4, 50, 6);
  EXPECT_EQ(o.size(), 2u);  // 2 and 0 (stamped 3 and 4) went
  EXPECT_TRUE(o.contains(whole("a", 3, 512)));
  EXPECT_EQ(o.bytes(), 80);
}

TEST(PageCache, NearestIsTheWidestWholePage) {
  pageCache<std::string> c;
  EXPECT_EQ(c.nearest(doc::ID("a"), 0), nullptr);
  c.put(whole("a", 0, 512), "512", 1, 1);
  c.put(whole("a", 0, 2048), "2048", 1, 1);
  c.put({doc::ID("a"), 0, 4096, 0, 0}, "tile", 1, 1);
  c.put(whole("a", 1, 4096), "next page", 1, 1);
  c.put(whole("b", 0, 4096), "other asset", 1, 1);
  ASSERT_NE(c.nearest(doc::ID("a"), 0), nullptr);
  EXPECT_EQ(*c.nearest(doc::ID("a"), 0), whole("a", 0, 2048));
  c.erase(whole("a", 0, 2048));
  EXPECT_EQ(*c.nearest(doc::ID("a"), 0), whole("a", 0, 512));
  EXPECT_EQ(c.nearest(doc::ID("a"), 2), nullptr);
  EXPECT_EQ(c.nearest(doc::ID("c"), 0), nullptr);

  c.eraseAsset(doc::ID("a"));
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(c.bytes(), 1);
  EXPECT_EQ(*c.nearest(doc::ID("b"), 0), whole("b", 0, 4096));
  c.clear();
  EXPECT_EQ(c.size(), 0u);
  EXPECT_EQ(c.bytes(), 0);
}

TEST(PageCache, ReplacingKeepsTheSum) {
  pageCache<int> c;
  c.put(whole("a", 0, 512), 1, 4 * 512 * 663, 1);
  c.put(whole("a", 0, 512), 2, 4 * 512 * 662, 2);
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(c.bytes(), 4 * 512 * 662);
  EXPECT_EQ(*c.draw(whole("a", 0, 512), 3), 2);
  // The default budget: 256 MiB of 4 MiB tiles, sixty-four of them.
  for (int64_t i = 0; i < 70; i++)
    c.put({doc::ID("a"), 0, 32768, i, 0}, int(i), 4 << 20, 10 + i);
  EXPECT_LE(c.bytes(), kPageCacheBytes);
  EXPECT_EQ(c.size(), 64u);
  EXPECT_TRUE(c.contains({doc::ID("a"), 0, 32768, 69, 0}));
  EXPECT_FALSE(c.contains({doc::ID("a"), 0, 32768, 5, 0}));
  EXPECT_TRUE(c.contains({doc::ID("a"), 0, 32768, 6, 0}));
}

}  // namespace
}  // namespace plenith::cards
