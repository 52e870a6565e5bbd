#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>

#include "vexo/base/scope.h"
#include "vexo/internal/raster/band.h"

namespace vexo::raster {

using scene::Kind;

namespace {

clip clipOf(const scene::Op& op) {
  Rect r = op.Rect;
  Affine t = op.Transform;
  if (t.PureTranslation()) {
    auto m = scene::MovedClip(op);
    r = m.first;
    t = m.second;
  }
  clip c;
  static_cast<shape&>(c) = newShape(r, scene::Corners(r, op.Radii, op.Continuous));
  c.transform = t;
  if (t.Set) {
    auto inv = t.Inverse();
    c.valid = inv.has_value();
    if (inv) c.inverse = *inv;
  }
  c.round = c.radii[0] != 0 || c.radii[1] != 0 || c.radii[2] != 0 || c.radii[3] != 0;
  return c;
}

}  // namespace

void renderer::render(Image& img, const scene::Scene& sc, const IRect& a, int64_t from,
                      int64_t to, std::span<const IRect> bounds, scene::EffectPixels* fx,
                      const scene::BackdropImage* b, bool apart) {
  dst = &img;
  s = &sc;
  clips.clear();
  spanBuf.clear();
  area = a.Intersect(IRect{0, 0, img.W, img.H});
  if (area.Empty()) return;
  rows = img.Pix.data();
  rowsTop = 0;
  // Ops after the first draw over pixels already in the image.
  apart = apart && from == 0;
  if (apart) {
    const size_t need = size_t(area.Dy() * img.Stride) + 64;
    if (ownBytes < need) {
      own = std::make_unique_for_overwrite<uint8_t[]>(need);
      ownBytes = need;
    }
    rows = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(own.get()) + 63) &
                                      ~uintptr_t(63));
    rowsTop = area.MinY;
  }
  base::ScopeExit copy([&] {
    if (apart) copyOut();
  });
  // One pass over the scene finds the ops the band draws, with the clips around them, and
  // the pixels that opaque fills overwrite, which the clear can leave: within the rows and
  // columns that every clip around a fill lets through whole.
  int64_t n = std::min<int64_t>(to, int64_t(sc.Ops.size()));
  drawn.clear();
  pushed.clear();
  covers.clear();
  coverLimits.assign(1, area);
  // The frame's list of the ops that may reach the band, when it has one; else every op.
  const size_t listed = reach ? reach->size() : size_t(std::max<int64_t>(n, 0));
  for (size_t k = 0; k < listed; ++k) {
    const int64_t i = reach ? (*reach)[k] : int64_t(k);
    if (i >= n) break;
    // The ops' own kinds are a cache line each; most ops miss the band.
    // Neighbours that miss the band, and a clip around none of its ops, change none of its
    // pixels.
    if (skips && skips->runEnds[k] > 0 && !skips->runHeld[k].Overlaps(area)) {
      k = size_t(skips->runEnds[k]) - 1;
      continue;
    }
    const Kind kind = clipKinds ? clipKinds[i] : sc.Ops[size_t(i)].Kind;
    if (kind == Kind::PushClip && skips && !skips->clipHeld[k].Overlaps(area)) {
      k = size_t(skips->clipEnds[k]) - 1;
      continue;
    }
    if (kind != Kind::PushClip && kind != Kind::PopClip &&
        (i < from || size_t(i) >= bounds.size() || bounds[size_t(i)].Empty() ||
         !bounds[size_t(i)].Overlaps(area))) {
      continue;
    }
    const scene::Op& op = sc.Ops[size_t(i)];
    if (op.Kind == Kind::PushClip) {
      drawn.push_back(i);
      IRect limit;
      pushed.push_back(clipOf(op));
      if (from == 0) {
        const clip& c = pushed.back();
        straightRows st = c.transform.Set ? straightRows{} : straightOf(c);
        limit = IRect{st.span.first, st.first, st.span.second, st.end}.Intersect(
            coverLimits.back());
      }
      coverLimits.push_back(limit);
      continue;
    }
    if (op.Kind == Kind::PopClip) {
      drawn.push_back(i);
      if (coverLimits.size() > 1) coverLimits.pop_back();
      continue;
    }
    drawn.push_back(i);
    if (from == 0 && !coverLimits.back().Empty()) {
      addCover(op, size_t(i), bounds[size_t(i)].Intersect(coverLimits.back()));
    }
  }
  findTops();
  if (from == 0) clear(sc.Clear);
  updateBounds();
  size_t nextClip = 0;
  for (int64_t i : drawn) {
    const scene::Op& op = sc.Ops[size_t(i)];
    if (op.Kind == Kind::PushClip) {
      pushClip(pushed[nextClip++]);
      continue;
    }
    if (op.Kind == Kind::PopClip) {
      popClip();
      continue;
    }
    switch (op.Kind) {
      case Kind::Fill:
        if (op.Transform.Set) {
          transformed(op, nullptr, nullptr);
        } else {
          fill(op, i, setupOf(op, size_t(i)));
        }
        break;
      case Kind::Cells:
        cells(op, i);
        break;
      case Kind::Shadow:
        if (op.Transform.Set) {
          transformed(op, nullptr, nullptr, i);
        } else if (op.Inset) {
          insetShadow(op);
        } else {
          shadow(op);
        }
        break;
      case Kind::GlyphRun: {
        const glyphIndex::run* ix = runs ? runs->find(sc, size_t(i)) : nullptr;
        bool t = op.Transform.Set || (ix && ix->transformed);
        for (int64_t g = std::max<int64_t>(op.Start, 0);
             !ix && !t && g < std::min<int64_t>(op.End, int64_t(sc.Glyphs.size())); ++g) {
          t = sc.Glyphs[size_t(g)].Transform.Set;
        }
        if (t) {
          transformedGlyphs(op);
        } else {
          glyphs(op, ix);
        }
        break;
      }
      case Kind::Image: {
        const scene::Op* o = &op;
        scene::Op copy;
        if (blurred && size_t(i) < blurred->size() && (*blurred)[size_t(i)]) {
          copy = op;
          copy.Image = (*blurred)[size_t(i)]->img;
          copy.Src = (*blurred)[size_t(i)]->src;
          copy.Blur = 0;
          o = &copy;
        }
        if (o->Transform.Set) {
          transformed(*o, nullptr, nullptr);
        } else {
          image(*o);
        }
        break;
      }
      case Kind::Effect:
        // Effects with a CPU implementation open their own segment; the software renderer
        // draws no others.
        if (i == from && fx && op.Start >= 0 && size_t(op.Start) < sc.Effects.size()) {
          const scene::EffectOp& eo = sc.Effects[size_t(op.Start)];
          if (eo.Masked()) {
            maskedEffect(op, eo, fx);
          } else if (op.Transform.Set) {
            transformed(op, fx, b);
          } else {
            effect(op, fx, b);
          }
        }
        break;
      case Kind::Hole:
        if (op.Transform.Set) {
          transformed(op, nullptr, nullptr);
        } else {
          hole(op);
        }
        break;
      default:
        break;
    }
  }
}

