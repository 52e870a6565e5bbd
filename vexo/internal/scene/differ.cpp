#include "vexo/internal/scene/differ.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "vexo/internal/scene/fold.h"

namespace vexo::scene {
namespace {

constexpr int64_t mergeReach = 8;
constexpr size_t maxDamage = 8;

// Unites r into the first rectangle that, grown by 8 pixels, overlaps it, or appends it;
// more than 8 rectangles collapse into their union. Answers the rectangle that now holds r.
IRect addRect(std::vector<IRect>& damage, const IRect& r) {
  if (r.Empty()) return {};
  for (IRect& d : damage) {
    if (d.Inset(-mergeReach).Overlaps(r)) {
      d = d.Union(r);
      return d;
    }
  }
  damage.push_back(r);
  if (damage.size() > maxDamage) {
    IRect u;
    for (const IRect& d : damage) u = u.Union(d);
    damage.assign(1, u);
  }
  return damage.back();
}

// Far beyond any target; keeps the conversions in range.
constexpr double farAway = 1e15;

int64_t pix(double v) { return int64_t(std::clamp(v, -farAway, farAway)); }

// The float rectangle outset by r and rounded outwards to whole pixels. A rectangle that is
// not a number covers everything, so that damage never misses it.
IRect outset(const Rect& b, float r) {
  double x0 = double(b.X) - r, y0 = double(b.Y) - r;
  double x1 = double(b.X) + b.W + r, y1 = double(b.Y) + b.H + r;
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
    return {pix(-farAway), pix(-farAway), pix(farAway), pix(farAway)};
  }
  return {pix(std::floor(x0)), pix(std::floor(y0)), pix(std::ceil(x1)), pix(std::ceil(y1))};
}

bool validRange(int64_t a, int64_t b, size_t n) {
  return a >= 0 && a <= b && b <= int64_t(n);
}

bool sameOpFields(const Op& a, const Op& b) {
  return a.Kind == b.Kind && a.Rect == b.Rect && a.Transform == b.Transform &&
         a.Radii == b.Radii && a.Continuous == b.Continuous && a.Color == b.Color &&
         a.Paint == b.Paint && a.Color2 == b.Color2 && a.Gradient == b.Gradient &&
         a.Border == b.Border && a.BorderColor == b.BorderColor && a.Dashed == b.Dashed &&
         a.BorderPaint == b.BorderPaint && a.Inset == b.Inset && a.Blur == b.Blur &&
         a.Cast == b.Cast && a.CastRadii == b.CastRadii && a.Image == b.Image &&
         a.Src == b.Src && a.Grayscale == b.Grayscale && a.Pixelated == b.Pixelated &&
         a.Opacity == b.Opacity;
}

// Glyph equality but for the wide colour index, which is compared by what it points to. Every
// field is compared without stopping early, so that long equal runs cost no branches.
static_assert(sizeof(Glyph) == 72, "sameGlyphFields compares every field of Glyph");
bool sameGlyphFields(const Glyph& a, const Glyph& b) {
  const Affine &s = a.Transform, &t = b.Transform;
  bool transform = (s.Set == t.Set) & (s.A == t.A) & (s.B == t.B) & (s.C == t.C) &
                   (s.D == t.D) & (s.X == t.X) & (s.Y == t.Y) & (s.G == t.G) & (s.H == t.H);
  bool place = (a.X == b.X) & (a.Y == b.Y) & (a.W == b.W) & (a.H == b.H);
  bool cell = (a.U == b.U) & (a.V == b.V) & (a.UW == b.UW) & (a.VH == b.VH);
  bool look = (a.Color == b.Color) & (a.Colored == b.Colored) & (a.Subpixel == b.Subpixel) &
              (a.Thin == b.Thin) & (a.Linear == b.Linear) & (a.Page == b.Page);
  return transform & place & cell & look;
}

// The same test on the glyphs' bytes, nine words of which only the padding and the wide index
// are masked out. Equal bytes draw equal pixels; bytes that differ may still be equal values
// (0 and -0), which the field comparison then decides.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(Glyph, Transform) == 0 && offsetof(Affine, Set) == 32 &&
                  sizeof(Affine) == 36 && offsetof(Glyph, X) == 36 &&
                  offsetof(Glyph, Wide) == 64 && offsetof(Glyph, Colored) == 66 &&
                  offsetof(Glyph, Subpixel) == 67 && offsetof(Glyph, Thin) == 68 &&
                  offsetof(Glyph, Linear) == 69 && offsetof(Glyph, Page) == 70,
              "the byte masks of byteDiff follow Glyph's layout");
