// Coverage of real glyph outlines against FreeType's outline rasteriser. Both rasterise the
// same polygons (curves flattened once, points on FreeType's 1/64 grid), so any difference
// is the coverage computation itself.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vexo/internal/vec/rasterizer.h"

namespace vexo::vec {
namespace {

struct Poly {
  std::vector<std::vector<std::pair<double, double>>> contours;  // font units * 64 / em
};

// State handed to the outline callbacks through their void pointer. x and y hold the last point
// pushed, because a curve callback receives its control points and end but not its start.
struct Collect {
  Poly* p;
  double x = 0, y = 0;
};

// Appends to the newest contour, so moveTo must have run first: back() on an empty list is
// undefined.
void push(Collect* c, double x, double y) {
  c->p->contours.back().push_back({x, y});
  c->x = x;
  c->y = y;
}

// Starts a contour. Like the other callbacks it returns 0, since any other value makes
// FT_Outline_Decompose stop and report an error.
int moveTo(const FT_Vector* to, void* u) {
  auto* c = static_cast<Collect*>(u);
  c->p->contours.emplace_back();
  push(c, to->x, to->y);
  return 0;
}
int lineTo(const FT_Vector* to, void* u) {
  push(static_cast<Collect*>(u), to->x, to->y);
  return 0;
}
int conicTo(const FT_Vector* k, const FT_Vector* to, void* u) {
  auto* c = static_cast<Collect*>(u);
  // The start is copied before the loop because push overwrites c->x and c->y at each step.
  double x0 = c->x, y0 = c->y;
  // Sixteen chords whatever the size. At i = 16, s is 0 and t is 1, so the last point is exactly
  // the curve's end.
  for (int i = 1; i <= 16; i++) {
    double t = i / 16.0, s = 1 - t;
    push(c, s * s * x0 + 2 * s * t * k->x + t * t * to->x, s * s * y0 + 2 * s * t * k->y + t * t * to->y);
  }
  return 0;
}
int cubicTo(const FT_Vector* k1, const FT_Vector* k2, const FT_Vector* to, void* u) {
  auto* c = static_cast<Collect*>(u);
  double x0 = c->x, y0 = c->y;
  for (int i = 1; i <= 16; i++) {
    double t = i / 16.0, s = 1 - t;
    push(c, s * s * s * x0 + 3 * s * s * t * k1->x + 3 * s * t * t * k2->x + t * t * t * to->x,
         s * s * s * y0 + 3 * s * s * t * k1->y + 3 * s * t * t * k2->y + t * t * t * to->y);
  }
  return 0;
}

// The exact signed area of the polygons inside pixel (px, py) (y down), by clipping each
// contour to the pixel square; for outlines whose contours do not overlap it is the coverage.
double exactCoverage(const std::vector<std::vector<std::pair<double, double>>>& contours, int px, int py) {
  double total = 0;
  // Each contour is taken by copy, as clipping replaces its points.
  for (auto c : contours) {
    // Cuts c to one half-plane. Each edge gives its start if that is inside, and the cut point if
    // its ends lie on different sides. A contour wholly outside becomes empty, and the later steps
    // then add 0 for it.
    auto clip = [&](auto inside, auto cut) {
      std::vector<std::pair<double, double>> out;
      for (size_t i = 0; i < c.size(); i++) {
        auto a = c[i], b = c[(i + 1) % c.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) out.push_back(cut(a, b));
      }
      c = out;
    };
    // The cut is asked for only when a and b lie on different sides of x, so the divisor is not
    // zero; atY relies on the same rule.
    auto atX = [](double x) {
      return [x](std::pair<double, double> a, std::pair<double, double> b) {
        double t = (x - a.first) / (b.first - a.first);
        return std::pair<double, double>{x, a.second + t * (b.second - a.second)};
      };
    };
    auto atY = [](double y) {
      return [y](std::pair<double, double> a, std::pair<double, double> b) {
        double t = (y - a.second) / (b.second - a.second);
        return std::pair<double, double>{a.first + t * (b.first - a.first), y};
      };
    };
    // Each clip works on the result of the one before, so after four of them c is the part inside
    // the pixel square.
    clip([&](auto p) { return p.first >= px; }, atX(px));
    clip([&](auto p) { return p.first <= px + 1; }, atX(px + 1));
    clip([&](auto p) { return p.second >= py; }, atY(py));
    clip([&](auto p) { return p.second <= py + 1; }, atY(py + 1));
    // The shoelace sum is twice the signed area: the unit square (0,0), (1,0), (1,1), (0,1) gives
    // 0 + 1 + 1 + 0 = 2, halved to 1.
    double a = 0;
    for (size_t i = 0; i < c.size(); i++) {
      auto p = c[i], q = c[(i + 1) % c.size()];
      a += p.first * q.second - q.first * p.second;
    }
    total += a / 2;
  }
  // The sign is dropped only after all contours are added, so a hole running the other way is
  // subtracted from its outer contour.
  return std::fabs(total);
}

TEST(RasterizerFreeType, GlyphOutlinesWithinOneLevel) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  if (FT_New_Face(lib, VEXO_DEJAVU_FONT, 0, &face) != 0) {
    FT_Done_FreeType(lib);
    GTEST_SKIP() << "fonts-dejavu-core is not installed: " << VEXO_DEJAVU_FONT;
  }
  const char* text = "AaBbCcGgQqRrSs&@%8?{}";
  double worst = 0;
  int64_t freetypeOff = 0;
  int64_t pixels = 0, differing = 0;
  for (int size : {9, 13, 24, 61}) {
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)), 0);
    for (const char* ch = text; *ch; ch++) {
      // Without hinting the outline is not fitted to the pixel grid, and without bitmaps an
      // embedded strike cannot take the outline's place.
      ASSERT_EQ(FT_Load_Char(face, FT_ULong(*ch), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING), 0);
      Poly poly;
      Collect col{&poly};
      FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
      ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &col), 0);

      // Quantise to 26.6 with a fractional offset, so edges fall inside pixels.
      std::vector<std::vector<FT_Vector>> pts;
      long minX = 1L << 30, minY = 1L << 30, maxX = -(1L << 30), maxY = -(1L << 30);
      for (auto& c : poly.contours) {
        pts.emplace_back();
        for (auto [x, y] : c) {
          FT_Vector v{FT_Pos(std::lround(x + 21)), FT_Pos(std::lround(y + 37))};
          pts.back().push_back(v);
          minX = std::min(minX, long(v.x));
          maxX = std::max(maxX, long(v.x));
          minY = std::min(minY, long(v.y));
          maxY = std::max(maxY, long(v.y));
        }
      }
      // Without contours the bounds still hold their start values, so this must come before the
      // box is computed.
      if (pts.empty()) continue;
      // The shift floors to whole pixels and the box gets an empty border. With minX = 70 and maxX
      // = 200, ox is 0 and w is 5: the glyph lies in columns 1 to 3, and 0 and 4 stay empty.
      long ox = (minX >> 6) - 1, oy = (minY >> 6) - 1;
      int w = int((maxX >> 6) - ox + 2), h = int((maxY >> 6) - oy + 2);
      std::vector<FT_Vector> flat;
      std::vector<char> tags;
      std::vector<short> ends;
      for (auto& c : pts) {
        for (auto v : c) {
          // Moving by whole pixels keeps each point's fraction, and so the coverage.
          flat.push_back({v.x - ox * 64, v.y - oy * 64});
          // Every point is on the curve, so FreeType sees straight edges only and does no
          // flattening of its own.
          tags.push_back(FT_CURVE_TAG_ON);
        }
        // FreeType wants the index of each contour's last point: contours of 4 and 3 points give 3
        // and 6.
        ends.push_back(short(flat.size() - 1));
      }
      FT_Outline out{};
      out.n_contours = short(ends.size());
      out.n_points = short(flat.size());
      out.points = flat.data();
      out.tags = tags.data();
      out.contours = ends.data();
      out.flags = face->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL;
      std::vector<uint8_t> ftPix(size_t(w * h), 0);
      FT_Bitmap bm{};
      bm.rows = unsigned(h);
      bm.width = unsigned(w);
      // A positive pitch puts the top row first in the buffer, the same order as our mask.
      bm.pitch = w;
      bm.buffer = ftPix.data();
      bm.num_grays = 256;
      bm.pixel_mode = FT_PIXEL_MODE_GRAY;
      FT_Raster_Params params{};
      params.target = &bm;
      params.flags = FT_RASTER_FLAG_AA;
      ASSERT_EQ(FT_Outline_Render(lib, &out, &params), 0);

      Rasterizer r;
      r.Reset(w, h);
      // k runs on across contours because flat holds all their points in one list.
      size_t k = 0;
      for (auto& c : pts) {
        for (size_t i = 0; i < c.size(); i++, k++) {
          // Outline y goes up and mask rows go down, hence the flip: with h = 10, y = 96 is 1.5
          // pixels up and becomes 8.5. Dividing by 64 only changes the exponent, so both sides get
          // the same points.
          float x = float(flat[k].x) / 64, y = float(h) - float(flat[k].y) / 64;
          // Contours are not closed here; the next MoveTo closes each one and Mask closes the
          // last.
          if (i == 0) r.MoveTo(x, y);
          else r.LineTo(x, y);
        }
      }
      std::vector<uint8_t> ours(size_t(w * h));
      r.Mask(ours, w);
      for (size_t i = 0; i < ours.size(); i++) {
        // FreeType's byte v is the coverage a truncated to 1/256 steps (v = floor(256 a),
        // at most 255): a lies in [v/256, (v+1)/256). Ours is a rounded to 1/255 steps.
        double lo = ftPix[i] * 255.0 / 256, hi = ftPix[i] == 255 ? 255 : (ftPix[i] + 1) * 255.0 / 256;
        double o = ours[i];
        double dist = std::max({0.0, lo - o, o - hi});
        if (dist > 1) {
          // Where the two disagree by more, ours must be the one within a level of the exact
          // area (FreeType steps along edges in 1/256 pixel and truncates).
          std::vector<std::vector<std::pair<double, double>>> device;
          // j walks flat again in contour order, giving points in pixels with y down, as
          // exactCoverage expects.
          size_t j = 0;
          for (auto& c : pts) {
            device.emplace_back();
            for (size_t n = 0; n < c.size(); n++, j++)
              device.back().push_back({flat[j].x / 64.0, h - flat[j].y / 64.0});
          }
          double exact = 255 * exactCoverage(device, int(i % size_t(w)), int(i / size_t(w)));
          EXPECT_LE(std::fabs(o - exact), 1.0) << "size " << size << " '" << *ch << "' ours " << o
                                               << " freetype " << int(ftPix[i]) << " exact " << exact;
          freetypeOff++;
          // These pixels are judged against the exact area alone and stay out of worst, pixels and
          // differing.
          continue;
        }
        worst = std::max(worst, dist);
        int d = std::abs(int(ours[i]) - int(ftPix[i]));
        pixels++;
        // Counts unequal bytes even at distance 0, since the two scales round differently; the
        // count is reported, not checked.
        differing += d != 0;
      }
    }
  }
  RecordProperty("pixels", int(pixels));
  RecordProperty("differing", int(differing));
  RecordProperty("freetype_off_exact", int(freetypeOff));
  EXPECT_LE(worst, 1.0) << differing << " of " << pixels << " pixels differ";
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace
}  // namespace vexo::vec
