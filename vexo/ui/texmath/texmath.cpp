/*
 * Turns TeX source into typeset boxes and paints them. Renderer::Render answers from a
 * least-recently-used layout cache or calls the shared font set; Draw then walks a box's items,
 * resolves a colour for each and fills rules as rectangles and glyphs as paths. Glyph outlines
 * come from one process-wide cache with its own mutex, apart from the mutex that guards each
 * renderer's layouts. InlineMath wraps both steps in an object that the Markdown view can draw
 * later.
 */
#include "vexo/ui/texmath/texmath.h"

#include <bit>
#include <cmath>

#include "vexo/ui/theme.h"

namespace vexo::ui::texmath {

namespace {

// Glyph outlines as paths at a size, with their origin at (0, 0); every renderer shares them.
class glyphPaths {
 public:
  // The key holds the glyph in the upper 32 bits and the size's exact bits in the lower, so sizes
  // that differ in the last bit are separate entries. Font units scale by size over units per em,
  // and y is negated because font outlines point up: at 1000 units and size 20, y 700 becomes -14.
  std::shared_ptr<const Path> get(const vexo::texmath::Font& f, vexo::texmath::GlyphID g, float size) {
    uint64_t key = uint64_t(g) << 32 | std::bit_cast<uint32_t>(size);
    std::lock_guard lock(mu_);
    auto& m = byFont_[&f];
    if (auto it = m.find(key); it != m.end()) return it->second;
    // The limit counts one font's entries. Clearing leaves paths that callers still hold alive,
    // since they share ownership.
    if (m.size() >= kMax) m.clear();  // sizes change with zoom; old ones go at once
    auto p = std::make_shared<Path>();
    double k = size / double(std::max<uint16_t>(1, f.Metrics().UnitsPerEm));
    bool open = false;
    for (const auto& c : f.GlyphOutline(g)) {
      float x = float(c.X * k), y = float(-c.Y * k);
      switch (c.Kind) {
        case vexo::texmath::PathCmd::Move:
          // A new contour closes the one before it; the last has no following Move and is closed
          // after the loop.
          if (open) p->Close();
          p->MoveTo(x, y);
          open = true;
          break;
        case vexo::texmath::PathCmd::Line: p->LineTo(x, y); break;
        case vexo::texmath::PathCmd::Cubic:
          p->CubeTo(float(c.X1 * k), float(-c.Y1 * k), float(c.X2 * k), float(-c.Y2 * k), x, y);
          break;
      }
    }
    if (open) p->Close();
    m.emplace(key, p);
    return p;
  }

