/*
 * Draws compiled SVG documents into premultiplied RGBA targets. The three public draw methods
 * differ in the matrix they build; drawDoc does the rest for them. It borrows a renderer from the
 * shared pool, draws the tree into a separate layer, and blends the changed part of that layer
 * over the target once the work budget is known to have held. That is why a draw that runs over
 * budget leaves the target untouched. Parse keeps the compiled data behind a shared pointer to
 * const, so copies of a Doc share it.
 */
#include "vexo/internal/svg/doc.h"

#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo/internal/svg/compile.h"
#include "vexo/internal/svg/dom.h"
#include "vexo/internal/svg/render.h"

namespace vexo::svg {

using namespace detail;

namespace {

// Renderers with their scratch memory and cleared layers, reused between draws.
class rendererPool {
 public:
  // Never waits for a renderer to come back: an empty list means a new one is made. Otherwise the
  // one returned last goes out first.
  std::unique_ptr<renderer> get() {
    std::lock_guard lock(mu_);
    if (free_.empty()) return std::make_unique<renderer>();
    auto r = std::move(free_.back());
    free_.pop_back();
    return r;
  }
  void put(std::unique_ptr<renderer> r) {
    // A large drawing's layers and scratch would otherwise stay resident for ever.
    r->trim();
    // Trimming happens before the lock is taken, so other threads wait just for the push. Once
    // kKeep renderers are waiting, a further one is destroyed instead of kept.
    std::lock_guard lock(mu_);
    if (free_.size() < kKeep) free_.push_back(std::move(r));
  }

 private:
  static constexpr size_t kKeep = 16;
  std::mutex mu_;
  std::vector<std::unique_ptr<renderer>> free_;
};

rendererPool& pool() {
  static rendererPool p;
  return p;
}

#if defined(__SSE2__)
// Four premultiplied pixels of s over those of t, to the bytes overWord gives each.
void over4(const uint8_t* s, uint8_t* t) {
  const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i zero = _mm_setzero_si128(), alpha = _mm_srli_epi32(src, 24);
  // The mask is 0xFFFF when all four alphas are 0. Premultiplied colour is 0 there too, so the
  // target would not change.
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) return;
  const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  // 255 - alpha in every channel of its pixel, as 16-bit lanes: pixels 0 and 1, then 2 and 3.
  __m128i k = _mm_sub_epi32(_mm_set1_epi32(255), alpha);
  // Spreads four 32-bit factors: packing gives k0 k1 k2 k3 twice over, the first unpack k0 k0 k1
  // k1 k2 k2 k3 k3, and the next pair k0 four times and k1 four times, then the same for k2 and
  // k3.
  k = _mm_packs_epi32(k, k);
  k = _mm_unpacklo_epi16(k, k);
  const __m128i klo = _mm_unpacklo_epi32(k, k), khi = _mm_unpackhi_epi32(k, k);
  auto scaled = [&](__m128i v, __m128i f) {
    // div255 of each product, which stays below 2^16 throughout.
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, f), _mm_set1_epi16(128));
    // For example 128 * 127 = 16256 becomes 16384 with the rounding term, then 16384 + 64 = 16448,
    // and 16448 >> 8 = 64. The largest product, 65025, reaches 65407.
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
  };
  const __m128i lo = scaled(_mm_unpacklo_epi8(dst, zero), klo),
                hi = scaled(_mm_unpackhi_epi8(dst, zero), khi);
  // The byte addition cannot wrap for premultiplied input: a source channel is at most alpha and
  // the scaled target at most 255 - alpha.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_add_epi8(src, _mm_packus_epi16(lo, hi)));
}
#endif

