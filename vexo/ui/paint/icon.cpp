/*
 * Draws parsed SVG documents in two ways. Icons pass through drawIcon as alpha masks requested
 * from the text system by document id, pixel size and rotation, and take their colour only when
 * the glyph is emitted. Pictures pass through drawSVG, which fits the document to its box, builds
 * a pictureKey and asks the engine's svgScratch for a rendered image. That scratch also lends
 * icons their canvas, and the engine's frame number decides which pictures may be recycled,
 * evicted or pruned.
 */
#include "vexo/ui/icon.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string_view>

#include "vexo/base/error.h"
#include "vexo/internal/scene/readers.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;

base::Result<std::shared_ptr<const SVG>> ParseSVG(std::string_view bytes) {
  // Parsing the same bytes twice gives two ids, so the two documents share no mask or picture. The
  // counter is atomic, which keeps ids unique across threads.
  static std::atomic<uint64_t> ids{0};
  svg::Doc doc = TRY(svg::Parse(bytes));
  auto s = std::make_shared<SVG>();
  // Read the size before the document is moved away on the next line.
  auto [w, h] = doc.Size();
  s->doc = std::move(doc);
  s->id = ++ids;
  s->w = float(w), s->h = float(h);
  return std::shared_ptr<const SVG>(std::move(s));
}

std::shared_ptr<const SVG> MustParseSVG(std::string_view bytes) {
  auto s = ParseSVG(bytes);
  if (!s) base::fatal("ui: " + s.error().Message());
  return *s;
}

Element Icon(Context& c, std::shared_ptr<const SVG> svg) {
  if (!c.Valid()) return {};
  engine& e = *c.runtime();
  ++e.building;
  node* n = e.c.newElement(kindIcon);
  // A 20 x 10 document gives 2, so at a height of 14 the element is 28 wide. This has to run
  // before svg is moved into the paint data.
  if (svg && svg->h > 0) n->editLs(&layoutStyle::aspect) = svg->w / svg->h;
  n->paint.edit().svg = std::move(svg);
  e.building = std::max(0, e.building - 1);
  return wrapElement(n);
}

namespace detail {

// Brings an angle into [0, 360) in steps of 1/16 degree, so nearly equal angles share a mask: -90
// becomes 270 and 0.04 becomes 0.0625.
float iconRotation(float degrees) {
  double d = std::fmod(double(degrees), 360.0);
  if (d < 0) d += 360;
  d = std::round(d * 16) / 16;
  // Rounding can climb back to a full turn: 359.99 * 16 rounds to 5760, which is 360 again and
  // must become 0.
  return d >= 360 ? 0 : float(d);
}

std::pair<int64_t, int64_t> iconCanvas(int64_t w, int64_t h, float rot) {
  if (rot == 0) return {w, h};
  double rad = double(rot) * std::numbers::pi / 180;
  double s = std::fabs(std::sin(rad)), c = std::fabs(std::cos(rad));
  // A hair below the ceiling: sin and cos of right angles are not exact.
  int64_t rw = int64_t(std::ceil(double(h) * s + double(w) * c - 1e-9));
  int64_t rh = int64_t(std::ceil(double(w) * s + double(h) * c - 1e-9));
  // Two spare pixels, plus one where the difference is odd, keep canvas minus icon even, so half
  // of it is a whole pixel when drawIcon centres the canvas. For 11 x 6 at 90 degrees the extent
  // is 6 x 11, and the result 9 x 14.
  return {rw + 2 + ((rw - w) & 1), rh + 2 + ((rh - h) & 1)};
}

uint64_t iconKey(uint64_t id, int64_t w, int64_t h, float rot) {
  unsigned char b[21];
  b[0] = 's';
  auto le = [&](size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  uint32_t bits;
  std::memcpy(&bits, &rot, 4);
  le(1, id, 8);
  le(9, uint64_t(w), 4);
  le(13, uint64_t(h), 4);
  le(17, bits, 4);
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b), 21));
}

size_t pictureHash::operator()(const pictureKey& k) const {
  size_t h = std::hash<uint64_t>{}(k.svg);
  for (int64_t v : {k.w, k.h, k.x, k.y, k.ww, k.wh}) h = h * 1000003 ^ std::hash<int64_t>{}(v);
  uint32_t c = uint32_t(k.color.R) | uint32_t(k.color.G) << 8 | uint32_t(k.color.B) << 16 |
               uint32_t(k.color.A) << 24;
  return h * 1000003 ^ (size_t(c) << 1 | size_t(k.stretch));
}