constexpr uint64_t glyphMask[9] = {~0ull, ~0ull, ~0ull, ~0ull, 0xFFFFFFFF000000FFull,
                                   ~0ull, ~0ull, ~0ull, 0x00FFFFFFFFFF0000ull};

// The masked differences of two glyphs' bytes, or'ed together; wide gets those of the wide
// colour index, which sameWide compares by what it points to.
uint64_t byteDiff(const Glyph& a, const Glyph& b, uint64_t& wide) {
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  uint64_t diff = 0, last = 0;
  for (size_t k = 0; k < 9; ++k) {
    uint64_t wa, wb;
    std::memcpy(&wa, pa + 8 * k, 8);
    std::memcpy(&wb, pb + 8 * k, 8);
    last = wa ^ wb;
    diff |= last & glyphMask[k];
  }
  wide = last & 0xFFFF;
  return diff;
}

// A glyph's words from the transform's flag on, as the differ remembers them: the padding
// zeroed, but for a mark in the flag's padding that the transform's numbers are not all zero.
constexpr uint64_t keep4 = glyphMask[4], keep8 = glyphMask[8] | 0xFFFF;
constexpr uint64_t turnedMark = 0x100;

// Whether the glyph's transform has a number that is not zero (its bytes, so also -0).
bool turned(const Glyph& g, uint64_t (&t)[4]) {
  std::memcpy(t, &g, sizeof t);
  return (t[0] | t[1] | t[2] | t[3]) != 0;
}

void rememberGlyph(const Glyph& g, uint64_t (&w)[5], std::array<uint64_t, 4>& numbers) {
  uint64_t t[4], v[5];
  const bool mark = turned(g, t);
  std::memcpy(v, reinterpret_cast<const unsigned char*>(&g) + 32, sizeof v);
  w[0] = (v[0] & keep4) | (mark ? turnedMark : 0);
  w[1] = v[1];
  w[2] = v[2];
  w[3] = v[3];
  w[4] = v[4] & keep8;
  if (mark) std::memcpy(numbers.data(), t, sizeof t);
}

// Whether each of the n glyphs is the remembered one (five words each) byte for byte, the
// wide colour index included and the padding aside, with no transform of its own.
// Branch-free over a block, in two-word vectors: the frame's compare is mostly this.
using words2 = uint64_t __attribute__((vector_size(16)));
bool rememberedSame(const uint64_t* w, const Glyph* g, size_t n) {
  words2 any = {0, 0};
  uint64_t last = 0;
  const words2 keep = {keep4, ~0ull};
  for (size_t i = 0; i < n; ++i, w += 5) {
    const auto* p = reinterpret_cast<const unsigned char*>(g + i);
    words2 v0, v1, v2, v3, r0, r1;
    std::memcpy(&v0, p, 16);
    std::memcpy(&v1, p + 16, 16);
    std::memcpy(&v2, p + 32, 16);
    std::memcpy(&v3, p + 48, 16);
    std::memcpy(&r0, w, 16);
    std::memcpy(&r1, w + 2, 16);
    uint64_t v8;
    std::memcpy(&v8, p + 64, 8);
    any |= v0 | v1 | ((v2 & keep) ^ r0) | (v3 ^ r1);
    last |= (v8 & keep8) ^ w[4];
  }
  return (any[0] | any[1] | last) == 0;
}

Glyph rememberedGlyph(const uint64_t (&w)[5], const std::array<uint64_t, 4>& numbers) {
  uint64_t v[9] = {};
  if (w[0] & turnedMark) std::memcpy(v, numbers.data(), 32);
  v[4] = w[0] & keep4;
  v[5] = w[1];
  v[6] = w[2];
  v[7] = w[3];
  v[8] = w[4];
  Glyph g;
  std::memcpy(static_cast<void*>(&g), v, sizeof v);
  return g;
}

}  // namespace

