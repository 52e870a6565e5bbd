#include "vexo/internal/svg/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexo::svg::detail {

std::array<uint32_t, 4> premul(const rgba& c, double opacity) {
  double a = std::clamp(c.a * opacity, 0.0, 1.0);
  if (std::isnan(a)) a = 0;
  auto ch = [&](double v) {
    double x = std::clamp(v, 0.0, 1.0);
    if (std::isnan(x)) x = 0;
    return uint32_t(x * a * 255 + 0.5);
  };
  return {ch(c.r), ch(c.g), ch(c.b), uint32_t(255 * a + 0.5)};
}

namespace {
inline void over(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  uint32_t k = 255 - a;
  d[0] = uint8_t(r + div255(d[0] * k));
  d[1] = uint8_t(g + div255(d[1] * k));
  d[2] = uint8_t(b + div255(d[2] * k));
  d[3] = uint8_t(a + div255(d[3] * k));
}

matrix boxMatrix(const box& b) { return {b.w, 0, 0, b.h, b.x, b.y}; }
}  // namespace

std::unique_ptr<layer> renderer::take() {
  if (!free.empty()) {
    auto l = std::move(free.back());
    free.pop_back();
    return l;
  }
  auto l = std::make_unique<layer>();
  l->pix.assign(size_t(w * h * 4), 0);
  return l;
}

void renderer::release(std::unique_ptr<layer> l) {
  const scene::IRect& d = l->dirty;
  if (!d.Empty()) {
    for (int64_t y = d.MinY; y < d.MaxY; y++)
      std::memset(&l->pix[size_t((y * w + d.MinX) * 4)], 0, size_t(d.Dx() * 4));
  }
  l->dirty = {};
  free.push_back(std::move(l));
}

void renderer::drawNode(const node& n, layer& target, double x, const matrix& M) {
  x *= n.opacity;
  if (!(x > 0)) return;
  if (drawDepth_ >= kMaxDrawDepth) return;
  drawDepth_++;
  matrix m = M.mul(n.m);
  if (!n.clip && !n.mask && (n.opacity >= 1 || n.single)) {
    content(n, target, x, m);
  } else if (layerDepth_ < kMaxLayerDepth) {
    layerDepth_++;
    auto l = take();
    content(n, *l, 1, m);
    if (n.clip && !l->dirty.Empty()) {
      std::vector<uint8_t> mask;
      clipMask(*n.clip, n.hasBox, n.bbox, m, l->dirty, mask, 0);
      scale(*l, mask);
    }
    if (n.mask) applyMask(*l, *n.mask, n.hasBox, n.bbox, m);
    composite(target, *l, x);
    release(std::move(l));
    layerDepth_--;
  }
  drawDepth_--;
}

void renderer::content(const node& n, layer& target, double x, const matrix& m) {
  if (n.shp) {
    if (n.shp->strokeFirst) {
      stroke(n, target, x, m);
      fill(n, target, x, m);
    } else {
      fill(n, target, x, m);
      stroke(n, target, x, m);
    }
    return;
  }
  for (auto& k : n.kids) drawNode(*k, target, x, m);
}

void renderer::fill(const node& n, layer& target, double x, const matrix& m) {
  const shape& s = *n.shp;
  if (s.fill.kind == kindNone) return;
  flat_.reset();
  s.outline.flatten(true, flat_, m);
  scene::IRect r;
  if (cover(flat_, s.evenOdd, r)) paintRect(target, r, s.fill, x * s.fillOpacity, n, m);
}

void renderer::stroke(const node& n, layer& target, double x, const matrix& m) {
  const shape& s = *n.shp;
  if (s.stroke.kind == kindNone || !(s.width > 0)) return;
  double st = m.stretch();
  if (!(st > 0) || !std::isfinite(st)) return;
  flat_.reset();
  s.outline.flatten(false, flat_, m);
  const polys* src = &flat_;
  if (!s.dashes.empty()) {
    dashed_.reset();
    dash(flat_, s.dashes, dashed_, kMaxDashes, s.dashOffset);
    src = &dashed_;
  }
  outline_.reset();
  stroker_.hw = 0.5 * s.width;
  stroker_.join = s.join;
  stroker_.cap = s.cap;
  stroker_.miter = s.miter;
  stroker_.tol = 0.1 / st;
  stroker_.out = &outline_;
  stroker_.stroke(*src);
  outline_.transform(m);
  scene::IRect r;
  if (cover(outline_, false, r)) paintRect(target, r, s.stroke, x * s.strokeOpacity, n, m);
}