// Stops once the cache is empty, so a picture larger than the whole budget is still accepted,
// alone. With a budget of 8388608 and entries of 2000000 and 5120000 bytes, a need of 9680000
// removes both.
void svgScratch::evictFor(int64_t need) {
  // Oldest first; pictures of this frame go last, and only when they alone break the budget
  // (the scene keeps its own reference to what it draws).
  while (bytes + need > budget && !pictures.empty()) {
    auto oldest = pictures.begin();
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
      if (it->second.used < oldest->second.used) oldest = it;
    }
    bytes -= oldest->second.bytes;
    pictures.erase(oldest);
  }
}

std::shared_ptr<scene::Image> svgScratch::get(const SVG& s, const pictureKey& k, uint64_t frame) {
  if (auto it = pictures.find(k); it != pictures.end()) {
    it->second.used = frame;
    return it->second.img;
  }
  std::shared_ptr<scene::Image> img;
  // After a miss, look for an entry that differs only in colour. One already used this frame is
  // left alone, since the scene being built may refer to its pixels. Taking the entry out before
  // evictFor also frees its bytes from the count.
  for (auto it = pictures.begin(); it != pictures.end(); ++it) {
    const pictureKey& o = it->first;
    if (o.svg == k.svg && o.w == k.w && o.h == k.h && o.x == k.x && o.y == k.y && o.ww == k.ww &&
        o.wh == k.wh && o.stretch == k.stretch && it->second.used != frame) {
      img = it->second.img;  // a recoloured picture reuses its pixels
      bytes -= it->second.bytes;
      pictures.erase(it);
      break;
    }
  }
  int64_t need = k.ww * k.wh * 4;
  evictFor(need);
  if (img && img->Pix && int64_t(img->Pix->size()) == need) {
    // The frame before, drawn aside, may still show the picture.
    scene::AwaitReaders();
    std::fill(img->Pix->begin(), img->Pix->end(), uint8_t{0});
  } else {
    img = scene::NewImageRGBA(k.ww, k.wh);
  }
  svg::Target t{img->Pix->data(), 4 * k.ww, {0, 0, k.ww, k.wh}};
  scene::Color cc = k.color.scene();
  // A runaway document leaves the picture empty; keeping it stops a retry every frame.
  if (k.x == 0 && k.y == 0 && k.ww == k.w && k.wh == k.h) {
    (void)s.doc.Draw(t, cc, k.stretch);
  } else {
    (void)s.doc.DrawPart(t, cc, k.stretch, double(k.w), double(k.h), double(k.x), double(k.y));
  }
  // A recycled image keeps its address while its pixels differ, so the pointer alone does not
  // reveal the new content.
  img->Changed();
  ++rendered;
  pictures[k] = {img, frame, need};
  bytes += need;
  return img;
}

void svgScratch::prune(uint64_t frame) {
  for (auto it = pictures.begin(); it != pictures.end();) {
    // An entry last used in frame 0 survives prune(30) and goes at prune(31). The frame must not
    // be behind the last use, because the unsigned difference would wrap to a huge age.
    if (frame - it->second.used > pictureFrames) {
      bytes -= it->second.bytes;
      it = pictures.erase(it);
    } else {
      ++it;
    }
  }
}

svgScratch& svgsOf(engine& e) {
  if (!e.svgs) e.svgs = std::make_shared<svgScratch>();
  return *e.svgs;
}