bool Differ::moved(const Scene& s, const Op& op, bool glyphMoved) const {
  if (op.Kind == Kind::PopClip) return false;
  if (glyphMoved) return true;
  if (!op.Transform.Set) return false;
  return !(FoldingOn() && Folds(s, op));
}

IRect Differ::box(const Scene& s, const Op& op, bool& glyphMoved) const {
  glyphMoved = false;
  auto mapped = [&](const Affine& t, const Rect& r) {
    return outset(t.Bounds(r), Reach + (t.Set ? 3.0f : 0.0f));
  };
  switch (op.Kind) {
    case Kind::Fill:
    case Kind::Cells:
    case Kind::Image:
    case Kind::Effect:
    case Kind::Hole:
    case Kind::PushClip:
      return mapped(op.Transform, op.Rect);
    case Kind::Shadow: {
      if (op.Inset) return mapped(op.Transform, op.Cast);
      float g = 1.5f * op.Blur + 1;
      return mapped(op.Transform, Rect{op.Rect.X - g, op.Rect.Y - g, op.Rect.W + 2 * g,
                                       op.Rect.H + 2 * g});
    }
    case Kind::GlyphRun: {
      if (!validRange(op.Start, op.End, s.Glyphs.size())) return {};
      // One pass over the run, the longest part of a frame's diff: the plain glyphs' cells are
      // gathered as edges, four independent minima and maxima, and a cell that is not a
      // number damages everything.
      IRect out;
      float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      bool nan = false;
      for (int32_t i = op.Start; i < op.End; ++i) {
        const Glyph& g = s.Glyphs[size_t(i)];
        Rect q{g.X, g.Y, std::max(g.W, float(g.UW)), std::max(g.H, float(g.VH))};
        if (g.Transform.Set) {
          glyphMoved = true;
          out = out.Union(mapped(op.Transform.Mul(g.Transform), q));
          continue;
        }
        float qx1 = q.X + q.W, qy1 = q.Y + q.H;
        nan |= (q.X != q.X) | (q.Y != q.Y) | (qx1 != qx1) | (qy1 != qy1);
        if (!(q.W > 0 && q.H > 0)) continue;
        x0 = std::min(x0, q.X);
        y0 = std::min(y0, q.Y);
        x1 = std::max(x1, qx1);
        y1 = std::max(y1, qy1);
      }
      if (nan) return outset(Rect{NAN, NAN, NAN, NAN}, 0);
      if (x0 <= x1) out = out.Union(mapped(op.Transform, Rect{x0, y0, x1 - x0, y1 - y0}));
      return out;
    }
    default:
      return {};
  }
}

