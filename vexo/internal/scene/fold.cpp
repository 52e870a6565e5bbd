/*
 * Lets a renderer draw a scene whose purely translated ops have been rewritten into untranslated
 * coordinates. A process-wide atomic switch gates the work; while it is off, or when no op
 * qualifies, Fold hands back its input. Otherwise it fills the folder's own scene, sharing what it
 * can, and shifts the qualifying ops there. Release then drops the shared arrays, so it belongs
 * after the folded scene has been drawn.
 */
#include "vexo/internal/scene/fold.h"

#include <atomic>
#include <cmath>

namespace vexo::scene {
namespace {

std::atomic<bool>& folding() {
  static std::atomic<bool> on{false};
  return on;
}

}  // namespace

void FoldTranslations() {
  bool off = false;
  // Only the first call writes; later ones find true, fail the exchange and leave the flag alone.
  folding().compare_exchange_strong(off, true);
}

bool FoldingOn() { return folding().load(std::memory_order_acquire); }

void detail::SetFolding(bool on) { folding().store(on); }

bool Folds(const Scene& s, const Op& op) {
  if (!op.Transform.PureTranslation()) return false;
  bool whole = op.Transform.X == std::trunc(op.Transform.X) &&
               op.Transform.Y == std::trunc(op.Transform.Y);
  switch (op.Kind) {
    case Kind::Fill:
    case Kind::Shadow:
    case Kind::PushClip:
      return true;
    case Kind::Image:
      return whole;
    case Kind::GlyphRun: {
      if (!whole) return false;
      // The range is checked before the loop below indexes the glyphs, and Fold relies on this
      // check when it writes to them.
      if (op.Start < 0 || op.Start > op.End || size_t(op.End) > s.Glyphs.size()) return false;
      for (int32_t i = op.Start; i < op.End; ++i) {
        if (s.Glyphs[size_t(i)].Transform.Set) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

const Scene& TranslationFolder::Fold(const Scene& in) {
  if (!FoldingOn()) return in;
  size_t first = 0;
  while (first < in.Ops.size() && !Folds(in, in.Ops[first])) ++first;
  if (first == in.Ops.size()) return in;

  // Only the ops and, when a glyph run folds, the glyphs change: the other side arrays are
  // shared with the input, and the changed ones are copied into storage reused from frame to
  // frame.
  bool glyphs = false;
  // An empty run may fold too, but it moves no glyph and so doesn't justify copying them.
  for (size_t i = first; i < in.Ops.size() && !glyphs; ++i) {
    const Op& op = in.Ops[i];
    glyphs = op.Kind == Kind::GlyphRun && op.Start < op.End && Folds(in, op);
  }
  s_.Width = in.Width;
  s_.Height = in.Height;
  s_.Scale = in.Scale;
  s_.Zoom = in.Zoom;
  s_.Clear = in.Clear;
  s_.Background = in.Background;
  s_.Ops.assign(in.Ops.begin(), in.Ops.end());
  s_.Stops = in.Stops;
  s_.Effects = in.Effects;
  s_.Words = in.Words;
  s_.Wide = in.Wide;
  if (glyphs) {
    s_.Glyphs.assign(in.Glyphs.begin(), in.Glyphs.end());
  } else {
    s_.Glyphs = in.Glyphs;
  }
  s_.Text = in.Text;
  s_.MaskAtlas = in.MaskAtlas;
  s_.ColorAtlas = in.ColorAtlas;
  s_.MaskPages = in.MaskPages;
  s_.Canvases = in.Canvases;
  s_.Drawn = in.Drawn;
  Glyph* moved = glyphs ? s_.Glyphs.data() : nullptr;

  for (size_t i = first; i < in.Ops.size(); ++i) {
    // The test reads the input, whose transforms are intact; the copy's are cleared as the loop
    // goes.
    if (!Folds(in, in.Ops[i])) continue;
    Op& op = s_.Ops[i];
    float dx = op.Transform.X, dy = op.Transform.Y;
    op.Transform = Affine{};
    op.Rect.X += dx;
    op.Rect.Y += dy;
    if (op.Kind == Kind::Shadow && op.Cast.W > 0 && op.Cast.H > 0) {
      op.Cast.X += dx;
      op.Cast.Y += dy;
    }
    if (op.Kind == Kind::GlyphRun) {
      for (int32_t g = op.Start; g < op.End; ++g) {
        Glyph& gl = moved[size_t(g)];
        // Rounding comes before the whole-pixel shift: 1.5 moved by 3 gives 2 + 3 = 5.
        gl.X = std::round(gl.X) + dx;
        gl.Y = std::round(gl.Y) + dy;
      }
    }
    if (op.Kind == Kind::Fill || op.Kind == Kind::GlyphRun) {
      switch (op.Paint) {
        case Paint::Linear:
        case Paint::LinearOklab:
        case Paint::LinearStops:
        case Paint::LinearStopsOklab:
          // Linear gradients hold two points, so both move; the conic and radial kinds move only
          // the first pair and keep the other two values.
          op.Gradient[2] += dx;
          op.Gradient[3] += dy;
          [[fallthrough]];
        case Paint::ConicStops:
        case Paint::ConicStopsOklab:
        case Paint::RadialStops:
        case Paint::RadialStopsOklab:
          op.Gradient[0] += dx;
          op.Gradient[1] += dy;
          break;
        default:
          break;
      }
    }
  }
  return s_;
}

void TranslationFolder::Release() {
  s_.Stops.clear();
  s_.Effects.clear();
  s_.Words.clear();
  s_.Wide.clear();
  s_.Canvases.clear();
  // A glyph array owned by this folder alone is kept, so the next fold can reuse its storage; a
  // shared one is let go.
  if (!s_.Glyphs.Unique()) s_.Glyphs.clear();
  s_.MaskAtlas.reset();
  s_.ColorAtlas.reset();
  s_.MaskPages.clear();
}

}  // namespace vexo::scene
