// The frame-rate badge of development runs: frames counted while the badge paints, so that it
// measures the frames in which the canvas was redrawn.
#include <cmath>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/text_layout.h"

namespace plenith::app {

using namespace std::chrono_literals;

// Repeated paints at one time count once. The sample that starts a window is not counted, so
// frames holds intervals: 30 samples after the start, the last at 500 ms, give 30 / 0.5 = 60.
void fpsCounter::sample(vexo::base::Clock::Time t) {
  if (t == last) return;
  // The first sample, a pause of over 2 s or a clock that ran back starts from nothing. That also
  // clears the rate and the shaped text.
  if (last == vexo::base::Clock::Time{} || t - last > 2s || t < last) {
    *this = {};
    start = last = t;
    return;
  }
  last = t;
  ++frames;
  if (auto d = t - start; d >= 500ms) {
    value = double(frames) / std::chrono::duration<double>(d).count();
    start = t;
    frames = 0;
  }
}

std::string fpsCounter::labelText() const {
  if (!(value > 0)) return "— FPS";
  return fmt::format("{:.0f} FPS", value);
}

// Matches prefixes only, so details after them do not matter; an unknown path gives an empty
// label, which the badge leaves out.
std::string_view rendererLabel(std::string_view framePath) {
  if (framePath.starts_with("drawn on the GPU")) return "GPU";
  if (framePath.starts_with("drawn by the GPU renderer in software")) return "WARP";
  if (framePath.starts_with("drawn in memory")) return "CPU";
  return {};
}

void App::fpsIndicator(vexo::ui::Context& c) {
  if (!Dev || Preview || Still) return;
  const vexo::ui::Theme& t = c.Theme();
  c.Key("dev-fps");
  vexo::ui::Element badge = vexo::ui::Box(c)
                                .Absolute()
                                .Left(14)
                                .Bottom(14)
                                .Size(112, 28)
                                .Radius(14)
                                .Border(1, t.Border)
                                .IgnoreInput()
                                .Label(locale::tr(c, "FPS"));
  chrome::glass(badge, t);
  badge.Draw([this](vexo::ui::Painter& p, vexo::ui::Rect r) {
    fps.sample(p.Now());
    std::string text = fps.labelText();
    if (auto r = rendererLabel(p.FramePath()); !r.empty()) text += fmt::format(" · {}", r);
    // Shapes again only when the text changed or a restart dropped the layout.
    if (!fps.text || text != fps.label) {
      fps.text = vexo::ui::ShapeText(text, {.Size = 11});
      fps.label = text;
    }
    auto [w, h] = fps.text->Size();
    p.TextLayout(fps.text, r.X + (r.W - w) / 2, r.Y + (r.H - h) / 2, p.Theme().TextMuted);
    // Comes just past the 2 s limit of sample, so an idle badge falls back to the dash. Both
    // numbers are then 0 and no further wake-up is asked for.
    if (fps.frames > 0 || fps.value > 0) p.After(2001ms);
  });
}

}  // namespace plenith::app
