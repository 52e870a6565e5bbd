// The build loop: ops into instances, instances into batches, gradient stops, classes and
// the statistics line.
#include "vexo/internal/gpu/builder.h"

#include <gcrypt.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vexo/internal/gpu/internal.h"

namespace vexo::gpu {

using scene::Affine;
using scene::Kind;
using scene::Op;
using scene::Scene;

namespace {

bool isFinite(float v) { return std::isfinite(v); }
// NaN and infinity fail this comparison too, so a bounded value is also finite.
inline bool bounded(float v) { return std::fabs(v) <= MaxCoordinate; }

template <typename A>
bool allFinite(const A& a) {
  for (float v : a) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

bool anyNegative(const Vec4& v) {
  return std::any_of(v.begin(), v.end(), [](float f) { return f < 0; });
}

// Maps 0 to 255 onto 0 to 1 without multiplying by alpha: a channel of 51 becomes 0.2.
Vec4 straight(scene::Color c) {
  return {float(c.R) / 255, float(c.G) / 255, float(c.B) / 255, float(c.A) / 255};
}

// Zero stands for an opacity that was not set, so it draws at full strength and not invisibly.
float opacityOf(const Op& op) { return op.Opacity == 0 ? 1 : op.Opacity; }

Vec4 rectOf(const scene::Rect& r) { return {r.X, r.Y, r.W, r.H}; }

Vec4 radiiOf(const scene::Radii& r) { return {r[0], r[1], r[2], r[3]}; }

// A NaN size fails the comparison and counts as no area.
bool hasArea(const scene::Rect& r) { return r.W > 0 && r.H > 0; }

}  // namespace

namespace detail {

bool finiteAffine(const Affine& t) {
  // The fields of an unset transform are not looked at, so their values can't get an op refused.
  return !t.Set || allFinite(std::array{t.A, t.B, t.C, t.D, t.X, t.Y, t.G, t.H});
}

template <typename A>
bool allBounded(const A& a) {
  for (float v : a) {
    if (!bounded(v)) return false;
  }
  return true;
}

// Without branches: it runs for every op of every build.
bool finiteOp(const Op& op) {
  bool ok = true;
  // The &= evaluates each check instead of stopping at the first failure. Coordinates have to stay
  // within MaxCoordinate, while the opacity and the transform only have to be finite.
  auto all = [&ok](const auto&... vs) { ((ok &= bounded(vs)), ...); };
  auto rect = [&all](const scene::Rect& r) { all(r.X, r.Y, r.W, r.H); };
  auto four = [&all](const std::array<float, 4>& a) { all(a[0], a[1], a[2], a[3]); };
  rect(op.Rect);
  four(op.Radii);
  four(op.Border);
  rect(op.Cast);
  four(op.CastRadii);
  all(op.Blur);
  four(op.Gradient);
  rect(op.Src);
  ok &= isFinite(op.Opacity);
  return ok && finiteAffine(op.Transform);
}

bool finiteRect(const scene::Rect& r) {
  return bounded(r.X) && bounded(r.Y) && bounded(r.W) && bounded(r.H);
}


}  // namespace detail

// Hashes the text as if its line ends were LF, so that a CRLF checkout gives the same sum. Only a
// CR directly before an LF is dropped: "a\r\nb\rc" is hashed as "a\nb\rc".
std::string SourceSum(std::string_view text) {
  std::string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf.push_back(text[i]);
  }
  // gcry_check_version starts libgcrypt and has to run before the hash call; the static does it
  // once.
  static const bool ready = gcry_check_version(nullptr) != nullptr;
  (void)ready;
  unsigned char digest[32];
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest, lf.data(), lf.size());
  std::string out;
  for (unsigned char b : digest) out += fmt::format("{:02x}", b);
  return out;
}

Builder::Builder() = default;
Builder::~Builder() = default;

