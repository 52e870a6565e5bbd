// The font reader against HarfBuzz and FreeType: every MATH value, advance and mapped character
// of every glyph, the bounds and points of every outline (every sixteenth glyph's point by
// point, all of them by a signature of their points in whole units), for the math fonts Debian
// ships and the font in the program's resources. Expectations come from
// tools/texmath-oracle/make.sh.
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/texmath/font.h"

namespace vexo::texmath {
namespace {

std::string gunzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::string out;
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  gzclose(f);
  return out;
}

// FreeType's points of one glyph: per contour, x, y in 26.6 and whether on the curve.
using Contours = std::vector<std::vector<std::array<int64_t, 3>>>;

int64_t to266(double v) { return std::llround(v * 64); }

// Our outline as FreeType lays it out: a point per end and control point, a contour's last
// point left out when it lands on its first.
Contours asFreeType(const Outline& o) {
  Contours out;
  for (const PathCmd& c : o) {
    if (c.Kind == PathCmd::Move) {
      out.emplace_back();
    } else if (c.Kind == PathCmd::Cubic) {
      out.back().push_back({to266(c.X1), to266(c.Y1), 2});
      out.back().push_back({to266(c.X2), to266(c.Y2), 2});
    }
    out.back().push_back({to266(c.X), to266(c.Y), 1});
  }
  for (auto& c : out) {
    if (c.size() > 1 && c.back()[0] == c.front()[0] && c.back()[1] == c.front()[1]) c.pop_back();
  }
  return out;
}

// Points agree within one 64th of a unit: FreeType rounds its fixed-point sums.
bool near(const Contours& a, const Contours& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t k = 0; k < a[i].size(); ++k) {
      if (std::abs(a[i][k][0] - b[i][k][0]) > 1 || std::abs(a[i][k][1] - b[i][k][1]) > 1 ||
          a[i][k][2] != b[i][k][2]) {
        return false;
      }
    }
  }
  return true;
}

// What the oracle's "sig" records: FNV-1a over each contour's points rounded to whole units, so
// that FreeType's rounding within a 64th of a unit leaves it unchanged. Keep in step with
// tools/texmath-oracle/otf_oracle.cpp.
uint64_t signature(const Contours& contours) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&](int64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ uint8_t(uint64_t(v) >> (8 * i))) * 1099511628211ull;
  };
  for (const auto& c : contours) {
    add(-1);
    for (const auto& p : c) add((p[0] + 32) >> 6), add((p[1] + 32) >> 6), add(p[2]);
  }
  return h;
}

bool within1(const std::array<int64_t, 4>& a, const std::array<int64_t, 4>& b) {
  for (size_t i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > 1) return false;
  }
  return true;
}

Box sampledBounds(const Outline& o) {
  Box b{1e9, 1e9, -1e9, -1e9};
  double x = 0, y = 0;
  auto add = [&](double px, double py) {
    b.XMin = std::min(b.XMin, px), b.YMin = std::min(b.YMin, py);
    b.XMax = std::max(b.XMax, px), b.YMax = std::max(b.YMax, py);
  };
  for (const PathCmd& c : o) {
    if (c.Kind == PathCmd::Cubic) {
      for (int i = 1; i < 4096; ++i) {
        double t = i / 4096.0, u = 1 - t;
        add(u * u * u * x + 3 * u * u * t * c.X1 + 3 * u * t * t * c.X2 + t * t * t * c.X,
            u * u * u * y + 3 * u * u * t * c.Y1 + 3 * u * t * t * c.Y2 + t * t * t * c.Y);
      }
    }
    add(c.X, c.Y);
    x = c.X, y = c.Y;
  }
  return b;
}

