// Wide colours: quantising, the sRGB fallback (checked against the colorjs.io expectations
// committed beside the gamut package), mixing, and the scene's wide-colour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "vexo/base/source_path.h"
#include "vexo/internal/gamut/gamut.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(WideColor, FromFloats) {
  struct {
    float r, g, b;
    Color want;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, RGB(128, 128, 128)},
      {1.0019f, 0, 0, RGB(255, 0, 0)},  // quantises to 1 + 1/512: still sRGB
      {-0.0019f, 0.25f, 1, RGB(0, 64, 255)},
      {nan, 0, 0, RGB(0, 0, 0)},
      {0, inf, 0, RGB(0, 0, 0)},
      {0, 0, -inf, RGB(0, 0, 0)},
  };
  for (auto& c : cases) EXPECT_EQ(fromWide(c.r, c.g, c.b), c.want) << c.r << " " << c.g << " " << c.b;

  Color red = fromWide(1.1f, 0, 0);
  EXPECT_EQ(red.wide, (wideRGB{{9011, 0, 0}}));
  EXPECT_EQ(red.A, 255);
  EXPECT_EQ(fromWide(5, 0, -5).wide, (wideRGB{{32767, 0, -32767}}));
  EXPECT_EQ(toWide(-0.5f / 8192), -1);  // halves away from zero
  EXPECT_EQ(toWide(0.5f / 8192), 1);
}

// Every colour of the oracle's table that lies outside sRGB but within the wide range: its
// fallback bytes are the oracle's CSS gamut mapping, up to the quantisation of the wide part.
TEST(WideColor, FallbackAgreesWithTheOracle) {
  std::ifstream in(base::SourcePath("vexo/internal/gamut/testdata/gamut_expectations.txt"));
  ASSERT_TRUE(in) << "expectations missing";
  std::string line;
  int checked = 0, stepped = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    double v[9];
    for (double& x : v) f >> x;
    // v[3..5]: the linear sRGB of the OKLCh colour; v[6..8]: its mapping into sRGB, encoded.
    float enc[3];
    bool outside = false, representable = true;
    for (int i = 0; i < 3; ++i) {
      enc[i] = float(gamut::Encode(v[3 + i]));
      outside = outside || enc[i] < -0.01f || enc[i] > 1.01f;
      representable = representable && std::fabs(enc[i]) < 3.9f;
    }
    // At the ends the mapping answers white or black outright; quantising may cross them.
    if (!outside || !representable || v[0] > 0.999 || v[0] < 0.001) continue;
    Color c = fromWide(enc[0], enc[1], enc[2]);
    ASSERT_TRUE(c.wide.ok()) << line;
    // Compared perceptually: the distance in OKLab between the two sRGB colours.
    gamut::Triple g = gamut::Oklab(gamut::Decode(c.R / 255.0), gamut::Decode(c.G / 255.0),
                                   gamut::Decode(c.B / 255.0));
    auto byte = [](double e) { return std::floor(std::clamp(e, 0.0, 1.0) * 255 + 0.5) / 255; };
    gamut::Triple w = gamut::Oklab(gamut::Decode(byte(v[6])), gamut::Decode(byte(v[7])),
                                   gamut::Decode(byte(v[8])));
    double dE = std::hypot(g[0] - w[0], g[1] - w[1], g[2] - w[2]);
    double bytes = 0;
    const uint8_t got[3] = {c.R, c.G, c.B};
    for (int i = 0; i < 3; ++i) bytes = std::max(bytes, std::fabs(got[i] - byte(v[6 + i]) * 255));
    EXPECT_LT(dE, 0.1) << line;
    // The mapping's search branches on small margins, and the wide part is quantised to
    // 1/8192: a colour near such a margin may land a step away, but rarely. Near black one
    // byte is a large distance in OKLab, so a byte either way counts as agreeing.
    if (bytes > 1 && dE > 0.02) ++stepped;
    ++checked;
  }
  EXPECT_GT(checked, 1000);
  EXPECT_LT(stepped * 50, checked) << stepped << " of " << checked;
}

TEST(WideColor, Mixing) {
  Color w = fromWide(1.2f, -0.1f, 0.3f);
  for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) EXPECT_EQ(mixWide(t, w, w).wide, w.wide) << t;
  // Halfway to a plain colour lands back inside sRGB and loses the wide part.
  Color inside = mixWide(0.5f, fromWide(1.1f, 0.5f, 0.5f), RGB(0, 128, 128));
  EXPECT_FALSE(inside.wide.ok());
  // Mix keeps the wide part and mixes the alpha.
  Color m = w.Alpha(1).Mix(RGBA(255, 0, 0, 0), 0.5f);
  EXPECT_TRUE(m.wide.ok());
  EXPECT_EQ(m.A, 128);
  EXPECT_EQ(w.SRGB().wide, wideRGB{});
  Color p3 = DisplayP3(1, 0, 0);
  EXPECT_TRUE(p3.wide.ok());
  EXPECT_EQ(DisplayP3(0.5f, 0.5f, 0.5f).wide, wideRGB{});
}

TEST(WideColor, SceneTable) {
  Headless host;
  engine e{[](Context&) {}, &host, &text::Shared()};
  scene::Scene sc;
  Painter& p = e.painter;
  p.reset(&e, &sc, 1, 100, 100);
  Color a = fromWide(1.2f, 0, 0), b = fromWide(0, 1.3f, 0), plain = RGB(1, 2, 3);
  EXPECT_EQ(p.wide(&plain, &plain, &plain), 0);
  EXPECT_EQ(p.wide(&a, nullptr, nullptr), 1);
  EXPECT_EQ(p.wide(&a, nullptr, nullptr), 1);  // the same entry again
  EXPECT_EQ(p.wide(&b, nullptr, nullptr), 2);
  EXPECT_EQ(p.wide(&plain, nullptr, &b), 3);
  EXPECT_EQ(sc.Wide[2].Set, scene::WideBorder);
  Color clear = a;
  clear.A = 0;
  EXPECT_EQ(p.wide(&clear, nullptr, nullptr), 0);
  EXPECT_EQ(p.glyphWide(clear), 0);
  EXPECT_EQ(p.glyphWide(a), 4);
  EXPECT_EQ(sc.Wide[3].Color[0], 9830 / 8192.0f);
  // A full table gives 0: the op shows its 8-bit fallback.
  sc.Wide.resize(0xFFFF);
  EXPECT_EQ(p.wide(&a, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace vexo::ui