// Resets the settings along with the results and the per-build state, unlike Build, which keeps
// the settings. Flags such as Wide and Classes, the BlurredImage hook and the hook from
// SplitCorners have to be set again before a build that needs them.
void Builder::Release() {
  Instances = {};
  Batches = {};
  Backdrops = {};
  Stops = {};
  OpStart = {};
  Culled = OpaqueCores = 0;
  BlurredImage = nullptr;
  Wide = NoShadowSplit = NoRingSplit = NoCornerSplit = NoClasses = Classes = false;
  GeneralClasses = 0;
  Opaque = NoCull = GeneralFill = NoClipSkip = ClipSkip = NoJoin = NoFold = false;
  cutCorners = nullptr;
  bands_ = {};
  bandsTry_ = {};
  fold_.Release();
  opaque_ = joinSmall_ = split_ = false;
  culled_ = {};
  planStack_ = {};
  planEdges_ = {};
  splitScissor_ = {};
  stack_ = {};
  encloses_ = {};
  pushes_ = {};
  clipOps_ = {};
  clipPairs_ = {};
  openGroups_ = {};
  clipShapes_ = {};
  maskSlots_ = {};
  maskUsed_ = masksThisBuild_ = 0;
  frame_ = 0;
  preparedMask_ = 0;
}

// Four floats make a texel and a stop takes two texels. Rows are 1024 wide and the last may be
// part empty: 513 stops are 1026 texels and need 2 rows.
std::pair<int64_t, int64_t> Builder::StopsSize() const {
  int64_t texels = int64_t(Stops.size()) / 4;
  if (texels < 1) return {0, 0};
  return {1024, (texels + 1023) / 1024};
}

// Takes the largest width and the largest height separately, so one target fits each backdrop: 100
// by 20 and 30 by 80 give 100 by 80.
std::pair<int64_t, int64_t> Builder::BackdropSize() const {
  int64_t w = 0, h = 0;
  for (const auto& b : Backdrops) {
    auto [bw, bh] = b.Size();
    w = std::max(w, bw);
    h = std::max(h, bh);
  }
  return {w, h};
}

int64_t Builder::MaskBytes() const {
  int64_t n = 0;
  for (const auto& m : maskSlots_) {
    // Counts four bytes a pixel, so a 256 by 128 mask is 131072 bytes. Slots without an image add
    // nothing.
    if (m.image) n += m.image->W * m.image->H * 4;
  }
  return n;
}

void Builder::SplitCorners() {
  // The lambda captures nothing and gets the builder as an argument, so the hook holds no pointer
  // to this object.
  cutCorners = [](Builder& b, const Instance& in, Texture tex, const Affine& t) {
    b.addCorners(tex, t, in);
  };
}

std::string Builder::Summary() const {
  int64_t opaque = 0;
  std::array<int64_t, ClassCount> by{};
  for (const auto& b : Batches) {
    if (b.Opaque) ++opaque;
    // The labels below follow the numeric values of Class, from by[0] for general to by[6] for
    // image, so a change to the enum has to be made there too.
    if (uint8_t(b.Class) < ClassCount) ++by[uint8_t(b.Class)];
  }
  return fmt::format(
      "{} instances in {} batches ({} opaque; by class general {}, plain {}, fill {}, shadow {}, "
      "glyph {}, subpixel {}, image {}), {} ops culled, {} opaque cores",
      Instances.size(), Batches.size(), opaque, by[0], by[1], by[2], by[3], by[4], by[5], by[6],
      Culled, OpaqueCores);
}

Vec4 Builder::colorOf(const Scene& s, const Op& op, int which) const {
  const scene::Color& c = which == 0 ? op.Color : which == 1 ? op.Color2 : op.BorderColor;
  if (Wide && op.Wide >= 1 && op.Wide <= s.Wide.size()) {
    const scene::WideColors& w = s.Wide[op.Wide - 1];
    scene::WideSet bit = which == 0 ? scene::WideColor : which == 1 ? scene::WideColor2 : scene::WideBorder;
    const auto& f = which == 0 ? w.Color : which == 1 ? w.Color2 : w.Border;
    if ((w.Set & bit) && allFinite(f)) return f;
  }
  return straight(c);
}

// Needs a stack that isn't empty: Build pushes the root clip first and its PopClip branch never
// removes it.
Scissor Builder::topScissor() const { return stack_.back().scissor; }