void checkAgainst(const Font& f, const std::string& expectations) {
  std::istringstream in(expectations);
  std::string line;
  std::vector<int> italic(f.NumGlyphs()), accent(f.NumGlyphs(), INT32_MIN);
  std::vector<bool> ext(f.NumGlyphs());
  std::vector<std::pair<char32_t, GlyphID>> cmap;
  int kernTables = 0;
  int inked = 0, signatures = 0;  // glyphs with bounds, and with their points' signature
  std::set<std::pair<int, bool>> constructions;
  while (std::getline(in, line)) {
    std::istringstream r(line);
    std::string kind;
    r >> kind;
    SCOPED_TRACE(line.substr(0, 80));
    if (kind == "upem") {
      int v;
      r >> v;
      EXPECT_EQ(f.Metrics().UnitsPerEm, v);
    } else if (kind == "glyphs") {
      int v;
      r >> v;
      ASSERT_EQ(f.NumGlyphs(), v);
    } else if (kind == "xheight" || kind == "capheight") {
      int v;
      r >> v;
      EXPECT_EQ(kind == "xheight" ? f.Metrics().XHeight : f.Metrics().CapHeight, v);
    } else if (kind == "const") {
      int i, v;
      r >> i >> v;
      EXPECT_EQ(f.Constant(MathConstant(i)), v);
    } else if (kind == "overlap") {
      int v;
      r >> v;
      EXPECT_EQ(f.MinConnectorOverlap(), v);
    } else if (kind == "adv") {
      for (int g = 0; g < f.NumGlyphs(); ++g) {
        int v;
        r >> v;
        ASSERT_EQ(f.Advance(GlyphID(g)), v) << "glyph " << g;
      }
    } else if (kind == "cmap") {
      uint32_t c, g;
      r >> c >> g;
      cmap.push_back({char32_t(c), GlyphID(g)});
      EXPECT_EQ(f.Glyph(char32_t(c)), g);
    } else if (kind == "italic") {
      int g, v;
      r >> g >> v;
      italic[size_t(g)] = v;
    } else if (kind == "accent") {
      int g, v;
      r >> g >> v;
      accent[size_t(g)] = v;
    } else if (kind == "ext") {
      int g;
      r >> g;
      ext[size_t(g)] = true;
    } else if (kind == "kern") {
      int g, corner;
      r >> g >> corner;
      const MathKern* k = f.Kerning(GlyphID(g), KernCorner(corner));
      ASSERT_NE(k, nullptr);
      ++kernTables;
      for (size_t i = 0; i <= k->Heights.size(); ++i) {
        int h, v;
        r >> h >> v;
        if (i < k->Heights.size()) {
          EXPECT_EQ(k->Heights[i], h);
        }
        EXPECT_EQ(k->Kerns[i], v);
      }
    } else if (kind == "var" || kind == "asm") {
      char dir;
      int g;
      r >> dir >> g;
      const GlyphConstruction* c = f.Construction(GlyphID(g), dir == 'v');
      ASSERT_NE(c, nullptr);
      constructions.insert({g, dir == 'v'});
      if (kind == "var") {
        std::vector<std::pair<int, int>> want, got;
        for (int a, b; r >> a >> b;) want.push_back({a, b});
        for (auto& v : c->Variants) got.push_back({v.Glyph, v.Advance});
        EXPECT_EQ(got, want);
      } else {
        int ic;
        r >> ic;
        EXPECT_EQ(c->AssemblyItalicsCorrection, ic);
        std::vector<std::array<int, 5>> want, got;
        for (int a, b, cc, d, e; r >> a >> b >> cc >> d >> e;) want.push_back({a, b, cc, d, e});
        for (auto& p : c->Parts) {
          got.push_back({p.Glyph, p.StartConnector, p.EndConnector, p.FullAdvance, p.Extender ? 1 : 0});
        }
        EXPECT_EQ(got, want);
      }
    } else if (kind == "bbox") {
      int g;
      int64_t x0, y0, x1, y1;
      r >> g >> x0 >> y0 >> x1 >> y1;
      ++inked;
      Box b = f.Bounds(GlyphID(g));
      std::array<int64_t, 4> got{to266(b.XMin), to266(b.YMin), to266(b.XMax), to266(b.YMax)};
      std::array<int64_t, 4> want{x0, y0, x1, y1};
      if (!within1(got, want)) {
        // FreeType's peak search on a few cubics falls short of the true extreme by units; a
        // dense walk along the curves decides those.
        Box s = sampledBounds(f.GlyphOutline(GlyphID(g)));
        EXPECT_TRUE(within1(got, {to266(s.XMin), to266(s.YMin), to266(s.XMax), to266(s.YMax)}))
            << "glyph " << g;
      }
    } else if (kind == "pts") {
      int g;
      r >> g;
      Contours want;
      std::string tok;
      while (r >> tok) {
        if (tok == "|") {
          want.emplace_back();
          continue;
        }
        int64_t y, t;
        r >> y >> t;
        want.back().push_back({std::stoll(tok), y, t});
      }
      EXPECT_TRUE(near(asFreeType(f.GlyphOutline(GlyphID(g))), want)) << "glyph " << g;
    } else if (kind == "sig") {
      int g;
      std::string want;
      r >> g >> want;
      ++signatures;
      EXPECT_EQ(fmt::format("{:016x}", signature(asFreeType(f.GlyphOutline(GlyphID(g))))), want) << "glyph " << g;
    }
  }
  EXPECT_EQ(f.CharMap(), cmap);
  for (int g = 0; g < f.NumGlyphs(); ++g) {
    GlyphID id = GlyphID(g);
    EXPECT_EQ(f.ItalicsCorrection(id), italic[size_t(g)]) << "glyph " << g;
    // HarfBuzz answers half the advance for a glyph without an attachment.
    int want = accent[size_t(g)] == INT32_MIN ? f.Advance(id) / 2 : accent[size_t(g)];
    EXPECT_EQ(f.TopAccentAttachment(id).value_or(int16_t(f.Advance(id) / 2)), want) << "glyph " << g;
    EXPECT_EQ(f.IsExtendedShape(id), ext[size_t(g)]) << "glyph " << g;
    for (int c = 0; c < 4; ++c) kernTables -= f.Kerning(id, KernCorner(c)) != nullptr;
    for (bool vertical : {true, false}) {
      // A construction with neither variants nor parts is invisible to HarfBuzz.
      const GlyphConstruction* c = f.Construction(id, vertical);
      bool visible = c != nullptr && (!c->Variants.empty() || !c->Parts.empty());
      EXPECT_EQ(visible, constructions.contains({g, vertical})) << "glyph " << g;
    }
  }
  EXPECT_EQ(kernTables, 0) << "kern tables HarfBuzz does not see";
  EXPECT_EQ(signatures, inked) << "glyphs whose points were not compared";
}