void Differ::boxes(const Scene& s, bool diffing) {
  size_t n = s.Ops.size();
  // Each record is written whole by the part of its op.
  found_.resize(n);
  // The remembered run at the same index is compared here, before its box: most runs of a
  // frame are unchanged at their old index, and an unchanged run under the same transform
  // keeps its remembered box, which spares the walk over its glyphs. Also after Invalidate:
  // the pixels are lost, not the remembered scene, and a kept run spares the renderer its
  // index and the copy of its glyphs.
  const bool compare = !ops_.empty();
  const bool reuse = compare && oldFound_.size() == ops_.size() && boxReach_ == Reach;
  boxReach_ = Reach;
  auto range = [&](size_t a, size_t b) {
    for (size_t i = a; i < b; ++i) {
      const Op& op = s.Ops[i];
      opFound f;
      bool found = false;
      if (compare && i < ops_.size() && op.Kind == Kind::GlyphRun &&
          ops_[i].Kind == Kind::GlyphRun) {
        bool identical = false;
        bool equal = equalGlyphs(ops_[i].Start, ops_[i].End, s, op.Start, op.End, &identical);
        f.run = runDiffers;
        if (equal) f.run = identical && ops_[i].Start == op.Start ? runKept : runEqual;
        if (equal && reuse && ops_[i].Transform == op.Transform) {
          f.box = oldFound_[i].box;
          f.glyphMoved = oldFound_[i].glyphMoved;
          found = true;
        }
      }
      if (!found) {
        bool glyphMoved = false;
        f.box = box(s, op, glyphMoved);
        f.glyphMoved = glyphMoved;
      }
      f.shape = uint8_t((op.Kind == Kind::PushClip ? shapePush : 0) |
                        (op.Kind == Kind::PopClip ? shapePop : 0) |
                        (moved(s, op, f.glyphMoved != 0) ? shapeMoved : 0));
      if (diffing && i < ops_.size() && i < versions_.size()) {
        // Before its record is stored: sameButClips reads the record's run.
        found_[i].run = f.run;
        f.same = sameButClips(int64_t(i), s, int64_t(i)) ? opSame : opDiffers;
      }
      found_[i] = f;
    }
  };
  // Below this many glyphs and ops the pass is over before other threads would help (the
  // renderer wakes its members as the diff starts).
  constexpr int64_t parallelWork = 1024, parts = 32;
  int64_t work = int64_t(n) + int64_t(s.Glyphs.size());
  if (!Parallel || work < parallelWork) {
    range(0, n);
    partStarts_.assign(1, 0);
    return;
  }
  // Parts of about equal work, an op counting one and each glyph of a run one more.
  partStarts_.assign(1, 0);
  int64_t done = 0;
  for (size_t i = 0; i < n; ++i) {
    const Op& op = s.Ops[i];
    done += 1;
    if (op.Kind == Kind::GlyphRun && validRange(op.Start, op.End, s.Glyphs.size())) {
      done += op.End - op.Start;
    }
    if (done * parts >= work * int64_t(partStarts_.size())) partStarts_.push_back(int64_t(i + 1));
  }
  if (partStarts_.back() != int64_t(n)) partStarts_.push_back(int64_t(n));
  // A part without clips also finds its ops' boxes within the target and their clips, as
  // computeBounds would with none open before it; computeBounds then passes it by.
  const IRect target{0, 0, s.Width, s.Height};
  unclipped_.assign(partStarts_.size() - 1, 0);
  Parallel(int64_t(partStarts_.size()) - 1, [&](int64_t p) {
    const size_t a = size_t(partStarts_[size_t(p)]), b = size_t(partStarts_[size_t(p) + 1]);
    range(a, b);
    for (size_t i = a; i < b; ++i) {
      if (found_[i].shape & (shapePush | shapePop)) return;
    }
    for (size_t i = a; i < b; ++i) {
      clipOf2_[i] = -1;
      next_[i] = found_[i].box.Intersect(target);
    }
    unclipped_[size_t(p)] = 1;
  });
}

void Differ::computeBounds(const Scene& s, bool diffing) {
  next_.resize(s.Ops.size());
  clipOf2_.resize(s.Ops.size());
  boxes(s, diffing);
  fresh_ = true;
  copyPlanned_ = false;
  opsCopied_ = false;
  IRect clip{0, 0, s.Width, s.Height};
  clips_.clear();
  pushes_.clear();
  encloses2_.assign(s.Ops.size(), false);
  for (size_t i = 0, part = 0; i < s.Ops.size(); ++i) {
    // Parts that boxes found without clips are done where no clip is open before them.
    for (; part + 1 < partStarts_.size() && int64_t(i) == partStarts_[part]; ++part) {
      if (pushes_.empty() && unclipped_[part]) i = size_t(partStarts_[part + 1]);
    }
    if (i >= s.Ops.size()) break;
    const uint8_t shape = found_[i].shape;
    const IRect& b = found_[i].box;
    clipOf2_[i] = pushes_.empty() ? -1 : pushes_.back();
    if (shape & shapePush) {
      clips_.push_back(clip);
      pushes_.push_back(int64_t(i));
      clip = clip.Intersect(b);
    } else if ((shape & shapePop) && !clips_.empty()) {
      clip = clips_.back();
      clips_.pop_back();
      pushes_.pop_back();
    }
    if (shape & shapeMoved) {
      for (auto p = pushes_.rbegin(); p != pushes_.rend(); ++p) {
        if (*p == int64_t(i)) continue;
        if (encloses2_[size_t(*p)]) break;
        encloses2_[size_t(*p)] = true;
      }
    }
    next_[i] = b.Intersect(clip);
  }
}

bool Differ::comparable(const atlasMark& mark, const std::shared_ptr<Atlas>& now,
                        std::vector<IRect>& changed) const {
  changed.clear();
  if (!mark.atlas && !now) return true;
  if (mark.atlas != now) return false;
  Atlas::ChangeList c = now->Changes(mark.gen, mark.version);
  if (c.All) return false;
  changed = std::move(c.Rects);
  return true;
}