// The intersection of two device rectangles; empty ones come back zero.
scene::Rect meet(const scene::Rect& a, const scene::Rect& b) {
  float x0 = std::max(a.X, b.X), y0 = std::max(a.Y, b.Y);
  float x1 = std::min(a.X + a.W, b.X + b.W), y1 = std::min(a.Y + a.H, b.Y + b.H);
  // Rectangles that merely touch count as empty.
  if (!(x1 > x0) || !(y1 > y0)) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace detail

void Painter::Icon(const std::shared_ptr<const SVG>& svg, Rect r, Color c) {
  drawIcon(svg.get(), r, 0, c);
}

void Painter::Picture(const std::shared_ptr<const SVG>& svg, Rect r, Fit fit) {
  drawSVG(svg.get(), fit, false, r, {}, Theme().Text);
}

void Painter::drawIcon(const SVG* svg, Rect r, float degrees, Color c) {
  if (!svg || c.A == 0 || !rt || !rt->text) return;
  // A turned icon reaches outside its box, so the visibility test uses a generous margin: 40 on
  // every side for a 20 x 20 icon.
  float grow = r.W + r.H;
  if (!visible(r.X - grow, r.Y - grow, r.W + 2 * grow, r.H + 2 * grow, 0)) return;
  Rect d = snap(r);
  if (!(d.W >= 1 && d.H >= 1 && d.W <= maxIconSide && d.H <= maxIconSide)) return;
  int64_t w = int64_t(d.W), h = int64_t(d.H);
  float rot = iconRotation(degrees);
  auto [cw, ch] = iconCanvas(w, h, rot);
  svgScratch& sc = svgsOf(*rt);
  // Its size is known before drawing, so once the atlas is full it is only counted, not
  // drawn for nothing before room is made.
  text::GlyphImage im = rt->text->Mask(iconKey(svg->id, w, h, rot), cw, ch, [&] {
    sc.canvas.assign(size_t(cw * ch * 4), 0);
    svg::Target t{sc.canvas.data(), 4 * cw, {0, 0, cw, ch}};
    scene::Color black{0, 0, 0, 255};
    if (rot == 0) {
      (void)svg->doc.Draw(t, black, false);
    } else {
      (void)svg->doc.DrawRotated(t, black, double(w), double(h), double(rot));
    }
    text::MaskPixels m;
    m.W = cw, m.H = ch;
    m.Pix.resize(size_t(cw * ch));
    // Only alpha is kept, so the document's own colours have no effect on an icon.
    for (size_t i = 0; i < m.Pix.size(); ++i) m.Pix[i] = sc.canvas[4 * i + 3];
    return m;
  });
  if (!im.OK || im.W == 0 || im.H == 0) return;
  Color gc = c;
  gc.A = alphaByte(c.A / 255.0f * opacity);
  scene::Glyph q;
  // Centres the canvas on the box: 20 wide at x 100, turned by 90 degrees, has a 22 wide canvas
  // starting at 99.
  q.X = d.X - float(cw - w) / 2;
  q.Y = d.Y - float(ch - h) / 2;
  maskCell(q, im);
  q.Color = gc.scene();
  q.Wide = glyphWide(gc);
  size_t start = s->Glyphs.size();
  s->Glyphs.push_back(q);
  glyphOp(start);
}

void Painter::drawSVG(const SVG* svg, Fit fit, bool gray, Rect r, const Corners& rad, Color c) {
  if (!svg || !(svg->w > 0) || !(svg->h > 0) || !rt) return;
  if (!visible(r.X, r.Y, r.W, r.H, 0)) return;
  Rect placed = r;
  if (fit != FitFill) {
    float kx = r.W / svg->w, ky = r.H / svg->h;
    // For 20 x 10 in a 40 x 40 box, kx is 2 and ky is 4: contain gives 40 x 20, cover 80 x 40, and
    // scale-down stays at 20 x 10.
    float k = fit == FitCover      ? std::max(kx, ky)
              : fit == FitScaleDown ? std::min(std::min(kx, ky), 1.0f)
              : fit >= FitNone      ? 1
                                    : std::min(kx, ky);
    float w = svg->w * k, h = svg->h * k;
    placed = {r.X + (r.W - w) / 2, r.Y + (r.H - h) / 2, w, h};
  }
  Rect d = snap(placed);
  if (!(d.W >= 1 && d.H >= 1)) return;
  scene::Rect rect{d.X, d.Y, d.W, d.H};
  if (fit == FitCover || fit >= FitNone) rect = meet(rect, snap(r));
  // The colour enters the key only if the document uses currentColor; otherwise one picture serves
  // all text colours.
  pictureKey k{svg->id, int64_t(d.W), int64_t(d.H), 0, 0, int64_t(d.W), int64_t(d.H),
               svg->doc.UsesCurrentColor() ? c.SRGB() : Color{}, fit == FitFill};
  if (d.W > maxIconSide || d.H > maxIconSide) {
    // Too large to hold whole: render only the part that can be seen.
    rect = meet(rect, snap(Visible()));
    if (!(rect.W >= 1 && rect.H >= 1) || rect.W > maxIconSide || rect.H > maxIconSide) return;
    // The key now names a window into the full-size picture. An 8000 x 4000 picture centred on a
    // 1000 x 800 view has offset 3500, 1600 and needs 3200000 bytes instead of 128000000.
    k.x = int64_t(rect.X - d.X), k.y = int64_t(rect.Y - d.Y);
    k.ww = int64_t(rect.W), k.wh = int64_t(rect.H);
  }
  if (!(rect.W > 0) || !(rect.H > 0)) return;
  scene::Op op;
  op.Kind = scene::Kind::Image;
  op.Image = svgsOf(*rt).get(*svg, k, rt->frame);
  op.Rect = rect;
  op.Radii = radii(rad);
  // Source coordinates are relative to the cached image, so the window's offset is subtracted. A
  // 20 x 10 picture centred uncut over a 10 x 6 box is read from 5, 2.
  op.Src = {rect.X - d.X - float(k.x), rect.Y - d.Y - float(k.y), rect.W, rect.H};
  op.Grayscale = gray;
  add(std::move(op));
}

}  // namespace vexo::ui
