/*
 * Turns pointer samples into a stroke with smoothed points and a pressure per sample derived from
 * speed. beginInk resets the capture and must come first; after points are appended, captureInk
 * handles those it has not seen, and capturedInk and finishedInkPoints produce the result. While
 * the filter runs, a new sample rewrites the ones shortly before it, but the first and the newest
 * stay raw, which lets capturedInk recognise its stroke by the last point.
 */
#include "internal/ink/capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace plenith::ink {

using vexo::base::PointD;

double inkPointStep(const inkCapture& c, double zoom) {
  return (c.filter.scale > 0 ? 0.5 : 1.5) / zoom;
}

void appendInkPoint(std::vector<float>& points, float x, float y, double step) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const size_t n = points.size() / 2;
  if (n > 0) {
    const float lx = points[2 * n - 2], ly = points[2 * n - 1];
    // Needed besides the distance test, which lets a repeated point through when step is 0.
    if (lx == x && ly == y) return;
    if (std::hypot(double(x) - lx, double(y) - ly) < step) return;
  }
  points.resize(2 * n);  // a trailing odd value is no sample
  points.push_back(x);
  points.push_back(y);
}

void inkInputFilter::start(double s) {
  scale = s;
  radius = s >= 0.75 ? 8 : 5;
}

// Sample i gives up to radius earlier samples a new fit, made from raw values and not from
// smoothed ones. With radius 5, i = 12 refits 7 to 11, and the fit of 7 reaches back to 2, so
// kRing must exceed twice the radius.
void inkInputFilter::add(std::span<float> points, int64_t i, float x, float y) {
  raw[size_t(i % kRing)] = {x, y};
  for (int64_t j = std::max<int64_t>(1, i - radius); j < i; ++j) {
    PointD f = fit(j, std::max<int64_t>(0, j - radius), std::min(j + radius, i));
    if (bounds.X > 0) {
      f.X = std::clamp(f.X, 0.0, bounds.X);
      f.Y = std::clamp(f.Y, 0.0, bounds.Y);
    }
    points[size_t(2 * j)] = float(f.X);
    points[size_t(2 * j + 1)] = float(f.Y);
  }
}

// Fits q = alpha + beta p + gamma p² by least squares, with p along the chord of the window, q
// across it and sample j as origin. Alpha is then the curve's offset at j, and j moves only across
// the chord by that much. Degenerate windows return the raw sample.
PointD inkInputFilter::fit(int64_t j, int64_t lo, int64_t hi) const {
  // Distances in screen pixels; R(k) is raw sample k.
  auto R = [&](int64_t k) {
    inkPoint p = raw[size_t(k % kRing)];
    return PointD{double(p.X) * scale, double(p.Y) * scale};
  };
  const PointD C = R(j);
  const PointD centre{double(raw[size_t(j % kRing)].X), double(raw[size_t(j % kRing)].Y)};
  auto dist = [](PointD a, PointD b) { return std::hypot(a.X - b.X, a.Y - b.Y); };
  int64_t s = lo;
  while (s < j - 1 && dist(R(s), C) > 8) ++s;
  int64_t e = hi;
  while (e > j + 1 && dist(R(e), C) > 8) --e;
  const PointD rs = R(s), re = R(e);
  const double L = dist(re, rs);
  // Two ends within 8 pixels give at most 16, so a longer chord means a direct neighbour lies
  // further off.
  if (L == 0 || L > 16 || !std::isfinite(L)) return centre;
  const PointD u{(re.X - rs.X) / L, (re.Y - rs.Y) / L};
  const PointD n{-u.Y, u.X};

  // A corner between two straight runs stays sharp.
  const PointD a = C - rs, b = re - C;
  const double d1 = std::hypot(a.X, a.Y), d2 = std::hypot(b.X, b.Y);
  // The last test holds for turns over 60 degrees: a = (4, 0) and b = (0, 4) give 8 > 0.
  if (std::min(d1, d2) > 1.5 && std::fabs(a.Y * u.X - a.X * u.Y) > 0.7 &&
      0.5 * d1 * d2 > a.X * b.X + a.Y * b.Y) {
    auto straight = [&](int64_t p, int64_t q) {
      const PointD rp = R(p), rq = R(q);
      for (int64_t k = p + 1; k < q; ++k) {
        const PointD rk = R(k);
        if (segmentDistance(rp.X, rp.Y, rq.X, rq.Y, rk.X, rk.Y) > 0.65) return false;
      }
      return true;
    };
    if (straight(s, j) && straight(j, e)) return centre;
  }

  double sp = 0, sq = 0, spp = 0, sp3 = 0, sp4 = 0, spq = 0, sppq = 0, sqq = 0;
  for (int64_t k = s; k <= e; ++k) {
    const PointD r = R(k);
    const double dx = r.X - C.X, dy = r.Y - C.Y;
    const double p = dx * u.X + dy * u.Y;
    const double q = -dx * u.Y + dy * u.X;
    sp += p;
    sq += q;
    spp += p * p;
    sp3 += p * p * p;
    sp4 += p * p * p * p;
    spq += p * q;
    sppq += p * p * q;
    sqq += q * q;
  }
  const double N = double(e - s + 1);
  const double Cpp = spp - sp * sp / N;
  if (!(Cpp > 1e-6)) return centre;
  const double Cpq = spq - sp * sq / N;
  const double Cp3 = sp3 - sp * spp / N;
  double gamma = 0;
  const double det = (sp4 - spp * spp / N) * Cpp - Cp3 * Cp3;
  if (N >= 5 && det > 1e-6) {
    const double Cp2q = sppq - sq * spp / N;
    gamma = (Cp2q * Cpp - Cp3 * Cpq) / det;
    const double ssQuad = std::max(0.0, (Cp2q - Cp3 * Cpq / Cpp) * gamma);
    const double ssRes = sqq - sq * sq / N - Cpq * Cpq / Cpp - ssQuad;
    // Curvature is faded when it explains less than a ninth of the error that remains: ssQuad 0.01
    // and ssRes 0.25 give a factor of 3 * 0.2 = 0.6.
    if (ssRes > 1e-6) gamma *= std::min(1.0, 3 * std::sqrt(ssQuad / ssRes));
  }
  const double beta = (Cpq - Cp3 * gamma) / Cpp;
  // The limit is in screen pixels; at scale 0.5 a sample moves by at most 1.3 units.
  const double alpha = std::clamp((sq - beta * sp - gamma * spp) / N, -0.65, 0.65);
  if (!std::isfinite(alpha)) return centre;
  return {centre.X + n.X * alpha / scale, centre.Y + n.Y * alpha / scale};
}

