/*
 * Drags and wheel events on a tool size slider both end in one commit, which rounds and clamps the
 * value, writes it through the caller's pointer and then tells the change callback. The wheel
 * remainder and the held flag live in state local to the slider element, so they carry over from
 * frame to frame. While the thumb is held, saves made by the callback are deferred, and the frame
 * that sees the release writes them.
 */
#include "internal/ink/sizes.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/log.h"
#include "vexo/ui/api.h"
#include "vexo/ui/local.h"
#include "vexo/ui/slider.h"

namespace plenith::ink {

namespace ui = vexo::ui;
using locale::tr;

double normalizePenWidth(double w) {
  // Infinity is caught here and becomes 2, while a huge finite width such as 1e300 passes on to
  // the clamp and becomes 32.
  if (!std::isfinite(w) || !(w > 0)) return 2;
  return std::round(std::clamp(w, kPenWidthMin, kPenWidthMax) * 10) / 10;
}

double commitToolSize(double v, double lo, double hi, double step) {
  // For a step of 0.1 this is 10, so 1.26 becomes 12.6, then 13, then 1.3. The step must not be
  // zero.
  const double per = 1 / step;
  return std::min(std::max(std::round(v * per) / per, lo), hi);
}

bool toolSizeWheel(const ui::InputEvent& e, double& remainder, double value, double lo,
                   double hi, double step, const std::function<void(double)>& commit) {
  if (e.Kind != ui::InputScroll) return false;
  // Consumed without touching the remainder, so the tail of a fling leaves nothing behind for the
  // next real scroll.
  if (e.Momentum) return true;
  // Vertical movement wins and its sign is flipped, so a negative DY grows the value; DX counts
  // only when DY is zero and keeps its sign.
  double d = -double(e.DY);
  if (d == 0) d = double(e.DX);
  if (d == 0) return false;
  remainder += e.Precise ? d / 8 : (d > 0 ? 1 : -1);
  // Truncating toward zero keeps the sign of the rest, so a change of direction first works off
  // what was collected the other way.
  const double n = std::trunc(remainder);
  remainder -= n;
  const double t = std::min(std::max(value + n * step, lo), hi);
  // At a limit nothing is committed, yet the whole steps are already taken off the remainder, so
  // scrolling back responds at once.
  if (n != 0 && t != value) commit(t);
  return true;
}

void toolSizeSlider(ui::Context& c, const ui::Theme& t, const std::string& key,
                    std::string_view label, double* value,
                    const std::function<void(double)>& change,
                    const std::function<std::string(double)>& text, double lo, double hi,
                    double step) {
  // The wheel handler outlives this call, so the callback and limits are captured by copy.
  auto commit = [value, change, lo, hi, step](double v) {
    *value = commitToolSize(v, lo, hi, step);
    if (change) change(*value);
  };
  c.Key(key);
  ui::Row(c).AlignItems(ui::AlignCenter).Gap(8).Children([&] {
    c.Key("slider");
    ui::Element s = ui::Slider(c, *value, lo, hi)
                        .Step(step)
                        .Width(144)
                        .Height(28)
                        .PaddingX(10)
                        .Label(tr(c, label))
                        .Tooltip(tr(c, "Drag or scroll to adjust size"));
    if (double* rest = ui::Local<double>(s, "width-wheel", [] { return 0.0; })) {
      // The handler reads *value when the event arrives, so several events between two frames
      // build on each other.
      s.HandleInput([rest, value, lo, hi, step, commit](const ui::InputEvent& e) {
        return toolSizeWheel(e, *rest, *value, lo, hi, step, commit);
      });
    }
    // Every step of a drag changes the value at once, but the settings file is written when
    // the thumb is let go: each write flushes the disk, which took most of a frame.
    const bool held = s.Pressed();
    if (s.Changed()) {
      // The guard has to span the commit, because the change callback runs inside it and may save.
      prefs::DeferSaves defer(held);
      commit(*value);
    }
    // A release shows as held in the last frame but not in this one. The check follows the commit,
    // so a change arriving with the release is saved too.
    if (bool* wasHeld = ui::Local<bool>(s, "held", [] { return false; })) {
      if (*wasHeld && !held) {
        if (auto r = prefs::SavePending(); !r) vexo::base::Log("plenith: {}", r.error());
      }
      *wasHeld = held;
    }
    ui::Text(c, text(*value)).Width(50).FontSize(chrome::textSize(c, 12)).TextColor(t.Text).NoWrap();
  });
}

void penWidthSlider(ui::Context& c, const ui::Theme& t, const std::string& key, double* value,
                    const std::function<void(double)>& change) {
  toolSizeSlider(c, t, key, "Pen width slider", value, change,
                 [](double v) { return fmt::format("{:.1f} pt", v); }, kPenWidthMin,
                 kPenWidthMax, kPenWidthStep);
}

void eraserSizeSlider(ui::Context& c, const ui::Theme& t, const std::string& key,
                      double* value, const std::function<void(double)>& change) {
  toolSizeSlider(c, t, key, "Eraser size slider", value, change,
                 [](double v) { return fmt::format("{:.0f} pt", v); }, kEraserSizeMin,
                 kEraserSizeMax, kEraserSizeStep);
}

}  // namespace plenith::ink
