#include "vexo/internal/gamut/gamut.h"
#include "vexo/base/source_path.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace vexo::gamut {
namespace {

TEST(Transfer, OddSymmetricAndInverse) {
  EXPECT_DOUBLE_EQ(Decode(-0.5), -Decode(0.5));
  EXPECT_DOUBLE_EQ(Encode(-0.5), -Encode(0.5));
  for (double x = -2; x <= 2; x += 0.001) EXPECT_NEAR(Encode(Decode(x)), x, 1e-12) << x;
  EXPECT_DOUBLE_EQ(Decode(0.04045), 0.04045 / 12.92);
}

TEST(Oklch, HueStaysInRange) {
  EXPECT_GT(Oklch(0.5, 0.1, -1e-6)[2], 359.99);
  EXPECT_LT(Oklch(0.5, 0.1, -1e-6)[2], 360);
  // Rounds to 360 when added naively; the hue must still lie in [0, 360).
  double h = Oklch(0.5, 0.1, -1e-20)[2];
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 360);
  Triple lab = FromOklch(0.5, 0.2, 90);
  EXPECT_NEAR(lab[1], 0, 1e-15);
  EXPECT_NEAR(lab[2], 0.2, 1e-15);
}

TEST(Map, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // White and black ends, whatever the chroma.
  for (int space : {SRGB, DisplayP3, 7}) {
    EXPECT_EQ(Map(space, 1, 0.4, 30), (Triple{1, 1, 1}));
    EXPECT_EQ(Map(space, 1.5, 0, 0), (Triple{1, 1, 1}));
    EXPECT_EQ(Map(space, 0, 0.4, 30), (Triple{0, 0, 0}));
    EXPECT_EQ(Map(space, nan, 0.1, 30), (Triple{0, 0, 0}));
  }
  // A chroma above 1 counts as 1, a hue that is not finite as 0, a NaN chroma as 0.
  EXPECT_EQ(Map(SRGB, 0.6, 5, 40), Map(SRGB, 0.6, 1, 40));
  EXPECT_EQ(Map(SRGB, 0.6, 0.3, nan), Map(SRGB, 0.6, 0.3, 0));
  EXPECT_EQ(Map(SRGB, 0.6, 0.3, inf), Map(SRGB, 0.6, 0.3, 0));
  EXPECT_EQ(Map(SRGB, 0.6, nan, 40), Map(SRGB, 0.6, 0, 40));
  // Any other space behaves like sRGB.
  EXPECT_EQ(Map(3, 0.7, 0.3, 140), Map(SRGB, 0.7, 0.3, 140));
}

TEST(Map, InGamutIsClampedOnly) {
  // Mid grey lies inside: only clamping, no search.
  Triple lab = Oklab(0.2, 0.3, 0.4);
  Triple lch = Oklch(lab[0], lab[1], lab[2]);
  Triple rgb = Map(SRGB, lch[0], lch[1], lch[2]);
  EXPECT_NEAR(rgb[0], 0.2, 1e-6);
  EXPECT_NEAR(rgb[1], 0.3, 1e-6);
  EXPECT_NEAR(rgb[2], 0.4, 1e-6);
  // A hair outside the cube is clamped, not searched.
  lab = Oklab(1.000005, 0.5, 0.5);
  lch = Oklch(lab[0], lab[1], lab[2]);
  rgb = Map(SRGB, lch[0], lch[1], lch[2]);
  EXPECT_EQ(rgb[0], 1);
  EXPECT_NEAR(rgb[1], 0.5, 1e-6);
}

