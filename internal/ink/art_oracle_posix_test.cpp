// The pen drawings as librsvg draws them: each drawing written out as SVG from the same command
// tables (a white button, the clip, the drawing under the placement's transform, gradients in
// drawing units) by this test when PLENITH_PENART_SVG names a folder, rendered to PNG by
// tools/penart-oracle/generate.sh and committed; our painter must match the PNGs within the
// tolerance of the SVG renderer's icon comparison.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/ink/art.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/headless.h"

namespace plenith::ink {
namespace {

namespace ui = vexo::ui;

// Both renderings use this colour, and it is baked into the committed PNGs: changing it means
// generating them again.
constexpr ui::Color kOraclePen = ui::RGB(0xe0, 0x31, 0x31);

// The button is 34 by 62 for an upright pen and 62 by 28 for a sideways one, times size. name() is
// also the file name, with the sign of the direction kept: "marker--1-2".
struct artCase {
  int tool, direction, size;  // size: 1, 2 or 3 times the tray button
  std::string name() const { return fmt::format("{}-{}-{}", penArts()[size_t(tool)].name, direction, size); }
  bool vertical() const { return direction == 1 || direction == -1; }
  float w() const { return float(size) * (vertical() ? 62 : 34); }
  float h() const { return float(size) * (vertical() ? 28 : 62); }
};

// Six tools, four directions and three sizes make 72 cases.
std::vector<artCase> artCases() {
  std::vector<artCase> out;
  for (int tool = 0; tool < 6; ++tool) {
    for (int dir : {0, 2, 1, -1}) {
      for (int size : {1, 2, 3}) out.push_back({tool, dir, size});
    }
  }
  return out;
}

// Leaves out the alpha, which the paint lambda writes as a separate opacity attribute.
std::string hexOf(ui::Color c) { return fmt::format("#{:02x}{:02x}{:02x}", c.R, c.G, c.B); }

// The drawing's placement as an SVG matrix, mapping drawing units into the button.
std::string placement(const penArtDrawing& d, const trayPenPlace& at) {
  // After the swap W is the length along the pen and H its thickness, as in buildPenArt.
  float W = at.drawing.W, H = at.drawing.H;
  if (at.direction != 1 && at.direction != -1) std::swap(W, H);
  const float hx = H / d.width, ly = W / d.height, X = at.drawing.X, Y = at.drawing.Y;
  // a = hx·(px − minX), b = ly·(py − minY); the direction picks the axes.
  float A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
  // The values of a and b at drawing point (0, 0), which supply the constant terms of the matrix.
  const float ax = -hx * d.minX, by = -ly * d.minY;
  // SVG computes x = A·px + C·py + E and y = B·px + D·py + F. For direction 1 the tip's corner
  // (minX, minY) gives x = W + X and y = Y, the right end of the rectangle. The matrix is written
  // out apart from buildPenArt's map, so a slip in either one shows as a shifted picture.
  switch (at.direction) {
    case -1: A = 0, B = -hx, C = ly, D = 0, E = by + X, F = H - ax + Y; break;
    case 1: A = 0, B = hx, C = -ly, D = 0, E = W - by + X, F = ax + Y; break;
    case 2: A = -hx, B = 0, C = 0, D = -ly, E = H - ax + X, F = W - by + Y; break;
    default: A = hx, B = 0, C = 0, D = ly, E = ax + X, F = by + Y; break;
  }
  return fmt::format("matrix({} {} {} {} {} {})", A, B, C, D, E, F);
}

std::string penArtSVG(const artCase& k) {
  const penArtDrawing& d = penArts()[size_t(k.tool)];
  // Origin, extension 12 and scale 1 must equal what ours() paints with, or the two pictures show
  // different placements.
  const trayPenPlace at = placeTrayPen(k.tool, k.direction, 0, 0, k.w(), k.h(), 12, 1);
  std::string s = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\">\n"
      "<rect width=\"{0}\" height=\"{1}\" fill=\"#ffffff\"/>\n<defs>\n"
      "<clipPath id=\"c\"><rect x=\"{2}\" y=\"{3}\" width=\"{4}\" height=\"{5}\"/></clipPath>\n",
      k.w(), k.h(), at.clip.X, at.clip.Y, at.clip.W, at.clip.H);
  // Ids use the part's index, leaving gaps for parts without a gradient; the fill below refers to
  // them by the same index.
  for (size_t i = 0; i < d.parts.size(); ++i) {
    const penArtGradient* g = d.parts[i].gradient;
    if (!g) continue;
    s += fmt::format("<linearGradient id=\"g{}\" gradientUnits=\"userSpaceOnUse\" x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\">",
                     i, g->x1, g->y1, g->x2, g->y2);
    for (const ui::GradientStop& st : g->stops) {
      s += fmt::format("<stop offset=\"{}\" stop-color=\"{}\"/>", st.At, hexOf(st.Color));
    }
    s += "</linearGradient>\n";
  }
  s += fmt::format("</defs>\n<g clip-path=\"url(#c)\"><g transform=\"{}\">\n", placement(d, at));
  auto paint = [](const penArtPaint& p, float opacity, const char* what) {
    // Going through resolve gives the SVG the same alpha, rounded to a byte, that our painter
    // uses.
    const ui::Color c = p.resolve(kOraclePen, opacity);
    if (c.A == 0) return fmt::format("{}=\"none\"", what);
    return fmt::format("{}=\"{}\" {}-opacity=\"{}\"", what, hexOf(c), what, c.A / 255.0);
  };
  for (size_t i = 0; i < d.parts.size(); ++i) {
    const penArtShape& part = d.parts[i];
    std::string path;
    for (const penArtCommand& c : part.commands) {
      // The point counts must match those of outline(), which filled the commands.
      const int n = c.op == 'Q' ? 2 : c.op == 'C' ? 3 : c.op == 'Z' ? 0 : 1;
      path += c.op;
      for (int j = 0; j < n; ++j) path += fmt::format(" {},{}", c.p[size_t(j)].X, c.p[size_t(j)].Y);
      path += ' ';
    }
    const std::string fill = part.gradient ? fmt::format("fill=\"url(#g{})\"", i)
                                           : paint(part.fill, part.fillOpacity, "fill");
    // The width is in drawing units and scaled by the matrix, so unequal scales thicken a stroke
    // differently along each axis, while our painter uses one mean width. That difference has to
    // fit in the tolerance. The join is fixed as miter because no drawing sets another.
    s += fmt::format(
        "<path d=\"{}\" {} {} stroke-width=\"{}\" stroke-linecap=\"{}\" stroke-linejoin=\"miter\"/>\n",
        path, fill, paint(part.stroke, part.strokeOpacity, "stroke"), part.strokeWidth,
        part.cap == ui::RoundCap ? "round" : "butt");
  }
  return s + "</g></g>\n</svg>\n";
}

// Paints through paintTrayPen itself, so placement, cache and clipping are compared too, on the
// same white ground as the SVG.
ui::RGBAImage ours(const artCase& k) {
  return ui::Render(
      [&k](ui::Context& c) {
        ui::Box(c).Absolute().Left(0).Top(0).Size(k.w(), k.h()).Background(ui::RGB(255, 255, 255))
            .Draw([&k](ui::Painter& p, ui::Rect r) {
              paintTrayPen(p, k.tool, k.direction, r.X, r.Y, r.W, r.H, 12, kOraclePen);
            });
      },
      int64_t(k.w()), int64_t(k.h()), 1, {.Text = &ui::testing::fakeText()});
}

TEST(ArtOracle, MatchesLibrsvg) {
  // With the variable set the test only writes the SVG files and reports itself skipped; nothing
  // is compared in that run.
  if (const char* dir = std::getenv("PLENITH_PENART_SVG")) {
    for (const artCase& k : artCases()) {
      std::ofstream(std::string(dir) + "/" + k.name() + ".svg") << penArtSVG(k);
    }
    GTEST_SKIP() << "SVG written to " << dir;
  }
  double worstMean = 0;
  int worstPixel = 0;
  for (const artCase& k : artCases()) {
    SCOPED_TRACE(k.name());
    std::ifstream f(vexo::base::SourcePath("internal/ink/testdata/penart/" + k.name() + ".png"),
                    std::ios::binary);
    ASSERT_TRUE(f) << "testdata missing: run tools/penart-oracle/generate.sh";
    std::stringstream bytes;
    bytes << f.rdbuf();
    auto ref = vexo::image::DecodePNG(bytes.str());
    ASSERT_TRUE(ref) << ref.error().Message();
    const ui::RGBAImage img = ours(k);
    // The sizes must agree before the loop, because the reference is indexed with our image's
    // coordinates.
    ASSERT_EQ(ref->Width, img.W);
    ASSERT_EQ(ref->Height, img.H);
    double sum = 0;
    int most = 0;
    for (int64_t y = 0; y < img.H; ++y) {
      for (int64_t x = 0; x < img.W; ++x) {
        const auto a = img.At(x, y);
        // Four bytes to a pixel, row after row: x 3, y 2 in a width of 34 starts at (2 * 34 + 3) *
        // 4 = 284.
        const uint8_t* b = &ref->Pix[size_t((y * ref->Width + x) * 4)];
        int m = 0;
        // A pixel's difference is that of its worst colour channel; alpha is left out.
        for (size_t c = 0; c < 3; ++c) m = std::max(m, std::abs(int(a[c]) - int(b[c])));
        most = std::max(most, m);
        sum += m;
      }
    }
    // The white ground counts in the mean and dilutes it, so a small misplaced part may show only
    // in the worst pixel; hence two bounds.
    const double mean = sum / double(img.W * img.H);
    worstMean = std::max(worstMean, mean);
    // These checks do not stop the loop, so one run names each case that fails and the line
    // printed at the end covers them all.
    worstPixel = std::max(worstPixel, most);
    // The icon comparison's bounds: anti-aliased edges differ, a misplaced part does not pass.
    EXPECT_LE(mean, 3.6);
    EXPECT_LE(most, 64);
  }
  std::printf("pen artwork against librsvg: worst mean %.2f, worst pixel %d\n", worstMean, worstPixel);
}

}  // namespace
}  // namespace plenith::ink
