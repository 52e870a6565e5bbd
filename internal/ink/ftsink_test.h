// An outline sink that hands mask outlines to FreeType's smooth rasteriser, for the tests and
// the benchmark that compare the mask tiles with it: raster pixels (y down), contours closed
// implicitly.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdint>
#include <vector>

namespace plenith::ink::testing {

struct ftSink {
  int64_t w = 0, h = 0;
  // Cubics as 64 chords each: FreeType's own flattening is coarser than a level of coverage,
  // which an exact comparison cannot afford. Off, curves go as cubics, FreeType's native form.
  bool chords = false;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;

  int64_t W() const { return w; }
  int64_t H() const { return h; }
  void add(float x, float y, char tag) {
    points.push_back(
        {FT_Pos(std::lround(double(x) * 64)), FT_Pos(std::lround((double(h) - y) * 64))});
    tags.push_back(tag);
  }
  void MoveTo(float x, float y) {
    if (!points.empty()) ends.push_back(short(points.size() - 1));
    add(x, y, FT_CURVE_TAG_ON);
  }
  void LineTo(float x, float y) { add(x, y, FT_CURVE_TAG_ON); }
  void CubeTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    if (!chords) {
      add(x1, y1, FT_CURVE_TAG_CUBIC);
      add(x2, y2, FT_CURVE_TAG_CUBIC);
      add(x3, y3, FT_CURVE_TAG_ON);
      return;
    }
    const double x0 = double(points.back().x) / 64, y0 = double(h) - double(points.back().y) / 64;
    for (int i = 1; i <= 64; ++i) {
      const double t = i / 64.0, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
      add(float(a * x0 + b * x1 + c * x2 + e * x3), float(a * y0 + b * y1 + c * y2 + e * y3),
          FT_CURVE_TAG_ON);
    }
  }
  // Renders the outline into pix (w × h coverage bytes) and empties it for the next one;
  // FreeType's error code.
  int render(FT_Library lib, std::vector<uint8_t>& pix) {
    pix.assign(size_t(w * h), 0);
    if (points.empty()) return 0;
    ends.push_back(short(points.size() - 1));
    FT_Outline out{};
    out.n_contours = short(ends.size());
    out.n_points = short(points.size());
    out.points = points.data();
    out.tags = tags.data();
    out.contours = ends.data();
    FT_Bitmap bm{};
    bm.rows = unsigned(h);
    bm.width = unsigned(w);
    bm.pitch = int(w);
    bm.buffer = pix.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Raster_Params params{};
    params.target = &bm;
    params.flags = FT_RASTER_FLAG_AA;
    int err = FT_Outline_Render(lib, &out, &params);
    points.clear();
    tags.clear();
    ends.clear();
    return err;
  }
};

}  // namespace plenith::ink::testing