// Each cell as the Fill it stands for, those outside the band passed by; a cell's set-up is
// the band's own, as cells have no index of their own in the frame's.
void renderer::cells(const scene::Op& op, int64_t i) {
  const scene::CellGrid grid = scene::CellGrid::Of(*s, op);
  if (grid.Empty()) return;
  const scene::Rect within =
      op.Transform.Set ? scene::CellGrid::Everywhere
                       : scene::Rect{float(area.MinX), float(area.MinY), float(area.Dx()),
                                     float(area.Dy())};
  grid.Each(op, within, [&](const scene::Op& cell) {
    if (cell.Transform.Set) {
      transformed(cell, nullptr, nullptr);
      return;
    }
    setupFill(*s, cell, area.MinX, area.MaxX, cellSetup, fills ? &fills->corners() : nullptr,
              false);
    fill(cell, i, cellSetup);
  });
}

// Plain stores, not ones past the caches: a frame that fits the last-level cache, much of a
// 4K one, stays there for the presenter's read and the next frame's stores, where streamed
// stores sent every byte to memory (four threads' frame about a tenth slower).
void renderer::copyOut() {
  const int64_t stride = dst->Stride, bytes = 4 * area.Dx();
  for (int64_t y = area.MinY; y < area.MaxY; ++y) {
    std::memcpy(dst->Pix.data() + y * stride + area.MinX * 4, px(area.MinX, y), size_t(bytes));
  }
}

void renderer::clear(const scene::Color& c) {
  float a = c.A / 255.0f;
  uint8_t px4[4] = {to8(c.B / 255.0f * a), to8(c.G / 255.0f * a), to8(c.R / 255.0f * a), to8(a)};
  for (int64_t y = area.MinY; y < area.MaxY; ++y) {
    int64_t x = area.MinX;
    if (!rowTops.empty()) {
      auto [first, end] = rowTops[size_t(y - area.MinY)];
      for (size_t k = first; k < end; ++k) {
        if (topRuns[k].l > x) fillPixels(px(x, y), topRuns[k].l - x, px4);
        x = std::max<int64_t>(x, topRuns[k].r);
      }
    }
    if (x < area.MaxX) fillPixels(px(x, y), area.MaxX - x, px4);
  }
}

