/*
 * Renders a stack of clip shapes into one mask image whose alpha is the product of their coverages
 * and whose colour is black. ClipMask prepares each shape with its inverse transform and a pixel
 * box, then clipMasker fills the mask row by row, on a team when it is large. Rows share nothing
 * they write, so they can run in any order.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "vexo/internal/raster/band.h"

namespace vexo::raster {

namespace {

struct maskClip : shape {
  Affine transform;
  Affine inverse;
  bool valid = true;
  int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct clipMasker {
  scene::Image* dst = nullptr;
  IRect area;
  std::vector<maskClip> clips;
  bool transformed = false;

  // Writes every byte of its row, so a reused buffer needs no clearing. lo and hi bound where the
  // mask can be non-zero; s0 and s1 bound where all untransformed clips cover fully. Without clips
  // the whole row is opaque.
  void row(int64_t y) {
    int64_t w = area.Dx();
    uint8_t* out = dst->Pix->data() + y * 4 * w;
    int64_t Y = area.MinY + y;
    int64_t lo = area.MinX, hi = area.MaxX, s0 = area.MinX, s1 = area.MaxX;
    for (const maskClip& c : clips) {
      // One clip that misses the row makes the whole product zero.
      if (!c.valid || Y < c.y0 || Y >= c.y1) {
        std::memset(out, 0, size_t(4 * w));
        return;
      }
      lo = std::max(lo, c.x0);
      hi = std::min(hi, c.x1);
      if (!c.transform.Set) {
        auto [a, b] = solidSpan(c, float(Y), float(Y + 1));
        s0 = std::max(s0, a);
        s1 = std::min(s1, b);
      }
    }
    if (lo >= hi) {
      std::memset(out, 0, size_t(4 * w));
      return;
    }
    std::memset(out, 0, size_t(4 * (lo - area.MinX)));
    std::memset(out + 4 * (hi - area.MinX), 0, size_t(4 * (area.MaxX - hi)));
    for (int64_t x = lo; x < hi; ++x) {
      uint8_t* p = out + 4 * (x - area.MinX);
      bool inSolid = x >= s0 && x < s1;
      if (!transformed && inSolid) {
        const uint8_t op[4] = {0, 0, 0, 255};
        std::memcpy(p, op, 4);
        // Fills the solid run by doubling what is already written: 10 pixels grow as 1, 2, 4, 8,
        // 10. x then stops one short of s1 because the loop adds one.
        int64_t n = s1 - x, done = 1;
        while (done < n) {
          int64_t m = std::min(done, n - done);
          std::memcpy(p + 4 * done, p, size_t(4 * m));
          done += m;
        }
        x = s1 - 1;
        continue;
      }
      float c = 1;
      for (const maskClip& k : clips) {
        // Untransformed clips are 1 inside the solid span, so just the transformed ones are worked
        // out there.
        if (!k.transform.Set && inSolid) continue;
        c *= transformedCoverage(k, k.transform, k.inverse, x + 0.5f, Y + 0.5f);
        if (c == 0) break;
      }
      p[0] = p[1] = p[2] = 0;
      p[3] = to8(c);
    }
  }
};

// Stops at half the 64-bit range, so that the margins added to the result cannot overflow. NaN
// fails the first comparison and lands at the low end.
int64_t toInt(double v) {
  if (!(v > double(INT64_MIN) / 2)) return INT64_MIN / 2;
  if (v > double(INT64_MAX) / 2) return INT64_MAX / 2;
  return int64_t(v);
}

}  // namespace

std::shared_ptr<scene::Image> ClipMask(std::shared_ptr<scene::Image> dst,
                                       std::span<const scene::ClipShape> clips,
                                       const IRect& area) {
  int64_t w = std::max<int64_t>(area.Dx(), 0), h = std::max<int64_t>(area.Dy(), 0);
  if (!dst) {
    dst = scene::NewImageRGBA(w, h);
  } else if (dst->W != w || dst->H != h) {
    dst->Resize(w, h);
  }
  size_t n = size_t(4 * w * h);
  if (!dst->Pix || dst->Pix->size() != n) dst->Pix = std::make_shared<std::vector<uint8_t>>(n);
  clipMasker m;
  m.dst = dst.get();
  m.area = IRect{area.MinX, area.MinY, area.MinX + w, area.MinY + h};
  for (const scene::ClipShape& c : clips) {
    maskClip k;
    static_cast<shape&>(k) = newShape(c.Rect, scene::Corners(c.Rect, c.Radii, c.Continuous));
    k.transform = c.Transform;
    if (c.Transform.Set) {
      auto inv = c.Transform.Inverse();
      k.valid = inv.has_value();
      if (inv) k.inverse = *inv;
      m.transformed = true;
    }
    Rect box = c.Transform.Set ? c.Transform.Bounds(c.Rect) : c.Rect;
    // Under perspective the box is not relied on: the full range leaves the area as the limit.
    if (c.Transform.Perspective()) {
      k.x0 = k.y0 = INT64_MIN;
      k.x1 = k.y1 = INT64_MAX;
    } else {
      // The box is widened by three pixels a side: X = 10.5 with W = 20 gives 7 to 34.
      k.x0 = toInt(std::floor(double(box.X))) - 3;
      k.x1 = toInt(std::ceil(double(box.X) + box.W)) + 3;
      k.y0 = toInt(std::floor(double(box.Y))) - 3;
      k.y1 = toInt(std::ceil(double(box.Y) + box.H)) + 3;
    }
    m.clips.push_back(k);
  }
  // A 1024 by 512 mask makes 4 tasks; below 262144 pixels it stays on this thread.
  int64_t tasks = std::clamp<int64_t>(std::min<int64_t>(w * h / 131072, std::min(processors(), 8)), 1, 8);
  if (tasks > 1) {
    team t;
    t.fn = [&m](int, int64_t y) { m.row(y); };
    t.run(int(tasks), h);
  } else {
    for (int64_t y = 0; y < h; ++y) m.row(y);
  }
  dst->Changed();
  return dst;
}

}  // namespace vexo::raster
