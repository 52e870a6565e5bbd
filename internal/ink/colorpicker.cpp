/*
 * Builds the inline colour picker and converts between its hue, saturation and value state and the
 * caller's colour. Each build fetches the state kept for the element, reloads it if the caller's
 * colour differs from the last one seen, then lays out the field, the two channels and the
 * hexadecimal row. Edits in the field and channels change the state first and reach the colour
 * through one apply function, while typed text is parsed and loaded the other way. The state is
 * kept apart from the colour because bytes cannot hold the hue of a grey or the saturation of
 * black.
 */
#include "internal/ink/colorpicker.h"

#include <algorithm>
#include <cmath>

#include "internal/ink/color.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/local.h"
#include "vexo/ui/path.h"
#include "vexo/ui/slider.h"
#include "vexo/ui/text_field.h"

namespace plenith::ink {

namespace ui = vexo::ui;
using locale::tr;
using vexo::platform::Key;

namespace {
constexpr vexo::platform::Cursor kCrosshairCursor = 9;
}  // namespace

// The argument order matters for NaN: both comparisons are false then, and std::max and std::min
// return their first argument.
double clampColorChannel(double v) { return std::min(std::max(v, 0.0), 1.0); }

// One formula serves all three channels, shifted by n; t is how much of the saturation is taken
// away from that channel. For hue 120 at full saturation and value, k is 1 for red, 5 for green
// and 3 for blue, so t is 1, 0 and 1 and the result is pure green.
ui::Color colorFromHSV(double h, double s, double v, double a) {
  auto channel = [&](double n) {
    const double k = std::fmod(n + h / 60, 6.0);
    const double t = std::max(std::min(std::min(k, 4 - k), 1.0), 0.0);
    const double x = std::round(255 * (v - v * s * t));
    // Converting NaN or an out-of-range double to a byte is undefined, so a non-finite result
    // becomes 0 and the rest is clamped first.
    return uint8_t(std::clamp(std::isfinite(x) ? x : 0.0, 0.0, 255.0));
  };
  return {channel(5), channel(3), channel(1), ui::alphaByte(float(a)), {}};
}

void penColorPickerState::load(ui::Color c) {
  const double r = c.R / 255.0, g = c.G / 255.0, b = c.B / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  value = mx;
  opacity = c.A / 255.0;
  // Greys and black have d of 0 and leave here with saturation 0, which avoids dividing by a zero
  // mx and leaves the previous hue alone.
  saturation = 0;
  const double d = mx - mn;
  if (d > 0) {
    saturation = d / mx;
    // Adding 360 before the remainder keeps the hue from going negative: red 1, green 0, blue 0.5
    // gives -30, stored as 330. For blue as the largest, #0066ff gives (4 - 0.4) * 60 = 216.
    if (r == mx) hue = std::fmod((g - b) / d * 60 + 360, 360.0);
    else if (g == mx) hue = (2 + (b - r) / d) * 60;
    else hue = (4 + (r - g) / d) * 60;
  }
  last = c;
  hex = penColorHex(c);
}

void paintColorChecks(ui::Painter& p, float x, float y, float w, float h) {
  p.Fill({x, y, w, h}, ui::RGB(255, 255, 255));
  const ui::Color grey = ui::RGB(0xd7, 0xd7, 0xd7);
  int row = 0;
  for (float top = y; top < y + h; top += 5, ++row) {
    // Squares are cut at the right and bottom edges, so no clip is needed: at height 28 the last
    // row starts at 25 and is 3 high.
    const float rh = std::min(5.0f, y + h - top);
    for (float left = x + (row % 2 ? 5 : 0); left < x + w; left += 10) {
      p.Fill({left, top, std::min(5.0f, x + w - left), rh}, grey);
    }
  }
}

ui::Element penColorPickerState::saturationField(ui::Context& c, const ui::Theme& t,
                                                 const std::function<void()>& apply,
                                                 float width) {
  const float h = std::min(144.0f, std::max(92.0f, 0.56f * width));
  c.Key("saturation");
  ui::Element f = ui::Box(c)
                      .FillWidth()
                      .Height(h)
                      .Shrink(0)
                      .Focusable()
                      .Role(ui::RoleSlider)
                      .Label(tr(c, "Saturation and brightness"))
                      .Cursor(kCrosshairCursor);
  // Everything is captured by value because the input handler runs after this build has returned.
  // Width and h must match the laid-out size, since they turn a position into a fraction; the top
  // edge is value 1.
  auto update = [this, apply, width, h](float x, float y) {
    saturation = clampColorChannel(x / width);
    value = clampColorChannel(1 - y / h);
    apply();
  };
  f.HandleInput([this, update](const ui::InputEvent& e) {
    switch (e.Kind) {
      case ui::InputPointerDown:
        if (e.Button != 0) return false;
        dragging = true;
        update(e.X, e.Y);
        return true;
      case ui::InputPointerMove:
        // Moves count only after a primary press, so hovering changes nothing. Positions outside
        // the field are clamped by update.
        if (!dragging) return false;
        update(e.X, e.Y);
        return true;
      case ui::InputPointerUp:
        if (!dragging) return false;
        dragging = false;
        return true;
      default: return false;
    }
  });
  struct arrow {
    Key key;
    double* field;
    double by;
  };
  for (const arrow& a : {arrow{Key::Left, &saturation, -0.01}, arrow{Key::Right, &saturation, 0.01},
                         arrow{Key::Down, &value, -0.01}, arrow{Key::Up, &value, 0.01}}) {
    // An arrow moves one of the two values by 0.01, and at most one arrow is handled per build.
    if (f.Shortcut(0, a.key)) {
      *a.field = clampColorChannel(*a.field + a.by);
      apply();
      break;
    }
  }
  const ui::Color pure = colorFromHSV(hue, 1, 1, 1);
  const double s = saturation, v = value;
  const float radius = t.Radius;
  f.Draw([pure, s, v, radius](ui::Painter& p, ui::Rect r) {
    p.Clip(r, radius, [&] {
      // The first gradient runs from white to the pure hue with rising saturation; the second
      // darkens it as the value falls, so it must be painted on top.
      p.FillGradient(r, {.From = ui::RGB(255, 255, 255), .To = pure, .Angle = 90});
      p.FillGradient(r, {.From = ui::Color{}, .To = ui::RGB(0, 0, 0), .Angle = 180});
    });
    // The ring's centre stays 6 units inside the edges so the ring is not clipped off: on a field
    // 200 wide, saturation 0 sits at 6 and 1 at 194.
    const float cx = r.X + std::min(r.W - 6, std::max(6.0f, r.W * float(s)));
    const float cy = r.Y + std::min(r.H - 6, std::max(6.0f, r.H * float(1 - v)));
    ui::Path ring;
    ring.Circle(cx, cy, 5);
    p.StrokePath(ring, 3, ui::RGBA(0, 0, 0, 102));
    p.StrokePath(ring, 1.5f, ui::RGB(255, 255, 255));
  });
  return f;
}

bool penColorChannel(ui::Context& c, const ui::Theme& t, std::string_view label, double* value,
                     const std::function<void(ui::Painter&, ui::Rect)>& track, double max) {
  // The label doubles as the key, so two channels under one parent need different labels.
  c.Key(std::string(label));
  ui::Element s = ui::SliderBase(c, *value, 0, max)
                      .FillWidth()
                      .Height(18)
                      .PaddingX(6)
                      .Label(tr(c, label))
                      .Direction(ui::LeftToRight);
  // A max of 0 would divide by zero, so the knob then rests at the start.
  const double f = max > 0 ? std::clamp(*value / max, 0.0, 1.0) : 0;
  const ui::Color rim = t.Text.Alpha(0.32f);
  s.Draw([track, f, rim](ui::Painter& p, ui::Rect r) {
    track(p, {r.X, r.Y + 3, r.W, 12});
    ui::Path knob;
    // The inset of 6 equals the slider's padding and the knob's radius. On a strip 200 wide, half
    // of max puts the centre at 6 + 0.5 * 188 = 100.
    knob.Circle(r.X + 6 + float(f) * (r.W - 12), r.Y + r.H / 2, 6);
    p.FillPath(knob, ui::RGB(255, 255, 255));
    p.StrokePath(knob, 1, rim);
  });
  return s.Changed();
}

ui::Element penColorPicker(ui::Context& c, const ui::Theme& t, ui::Color* color, float width) {
  ui::Element col = ui::Column(c).Width(width).Shrink(0).Gap(8);
  col.Children([&] {
    penColorPickerState* st = ui::Local<penColorPickerState>(col, "color", [color] {
      penColorPickerState s;
      s.load(*color);
      return s;
    });
    if (!st) return;
    // Only a colour changed from outside differs from last. Reloading after the picker's own edits
    // would derive the state from rounded bytes and lose the saturation at black.
    if (*color != st->last) st->load(*color);
    auto apply = [st, color] {
      *color = colorFromHSV(st->hue, st->saturation, st->value, st->opacity);
      st->last = *color;
      st->hex = penColorHex(*color);
    };
    st->saturationField(c, t, apply, width);
    static const std::vector<ui::GradientStop> hues{
        {ui::RGB(255, 0, 0), 0},       {ui::RGB(255, 255, 0), 1 / 6.0f},
        {ui::RGB(0, 255, 0), 1 / 3.0f}, {ui::RGB(0, 255, 255), 0.5f},
        {ui::RGB(0, 0, 255), 2 / 3.0f}, {ui::RGB(255, 0, 255), 5 / 6.0f},
        {ui::RGB(255, 0, 0), 1}};
    auto hueStrip = [](ui::Painter& p, ui::Rect r) {
      p.FillGradient(r, {.Angle = 90, .Stops = hues}, r.H / 2);
    };
    // Applied before base is computed, so the opacity strip already shows the new hue in this
    // build.
    if (penColorChannel(c, t, "Hue", &st->hue, hueStrip, 360)) apply();
    const ui::Color base = colorFromHSV(st->hue, st->saturation, st->value, 1);
    auto opacityStrip = [base](ui::Painter& p, ui::Rect r) {
      p.Clip(r, r.H / 2, [&] {
        paintColorChecks(p, r.X, r.Y, r.W, r.H);
        p.FillGradient(r, {.From = base.Alpha(0), .To = base, .Angle = 90});
      });
    };
    if (penColorChannel(c, t, "Opacity", &st->opacity, opacityStrip, 1)) apply();
    ui::Row(c).Gap(8).AlignItems(ui::AlignCenter).Children([&] {
      const ui::Color shown = *color;
      ui::Box(c).Size(28, 28).Radius(6).Clip().Shrink(0).Draw([shown](ui::Painter& p, ui::Rect r) {
        paintColorChecks(p, r.X, r.Y, r.W, r.H);
        p.Fill(r, shown);
      });
      c.Key("hex");
      ui::Element field = ui::TextInput(c, st->hex).Label(tr(c, "Hex")).Grow(1).MinWidth(0);
      if (field.Changed()) {
        std::string_view typed = vexo::base::TrimSpace(st->hex);
        // The leading # is optional; just one is removed, so "##fff" is still rejected.
        if (!typed.empty() && typed.front() == '#') typed.remove_prefix(1);
        const auto [parsed, ok] = parsePenColor("#" + std::string(typed));
        if (ok) {
          // Loading rewrites hex in canonical form, which would turn a typed "#abc" into "#aabbcc"
          // under the cursor, so the typed text is put back.
          const std::string keep = st->hex;
          *color = parsed;
          st->load(parsed);
          st->hex = keep;
        }
      }
      // Once focus is gone, short forms and invalid leftovers give way to the canonical text.
      if (!field.Focused()) st->hex = penColorHex(*color);
    });
  });
  return col;
}

}  // namespace plenith::ink