void beginInk(inkCapture& c, liveInkShape& live, std::vector<float>& points, double scale,
              const doc::PenKind& pen, inkTime now) {
  live.reset();
  // Moved out before the reset so that the buffer's memory is reused.
  std::vector<float> pressure = std::move(c.pressure);
  pressure.clear();
  c = inkCapture{};
  c.pen = pen;
  c.pressure = std::move(pressure);
  live.tailSamples = 0;
  if (scale > 0 && scale <= 1) {
    c.filter.start(scale);
    live.tailSamples = c.filter.radius;
  }
  captureInk(c, points, scale, now);
}

void captureInk(inkCapture& c, std::vector<float>& points, double scale, inkTime now) {
  const int64_t n = sampleCount(points);
  for (int64_t i = int64_t(c.pressure.size()); i < n; ++i) {
    const float x = points[size_t(2 * i)], y = points[size_t(2 * i + 1)];
    if (i > 0) {
      const double d = std::hypot(double(x) - c.last.X, double(y) - c.last.Y) * scale;
      double dt = std::chrono::duration<double>(now - c.at).count();
      // Samples taken in one call share now, so dt is 0 after the first.
      if (dt <= 0) dt = 1.0 / 120;
      dt = std::min(dt, 0.2);
      const double v = d / dt;
      // Slow ink tends to 1 and fast ink to 0.25; 260 pixels a second gives 0.625. The force
      // covers about 63% of the gap per 5 pixels.
      const double target = 0.25 + 0.75 / (1 + v / 260);
      if (std::isfinite(d)) {
        c.force += (target - c.force) * (1 - std::exp(-d / 5));
        c.distance += d;
      }
    }
    c.pressure.push_back(float(std::clamp(c.force, 0.05, 1.0)));
    c.last = {x, y};
    c.at = now;
    if (c.filter.scale > 0) c.filter.add(points, i, x, y);
  }
}

std::pair<doc::PenKind, std::optional<std::vector<float>>> capturedInk(
    const inkCapture& c, std::span<const float> points, const doc::PenKind& defaultPen) {
  doc::PenKind pen = defaultPen;
  const std::vector<float>* pressure = nullptr;
  const int64_t n = sampleCount(points);
  // Count and last point must both match; otherwise the default pen applies, and a pencil gets a
  // flat 0.7.
  if (n > 0 && n == int64_t(c.pressure.size()) && c.last.X == points[size_t(2 * n - 2)] &&
      c.last.Y == points[size_t(2 * n - 1)]) {
    pen = c.pen;
    pressure = &c.pressure;
  }
  if (pen != doc::PenKind::Pencil) return {pen, std::nullopt};
  std::vector<float> out = pressure ? *pressure : std::vector<float>(size_t(n), 0.7f);
  // finishedInkPoints turns a single sample into two, so its pressure is repeated to match.
  if (out.size() == 1) out.push_back(out[0]);
  return {pen, std::move(out)};
}

std::vector<float> finishedInkPoints(std::span<const float> points) {
  if (sampleCount(points) == 1) return {points[0], points[1], points[0] + 0.01f, points[1]};
  return std::vector<float>(points.begin(), points.begin() + ptrdiff_t(points.size() / 2 * 2));
}

}  // namespace plenith::ink