bool renderer::cover(const polys& p, bool evenOdd, scene::IRect& r) {
  if (p.len() == 0) return false;
  double x0 = p.pts[0].x, x1 = x0, y0 = p.pts[0].y, y1 = y0;
  const double lim = 16777216;
  for (const point& q : p.pts) {
    if (!(q.x > -lim && q.x < lim && q.y > -lim && q.y < lim)) return false;
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  scene::IRect b{int64_t(std::floor(x0)), int64_t(std::floor(y0)), int64_t(std::ceil(x1)) + 1,
                 int64_t(std::ceil(y1)) + 1};
  r = b.Intersect({0, 0, w, h});
  if (r.Empty()) return false;
  z_.Reset(r.Dx(), r.Dy());
  float ox = float(r.MinX), oy = float(r.MinY);
  for (size_t i = 0; i < p.len(); i++) {
    auto [s, e] = p.poly(i);
    z_.MoveTo(float(s->x) - ox, float(s->y) - oy);
    for (const point* q = s + 1; q != e; q++) z_.LineTo(float(q->x) - ox, float(q->y) - oy);
    z_.ClosePath();
  }
  size_t area = size_t(r.Dx() * r.Dy());
  if (cov_.size() < area) cov_.resize(area);
  if (evenOdd) z_.MaskEvenOdd(std::span(cov_.data(), area), r.Dx());
  else z_.Mask(std::span(cov_.data(), area), r.Dx());
  return true;
}

bool renderer::at(const gradient& g, point p, double& t) {
  if (!g.radial) {
    double dx = g.x2 - g.x1, dy = g.y2 - g.y1, dd = dx * dx + dy * dy;
    if (dd == 0) {
      t = 1;
      return true;
    }
    t = ((p.x - g.x1) * dx + (p.y - g.y1) * dy) / dd;
  } else {
    if (g.r <= 0) {
      t = 1;
      return true;
    }
    double ex = g.cx - g.fx, ey = g.cy - g.fy, dr = g.r - g.fr, qx = p.x - g.fx, qy = p.y - g.fy;
    double A = ex * ex + ey * ey - dr * dr, B = qx * ex + qy * ey + g.fr * dr, C = qx * qx + qy * qy - g.fr * g.fr;
    if (std::fabs(A) < 1e-12) {
      if (B == 0) return false;
      t = C / (2 * B);
      if (g.fr + t * dr < 0) return false;
    } else {
      double D = B * B - A * C;
      if (D < 0) return false;
      double t1 = (B + std::sqrt(D)) / A, t2 = (B - std::sqrt(D)) / A;
      t = std::max(t1, t2);
      if (g.fr + t * dr < 0) t = std::min(t1, t2);
      if (g.fr + t * dr < 0) return false;
    }
  }
  if (g.spread == 1) {
    t = std::remainder(std::fabs(t), 2);
    if (t < 0) t += 2;
    if (t > 1) t = 2 - t;
  } else if (g.spread == 2) {
    t = t - std::floor(t);
  } else {
    t = std::clamp(t, 0.0, 1.0);
  }
  return t >= 0 && t <= 1;
}

void renderer::lut(const gradient& g, const rgba& cur, double opacity, std::array<std::array<uint32_t, 4>, 256>& out) {
  size_t j = 0, n = g.stops.size();
  auto colorOf = [&](const gstop& s) {
    rgba c = s.current ? cur : s.color;
    c.a *= s.opacity;
    return c;
  };
  for (int i = 0; i < 256; i++) {
    double f = i / 255.0;
    while (j + 1 < n && f >= g.stops[j + 1].offset) j++;
    rgba c;
    if (f <= g.stops[0].offset || j == n - 1) {
      c = colorOf(g.stops[f <= g.stops[0].offset ? 0 : j]);
    } else {
      rgba a = colorOf(g.stops[j]), b = colorOf(g.stops[j + 1]);
      double t = (f - g.stops[j].offset) / (g.stops[j + 1].offset - g.stops[j].offset);
      c = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    out[size_t(i)] = premul(c, opacity);
  }
}

void renderer::paintRect(layer& target, const scene::IRect& r, const paint& p, double opacity, const node& n, const matrix& M) {
  int64_t rw = r.Dx();
  if (p.kind == kindColor || p.kind == kindCurrent) {
    auto [R, G, B, A] = premul(p.kind == kindColor ? p.color : current, opacity);
    if (A == 0) return;
    for (int64_t y = r.MinY; y < r.MaxY; y++) {
      const uint8_t* c = &cov_[size_t((y - r.MinY) * rw)];
      uint8_t* d = &target.pix[size_t((y * w + r.MinX) * 4)];
      for (int64_t x = 0; x < rw; x++, d += 4) {
        uint32_t k = c[x];
        if (k == 0) continue;
        if (k == 255 && A == 255) {
          d[0] = uint8_t(R);
          d[1] = uint8_t(G);
          d[2] = uint8_t(B);
          d[3] = 255;
        } else {
          over(d, div255(R * k), div255(G * k), div255(B * k), div255(A * k));
        }
      }
    }
  } else if (p.kind == kindGradient && p.grad) {
    const gradient& g = *p.grad;
    matrix Q = M;
    if (g.bbox) {
      if (!n.hasBox || n.bbox.w == 0 || n.bbox.h == 0) return;
      Q = Q.mul(boxMatrix(n.bbox));
    }
    Q = Q.mul(g.m);
    matrix inv;
    if (!Q.invert(inv)) return;
    std::array<std::array<uint32_t, 4>, 256> table;
    lut(g, current, opacity, table);
    for (int64_t y = r.MinY; y < r.MaxY; y++) {
      const uint8_t* c = &cov_[size_t((y - r.MinY) * rw)];
      uint8_t* d = &target.pix[size_t((y * w + r.MinX) * 4)];
      for (int64_t x = 0; x < rw; x++, d += 4) {
        uint32_t k = c[x];
        if (k == 0) continue;
        double t;
        if (!at(g, inv.apply({double(r.MinX + x) + 0.5, double(y) + 0.5}), t)) continue;
        auto& e = table[size_t(255 * t + 0.5)];
        over(d, div255(e[0] * k), div255(e[1] * k), div255(e[2] * k), div255(e[3] * k));
      }
    }
  } else {
    return;
  }
  target.dirty = target.dirty.Union(r);
}

void renderer::composite(layer& target, const layer& src, double x) {
  const scene::IRect& d = src.dirty;
  if (d.Empty()) return;
  double cx = std::clamp(x, 0.0, 1.0);
  if (std::isnan(cx)) cx = 0;
  uint32_t g = uint32_t(255 * cx + 0.5);
  for (int64_t y = d.MinY; y < d.MaxY; y++) {
    const uint8_t* s = &src.pix[size_t((y * w + d.MinX) * 4)];
    uint8_t* t = &target.pix[size_t((y * w + d.MinX) * 4)];
    for (int64_t i = 0; i < d.Dx(); i++, s += 4, t += 4) {
      if (s[3] == 0) continue;
      if (g == 255) over(t, s[0], s[1], s[2], s[3]);
      else over(t, div255(g * s[0]), div255(g * s[1]), div255(g * s[2]), div255(g * s[3]));
    }
  }
  target.dirty = target.dirty.Union(d);
}

void renderer::scale(layer& l, const std::vector<uint8_t>& mask) {
  const scene::IRect& d = l.dirty;
  int64_t dw = d.Dx();
  for (int64_t y = d.MinY; y < d.MaxY; y++) {
    uint8_t* p = &l.pix[size_t((y * w + d.MinX) * 4)];
    const uint8_t* m = &mask[size_t((y - d.MinY) * dw)];
    for (int64_t i = 0; i < dw; i++, p += 4) {
      uint32_t k = m[i];
      if (k == 255) continue;
      if (k == 0) {
        std::memset(p, 0, 4);
        continue;
      }
      for (int c = 0; c < 4; c++) p[c] = uint8_t(div255(k * p[c]));
    }
  }
}

void renderer::clipMask(const clipDef& cd, bool hasBox, const box& bbox, const matrix& M, const scene::IRect& r,
                        std::vector<uint8_t>& mask, int depth) {
  mask.assign(size_t(r.Dx() * r.Dy()), 0);
  matrix C = M.mul(cd.m);
  if (cd.bbox) {
    if (!hasBox || bbox.w == 0 || bbox.h == 0) return;
    C = C.mul(boxMatrix(bbox));
  }
  for (auto& k : cd.kids) clipNode(*k, r, mask, C);
  if (cd.clip) {
    if (depth >= kMaxRefDepth) {
      std::fill(mask.begin(), mask.end(), 0);
      return;
    }
    std::vector<uint8_t> other;
    clipMask(*cd.clip, hasBox, bbox, M, r, other, depth + 1);
    for (size_t i = 0; i < mask.size(); i++) mask[i] = uint8_t(div255(uint32_t(mask[i]) * other[i]));
  }
}

void renderer::clipNode(const node& n, const scene::IRect& r, std::vector<uint8_t>& mask, const matrix& C) {
  matrix c = C.mul(n.m);
  if (n.shp) {
    flat_.reset();
    n.shp->outline.flatten(true, flat_, c);
    scene::IRect cr;
    if (!cover(flat_, n.shp->evenOdd, cr)) return;
    scene::IRect o = cr.Intersect(r);
    for (int64_t y = o.MinY; y < o.MaxY; y++) {
      for (int64_t x = o.MinX; x < o.MaxX; x++) {
        uint32_t v = mask[size_t((y - r.MinY) * r.Dx() + (x - r.MinX))];
        uint32_t k = cov_[size_t((y - cr.MinY) * cr.Dx() + (x - cr.MinX))];
        mask[size_t((y - r.MinY) * r.Dx() + (x - r.MinX))] = uint8_t(v + k - div255(v * k));
      }
    }
    return;
  }
  for (auto& k : n.kids) clipNode(*k, r, mask, c);
}

void renderer::applyMask(layer& l, const maskDef& md, bool hasBox, const box& bbox, const matrix& M) {
  const scene::IRect d = l.dirty;
  if (d.Empty()) return;
  box region = md.region;
  std::vector<uint8_t> mask(size_t(d.Dx() * d.Dy()), 0);
  if (md.units || md.content) {
    if (!hasBox || bbox.w == 0 || bbox.h == 0) {
      scale(l, mask);
      return;
    }
  }
  if (md.units) region = {bbox.x + region.x * bbox.w, bbox.y + region.y * bbox.h, region.w * bbox.w, region.h * bbox.h};
  matrix cm = md.content ? M.mul(boxMatrix(bbox)) : M;
  if (layerDepth_ < kMaxLayerDepth) {
    layerDepth_++;
    auto tmp = take();
    for (auto& k : md.kids) drawNode(*k, *tmp, 1, cm);
    for (int64_t y = d.MinY; y < d.MaxY; y++) {
      const uint8_t* p = &tmp->pix[size_t((y * w + d.MinX) * 4)];
      uint8_t* m = &mask[size_t((y - d.MinY) * d.Dx())];
      for (int64_t i = 0; i < d.Dx(); i++, p += 4) {
        m[i] = md.alpha ? p[3] : uint8_t(std::min<uint32_t>(255, (54u * p[0] + 183u * p[1] + 19u * p[2] + 128) >> 8));
      }
    }
    release(std::move(tmp));
    layerDepth_--;
  }
  path rp;
  rp.rect(region.x, region.y, region.w, region.h, 0, 0);
  flat_.reset();
  rp.flatten(true, flat_, M);
  scene::IRect cr;
  if (!cover(flat_, false, cr)) {
    std::fill(mask.begin(), mask.end(), 0);
  } else {
    for (int64_t y = d.MinY; y < d.MaxY; y++) {
      for (int64_t x = d.MinX; x < d.MaxX; x++) {
        uint8_t& v = mask[size_t((y - d.MinY) * d.Dx() + (x - d.MinX))];
        if (x < cr.MinX || x >= cr.MaxX || y < cr.MinY || y >= cr.MaxY) {
          v = 0;
        } else {
          v = uint8_t(div255(uint32_t(v) * cov_[size_t((y - cr.MinY) * cr.Dx() + (x - cr.MinX))]));
        }
      }
    }
  }
  scale(l, mask);
}

}  // namespace vexo::svg::detail
