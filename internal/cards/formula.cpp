/*
 * Typesets formulas with renderers cached by colour and puts them into a UI build. A request for a
 * colour loads the font if needed, then finds or makes the renderer under a lock; formulaIn
 * renders the source with it and queues a drawing box, or shows the source as text. Markdown views
 * reach the same path through the hooks that bindMath installs.
 */
#include "internal/cards/formula.h"

#include <algorithm>
#include <cmath>

#include "vexo/ui/markdown/parser/document.h"

namespace plenith::cards {

namespace tm = vexo::ui::texmath;
using vexo::ui::Color;

mathRenderers::mathRenderers(std::function<std::string_view()> fontBytes) : bytes_(std::move(fontBytes)) {}

size_t mathRenderers::size() const {
  std::lock_guard lock(mu_);
  return byColor_.size();
}

MathRenderer mathRenderers::in(Color c) {
  // Runs outside mu_; callers that arrive during the load wait here. A failed load also uses up
  // the flag, leaving fonts_ null for good.
  std::call_once(once_, [&] {
    auto f = tm::LoadMathFont(bytes_());
    if (f) fonts_ = *f;
  });
  if (!fonts_) return nullptr;
  std::lock_guard lock(mu_);
  key k{c.R, c.G, c.B, c.A};
  if (auto it = byColor_.find(k); it != byColor_.end()) {
    it->second.used = ++tick_;
    return it->second.r;
  }
  tm::Settings s{.BaseSize = 20, .DisplaySize = 24, .CacheSize = 128};
  if (!c.IsZero()) {
    s.CacheSize = 48;
    s.Resolve = [c](const vexo::ui::Painter& p, bool has, const tm::TexColor& t) {
      // Colours the formula asks for itself, and the danger and muted roles, still resolve through
      // the theme; the rest takes c.
      if (has && (t.Role == tm::TexColor::Explicit || t.Role == tm::TexColor::Danger || t.Role == tm::TexColor::Muted)) {
        return tm::ThemeColor(p, has, t);
      }
      return c;
    };
  }
  auto r = tm::NewRenderer(fonts_, std::move(s));
  if (!r) return nullptr;
  if (byColor_.size() >= kMax) {
    // The least recently asked for that nobody else holds.
    auto victim = byColor_.end();
    for (auto it = byColor_.begin(); it != byColor_.end(); ++it) {
      // A use count of 1 means the map holds the sole reference. If all are held there is no
      // victim, and the map grows past kMax.
      if (it->second.r.use_count() == 1 && (victim == byColor_.end() || it->second.used < victim->second.used)) victim = it;
    }
    if (victim != byColor_.end()) byColor_.erase(victim);
  }
  byColor_[k] = {*r, ++tick_};
  return *r;
}

mathRenderers& mathRendererCache() {
  static auto* m = new mathRenderers([] { return tm::MathFontBytes(); });
  return *m;
}

MathRenderer mathRendererIn(Color c) { return mathRendererCache().in(c); }

void formulaIn(vexo::ui::Context& c, const MathRenderer& r, std::string_view source, float size,
               double maxWidth, double zoom) {
  auto asText = [&](Color col) { vexo::ui::Text(c, std::string(source)).FontSize(size).TextColor(col); };
  if (!r) {
    asText(c.Theme().TextMuted);
    return;
  }
  float max = maxWidth > 0 ? float(maxWidth * zoom) : 0;
  auto box = r->Render(source, true, {.Size = size, .MaxWidth = max});
  if (!box) {
    asText(c.Theme().Danger);
    return;
  }
  std::shared_ptr<const tm::MathBox> b = *box;
  // The overflow is added on both sides: width 100 with overflow 3 gives a box 106 wide.
  float o = std::max(b->Overflow, 0.f);
  float w = b->Width + 2 * o, h = b->Ascent + b->Descent + 2 * o;
  if (!(w > 0) || !(h > 0)) return;
  // The closure owns the renderer and the typeset box, so both live until painting is over.
  vexo::ui::Box(c).Size(w, h).Draw([r, b](vexo::ui::Painter& p, vexo::ui::Rect rect) { r->Draw(p, *b, rect); });
}

void formula(vexo::ui::Context& c, std::string_view source, float size, double maxWidth, double zoom) {
  formulaIn(c, mathRendererIn(Color{}), source, size, maxWidth, zoom);
}

void bindMath(vexo::ui::markdown::Options& o, float size, double maxWidth, Color colour,
              std::function<double()> zoom, mathRenderers& from) {
  MathRenderer r = from.in(colour);
  if (!r) return;
  namespace mp = vexo::ui::markdown::parser;
  // Zero stands for the default set, so it is spelled out first; adding the math bits to zero
  // would switch tables and the others off.
  if (o.Extensions == 0) {
    o.Extensions = mp::ExtTables | mp::ExtTaskLists | mp::ExtStrikethrough | mp::ExtAutolinks |
                   mp::ExtFootnotes | mp::ExtMath;
  }
  o.Extensions |= mp::ExtMath | mp::ExtDollarMath;
  o.InlineMath = [r](const std::string& src, float sz) { return r->InlineMath(src, sz); };
  o.Math = [r, size, maxWidth, zoom = std::move(zoom)](vexo::ui::Context& c, const std::string& src) {
    formulaIn(c, r, src, size, maxWidth, zoom ? zoom() : 1);
  };
}

}  // namespace plenith::cards
