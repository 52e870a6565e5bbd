/*
 * Connects the diagram renderer to the UI's text shaping and Painter. Layout measures lines
 * through the callback set in LayoutOptionsFor, and painting fetches glyphs through the canvas;
 * both end in FontSet::Shaped, so a line painted at the size it was measured at can come from the
 * cache. Use the same font set for layout and painting, or text may not fit the boxes laid out for
 * it.
 */
#include "vexo/ui/mermaid/mermaid.h"

#include <bit>
#include <cmath>

#include "vexo/ui/path.h"

namespace vexo::ui::mermaid {

namespace mm = vexo::mermaid;

namespace {

// The size's four raw bytes come first at a fixed length, so two different pairs of size and text
// cannot give the same key. The length is passed explicitly because those bytes may be zero, as in
// 16.0f.
std::string lineKey(std::string_view text, float size) {
  std::string k;
  k.reserve(text.size() + 4);
  uint32_t bits = std::bit_cast<uint32_t>(size);
  k.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  k.append(text);
  return k;
}

// The renderer's surface over a Painter.
class painterCanvas final : public mm::Canvas {
 public:
  painterCanvas(Painter& p, const FontSet& fonts) : p_(p), fonts_(fonts) {}

  void Fill(const mm::PathD& d, mm::Color c) override { p_.FillPath(path(d), ColorOf(c)); }

  void Stroke(const mm::PathD& d, double width, mm::Color c, std::span<const double> dash) override {
    Path& path_ = path(d);
    // Only the first two entries count, and a single one serves as both dash and gap: {4} becomes
    // 4, 4. The dash must be set after path(), which clears it.
    if (!dash.empty()) {
      float v[2] = {float(dash[0]), float(dash.size() > 1 ? dash[1] : dash[0])};
      path_.Dash(0, std::span<const float>(v, 2));
    }
    p_.StrokePath(path_, float(width), ColorOf(c));
  }

  void Text(std::string_view line, double x, double y, double size, mm::Color c, mm::Align a) override {
    // Written as a negation so that a NaN size is refused too.
    if (!(size > 0)) return;
    auto l = fonts_.Shaped(line, float(size));
    if (l->Glyphs.empty()) return;
    float left = float(x) - (a == mm::Align::Centre ? l->Width / 2 : 0);
    // y is the top of the line, and half the line gap goes above the ascent. With ascent 12,
    // descent 4 and gap 2 the height is 18 and the baseline is y + 1 + 12.
    float base = float(y) + (l->Height - l->Ascent - l->Descent) / 2 + l->Ascent;
    p_.Glyphs(l->Glyphs, left, base, ColorOf(c));
  }

 private:
  // Rebuilds the one scratch path and returns it by reference, so the result holds only until the
  // next call.
  Path& path(const mm::PathD& d) {
    scratch_.Reset();
    scratch_.dash.clear();
    for (const auto& cmd : d.Cmds) {
      const auto& q = cmd.Pts;
      switch (cmd.Kind) {
        case mm::PathD::Op::Move: scratch_.MoveTo(float(q[0].X), float(q[0].Y)); break;
        case mm::PathD::Op::Line: scratch_.LineTo(float(q[0].X), float(q[0].Y)); break;
        case mm::PathD::Op::Cubic:
          scratch_.CubeTo(float(q[0].X), float(q[0].Y), float(q[1].X), float(q[1].Y), float(q[2].X), float(q[2].Y));
          break;
        case mm::PathD::Op::Close: scratch_.Close(); break;
      }
    }
    return scratch_;
  }

  Painter& p_;
  const FontSet& fonts_;
  Path scratch_;
};

}  // namespace

std::shared_ptr<const FontSet::Line> FontSet::Shaped(std::string_view text, float size) const {
  std::string key = lineKey(text, size);
  {
    std::lock_guard lock(mu_);
    if (auto it = lines_.find(key); it != lines_.end()) return it->second;
  }
  // Shape outside the lock; another thread may do the same line meanwhile, which is harmless.
  Font f{.Family = family_, .Size = size};
  auto line = std::make_shared<Line>();
  line->Glyphs = Shape(text, f);
  // The width is the furthest right edge of a glyph's advance, and stays 0 for a line without
  // glyphs.
  for (const Glyph& g : line->Glyphs) line->Width = std::max(line->Width, g.X + g.Advance);
  FontMetrics m = f.Metrics();
  line->Ascent = m.Ascent;
  line->Descent = m.Descent;
  line->Height = m.Ascent + m.Descent + m.LineGap;
  std::lock_guard lock(mu_);
  ++shaped_;
  // Sizes change with zoom: a full cache starts again rather than keep lines of old sizes.
  if (lines_.size() >= kMaxLines) lines_.clear();
  // If another thread stored the line first, emplace keeps that entry and this copy is dropped.
  // Callers share ownership, so a line in use survives the clearing above.
  return lines_.emplace(std::move(key), std::move(line)).first->second;
}

int64_t FontSet::ShapedCount() const {
  std::lock_guard lock(mu_);
  return shaped_;
}

base::SizeD FontSet::Measure(std::string_view text, double size) const {
  auto l = Shaped(text, float(size));
  return {l->Width, l->Height};
}

const std::shared_ptr<const FontSet>& SharedFonts() {
  // The pointer is never deleted, so the set stays usable while other statics are destroyed at
  // exit.
  static const auto* fonts = new std::shared_ptr<const FontSet>(std::make_shared<FontSet>());
  return *fonts;
}

vexo::mermaid::LayoutOptions LayoutOptionsFor(const std::shared_ptr<const FontSet>& fonts, double maxWidth) {
  vexo::mermaid::LayoutOptions o;
  const std::shared_ptr<const FontSet>& f = fonts ? fonts : SharedFonts();
  // The callback holds its own shared pointer, keeping the set alive as long as the options.
  o.Measure = [f](std::string_view text, double size) { return f->Measure(text, size); };
  o.MaxWidth = maxWidth;
  o.Links = false;
  o.Images = false;
  o.Padding = 0;
  return o;
}

void Paint(Painter& p, const Diagram& d, const PaintOptions& o, Point at) {
  const FontSet& fonts = o.Fonts ? *o.Fonts : *SharedFonts();
  painterCanvas canvas(p, fonts);
  vexo::mermaid::Paint(canvas, d, {.Look = o.Look, .Scale = o.Scale, .Hook = o.Hook}, {at.X, at.Y});
}

}  // namespace vexo::ui::mermaid