void renderer::findTops() {
  topRuns.clear();
  rowTops.clear();
  if (covers.empty()) return;
  rowTops.resize(size_t(area.Dy()));
  byTop.resize(covers.size());
  std::iota(byTop.begin(), byTop.end(), uint32_t(0));
  std::stable_sort(byTop.begin(), byTop.end(), [&](uint32_t p, uint32_t q) {
    return covers[p].edges.MinY < covers[q].edges.MinY;
  });
  overRow.clear();
  size_t arrived = 0;
  // Rows up to the next first or last row of a cover, or corner row of one, have the same
  // top covers: worked out once for the run of them.
  for (int64_t y = area.MinY, until = y; y < area.MaxY; ++y) {
    const size_t row = size_t(y - area.MinY);
    if (y < until) {
      rowTops[row] = rowTops[row - 1];
      continue;
    }
    // The covers over the row, in op order as covers are: those still over it and those
    // that start at it.
    nextOver.clear();
    size_t k = 0;
    for (; arrived < byTop.size() && covers[byTop[arrived]].edges.MinY <= y; ++arrived) {
      for (; k < overRow.size() && overRow[k] < byTop[arrived]; ++k) {
        if (covers[overRow[k]].edges.MaxY > y) nextOver.push_back(overRow[k]);
      }
      nextOver.push_back(byTop[arrived]);
    }
    for (; k < overRow.size(); ++k) {
      if (covers[overRow[k]].edges.MaxY > y) nextOver.push_back(overRow[k]);
    }
    std::swap(overRow, nextOver);
    until = arrived < byTop.size() ? covers[byTop[arrived]].edges.MinY : area.MaxY;
    for (uint32_t i : overRow) {
      const cover& c = covers[i];
      // A corner's row: fill() writes the solid span there, which the next row may not share.
      if (y < c.r.MinY || y >= c.r.MaxY) {
        until = y + 1;
        break;
      }
      until = std::min({until, c.r.MaxY, c.edges.MaxY});
    }
    // Each cover takes the columns no later one took, the last cover first, until the band's
    // columns are all taken.
    const size_t first = topRuns.size();
    taken.clear();
    for (size_t j = overRow.size(); j-- > 0;) {
      const cover& c = covers[overRow[j]];
      int64_t l = c.edges.MinX, r = c.edges.MaxX;
      if (y < c.r.MinY || y >= c.r.MaxY) {
        auto [sl, sr] = c.cornerSpan(y);
        l = std::max(l, sl);
        r = std::min(r, sr);
      }
      if (l >= r) continue;
      // The taken runs that meet or touch [l, r) join it into one.
      auto from = std::partition_point(taken.begin(), taken.end(),
                                       [&](const auto& t) { return t.second < l; });
      auto to = from;
      int64_t x = l, joinedL = l, joinedR = r;
      for (; to != taken.end() && to->first <= r; ++to) {
        if (to->first > x) topRuns.push_back({int32_t(x), int32_t(to->first), int32_t(c.op)});
        x = std::max(x, to->second);
        joinedL = std::min(joinedL, to->first);
        joinedR = std::max(joinedR, to->second);
      }
      if (x < r) topRuns.push_back({int32_t(x), int32_t(r), int32_t(c.op)});
      if (from == to) {
        taken.insert(from, {joinedL, joinedR});
      } else {
        *from = {joinedL, joinedR};
        taken.erase(from + 1, to);
      }
      if (taken.size() == 1 && taken[0].first <= area.MinX && taken[0].second >= area.MaxX) {
        break;
      }
    }
    std::sort(topRuns.begin() + std::ptrdiff_t(first), topRuns.end(),
              [](const topRun& p, const topRun& q) { return p.l < q.l; });
    rowTops[row] = {uint32_t(first), uint32_t(topRuns.size())};
  }
}

void renderer::addCover(const scene::Op& op, size_t i, const IRect& box) {
  if (op.Kind != Kind::Fill || op.Transform.Set) return;
  if (!(op.Rect.W > 0 && op.Rect.H > 0)) return;
  const fillSetup& f = setupOf(op, i);
  IRect limit = box.Intersect(area);
  IRect edges = f.edges.Intersect(limit);
  if (edges.Empty()) return;
  covers.push_back({f.cover.Intersect(limit), int64_t(i), edges, f.border ? f.inner : f.outer,
                    f.corners, f.ox, f.oy, f.border});
}

const fillSetup& renderer::setupOf(const scene::Op& op, size_t i) {
  if (const fillSetup* f = fills ? fills->find(*s, i) : nullptr) return *f;
  // A setup costs about what waiting for another member's would, and that member may have
  // lost its processor: the band makes its own for its columns, with a corner table only if
  // one is made (the member making the frame's setup makes it; a copy here would cost the
  // whole shape's corners).
  setupFill(*s, op, area.MinX, area.MaxX, ownSetup, fills ? &fills->corners() : nullptr,
            false);
  return ownSetup;
}