// Returns the scene the build worked on, which is the folded one unless NoFold is set. OpStart
// counts the ops of that scene, so a caller has to pair it with the result and not with in.
const Scene& Builder::Build(const Scene& in, const ImageTexture& imageTexture) {
  const Scene& s = NoFold ? in : fold_.Fold(in);
  // The loop reads encloses_ and culled_ by op index, so the planning has to use s, the scene
  // after folding.
  markEnclosing(s);
  // Borrowed for the length of this call and set back to null at the end, so the caller's function
  // need not outlive the build.
  imageTexture_ = &imageTexture;
  maskUsed_ = 0;
  masksThisBuild_ = 0;
  ++frame_;
  clipShapes_.clear();
  Instances.clear();
  Batches.clear();
  Backdrops.clear();
  Stops.clear();
  OpaqueCores = 0;
  joinSmall_ = false;
  split_ = false;
  splitScissor_ = {};
  opaque_ = false;
  stack_.clear();
  stack_.push_back(rootClip(s));
  planCull(s);

  OpStart.clear();
  OpStart.reserve(s.Ops.size() + 1);
  for (size_t i = 0; i < s.Ops.size(); ++i) {
    const Op& op = s.Ops[i];
    // Recorded before an op can be skipped, so each op has an entry and the one after it ends its
    // range. If op 0 adds two instances, op 1 is culled and op 2 adds one, OpStart ends as 0, 2,
    // 2, 3.
    OpStart.push_back(int32_t(std::min<size_t>(Instances.size(), INT32_MAX)));
    // A culled PushClip needs its PopClip culled as well, or the clip stack would fall out of
    // step.
    if (culled_[i]) continue;
    if (op.Kind == Kind::PushClip) {
      clip e = pushedOnto(stack_.size(), stack_.back(), op, encloses_[i]);
      // Slots are numbered in the order the masked clips are pushed, from 0 in each build.
      if (e.masked) e.maskSlot = maskUsed_++;
      // clipShapes_ mirrors stack_ without the root entry, so the two are pushed and popped
      // together.
      clipShapes_.push_back(e.shape);
      stack_.push_back(e);
      continue;
    }
    if (op.Kind == Kind::PopClip) {
      // A PopClip without a matching push is ignored, which keeps the root clip in place.
      if (stack_.size() > 1) {
        stack_.pop_back();
        clipShapes_.pop_back();
      }
      continue;
    }
    // Comes after the clip ops on purpose: if a push with a bad number were skipped here, its pop
    // would remove an outer clip.
    if (!detail::finiteOp(op)) continue;
    switch (op.Kind) {
      case Kind::Fill:
        fill(s, op);
        break;
      case Kind::Cells:
        // The cells of a transformed grid are placed by its transform.
        scene::CellGrid::Of(s, op).Each(op, scene::CellGrid::Everywhere, [&](const Op& cell) {
          // A cell's position is computed, so it can leave the allowed range even though the op
          // passed the check.
          if (detail::finiteOp(cell)) fill(s, cell);
        });
        break;
      case Kind::Shadow: {
        float sigma = op.Blur / 2;
        // A blur below 1 gives a sigma below 0.5 and is drawn as a sharp edge: 0.9 becomes 0.45
        // and then 0.
        if (!(sigma >= 0.5f)) sigma = 0;
        Instance sh;
        sh.Color = colorOf(s, op, 0);
        // The two cases swap the rectangles. An inset shadow takes Cast as its Rect and puts the
        // op's Rect into UV and Inner; an outer one does the reverse. A second rectangle without
        // area leaves UV and Inner at their defaults, and a first one without area drops the
        // shadow.
        if (op.Inset) {
          if (!hasArea(op.Cast)) break;
          sh.Rect = rectOf(op.Cast);
          sh.Radii = radiiOf(scene::Corners(op.Cast, op.CastRadii, op.Continuous));
          if (hasArea(op.Rect)) {
            sh.Inner = radiiOf(scene::Corners(op.Rect, op.Radii, op.Continuous));
            sh.UV = rectOf(op.Rect);
          }
          sh.Params = {KindShadow, 1, sigma, opacityOf(op)};
          add(0, op.Transform, sh);
        } else {
          if (!hasArea(op.Rect)) break;
          sh.Rect = rectOf(op.Rect);
          sh.Radii = radiiOf(scene::Corners(op.Rect, op.Radii, op.Continuous));
          if (hasArea(op.Cast)) {
            sh.Inner = radiiOf(scene::Corners(op.Cast, op.CastRadii, op.Continuous));
            sh.UV = rectOf(op.Cast);
          }
          sh.Params = {KindShadow, 0, sigma, opacityOf(op)};
          addShadow(op, sigma, sh);
        }
        break;
      }
      case Kind::GlyphRun:
        glyphRun(s, op);
        break;
      case Kind::Image:
        image(s, op);
        break;
      case Kind::Effect:
        if (!hasArea(op.Rect) || op.Start < 0 || size_t(op.Start) >= s.Effects.size() ||
            !s.Effects[size_t(op.Start)].Effect) {
          break;
        }
        addEffect(s, op);
        break;
      case Kind::Hole:
        if (hasArea(op.Rect)) addHole(op);
        break;
      default:
        break;
    }
  }
  // Closes the range of the last op.
  OpStart.push_back(int32_t(std::min<size_t>(Instances.size(), INT32_MAX)));
  // add looks at a batch for joining only when the next one starts, so the last batch has to be
  // looked at here.
  joinLast();
  dropIdleMasks(MaskBudget);
  imageTexture_ = nullptr;
  return s;
}