std::optional<std::span<const IRect>> Differ::Diff(const Scene& s) {
  // Whether the scene can be compared at all is known first, the atlas cells written since
  // included: the parts that find the boxes compare each op with the remembered one too.
  const bool diffing = valid_ && s.Width == w_ && s.Height == h_ && s.Clear == clear_ &&
                       s.Text == text_ && !paged_ && s.MaskPages.empty() &&
                       (prepared_ ? preparedComparable_ : atlasesComparable(s));
  computeBounds(s, diffing);
  pre_ = suf_ = 0;
  n_ = 0;
  m_ = int64_t(s.Ops.size());
  if (!diffing) return std::nullopt;
  n_ = int64_t(ops_.size());
  clipSame_.assign(size_t(m_), -1);
  int64_t n = n_, m = m_;
  while (pre_ < n && pre_ < m && same(pre_, s, pre_)) ++pre_;
  while (suf_ < n - pre_ && suf_ < m - pre_ && same(n - 1 - suf_, s, m - 1 - suf_)) ++suf_;
  damage_.clear();
  // Rectangles only grow into unions, so the damage finally answered would hold this one.
  // In doubles: the areas of a target of any size stay in range.
  const double whole = double(s.Width) * double(s.Height);
  auto add = [&](const IRect& r) {
    const IRect d = addRect(damage_, r);
    return StopAtHalf && 2 * double(d.Dx()) * double(d.Dy()) >= whole;
  };
  if (n == m) {
    for (int64_t j = pre_; j < n - suf_; ++j) {
      if (same(j, s, j)) continue;
      if (add(bounds_[size_t(j)]) || add(next_[size_t(j)])) break;
    }
  } else {
    for (int64_t i = pre_; i < n - suf_; ++i) {
      if (add(bounds_[size_t(i)])) return std::span<const IRect>(damage_);
    }
    for (int64_t j = pre_; j < m - suf_; ++j) {
      if (add(next_[size_t(j)])) break;
    }
  }
  return std::span<const IRect>(damage_);
}

bool Differ::sameStops(const std::array<int32_t, 2>& a, const Scene& s,
                       const std::array<int32_t, 2>& b) const {
  int64_t la = int64_t(a[1]) - a[0], lb = int64_t(b[1]) - b[0];
  if (la != lb) return false;
  if (la <= 0) return true;
  if (a[0] < 0 || int64_t(a[1]) > int64_t(stops_.size())) return false;
  if (b[0] < 0 || int64_t(b[1]) > int64_t(s.Stops.size())) return false;
  for (int64_t k = 0; k < la; ++k) {
    if (!(stops_[size_t(a[0] + k)] == s.Stops[size_t(b[0] + k)])) return false;
  }
  return true;
}

bool Differ::sameWide(uint16_t a, const Scene& s, uint16_t b) const {
  if (!Wide) return true;
  if (a == 0 && b == 0) return true;
  if (a == 0 || b == 0 || a > wide_.size() || b > s.Wide.size()) return false;
  return wide_[a - 1u] == s.Wide[b - 1u];
}

bool Differ::equalGlyphs(int64_t a0, int64_t a1, const Scene& s, int64_t b0, int64_t b1,
                         bool* identical) const {
  if (a1 - a0 != b1 - b0) return false;
  if (!validRange(a0, a1, glyphs_.size()) || !validRange(b0, b1, s.Glyphs.size())) {
    return false;
  }
  // Most glyphs of a frame are the ones remembered, byte for byte: a block of them is settled
  // at once. In a block that is not, each glyph that is not (changed, or turned by a
  // transform of its own) is rebuilt and compared by its fields.
  constexpr int64_t block = 8;
  static_assert(sizeof(glyphWords) == 5 * sizeof(uint64_t));
  uint64_t all = 0;
  for (int64_t k = 0; k < a1 - a0; k += block) {
    const int64_t n = std::min(block, a1 - a0 - k);
    const Glyph* ng = s.Glyphs.data() + b0 + k;
    const glyphWords* old = glyphs_.data() + a0 + k;
    if (rememberedSame(old->w, ng, size_t(n))) {
      if (Wide) {
        for (int64_t i = 0; i < n; ++i) {
          if (!sameWide(ng[i].Wide, s, ng[i].Wide)) return false;
        }
      }
      continue;
    }
    for (int64_t i = 0; i < n; ++i) {
      const Glyph g = rememberedGlyph(old[i].w, turned_[size_t(a0 + k + i)]);
      uint64_t wide, diff = byteDiff(g, ng[i], wide);
      if ((diff != 0 && !sameGlyphFields(g, ng[i])) || !sameWide(g.Wide, s, ng[i].Wide)) {
        return false;
      }
      all |= diff | wide;
    }
  }
  if (identical) *identical = all == 0;
  return true;
}