 private:
  static constexpr size_t kMax = 8192;
  std::mutex mu_;
  std::unordered_map<const vexo::texmath::Font*, std::unordered_map<uint64_t, std::shared_ptr<const Path>>> byFont_;
};

// Never deleted, so the cache stays usable while other static objects are destroyed at exit.
glyphPaths& paths() {
  static glyphPaths* p = new glyphPaths;
  return *p;
}

}  // namespace

base::Result<std::shared_ptr<const FontSet>> LoadMathFont(std::string_view bytes) {
  auto f = vexo::texmath::LoadMathFont(bytes);
  if (!f) return std::unexpected(f.error());
  return std::make_shared<const FontSet>(*f);
}

Color ThemeColor(const Painter& p, bool hasColor, const TexColor& c) {
  static const Theme light = LightTheme();
  const Theme& t = p.theme != nullptr || p.rt != nullptr ? p.Theme() : light;
  if (hasColor && c.Role == TexColor::Explicit) return Color{c.R, c.G, c.B, 255};
  if (hasColor && c.Role == TexColor::Danger) return t.Danger;
  if (hasColor && c.Role == TexColor::Muted) return t.TextMuted;
  return t.Text;
}

Renderer::Renderer(std::shared_ptr<const FontSet> fonts, Settings s) : fonts_(std::move(fonts)), s_(std::move(s)) {
  if (!s_.Resolve) s_.Resolve = ThemeColor;
  s_.CacheSize = std::max(1, s_.CacheSize);
}

base::Result<std::shared_ptr<Renderer>> NewRenderer(std::shared_ptr<const FontSet> fonts, Settings s) {
  if (!fonts) return base::Fail(base::NewError("texmath: no font"));
  // The negated comparisons also refuse NaN, which a plain test for 0 or less would let through.
  if (!(s.BaseSize > 0) || !(s.DisplaySize > 0)) return base::Fail(base::NewError("texmath: font sizes must be above 0"));
  return std::make_shared<Renderer>(std::move(fonts), std::move(s));
}

int64_t Renderer::Typeset() const {
  std::lock_guard lock(mu_);
  return typeset_;
}

// The key starts with a fixed-length prefix of size, width limit and mode flags, so no source text
// can make two different requests collide. The size goes in after defaults are applied: with
// default settings, a display request with no size shares its entry with one that asks for 24.
base::Result<std::shared_ptr<const MathBox>> Renderer::Render(std::string_view source, bool display, const Request& r) {
  float size = r.Size > 0 ? r.Size : display ? s_.DisplaySize : s_.BaseSize;
  std::string key;
  key.reserve(source.size() + 16);
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(reinterpret_cast<const char*>(&r.MaxWidth), sizeof r.MaxWidth);
  key.push_back(char(display << 1 | r.Center));
  key.append(source);
  {
    std::lock_guard lock(mu_);
    if (auto it = index_.find(key); it != index_.end()) {
      // Splicing moves the node without invalidating the iterator kept in index_.
      lru_.splice(lru_.begin(), lru_, it->second);
      return it->second->box;
    }
  }
  // Typeset outside the lock: other formulas go on meanwhile.
  auto box = fonts_->Typeset(source, {.Size = size, .MaxWidth = r.MaxWidth, .Display = display, .Center = r.Center});
  if (!box) return std::unexpected(box.error());
  auto shared = std::make_shared<const MathBox>(std::move(*box));
  std::lock_guard lock(mu_);
  ++typeset_;
  // Another thread may have stored the same formula while the lock was free; its box is returned
  // so that callers share one. Both runs count in typeset_.
  if (auto it = index_.find(key); it != index_.end()) return it->second->box;
  lru_.push_front({key, shared});
  index_.emplace(std::move(key), lru_.begin());
  while (int(lru_.size()) > s_.CacheSize) {
    // The index entry goes first, because its key is read from the list node about to be freed.
    index_.erase(lru_.back().key);
    lru_.pop_back();
  }
  return shared;
}

void Renderer::Draw(Painter& p, const MathBox& box, Rect dst) const {
  float x0 = dst.X + (dst.W - box.Width) / 2;
  float y0 = dst.Y + (dst.H - (box.Ascent + box.Descent)) / 2;
  const auto& font = fonts_->font();
  Path moved;
  for (const auto& it : box.Items) {
    Color c = s_.Resolve(p, it.HasColor, it.Color);
    if (it.Kind == vexo::texmath::MathItem::Rule) {
      p.Fill(Rect{x0 + it.X, y0 + it.Y, it.W, it.H}, c);
      continue;
    }
    auto glyph = paths().get(font, it.Id, it.Size);
    if (glyph->cmds.empty()) continue;
    moved.Reset();
    // The cached path is shared between threads and renderers, so its commands are copied before
    // being moved into place.
    moved.cmds = glyph->cmds;
    float dx = x0 + it.X, dy = y0 + it.Y;
    for (auto& cmd : moved.cmds) {
      for (size_t i = 0; i + 1 < cmd.pts.size(); i += 2) cmd.pts[i] += dx, cmd.pts[i + 1] += dy;
    }
    p.FillPath(moved, c);
  }
}

// An empty formula has no width and reports false like a failed one. The draw closure owns both
// renderer and box, so it still works after the layout leaves the cache; this needs a renderer
// held by a shared_ptr, as NewRenderer gives.
std::pair<markdown::InlineObject, bool> Renderer::InlineMath(const std::string& source, float size) {
  auto box = Render(source, false, {.Size = size > 0 ? size : s_.BaseSize});
  if (!box || (*box)->Width <= 0) return {{}, false};
  std::shared_ptr<const MathBox> b = *box;
  markdown::InlineObject o;
  o.Width = b->Width;
  o.Height = b->Ascent;
  o.Depth = b->Descent;
  // The box the view gives has the object's extent; draw without centring again.
  o.Draw = [self = shared_from_this(), b](Painter& p, Rect r) { self->Draw(p, *b, Rect{r.X, r.Y, b->Width, b->Ascent + b->Descent}); };
  return {std::move(o), true};
}

}  // namespace vexo::ui::texmath