void Builder::fill(const Scene& s, const Op& op) {
  if (!hasArea(op.Rect)) return;
  Instance f;
  f.Rect = rectOf(op.Rect);
  scene::Radii corners = scene::Corners(op.Rect, op.Radii, op.Continuous);
  f.Radii = radiiOf(corners);
  f.Color = colorOf(s, op, 0);
  f.Color2 = colorOf(s, op, 1);
  f.Border = colorOf(s, op, 2);
  f.Grad = op.Gradient;
  // A border colour with alpha 0 means no border, whatever widths the op has; UV and Inner then
  // stay at their defaults.
  if (op.BorderColor.A != 0) {
    f.UV = op.Border;
    // Negative widths count as no border on that side.
    for (float& w : f.UV) w = std::max(w, 0.0f);
    // Borders that meet leave no inner edge (and fitting radii into a negative size
    // would make NaN of zero radii).
    auto [inner, innerRadii] = scene::InnerRadii(op.Rect, corners, op.Border);
    if (scene::HasBorder(op.Border) && inner.W > 0 && inner.H > 0) f.Inner = radiiOf(innerRadii);
  }
  // With gradient stops Color2 no longer holds a colour but the place and number of the stops.
  if (scene::HasStops(op.Paint)) f.Color2 = addStops(s, op);
  // The second value packs two flags: 1 for dashed and 2 for a painted border, so 3 is both.
  f.Params = {KindFill, float((op.Dashed ? 1 : 0) + (op.BorderPaint ? 2 : 0)),
              float(uint8_t(op.Paint)), opacityOf(op)};
  addFill(s, op, f);
}

// Appends the op's stops to the shared table and returns where they lie, as first stop and count.
// With 24 floats already there, two more stops give {3, 2, 0, 0}. A bad or empty range gives all
// zeros, a count of 0.
Vec4 Builder::addStops(const Scene& s, const Op& op) {
  int64_t first = op.Stops[0], end = op.Stops[1];
  if (first < 0 || end > int64_t(s.Stops.size()) || first >= end) return {};
  // A list that is too long is cut at MaxStops, but one that no longer fits the build's total is
  // left out whole.
  int64_t last = std::min(end, first + MaxStops);
  size_t before = Stops.size() / 8;
  if (int64_t(before) + (last - first) > MaxBuildStops) return {};
  for (int64_t i = first; i < last; ++i) {
    const scene::Stop& st = s.Stops[size_t(i)];
    Vec4 c = straight(st.Color);
    auto lab = scene::Oklab(st.Color);
    float at = std::isfinite(st.At) ? st.At : 0;
    // Eight floats a stop: the straight colour, the position and the colour in OKLab. StopsSize
    // and the division by 8 above depend on this layout.
    Stops.insert(Stops.end(), {c[0], c[1], c[2], c[3], at, lab[0], lab[1], lab[2]});
  }
  return {float(before), float(last - first), 0, 0};
}