base::Result<void> drawDoc(const docData& d, const Target& dst, scene::Color color, const matrix& m) {
  int64_t W = dst.Rect.Dx(), H = dst.Rect.Dy();
  // Checked before tooMuch, so an empty target succeeds even for a document that can't be drawn at
  // any size.
  if (W <= 0 || H <= 0 || !d.root || !dst.Pix) return {};
  if (d.tooMuch) return std::unexpected(ErrTooMuchWork);
  auto r = pool().get();
  r->begin(W, H);
  r->current = {color.R / 255.0, color.G / 255.0, color.B / 255.0, color.A / 255.0};
  auto l = r->take();  // fits the budget; null only when memory ran out
  if (!l) {
    pool().put(std::move(r));
    return {};
  }
  r->drawNode(*d.root, *l, 1, m);
  bool over = r->overBudget();
  const scene::IRect& dr = l->dirty;
  // The dirty rectangle counts from the target's top left pixel, which is where Pix points, so
  // Rect.MinX and Rect.MinY take no part in the addresses. Layer rows are W * 4 bytes long, target
  // rows Stride bytes.
  for (int64_t y = dr.MinY; y < dr.MaxY && !over; y++) {
    const uint8_t* s = &l->pix[size_t((y * W + dr.MinX) * 4)];
    uint8_t* t = dst.Pix + y * dst.Stride + dr.MinX * 4;
    int64_t x = dr.MinX;
#if defined(__SSE2__)
    for (; x + 4 <= dr.MaxX; x += 4, s += 16, t += 16) over4(s, t);
#endif
    // Finishes the 0 to 3 pixels left in the row, or does the whole row without SSE2.
    for (; x < dr.MaxX; x++, s += 4, t += 4) {
      uint32_t a = s[3];
      if (a == 0) continue;
      if (a == 255) {
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
        t[3] = 255;
        continue;
      }
      uint32_t sv, tv;
      // Copying through memcpy keeps the word access valid for any alignment of the target.
      std::memcpy(&sv, s, 4);
      std::memcpy(&tv, t, 4);
      tv = overWord(tv, sv, a);
      std::memcpy(t, &tv, 4);
    }
  }
  // The layer must go back while r is still held: after put, another thread may own the renderer.
  r->release(std::move(l));
  pool().put(std::move(r));
  if (over) return std::unexpected(ErrTooMuchWork);
  return {};
}

}  // namespace

Target TargetOf(scene::RGBAImage& img) {
  Target t;
  // The default target has a null Pix, for which drawDoc returns without drawing.
  if (!img.Pix) return t;
  t.Pix = img.Pix->data() + img.Offset;
  t.Stride = img.Stride;
  t.Rect = img.Rect;
  return t;
}

std::pair<double, double> Doc::Size() const {
  if (!d_) return {0, 0};
  return {d_->w, d_->h};
}

bool Doc::UsesCurrentColor() const { return d_ && d_->current; }

base::Result<void> Doc::Draw(const Target& dst, scene::Color color, bool stretch) const {
  if (!d_) return {};
  double W = double(dst.Rect.Dx()), H = double(dst.Rect.Dy());
  matrix m = stretch ? viewBoxTransform(true, false, d_->view, 0, 0, W, H)
                     : viewBoxTransform(d_->par.none, d_->par.slice, d_->view, d_->par.ax, d_->par.ay, W, H);
  return drawDoc(*d_, dst, color, m);
}

base::Result<void> Doc::DrawRotated(const Target& dst, scene::Color color, double w, double h, double degrees) const {
  if (!d_) return {};
  double W = double(dst.Rect.Dx()), H = double(dst.Rect.Dy());
  matrix v = viewBoxTransform(d_->par.none, d_->par.slice, d_->view, d_->par.ax, d_->par.ay, w, h);
  // Applied from right to left: fit the view box into w x h, move the box's centre to the origin,
  // turn it, then move it to the target's centre. With w = W, h = H and 0 degrees the two
  // translations cancel and v alone remains, as in Draw.
  matrix m = translate(W / 2, H / 2).mul(rotation(degrees)).mul(translate(-w / 2, -h / 2)).mul(v);
  return drawDoc(*d_, dst, color, m);
}

base::Result<void> Doc::DrawPart(const Target& dst, scene::Color color, bool stretch, double w, double h,
                                  double x, double y) const {
  if (!d_) return {};
  matrix v = stretch ? viewBoxTransform(true, false, d_->view, 0, 0, w, h)
                     : viewBoxTransform(d_->par.none, d_->par.slice, d_->view, d_->par.ax, d_->par.ay, w, h);
  // Moves point (x, y) of the full drawing to the target's corner: with x = 512, column 600 of the
  // drawing lands in column 88.
  return drawDoc(*d_, dst, color, translate(-x, -y).mul(v));
}

base::Result<Doc> Parse(std::string_view data) {
  auto root = TRY(parseXML(data));
  Doc doc;
  doc.d_ = std::make_shared<const docData>(compileDoc(*root));
  return doc;
}

}  // namespace vexo::svg
