/*
 * Exercises the helpers that sort a path's segments into tiles, each on hand-made segments whose
 * whole result is compared, so an extra tile, crossing or edge fails as surely as a missing one.
 * The marker, the collector and the walk are called directly and append to a container that the
 * test owns. The last test goes through Path from several threads and then reads the shared
 * install counters.
 */
#include "vexo/ui/paint/path_tiles.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>

namespace vexo::ui {

using namespace detail;
namespace {

constexpr double P = double(kTilePitch);

// The marked tiles of a 4 x 4 grid, one string per row, 'x' for a marked tile.
std::vector<std::string> marked(double x0, double y0, double x1, double y1, double pad, int64_t r0 = 0,
                                int64_t c0 = 0) {
  std::vector<bool> reached(16, false);
  // The ranges are half open and the flags are row-major relative to r0 and c0. With r0 = c0 = 1,
  // tile (1, 1) lands at index 0, which is what the last case below expects.
  tileMarker{pad, r0, r0 + 4, c0, c0 + 4, &reached}(x0, y0, x1, y1);
  std::vector<std::string> rows;
  for (size_t i = 0; i < 4; i++) {
    std::string r;
    for (size_t j = 0; j < 4; j++) r += reached[i * 4 + j] ? 'x' : '.';
    rows.push_back(r);
  }
  return rows;
}

TEST(PathTiles, TheMarkerMarksTheTilesWithinThePadOfASegment) {
  // The pad decides the near misses. With a pad of 2, a line at P + 1 reaches up to P - 1 and
  // marks row 0 too, while one at P + 3 stops at P + 1 and stays in row 1.
  struct Case {
    const char* name;
    double x0, y0, x1, y1, pad;
    std::vector<std::string> want;
    int64_t r0 = 0, c0 = 0;
  } cases[] = {
      {"horizontal inside its row band", 100, 700, 1400, 700, 2, {"....", "xxx.", "....", "...."}},
      {"horizontal within the pad of the band below", 100, P + 1, 1400, P + 1, 2, {"xxx.", "xxx.", "....", "...."}},
      {"horizontal beyond the pad", 100, P + 3, 1400, P + 3, 2, {"....", "xxx.", "....", "...."}},
      {"vertical on a column edge", 2 * P, 100, 2 * P, 600, 2, {".xx.", ".xx.", "....", "...."}},
      {"vertical on a column edge, no pad", 2 * P, 100, 2 * P, 400, 0, {"..x.", "....", "....", "...."}},
      // Each row band takes only the part of the segment inside it, not the whole segment.
      {"diagonal", 10, 10, 4 * P - 10, 4 * P - 10, 2, {"xx..", "xxx.", ".xxx", "..xx"}},
      {"diagonal, drawn backwards", 4 * P - 10, 4 * P - 10, 10, 10, 2, {"xx..", "xxx.", ".xxx", "..xx"}},
      {"wider pad of a stroke", 300, 300, 300, 300, 300, {"xx..", "xx..", "....", "...."}},
      {"outside the considered tiles", -900, -900, -600, -600, 2, {"....", "....", "....", "...."}},
      {"past the last row and column", 4 * P + 10, 100, 6 * P, 5 * P, 2, {"....", "....", "....", "...."}},
      {"considered tiles not at the origin", P + 10, P + 10, P + 20, P + 20, 2, {"x...", "....", "....", "...."}, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(marked(c.x0, c.y0, c.x1, c.y1, c.pad, c.r0, c.c0), c.want) << c.name;
}

TEST(PathTiles, TheCollectorRecordsWhereSegmentsCrossTheLine) {
  using C = std::vector<std::tuple<float, int>>;
  // A point on the line counts as above it, so two segments that meet there on the way down give
  // one crossing, not two or none. The falling case crosses at x = 8 * 10.5 / 21 = 4. Cases
  // without a want expect no crossing.
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
    C want;
  } cases[] = {
      {"falling", 0, 0, 8, 21, {{4, 1}}},
      {"rising", 8, 21, 0, 0, {{4, -1}}},
      {"from the line down", 3, 10.5, 3, 20, {{3, 1}}},
      {"from below up to the line", 3, 20, 3, 10.5, {{3, -1}}},
      {"from the line up", 3, 10.5, 3, 0, {}},
      {"from above down to the line", 3, 0, 3, 10.5, {}},
      {"along the line", 0, 10.5, 9, 10.5, {}},
      {"above the line", 0, 0, 9, 10},
      {"below the line", 0, 11, 9, 30},
  };
  for (const Case& c : cases) {
    std::vector<pathCrossing> cross;
    crossingCollector{10.5, &cross}(c.x0, c.y0, c.x1, c.y1);
    C got;
    for (const pathCrossing& x : cross) got.emplace_back(x.x, x.dir);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(PathTiles, TheWalkClosesFillsAndClosedStrokesOnly) {
  flatPath f;
  f.pts = {{10, 10}, {20, 10}, {20, 30}, {5, 5}, {6, 6}, {7, 5}};
  // The argument is the index of the contour's first point: points 0 to 2 form the open one,
  // points 3 to 5 the closed one.
  f.end(0, false);
  f.end(3, true);
  using S = std::vector<std::array<double, 4>>;
  auto walk = [&](float hw) {
    S got;
    walkEdges(f, 5, 5, hw, [&](double a, double b, double c, double d) { got.push_back({a, b, c, d}); });
    return got;
  };
  // Edges come out relative to the origin (5, 5), so (10, 10) becomes (5, 5). The closed contour
  // has its return edge in both walks.
  const S open = {{5, 5, 15, 5}, {15, 5, 15, 25}}, closed = {{0, 0, 1, 1}, {1, 1, 2, 0}, {2, 0, 0, 0}};
  S stroke = open, fill = open;
  stroke.insert(stroke.end(), closed.begin(), closed.end());
  // A half width of 0 means a fill, which also joins the open contour's last point to its first.
  fill.push_back({15, 25, 5, 5});
  fill.insert(fill.end(), closed.begin(), closed.end());
  EXPECT_EQ(walk(1.5f), stroke);
  EXPECT_EQ(walk(0), fill);
}

// Many paths asking for dashes and mitres at once, in threads, install each routine once.
TEST(PathTiles, RoutinesAreInstalledOnceOnFirstUse) {
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; i++)
    ts.emplace_back([] {
      Path p;
      p.Dash(0, {2, 1}).Join(MiterJoin);
    });
  for (std::thread& t : ts) t.join();
  pathRoutines& r = routines();
  // Eight threads race for the first use, so a count of 1 shows that the losers did not install
  // again.
  EXPECT_EQ(r.dashInstalls.load(), 1);
  EXPECT_EQ(r.mitreInstalls.load(), 1);
  EXPECT_NE(r.dash.load(), nullptr);
  EXPECT_NE(r.snapDash.load(), nullptr);
  EXPECT_NE(r.mitreReach.load(), nullptr);
}

}  // namespace
}  // namespace vexo::ui
