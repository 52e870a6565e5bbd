// The ellipse fit of held-shape recognition against OpenCV's fitEllipse on the same 97
// samples of noisy ellipses. The answers were computed once by tools/ellipse-oracle and are
// read from testdata.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "internal/ink/straight.h"
#include "vexo/base/source_path.h"

namespace plenith::ink {
namespace {

// The direction of an axis in degrees, in [0, 180).
double axisDegrees(double deg) {
  deg = std::fmod(deg, 180);
  return deg < 0 ? deg + 180 : deg;
}
double angleGap(double a, double b) {
  const double d = std::abs(axisDegrees(a) - axisDegrees(b));
  return std::min(d, 180 - d);
}

TEST(EllipseOracle, MatchesOpenCV) {
  std::ifstream f(vexo::base::SourcePath("internal/ink/testdata/ellipse-oracle.txt"));
  ASSERT_TRUE(f) << "testdata missing";
  std::string line;
  int cases = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    double cx, cy, w, h, angle, dx, dy, da, db, dangle;
    in >> cx >> cy >> w >> h >> angle >> dx >> dy >> da >> db >> dangle;
    std::vector<inkVec> samples;
    double x, y;
    while (in >> x >> y) samples.push_back({x, y});
    ASSERT_EQ(samples.size(), 97u);
    ++cases;
    SCOPED_TRACE(cases);
    const inkGeometry g = fitInkEllipse(samples, 1);
    ASSERT_EQ(g.kind, inkShapeEllipse);
    // OpenCV: full axes, the angle that of the first (w) axis.
    const double major = std::max(w, h) / 2, minor = std::min(w, h) / 2;
    const double majorAngle = w >= h ? angle : angle + 90;
    const double ours = std::max(g.half.X, g.half.Y), oursMinor = std::min(g.half.X, g.half.Y);
    const double oursAngle = std::atan2(g.axis.Y, g.axis.X) * 180 / std::numbers::pi +
                             (g.half.X >= g.half.Y ? 0 : 90);
    EXPECT_LT(inkDistance(g.center, {cx, cy}), 0.02 * major);
    EXPECT_NEAR(ours, major, 0.03 * major);
    EXPECT_NEAR(oursMinor, minor, 0.04 * major);
    // Nine angles 6° apart around the principal axis: within half a step and the noise.
    EXPECT_LT(angleGap(oursAngle, majorAngle), 4);
  }
  EXPECT_EQ(cases, 40);
}

}  // namespace
}  // namespace plenith::ink
