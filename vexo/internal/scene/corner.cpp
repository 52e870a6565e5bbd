/*
 * Models a rounded corner whose curve begins farther along the sides than a circular arc, and
 * tightens towards that arc when a side is short. newContCorner precomputes the squeeze factors,
 * dist gives a signed distance that is negative inside, and inset searches dist for the outline at
 * a given depth.
 */
#include "vexo/internal/scene/corner.h"

#include <algorithm>
#include <cmath>

namespace vexo::scene {
namespace {

constexpr float reach = 1.528665f;
constexpr float spare = 0.528665f;

}  // namespace

contCorner newContCorner(float r, float rh, float rv, float w, float h) {
  contCorner c;
  c.r = r;
  // 0 while the side is at least 1.528665 times the two radii together, 1 once they fill it: radii
  // 10 and 10 on w = 20 give 1.
  c.cx = std::clamp((reach - w / (rh + r)) / spare, 0.0f, 1.0f);
  c.cy = std::clamp((reach - h / (rv + r)) / spare, 0.0f, 1.0f);
  // No radius on either side: nothing to squeeze (and 0/0 must not leak in).
  if (std::isnan(c.cx)) c.cx = 0;
  if (std::isnan(c.cy)) c.cy = 0;
  c.e = reach * r;
  c.eff = (r - c.e) * std::max(c.cx, c.cy) + c.e;
  return c;
}

float contCorner::dist(float x, float y) const {
  if (!(e > 0)) {
    // No radius: a sharp corner.
    if (x >= 0 && y >= 0) return -std::min(x, y);
    float ox = std::min(x, 0.0f), oy = std::min(y, 0.0f);
    return std::sqrt(ox * ox + oy * oy);
  }
  float u = std::max(1 - x / e, 0.0f);
  float v = std::max(1 - y / e, 0.0f);
  float rho = std::sqrt(u * u + v * v);
  float mx = std::max(u, v);
  float t = mx <= 0 ? 0 : std::min(std::min(u, v) / mx, 1.0f);
  float P = 0.268531f + t * (1.26803f + t * (-3.64122f + t * (3.15601f - 0.926054f * t)));
  float D1 = 1 + rho - 1 / (1 - P * t * t * std::min(rho, 1.0f));
  // reach * u - spare works out to 1 - x / r, so D2 describes a plain arc of radius r, which takes
  // over fully at squeeze 1.
  float U = std::max(reach * u - spare, 0.0f);
  float V = std::max(reach * v - spare, 0.0f);
  float D2 = 0.345834f + 0.654166f * std::sqrt(U * U + V * V);
  float s = v > u ? 1.0f : -1.0f;
  float A = std::clamp(s * t + 0.5f - s, 0.0f, 1.0f);
  float Bh = D1 + cx * (D2 - D1);
  float Bv = D1 + cy * (D2 - D1);
  float D = Bh + A * (Bv - Bh);
  return (D - 1) * e + std::min(std::max(eff - x, eff - y), 0.0f);
}

std::pair<float, float> contCorner::inset(float d) const {
  if (d >= e || r <= 0) return {0, 0};
  float lo = d >= r ? 0 : r - std::sqrt((2 * r - d) * d);
  float hi = e - std::sqrt((2 * e - d) * d);
  float flo = dist(lo, d), fhi = dist(hi, d);
  if (flo <= 0) return {lo, lo};
  if (fhi >= 0) return {hi, hi};
  int last = 0;  // 1: the previous step replaced lo; 2: it replaced hi
  for (int i = 0; i < 5; ++i) {
    float m = (lo * fhi - hi * flo) / (fhi - flo);
    float f = dist(m, d);
    if (f > 0) {
      lo = m;
      flo = f;
      // Halving the value at an end that stayed put twice in a row pulls the next estimate towards
      // it, avoiding slow one-sided convergence.
      if (last == 1) fhi /= 2;
      last = 1;
    } else {
      hi = m;
      fhi = f;
      if (last == 2) flo /= 2;
      last = 2;
    }
  }
  return {(lo * fhi - hi * flo) / (fhi - flo), hi};
}

}  // namespace vexo::scene