void Builder::glyphRun(const Scene& s, const Op& op) {
  if (op.Start < 0 || op.Start >= op.End || size_t(op.End) > s.Glyphs.size()) return;
  uint8_t paint = uint8_t(op.Paint);
  bool painted = paint == 1 || paint == 2 || (paint >= 4 && paint <= 9);
  Vec4 color2{};
  Vec4 color{};
  // Worked out once before the loop, so the stops of a gradient are stored once for the run and
  // not again for each glyph.
  if (painted) {
    color = colorOf(s, op, 0);
    color2 = scene::HasStops(op.Paint) ? addStops(s, op) : colorOf(s, op, 1);
  }
  for (int32_t i = op.Start; i < op.End; ++i) {
    const scene::Glyph& g = s.Glyphs[size_t(i)];
    // One bad glyph is left out and the rest of the run is still drawn.
    if (!bounded(g.X) || !bounded(g.Y) || !detail::finiteAffine(g.Transform)) continue;
    // Cells of the frame's mask pages have no texture here.
    if (g.Page != 0 && !g.Colored && !g.Subpixel) continue;
    const scene::Atlas* atlas = s.AtlasOf(g);
    if (!atlas || atlas->W <= 0 || atlas->H <= 0) continue;
    float kind = g.Colored ? KindColorGlyph : g.Subpixel ? KindSubpixel : KindGlyph;
    float contrast = g.Subpixel && !g.Colored ? s.Text.SubpixelContrast : s.Text.Contrast;
    Instance in;
    // Positions snap to whole numbers, halves away from zero, so 2.5 becomes 3 and -2.5 becomes
    // -3. The size is that of the atlas cell.
    in.Rect = {base::RoundHalfAway(g.X), base::RoundHalfAway(g.Y), float(g.UW), float(g.VH)};
    // Coverage of a drawn shape is blended as it is: no text contrast or gamma.
    if (!g.Linear) {
      in.Radii = s.Text.GammaRatios;
      in.Inner = {contrast, g.Thin ? 0.5f : 0.0f, 0, 0};
    }
    float W = float(atlas->W), H = float(atlas->H);
    // Two corners as fractions of the atlas, not a corner and a size: a cell at 32 that is 16 wide
    // in a 256 wide atlas spans 0.125 to 0.1875.
    in.UV = {float(g.U) / W, float(g.V) / H, float(g.U + g.UW) / W, float(g.V + g.VH) / H};
    in.Color = straight(g.Color);
    if (Wide && g.Wide >= 1 && g.Wide <= s.Wide.size()) {
      const auto& w = s.Wide[g.Wide - 1];
      if ((w.Set & scene::WideColor) && allFinite(w.Color)) in.Color = w.Color;
    }
    in.Params = {kind, 0, 0, 1};
    // The paint replaces the glyph's own colour, the wide one included; coloured glyphs keep the
    // values set above.
    if (painted && !g.Colored) {
      in.Color = color;
      in.Color2 = color2;
      in.Grad = op.Gradient;
      in.Params[2] = float(paint);
      in.Params[3] = opacityOf(op);
    }
    Affine t = g.Transform.Set ? op.Transform.Mul(g.Transform) : op.Transform;
    // Glyphs are added with texture 0, so they can share a batch with whatever image it uses.
    add(0, t, in);
  }
}

void Builder::image(const Scene& s, const Op& op) {
  const auto& img = op.Image;
  if (!img || img->W <= 0 || img->H <= 0 || !hasArea(op.Rect)) return;
  scene::Rect src = op.Src;
  Texture tex = 0;
  float W = float(img->W), H = float(img->H);
  // Without a BlurredImage hook a blurred image takes the other branch and is drawn sharp.
  if (op.Blur > 0 && BlurredImage) {
    scene::Backdrop b = scene::ImageBlur(img->W, img->H, op.Src, op.Blur);
    auto [tw, th] = b.Size();
    if (tw < 1 || th < 1) return;
    tex = BlurredImage(img, b);
    float d = float(b.Down);
    // Moves the source rectangle into the blurred copy, which starts at Area's corner and is Down
    // times smaller: a source x of 40 with a MinX of 20 and a Down of 4 becomes 5. W and H change
    // to the copy's size so that the UVs below remain fractions of the texture used.
    src = {(op.Src.X - float(b.Area.MinX)) / d, (op.Src.Y - float(b.Area.MinY)) / d,
           op.Src.W / d, op.Src.H / d};
    W = float(tw);
    H = float(th);
  } else {
    tex = (*imageTexture_)(img);
  }
  if (tex == 0) return;
  Instance in;
  in.Rect = rectOf(op.Rect);
  in.Radii = radiiOf(scene::Corners(op.Rect, op.Radii, op.Continuous));
  in.UV = {src.X / W, src.Y / H, (src.X + src.W) / W, (src.Y + src.H) / H};
  // A colour with all fields at their defaults means no tint, and white leaves the image as it is.
  in.Color = op.Color == scene::Color{} ? Vec4{1, 1, 1, 1} : colorOf(s, op, 0);
  in.Params = {KindImage, op.Grayscale ? 1.0f : 0.0f, op.Pixelated ? 1.0f : 0.0f, opacityOf(op)};
  addCut(tex, op.Transform, in);
}