bool Differ::cellsKept(const Scene& s, int64_t b0, int64_t b1) const {
  if (maskChanged_.empty() && colorChanged_.empty()) return true;
  for (int64_t k = b0; k < b1; ++k) {
    const Glyph& ng = s.Glyphs[size_t(k)];
    const auto& changed = ng.Colored || ng.Subpixel ? colorChanged_ : maskChanged_;
    IRect cell{ng.U, ng.V, int64_t(ng.U) + ng.UW, int64_t(ng.V) + ng.VH};
    for (const IRect& r : changed) {
      if (r.Overlaps(cell)) return false;
    }
  }
  return true;
}

bool Differ::sameGlyphs(int64_t a0, int64_t a1, const Scene& s, int64_t b0,
                        int64_t b1) const {
  return equalGlyphs(a0, a1, s, b0, b1) && cellsKept(s, b0, b1);
}

bool Differ::samePush(int64_t a, const Scene& s, int64_t b) const {
  return sameOpFields(ops_[size_t(a)], s.Ops[size_t(b)]) &&
         encloses_[size_t(a)] == encloses2_[size_t(b)];
}

// Whether the open clips a (old) and b (new) and all clips around them are the same.
bool Differ::sameClips(int64_t a, const Scene& s, int64_t b) const {
  // The common prefix holds the same ops at the same indices, so its clips match only
  // themselves; a pair once found the same is remembered for the rest of the diff.
  auto settled = [&](int64_t x, int64_t y) {
    return x < 0 || y < 0 || (x < pre_ && y < pre_) || clipSame_[size_t(y)] == x;
  };
  int64_t x = a, y = b;
  for (; !settled(x, y); x = clipOf_[size_t(x)], y = clipOf2_[size_t(y)]) {
    if (!samePush(x, s, y)) return false;
  }
  bool equal = x == y || (x >= 0 && y >= 0 && clipSame_[size_t(y)] == x);
  if (!equal) return false;
  for (x = a, y = b; !settled(x, y); x = clipOf_[size_t(x)], y = clipOf2_[size_t(y)]) {
    clipSame_[size_t(y)] = x;
  }
  return true;
}

bool Differ::same(int64_t i, const Scene& s, int64_t j) const {
  const bool known =
      i == j && size_t(j) < found_.size() && found_[size_t(j)].same != opUnknown;
  if (known ? found_[size_t(j)].same == opDiffers : !sameButClips(i, s, j)) return false;
  // Past the fields, both ops are of one kind.
  const uint8_t shape = found_[size_t(j)].shape;
  if ((shape & shapePush) && encloses_[size_t(i)] != encloses2_[size_t(j)]) return false;
  // An op drawn under other clips is drawn differently, also where no changed clip lies
  // (a clip that is pushed and never popped clips every later op).
  return (shape & shapePop) || sameClips(clipOf_[size_t(i)], s, clipOf2_[size_t(j)]);
}