TEST(Map, NearGamutIsClipped) {
  // Slightly beyond sRGB: the clipped colour is within the JND and comes back as is.
  Triple lab = Oklab(1.01, 0.5, 0.2);
  Triple lch = Oklch(lab[0], lab[1], lab[2]);
  Triple rgb = Map(SRGB, lch[0], lch[1], lch[2]);
  EXPECT_EQ(rgb[0], 1);
  EXPECT_NEAR(rgb[1], 0.5, 1e-6);
  EXPECT_NEAR(rgb[2], 0.2, 1e-6);
  // Far out: the result is in the cube and keeps the lightness and hue roughly.
  rgb = Map(SRGB, 0.7, 0.4, 150);
  Triple back = Oklab(rgb[0], rgb[1], rgb[2]);
  Triple backLch = Oklch(back[0], back[1], back[2]);
  EXPECT_TRUE(detail::within(rgb));
  EXPECT_NEAR(backLch[0], 0.7, 0.02);
  EXPECT_NEAR(backLch[2], 150, 3);
  EXPECT_LT(backLch[1], 0.4);
}

TEST(P3, MatricesAreInverse) {
  Triple p3 = LinearSRGBToP3(0.2, 0.5, 0.9);
  Triple s = LinearP3ToSRGB(p3[0], p3[1], p3[2]);
  EXPECT_NEAR(s[0], 0.2, 1e-6);
  EXPECT_NEAR(s[1], 0.5, 1e-6);
  EXPECT_NEAR(s[2], 0.9, 1e-6);
}

// Compares against the expectations written by tools/gamut-oracle from an outside
// implementation of the same conversions and the same mapping.
TEST(Oracle, MatchesReference) {
  const std::string path = base::SourcePath("vexo/internal/gamut/testdata/gamut_expectations.txt");
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing " << path;
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line.rfind("# colorjs.io ", 0), 0u) << line;
  constexpr double tol = 1e-4;
  int64_t count = 0;
  int64_t failures = 0;
  // The search branches on small margins: our gamut test allows 0.00001 beyond the cube where
  // the reference allows nothing (which matters near black), and our P3 matrices have seven
  // decimals where the reference derives its own. Either can move where the search stops by
  // a step on a handful of colours; those may differ a little more, and must stay rare.
  int64_t steps = 0;
  auto fail = [&](const std::string& what) {
    if (++failures <= 10) ADD_FAILURE() << what;
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    double v[20];
    for (double& x : v) fields >> x;
    ASSERT_FALSE(fields.fail()) << line;
    ++count;
    double L = v[0], C = v[1], h = v[2];
    auto diff = [](const Triple& got, const double* want) {
      double d = 0;
      for (int i = 0; i < 3; ++i) d = std::max(d, std::fabs(got[i] - want[i]));
      return d;
    };
    Triple lab = FromOklch(L, C, h);
    if (diff(LinearSRGB(lab[0], lab[1], lab[2]), v + 3) > tol) fail("linear sRGB of " + line);

    // The reference gives encoded values; Map answers linear ones. Near black the encoding
    // magnifies differences twelvefold, so compare where Map answers.
    double want[6];
    for (int i = 0; i < 6; ++i) want[i] = Decode(v[6 + i]);
    for (int space : {SRGB, DisplayP3}) {
      double d = diff(Map(space, L, C, h), want + 3 * space);
      if (d > tol && d < 5 * tol) {
        ++steps;
      } else if (d > tol) {
        fail(std::string(space == SRGB ? "srgb" : "p3") + " map of " + line);
      }
    }

    Triple ok = Oklab(v[12], v[13], v[14]);
    if (diff(ok, v + 15) > tol) fail("OKLab of " + line);
    Triple lch = Oklch(ok[0], ok[1], ok[2]);
    double dh = std::fabs(lch[2] - v[19]);
    dh = std::min(dh, 360 - dh);
    // The hue's tolerance is an arc length: a nearly grey colour has an unstable hue.
    if (std::fabs(lch[1] - v[18]) > tol || dh * lch[1] * std::numbers::pi / 180 > tol) {
      fail("OKLCh of " + line);
    }
  }
  EXPECT_EQ(count, 10000);
  EXPECT_EQ(failures, 0);
  EXPECT_LE(steps, 5);
}

}  // namespace
}  // namespace vexo::gamut