void fillSetups::start(const scene::Scene& s, int64_t left, int64_t right) {
  ++frame_;
  corners_.trim();
  left_ = left;
  right_ = right;
  if (s.Ops.size() > n_) {
    n_ = std::max(s.Ops.size(), 2 * n_);
    stamps_ = std::make_unique<std::atomic<uint64_t>[]>(n_);
    setups_.resize(n_);
    shadowStamps_ = std::make_unique<std::atomic<uint64_t>[]>(n_);
    shadows_.resize(n_);
  }
}

const fillSetup* fillSetups::find(const scene::Scene& s, size_t i) {
  if (i >= n_ || i >= s.Ops.size()) return nullptr;
  // A member that would wait makes a set-up of its own instead: it costs about the wait.
  return onceAFrame(stamps_[i], frame_, false, setups_[i],
                    [&](fillSetup& f) { setupFill(s, s.Ops[i], left_, right_, f, &corners_); });
}

const shadowField* fillSetups::shadow(const scene::Scene& s, size_t i) {
  if (i >= n_ || i >= s.Ops.size()) return nullptr;
  auto make = [&](std::unique_ptr<shadowField>& f) {
    const scene::Op& op = s.Ops[i];
    if (f && f->madeFrom(op)) return;
    f = std::make_unique<shadowField>(
        op, newShape(op.Rect, scene::Corners(op.Rect, op.Radii, op.Continuous)));
  };
  auto* f = onceAFrame(shadowStamps_[i], frame_, false, shadows_[i], make);
  return f ? f->get() : nullptr;
}

void renderer::updateBounds() {
  x0 = area.MinX;
  y0 = area.MinY;
  x1 = area.MaxX;
  y1 = area.MaxY;
  for (const clip& c : clips) {
    if (!c.valid) {
      x1 = x0;
      y1 = y0;
      return;
    }
    Rect r = c.transform.Set ? c.transform.Bounds(c.r) : c.r;
    x0 = std::max(x0, ifloor(r.X));
    y0 = std::max(y0, ifloor(r.Y));
    x1 = std::min(x1, iceil(r.X + r.W));
    y1 = std::min(y1, iceil(r.Y + r.H));
  }
}

IRect renderer::pixelBounds(const Rect& r) const {
  return {std::max(x0, ifloor(r.X)), std::max(y0, ifloor(r.Y)),
          std::min(x1, iceil(r.X + r.W)), std::min(y1, iceil(r.Y + r.H))};
}

void renderer::pushClip(const scene::Op& op) { pushClip(clipOf(op)); }

void renderer::pushClip(clip c) {
  if (c.continuous && !c.transform.Set) {
    c.spans = int64_t(spanBuf.size());
    spanBuf.resize(spanBuf.size() + size_t(2 * area.Dy()), INT32_MIN);
  }
  clips.push_back(c);
  updateBounds();
}

void renderer::popClip() {
  if (clips.empty()) return;
  if (clips.back().spans >= 0) spanBuf.resize(size_t(clips.back().spans));
  clips.pop_back();
  updateBounds();
}

float renderer::clipCoverage(int64_t x, int64_t y) const {
  float cx = x + 0.5f, cy = y + 0.5f;
  float v = 1;
  for (const clip& c : clips) {
    if (c.transform.Set) {
      if (!c.valid) return 0;
      v *= transformedCoverage(c, c.transform, c.inverse, cx, cy);
    } else if (c.round) {
      v *= coverage(c, cx, cy);
    } else {
      v *= clamp01(std::min(cx - c.r.X, c.r.X + c.r.W - cx) + 0.5f) *
           clamp01(std::min(cy - c.r.Y, c.r.Y + c.r.H - cy) + 0.5f);
    }
    if (v == 0) return 0;
  }
  return v;
}

std::pair<int64_t, int64_t> renderer::clipSolidSlow(int64_t y) {
  int64_t l = x0, r = x1;
  for (const clip& c : clips) {
    if (c.transform.Set) return {l, l};
    std::pair<int64_t, int64_t> sp;
    if (c.spans >= 0 && y >= area.MinY && y < area.MaxY) {
      size_t k = size_t(c.spans + 2 * (y - area.MinY));
      if (spanBuf[k] == INT32_MIN) {
        sp = solidSpan(c, float(y), float(y + 1));
        // INT32_MIN marks an uncomputed row, so stored spans stay above it.
        spanBuf[k] = int32_t(std::clamp<int64_t>(sp.first, INT32_MIN + 1, INT32_MAX));
        spanBuf[k + 1] = int32_t(std::clamp<int64_t>(sp.second, INT32_MIN + 1, INT32_MAX));
      }
      sp = {spanBuf[k], spanBuf[k + 1]};
    } else {
      sp = solidSpan(c, float(y), float(y + 1));
    }
    l = std::max(l, sp.first);
    r = std::min(r, sp.second);
  }
  return {l, r};
}

}  // namespace vexo::raster