bool Differ::sameButClips(int64_t i, const Scene& s, int64_t j) const {
  const Op& a = ops_[size_t(i)];
  const Op& b = s.Ops[size_t(j)];
  if (!sameOpFields(a, b) || !sameStops(a.Stops, s, b.Stops) || !sameWide(a.Wide, s, b.Wide)) {
    return false;
  }
  switch (a.Kind) {
    case Kind::GlyphRun:
      if (i == j && size_t(j) < found_.size() && found_[size_t(j)].run != runUnknown) {
        return found_[size_t(j)].run != runDiffers && cellsKept(s, b.Start, b.End);
      }
      return sameGlyphs(a.Start, a.End, s, b.Start, b.End);
    case Kind::Image:
      return !b.Image || b.Image->Version() == versions_[size_t(i)];
    case Kind::Cells:
      return std::ranges::equal(EffectOp::WordsOf(words_, {a.Start, a.End}),
                                EffectOp::WordsOf(s.Words, {b.Start, b.End}));
    case Kind::Effect: {
      if (!validRange(a.Start, a.Start + 1, effects_.size()) ||
          !validRange(b.Start, b.Start + 1, s.Effects.size())) {
        return false;
      }
      const EffectOp& ea = effects_[size_t(a.Start)];
      const EffectOp& eb = s.Effects[size_t(b.Start)];
      if (!ea.Same(eb, words_, s.Words)) return false;
      if (!ea.Masked() && !eb.Masked()) return true;
      return sameGlyphs(ea.Glyphs[0], ea.Glyphs[1], s, eb.Glyphs[0], eb.Glyphs[1]);
    }
    default:
      return true;
  }
}

std::optional<int64_t> Differ::Match(int64_t i) const {
  if (i < 0) return std::nullopt;
  if (i < pre_) return i;
  if (m_ - suf_ <= i && i < m_) return i + n_ - m_;
  if (n_ == m_ && i < m_) return i;
  return std::nullopt;
}

std::vector<IRect> Differ::AddBackdrops(const Scene& s, std::vector<IRect> damage) const {
  if (s.Effects.empty() || damage.empty()) return damage;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = 0; k < s.Ops.size() && k < next_.size(); ++k) {
      const Op& op = s.Ops[k];
      if (op.Kind != Kind::Effect || op.Start < 0 || size_t(op.Start) >= s.Effects.size() ||
          next_[k].Empty()) {
        continue;
      }
      const EffectOp& e = s.Effects[size_t(op.Start)];
      if (!e.Effect || !e.Effect->Backdrop) continue;
      IRect u = next_[k].Union(
          s.BackdropOf(s.Width, s.Height, op.Transform.Bounds(op.Rect), e.Blur).Area);
      bool partly = std::any_of(damage.begin(), damage.end(),
                                [&](const IRect& d) { return u.Overlaps(d) && !u.In(d); });
      if (partly) {
        addRect(damage, u);
        changed = true;
      }
    }
    for (size_t i = 0; i < damage.size(); ++i) {
      for (size_t j = i + 1; j < damage.size();) {
        if (damage[i].Overlaps(damage[j])) {
          damage[i] = damage[i].Union(damage[j]);
          damage.erase(damage.begin() + int64_t(j));
          changed = true;
          j = i + 1;
        } else {
          ++j;
        }
      }
    }
  }
  return damage;
}

void Differ::Remember(const Scene& s) {
  // Bounds come from Diff; a scene that was not diffed gets them now.
  if (!fresh_ || next_.size() != s.Ops.size()) computeBounds(s);
  valid_ = true;
  w_ = s.Width;
  h_ = s.Height;
  clear_ = s.Clear;
  text_ = s.Text;
  if (!copyPlanned_) {
    int64_t parts = GlyphParts(s);
    // One part is over before other threads would be awake.
    if (Parallel && parts > 1) {
      Parallel(parts, [&](int64_t p) { CopyGlyphs(s, p); });
    } else {
      for (int64_t p = 0; p < parts; ++p) CopyGlyphs(s, p);
    }
  }
  copyPlanned_ = false;
  if (!opsCopied_) CopyOps(s);
  opsCopied_ = false;
  fresh_ = false;
  std::swap(bounds_, next_);
  std::swap(oldFound_, found_);
  std::swap(encloses_, encloses2_);
  std::swap(clipOf_, clipOf2_);
  if (prepared_) {
    mask_ = std::move(preparedMask_);
    color_ = std::move(preparedColor_);
    prepared_ = false;
  } else {
    mask_ = markOf(s.MaskAtlas);
    color_ = markOf(s.ColorAtlas);
  }
  paged_ = !s.MaskPages.empty();
}

bool Differ::atlasesComparable(const Scene& s) {
  return comparable(mask_, s.MaskAtlas, maskChanged_) &&
         comparable(color_, s.ColorAtlas, colorChanged_);
}