void Builder::add(Texture tex, const Affine& t, Instance in) {
  clip& c = stack_.back();
  // Has to come first: a refused instance leaves the batches untouched, and preparedMask_ is
  // compared below.
  if (!prepare(in, t, c)) return;
  // Runs before classOf because it can change UV, which decides between Plain and Fill.
  if (in.Params[0] == KindFill) markFill(in);
  auto [cls, cont] = classOf(in);
  Scissor sc = split_ ? splitScissor_ : c.scissor;
  bool joins = false;
  if (!Batches.empty()) {
    const Batch& b = Batches.back();
    // The instance joins the open batch only if the drawing state is equal. Texture 0 fits any
    // image, so a batch without one takes the first texture that arrives, while two different
    // textures need two batches.
    joins = b.Scissor == sc && !b.Effect && !b.Hole && b.Opaque == opaque_ &&
            b.ClipMask == preparedMask_ && b.Class == cls &&
            (tex == 0 || b.Image == 0 || b.Image == tex);
  }
  if (joins) {
    Batches.back().Continuous = Batches.back().Continuous || cont;
  } else {
    // The open batch has all its instances now, so it can be judged for merging before the next
    // one is pushed.
    joinLast();
    Batch b;
    b.Start = int64_t(Instances.size());
    b.Scissor = sc;
    b.Image = tex;
    b.ClipMask = preparedMask_;
    b.Opaque = opaque_;
    b.Class = cls;
    b.Continuous = cont;
    Batches.push_back(std::move(b));
  }
  // Fetched again because joinLast and push_back may have moved or removed the earlier element.
  Batch& b = Batches.back();
  if (tex != 0) b.Image = tex;
  Instances.push_back(in);
  ++b.Count;
}

void Builder::markFill(Instance& in) {
  if (in.Transform0[3] > 0.5f) return;
  // The tiny width makes instanceClass see a border and choose Fill where an unpainted, borderless
  // fill would otherwise be Plain.
  if (GeneralFill && in.Params[2] == 0 &&
      std::all_of(in.UV.begin(), in.UV.end(), [](float v) { return v == 0; })) {
    in.UV[0] = 0.000001f;
    in.UV[2] = 0;
  }
  if (ClipSkip && !NoClipSkip && in.Transform1[3] == 0) {
    const clip& c = stack_.back();
    bool sharp = std::all_of(c.radii.begin(), c.radii.end(), [](float v) { return v == 0; });
    if (!c.masked && sharp) {
      const Vec4& r = in.Rect;
      // The fill has to lie at least 3 inside a sharp, unmasked clip on each side. In a clip from
      // 0 to 100, one from 3 to 97 qualifies and one from 2 to 97 does not.
      if (c.rect.X + 3 <= r[0] && c.rect.Y + 3 <= r[1] && r[0] + r[2] + 3 <= c.rect.Right() &&
          r[1] + r[3] + 3 <= c.rect.Bottom()) {
        in.Transform1[3] = 3;
      }
    }
  }
}

