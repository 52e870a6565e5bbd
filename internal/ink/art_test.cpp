// Pen artwork: placement in a tray button, the cache's least-recently-used eviction, and what
// the painted pens show.
#include "internal/ink/art.h"

#include <thread>

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/headless.h"

namespace plenith::ink {
namespace {

namespace ui = vexo::ui;

// The drawing is 12 longer than the usable length, 56 + 12 = 68, whatever the extension. The clip
// is 56 plus the extension, so extension 4 shows 60 and hides 8.
TEST(Art, PlacementInATrayButton) {
  const trayPenPlace f = placeTrayPen(artFountain, 0, 0, 0, 34, 62, 4, 1);
  ASSERT_TRUE(f.shown);
  EXPECT_EQ(f.drawing.W, 16) << "snap(86 · 56 / 309)";
  EXPECT_EQ(f.drawing.H, 68) << "usable length 56 + 12";
  EXPECT_EQ(f.clip.H, 60);
  EXPECT_NEAR(placeTrayPen(artBallpoint, 0, 0, 0, 34, 62, 4, 1).drawing.W, 16.58, 0.01);
  EXPECT_NEAR(placeTrayPen(artPencil, 0, 0, 0, 34, 62, 4, 1).drawing.W, 16.60, 0.01);

  const trayPenPlace out = placeTrayPen(artBallpoint, 0, 0, 0, 34, 62, 12, 1);
  EXPECT_EQ(out.clip.H, out.drawing.H) << "extension 12 shows the whole drawing";
  // A negative extension draws the pen back: the clip shrinks to 56 - 11 = 45 of the 68.
  const trayPenPlace in = placeTrayPen(artBallpoint, 0, 0, 0, 34, 62, -11, 1);
  EXPECT_EQ(in.drawing.H - in.clip.H, 23) << "extension -11 hides the back 23 units";
  EXPECT_EQ(in.clip.Y + in.clip.H, 60) << "anchored 2 above the bottom edge";

  // Direction 2 hangs the pen from the top edge: the clip starts 2 inside it, and the hidden 8
  // units move to the start of the drawing.
  const trayPenPlace top = placeTrayPen(artBallpoint, 2, 0, 0, 34, 62, 4, 1);
  EXPECT_EQ(top.clip.Y, 2);
  EXPECT_EQ(top.drawing.Y, top.clip.Y - 8) << "the back end hidden under the top edge";
  EXPECT_EQ(top.drawing.Y + top.drawing.H, top.clip.Y + top.clip.H) << "the tip shows";
  // Sideways pens take their length from the button's width of 62, so the same 60 and 68 appear as
  // W.
  const trayPenPlace left = placeTrayPen(artBallpoint, 1, 0, 0, 62, 28, 4, 1);
  EXPECT_EQ(left.clip.X, 2);
  EXPECT_EQ(left.clip.W, 60);
  EXPECT_EQ(left.drawing.W, 68);
  const trayPenPlace right = placeTrayPen(artBallpoint, -1, 0, 0, 62, 28, 4, 1);
  EXPECT_EQ(right.clip.X + right.clip.W, 60);

  // 56 - 60 is below zero, so no length is left to show.
  EXPECT_FALSE(placeTrayPen(artBallpoint, 0, 0, 0, 34, 62, -60, 1).shown);
  const trayPenPlace odd = placeTrayPen(artMarker, 7, 0, 0, 34, 62, 4, 1);
  EXPECT_EQ(odd.direction, 0);
  EXPECT_EQ(odd.clip, placeTrayPen(artMarker, 0, 0, 0, 34, 62, 4, 1).clip);
  // At scale 2 a device pixel is half a unit, so X must land on a multiple of 0.5 despite the
  // offset of 0.3.
  const trayPenPlace hi = placeTrayPen(artFountain, 0, 0.3f, 0, 34, 62, 4, 2);
  EXPECT_EQ(hi.drawing.X * 2, std::round(hi.drawing.X * 2)) << "snapped to device pixels";
}

TEST(Art, CacheEvictsTheLeastRecentlyUsed) {
  penArtCache cache;
  for (int i = 0; i < 64; ++i) cache.lookup({0, 0, 10, float(100 + i)});
  EXPECT_EQ(cache.size(), 64u);
  auto first = cache.lookup({0, 0, 10, 100});  // restamps the oldest
  EXPECT_EQ(cache.size(), 64u);
  EXPECT_EQ(cache.lookup({0, 0, 10, 100}), first) << "a hit gives the same geometry";
  // A 65th key forces one entry out. 100 was asked for again above, which leaves 101 the oldest;
  // eviction by insertion order would drop 100 and fail the checks below.
  cache.lookup({0, 0, 10, 500});
  EXPECT_EQ(cache.size(), 64u);
  EXPECT_TRUE(cache.contains({0, 0, 10, 100}));
  EXPECT_FALSE(cache.contains({0, 0, 10, 101})) << "the least recently asked for went";
  EXPECT_TRUE(cache.contains({0, 0, 10, 500}));
}

// Windows and offscreen cover renders ask from several threads at once: equal sizes share one
// geometry, and the cache never holds more than its cap (run under ThreadSanitizer by make tsan).
TEST(Art, ConcurrentLookups) {
  penArtCache cache;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&cache, i] {
      for (int k = 0; k < 200; ++k) {
        // The first two values repeat together every 12 steps and the height every 90, so one
        // thread alone asks for 180 different keys. The cache therefore ends full however the
        // threads interleave.
        cache.lookup({k % 6, (k % 4) - 1, 20, float(40 + (k + i * 50) % 90)});
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(cache.size(), penArtCache::kCap);
  threads.clear();
  // Sized before the threads start, so each writes its own element and the vector needs no lock.
  std::vector<std::shared_ptr<const penArtGeometry>> shared(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&cache, &shared, i] { shared[size_t(i)] = cache.lookup({artMarker, 0, 34, 62}); });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& g : shared) EXPECT_EQ(g, shared[0]) << "equal sizes share one geometry";
}

TEST(Art, GeometryFitsTheRequestedSize) {
  for (int dir : {0, 2, 1, -1}) {
    // Directions 1 and -1 lay the pen on its side, so the requested box swaps its width and
    // height.
    const bool across = dir == 1 || dir == -1;
    const float w = across ? 68 : 16, h = across ? 16 : 68;
    auto g = buildPenArt(artFountain, dir, w, h);
    ASSERT_EQ(g->paths.size(), penArts()[artFountain].parts.size());
    const auto b = g->paths[0].path.Bounds();  // the barrel spans the full width of the drawing
    EXPECT_GE(b.X, -0.01f) << dir;
    EXPECT_GE(b.Y, -0.01f) << dir;
    EXPECT_LE(b.X + b.W, w + 0.01f) << dir;
    EXPECT_LE(b.Y + b.H, h + 0.01f) << dir;
  }
  // Path 0 of the ballpoint belongs to its tip. Bounds().Y is the path's upper edge, so the limits
  // 20 and 80 place that edge in the first or last fifth of the 100 units.
  auto up = buildPenArt(artBallpoint, 0, 20, 100);
  EXPECT_LT(up->paths[0].path.Bounds().Y, 20) << "the tip is at the top";
  auto down = buildPenArt(artBallpoint, 2, 20, 100);
  EXPECT_GT(down->paths[0].path.Bounds().Y, 80) << "turned, the tip is at the bottom";
}

TEST(Art, GradientConversion) {
  // Left to right over the whole box: angle 90, stops where they were.
  ui::LinearGradient g = penArtLinearGradient({{ui::RGB(0, 0, 0), 0}, {ui::RGB(255, 255, 255), 1}},
                                              10, 10, 40, 20, 10, 10, 50, 10);
  EXPECT_FLOAT_EQ(g.Angle, 90);
  ASSERT_EQ(g.Stops.size(), 2u);
  EXPECT_FLOAT_EQ(g.Stops[0].At, 0);
  EXPECT_FLOAT_EQ(g.Stops[1].At, 1);
  ui::LinearGradient flat = penArtLinearGradient({{ui::RGB(1, 2, 3), 0}, {ui::RGB(4, 5, 6), 1}},
                                                 0, 0, 10, 10, 5, 5, 5, 5);
  // Start and end coincide at (5, 5), which gives no direction for an angle, so the last stop's
  // colour fills the box.
  EXPECT_EQ(flat.From, ui::RGB(4, 5, 6));
  EXPECT_EQ(flat.To, ui::RGB(4, 5, 6));
}

// A ballpoint 100 by 300 at the top left, painted in colour.
ui::RGBAImage ballpoint(ui::Color colour, int direction = 0) {
  // Rendered at scale 1, so a placement coordinate can be used directly as a pixel index.
  return ui::Render(
      [colour, direction](ui::Context& c) {
        ui::Box(c).Absolute().Left(0).Top(0).Size(100, 300).Draw([=](ui::Painter& p, ui::Rect r) {
          paintTrayPen(p, artBallpoint, direction, r.X, r.Y, r.W, r.H, 12, colour);
        });
      },
      100, 300, 1, {.Text = &ui::testing::fakeText()});
}

TEST(Art, PenColourPartsAndTransparentPens) {
  // Box, extension and scale must equal those used by the ballpoint helper, or the sample points
  // below miss the parts they are meant to hit.
  const trayPenPlace at = placeTrayPen(artBallpoint, 0, 0, 0, 100, 300, 12, 1);
  const int64_t x = int64_t(at.drawing.X + at.drawing.W / 2);
  const int64_t tip = int64_t(at.drawing.Y + at.drawing.H * 0.08f);
  const int64_t band = int64_t(at.drawing.Y + at.drawing.H * 166.0f / 314);
  const int64_t barrel = int64_t(at.drawing.Y + at.drawing.H * 0.8f);
  const ui::RGBAImage red = ballpoint(ui::RGB(255, 0, 0));
  EXPECT_EQ(red.At(x, tip), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(red.At(x, band), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  const auto grey = red.At(x, barrel);
  EXPECT_GT(grey[0], 200);
  EXPECT_EQ(grey[0], grey[1]) << "the barrel is grey";
  // Only the alpha differs from the red pen, so a changed pixel can have no other cause.
  const ui::RGBAImage clear = ballpoint(ui::RGBA(255, 0, 0, 0));
  EXPECT_NE(clear.At(x, band), red.At(x, band)) << "a transparent pen hides its ink parts";
  EXPECT_EQ(clear.At(x, barrel), grey) << "and still draws the grey parts";
  const ui::RGBAImage odd = ballpoint(ui::RGB(255, 0, 0), 5);
  EXPECT_EQ(odd.Pix, red.Pix) << "an unknown direction paints as 0";
}

}  // namespace
}  // namespace plenith::ink