// The font file named on the first line of the expectations.
std::string fontPathOf(const std::string& expectations) {
  auto from = expectations.find(" from /");
  auto end = expectations.find(" (", from);
  return expectations.substr(from + 6, end - from - 6);
}

class Oracle : public testing::TestWithParam<const char*> {};

TEST_P(Oracle, AgreesWithHarfBuzzAndFreeType) {
  std::string want = gunzip(base::SourcePath(std::string("vexo/internal/texmath/testdata/otf/") +
                                             GetParam() + ".txt.gz"));
  ASSERT_FALSE(want.empty());
  auto bytes = base::ReadFile(fontPathOf(want));
  ASSERT_TRUE(bytes) << bytes.error().Message();
  auto f = LoadMathFont(*bytes);
  ASSERT_TRUE(f) << f.error().Message();
  checkAgainst(**f, want);
}

INSTANTIATE_TEST_SUITE_P(DebianFonts, Oracle,
                         testing::Values("latinmodern-math", "texgyrebonum-math", "texgyredejavu-math",
                                         "texgyrepagella-math", "texgyreschola-math",
                                         "texgyretermes-math", "STIXMath-Regular"));

// The shipped font is Latin Modern Math, so its expectations serve it.
TEST(ShippedFont, AgreesWithHarfBuzzAndFreeType) {
  auto bytes = base::ReadFile(base::SourcePath("vexo/internal/texmath/fonts/latinmodern-math.otf"));
  ASSERT_TRUE(bytes) << bytes.error().Message();
  auto f = LoadMathFont(*bytes);
  ASSERT_TRUE(f) << f.error().Message();
  checkAgainst(**f, gunzip(base::SourcePath("vexo/internal/texmath/testdata/otf/latinmodern-math.txt.gz")));
}

}  // namespace
}  // namespace vexo::texmath