Differ::atlasMark Differ::markOf(const std::shared_ptr<Atlas>& a) {
  return atlasMark{a, a ? a->Generation() : 0, a ? a->Version() : 0};
}

void Differ::Prepare(const Scene& s) {
  preparedComparable_ = atlasesComparable(s);
  preparedMask_ = markOf(s.MaskAtlas);
  preparedColor_ = markOf(s.ColorAtlas);
  prepared_ = true;
}

int64_t Differ::GlyphParts(const Scene& s) {
  // Megabytes for a screen of text: copied in parts that other threads can share.
  constexpr size_t perPart = 1024;
  size_t n = s.Glyphs.size();
  copies_.clear();
  copyPlanned_ = true;
  auto add = [&](size_t a, size_t b) {
    for (; a < b; a += perPart) copies_.push_back({a, std::min(b, a + perPart)});
  };
  if (glyphs_.size() != n) {
    glyphs_.resize(n);
    turned_.resize(n);
    add(0, n);
    return int64_t(copies_.size());
  }
  // The runs found byte for byte the same at the same place are there already; a frame
  // copies only what changed.
  kept_.clear();
  for (size_t i = 0; i < found_.size() && i < s.Ops.size(); ++i) {
    if (found_[i].run == runKept) kept_.push_back({s.Ops[i].Start, s.Ops[i].End});
  }
  std::sort(kept_.begin(), kept_.end());
  size_t at = 0;
  for (auto [a, b] : kept_) {
    add(at, std::max(size_t(a), at));
    at = std::max(at, size_t(b));
  }
  add(at, n);
  return int64_t(copies_.size());
}

void Differ::CopyGlyphs(const Scene& s, int64_t part) {
  if (part < 0 || size_t(part) >= copies_.size()) return;
  auto [a, b] = copies_[size_t(part)];
  for (size_t i = a; i < b; ++i) rememberGlyph(s.Glyphs[i], glyphs_[i].w, turned_[i]);
}

void Differ::CopyOps(const Scene& s) {
  for (int64_t p = 0, parts = OpParts(s); p < parts; ++p) CopyOps(s, p);
}

// The ops of one part of the copy: some microseconds of work.
constexpr size_t opsPerPart = 256;

int64_t Differ::OpParts(const Scene& s) {
  // An op found the same but for its clips is left as it is when its indices into the
  // scene's arrays are too: the lines of such ops stay in the caches of the members that
  // compare them next frame rather than coming from this thread's. Fields found equal are
  // equal values, which compare the same with any later op.
  opsKnown_ = fresh_ && ops_.size() == s.Ops.size() && found_.size() == s.Ops.size();
  ops_.resize(s.Ops.size());
  versions_.resize(s.Ops.size());
  opsCopied_ = true;
  return int64_t(std::max<size_t>(1, (s.Ops.size() + opsPerPart - 1) / opsPerPart));
}

void Differ::CopyOps(const Scene& s, int64_t part) {
  const size_t n = std::min(ops_.size(), s.Ops.size());
  const size_t a = size_t(std::max<int64_t>(part, 0)) * opsPerPart;
  for (size_t i = a; i < std::min(n, a + opsPerPart); ++i) {
    Op& o = ops_[i];
    const Op& b = s.Ops[i];
    if (!(opsKnown_ && found_[i].same == opSame && o.Start == b.Start && o.End == b.End &&
          o.Stops == b.Stops && o.Wide == b.Wide)) {
      o = b;
    }
    const uint64_t v = b.Image ? b.Image->Version() : 0;
    if (versions_[i] != v) versions_[i] = v;
  }
  if (part != 0) return;
  stops_.assign(s.Stops.begin(), s.Stops.end());
  if (Wide) {
    wide_.assign(s.Wide.begin(), s.Wide.end());
  } else {
    wide_.clear();
  }
  // Copied, not shared: the painter refills the scene's pool in place next frame.
  words_.assign(s.Words.begin(), s.Words.end());
  effects_.assign(s.Effects.begin(), s.Effects.end());
}

void Differ::Release() {
  float reach = Reach;
  bool wide = Wide, half = StopAtHalf;
  auto parallel = std::move(Parallel);
  *this = Differ{};
  Reach = reach;
  Wide = wide;
  StopAtHalf = half;
  Parallel = std::move(parallel);
}

}  // namespace vexo::scene