namespace {

std::pair<Class, bool> instanceClass(const Instance& in) {
  if (in.Transform0[3] > 0.5f) return {Class::General, false};
  // A negative radius marks continuous corners, and the clip's radii count only while
  // Transform1[3] is 0.
  bool clipCont = in.Transform1[3] == 0 && anyNegative(in.ClipRadii);
  float kind = in.Params[0];
  if (kind == KindFill || kind == KindShadow) {
    bool cont = clipCont || anyNegative(in.Radii) || anyNegative(in.Inner);
    if (kind == KindShadow) return {Class::Shadow, cont};
    // Plain needs no paint, an opacity of exactly 1 and no border width above zero; any other fill
    // is Fill.
    bool plain = in.Params[2] < 0.5f && in.Params[3] == 1 &&
                 std::none_of(in.UV.begin(), in.UV.end(), [](float v) { return v > 0; });
    return {plain ? Class::Plain : Class::Fill, cont};
  }
  if (kind == KindGlyph) return {Class::Glyph, clipCont};
  if (kind == KindColorGlyph) return {Class::Image, clipCont};
  if (kind == KindImage) return {Class::Image, clipCont || anyNegative(in.Radii)};
  if (kind == KindSubpixel) return {Class::Subpixel, clipCont};
  return {Class::General, false};
}

// The pixels an instance's quad may cover, for the joining of small batches.
int64_t quadPixels(const Instance& in) {
  // The quad grows by 1 on each side, or by three sigma and 1 for a shadow. A 10 by 10 fill counts
  // 12 by 12 = 144 pixels, and a shadow of that size with sigma 4 counts 36 by 36 = 1296.
  double d = in.Params[0] == KindShadow ? 3.0 * in.Params[2] + 1 : 1;
  double px = (double(in.Rect[2]) + 2 * d) * (double(in.Rect[3]) + 2 * d);
  if (!(px > 0)) return 0;
  // Capped before the conversion, since a double too large for int64_t has no defined result.
  return int64_t(std::min(px, 1e15));
}

}  // namespace

std::pair<Class, bool> Builder::classOf(const Instance& in) const {
  if (!Classes || NoClasses) return {Class::General, false};
  auto [cls, cont] = instanceClass(in);
  // GeneralClasses has one bit for each class value, so 4 sends class 2 to General. The test
  // against 32 keeps the shift within the mask's width.
  if (uint8_t(cls) < 32 && (GeneralClasses >> uint8_t(cls)) & 1) return {Class::General, false};
  return {cls, cont};
}

// Merges the last batch into the one before it when both are small and their drawing state
// matches, trading separate classes for fewer batches. It works only on finished batches, and
// joinSmall_ carries the verdict on the earlier one from call to call.
void Builder::joinLast() {
  if (!Classes || NoClasses || NoJoin || Batches.empty()) return;
  Batch& last = Batches.back();
  int64_t sum = 0;
  // Stops adding once the limit is passed, as the exact total of a large batch isn't needed.
  for (int64_t i = last.Start; i < last.Start + last.Count && sum <= detail::JoinLimit; ++i) {
    sum += quadPixels(Instances[size_t(i)]);
  }
  bool small = sum <= detail::JoinLimit;
  if (Batches.size() >= 2 && joinSmall_ && small) {
    Batch& prev = Batches[Batches.size() - 2];
    bool compatible = prev.Scissor == last.Scissor && prev.ClipMask == last.ClipMask &&
                      prev.Opaque == last.Opaque && !prev.Effect && !last.Effect && !prev.Hole &&
                      !last.Hole &&
                      (prev.Image == 0 || last.Image == 0 || prev.Image == last.Image);
    if (compatible) {
      uint32_t joined = prev.Classes() | last.Classes();
      uint32_t own = uint8_t(prev.Class) < 32 ? uint32_t(1) << uint8_t(prev.Class) : 0;
      // Batches of the same class keep it. Otherwise the result is General and Joined keeps the
      // bits of what it holds, so classes 1 and 2 give 6. If General itself is among them, Joined
      // is 0.
      if (joined != own) {
        prev.Class = Class::General;
        prev.Joined = (joined & 1) ? 0 : joined;
      }
      // The two batches' instances lie next to each other, so raising the count is enough and
      // nothing moves.
      prev.Count += last.Count;
      prev.Continuous = prev.Continuous || last.Continuous;
      if (prev.Image == 0) prev.Image = last.Image;
      Batches.pop_back();
    }
  }
  // After a merge this is still true, so a row of small batches can keep merging even when their
  // total exceeds the limit.
  joinSmall_ = small;
}

}  // namespace vexo::gpu
