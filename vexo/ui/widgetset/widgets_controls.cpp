// Styled controls: buttons, check boxes, switches and progress bars.
//
// Index: shared looks · buttons · check box · switch · progress.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/widgets.h"
#include "vexo/ui/widgetset/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

float unit(const Theme& th) { return th.Space(1); }

}  // namespace

// The press stays with the node while the pointer is held, so the position is tested against the
// box as well: dragged off a held button the look drops, and it returns when the pointer does.
bool detail::pressedNow(const node& n) {
  engine& e = *n.c->rt;
  return n.st && e.pressed == n.id && inputEnabled(&n) &&
         e.contains(*n.st, {n.st->x, n.st->y, n.st->w, n.st->h}, e.pointerX, e.pointerY);
}

// A node in the hover list that also holds the press counts as hovered even with the pointer
// outside its box. While some other node is held, the pointer must really be inside this one's
// box.
bool detail::hoveredNow(const node& n) {
  engine& e = *n.c->rt;
  if (!n.st || !inputEnabled(&n)) return false;
  if (std::find(e.hover.begin(), e.hover.end(), n.id) == e.hover.end()) return false;
  return e.pressed == 0 || e.pressed == n.id ||
         e.contains(*n.st, {n.st->x, n.st->y, n.st->w, n.st->h}, e.pointerX, e.pointerY);
}

namespace {

bool focusShown(const node& n) {
  const engine& e = *n.c->rt;
  return e.focusVisible && e.focused == n.id && n.id != 0;
}

// ---- buttons ----------------------------------------------------------------------------

struct buttonLook {
  Color base, hover, pressed, text, border;
};

void styleButton(buildContext& b, node* n, bool primary) {
  const Theme& th = *b.theme;
  float s = unit(th);
  Element el = wrapElement(n);
  el.Padding(1.5f * s, 3.5f * s).Gap(1.5f * s).Radius(th.Radius);
  // A primary button ignores the container's style, so it does not get the segment mark either.
  ButtonStyle style = primary ? ButtonDefault : b.buttonStyle;
  buttonLook look;
  if (primary) {
    look = {th.Accent, th.AccentHover, th.AccentPressed, th.AccentText, {}};
  } else if (style == ButtonPlain) {
    look = {{}, th.SurfaceHover, th.SurfacePressed, th.Text, {}};
    el.Padding(1.5f * s, 2.5f * s);
  } else if (style == ButtonSegment) {
    look = {{}, th.SurfaceHover, th.SurfacePressed, th.Text, {}};
    el.Padding(s, 3 * s).Radius(std::max(th.Radius - 0.5f * s, 0.0f));
    n->behave.edit().am.segment = true;
  } else {
    look = {th.Surface, th.SurfaceHover, th.SurfacePressed, th.Text, th.Border};
  }
  el.Background(look.base).TextColor(look.text);
  if (look.border.A != 0) el.Border(1, look.border);
  // look is captured by value because the stored function outlives this call. Pressed is tested
  // first, since a pressed button under the pointer can count as hovered too.
  n->paint.edit().styleFn = [look](node& n) {
    // A background the caller replaced is left alone.
    if (n.bg != look.base || !inputEnabled(&n)) return;
    if (pressedNow(n)) {
      n.bg = look.pressed;
    } else if (hoveredNow(n)) {
      n.bg = look.hover;
    }
  };
}

Element button(Context& c, std::string_view label, bool primary) {
  Element el = ButtonBase(c);
  node* n = el.resolve();
  if (n == nullptr) return el;
  styleButton(*n->c, n, primary);
  if (!label.empty()) el.Children([&] { Text(c, label).SingleLine().MaxLines(1); });
  return el;
}

}  // namespace

// Saving the old style lets nested calls restore the outer container's style rather than the
// default. With an invalid context fn is not run at all.
void WithButtonStyle(Context& c, ButtonStyle style, FuncRef fn) {
  if (!c.Valid()) return;
  buildContext& b = c.runtime()->c;
  ButtonStyle was = b.buttonStyle;
  b.buttonStyle = style;
  fn();
  b.buttonStyle = was;
}

Element Button(Context& c, std::string_view label) { return button(c, label, false); }
Element PrimaryButton(Context& c, std::string_view label) { return button(c, label, true); }

// ---- check box --------------------------------------------------------------------------

Path checkPath(float x, float y, float w, float h) {
  // The points are fractions of the box, so the mark scales with it; 100 by 100 gives (22, 52),
  // (42, 71), (78, 31).
  Path p;
  p.MoveTo(x + 0.22f * w, y + 0.52f * h).LineTo(x + 0.42f * w, y + 0.71f * h).LineTo(
      x + 0.78f * w, y + 0.31f * h);
  return p;
}

// An arrowhead around the box centre, turned by angle in degrees, clockwise on screen when left to
// right. Right to left mirrors the points and also reverses the turn, so 90 points down either
// way. In a 16 by 16 box u is 2: at angle 0 the points are (6, 4), (10, 8), (6, 12); at 90 the
// first turns to (12, 6).
Path disclosurePath(bool rtl, float x, float y, float w, float h, float angle) {
  float u = w / 8, cx = x + w / 2, cy = y + h / 2, g = rtl ? -1.0f : 1.0f;
  double th = double(rtl ? -angle : angle) * std::numbers::pi / 180;
  float cs = float(std::cos(th)), sn = float(std::sin(th));
  auto at = [&](float dx, float dy) {
    return Point{cx + dx * cs - dy * sn, cy + dx * sn + dy * cs};
  };
  Point a = at(-g * u, -2 * u), b = at(g * u, 0), c = at(-g * u, 2 * u);
  Path p;
  p.MoveTo(a.X, a.Y).LineTo(b.X, b.Y).LineTo(c.X, c.Y);
  return p;
}

Element Checkbox(Context& c, bool& checked, std::string_view label) {
  return controlScope(c, [&](engine& e) {
    const Theme& th = *e.c.theme;
    float s = unit(th);
    Element cb = CheckboxBase(c, checked).Gap(2 * s).FocusRing(false);
    node* cn = cb.resolve();
    // Read after CheckboxBase, so that a click it has applied to checked shows at once, and copied
    // for the drawing that runs later.
    bool on = checked;
    cb.Children([&] {
      Element box = Box(c).Size(4 * s, 4 * s).Radius(s).Shrink(0);
      if (on) {
        box.Background(th.Accent);
      } else {
        box.Background(th.Background).Border(1, th.Border.Mix(th.Text, 0.25f));
      }
      Color mark = th.AccentText, accent = th.Accent;
      float radius = s;
      box.DrawOver([cn, on, mark, s, radius](Painter& p, Rect r) {
        if (on) p.StrokePath(checkPath(r.X, r.Y, r.W, r.H), 0.5f * s, mark);
        if (cn && focusShown(*cn)) p.FocusRing(r, {radius, radius, radius, radius});
      });
      // Just an empty box has a border to tint. Hover is asked of the whole control, so pointing
      // at the label lights the box too.
      if (node* bn = box.resolve(); bn && !on) {
        bn->paint.edit().styleFn = [cn, accent](node& b) {
          if (cn && hoveredNow(*cn)) b.borderC = accent;
        };
      }
      if (!label.empty()) Text(c, label);
    });
    return cb;
  });
}

// ---- switch -----------------------------------------------------------------------------

Element Switch(Context& c, bool& on) {
  return controlScope(c, [&](engine& e) {
    const Theme& th = *e.c.theme;
    float s = unit(th);
    Element sw = ToggleBase(c, on).Role(RoleSwitch).Size(9 * s, 5 * s).Radius(2.5f * s);
    node* n = sw.resolve();
    if (n == nullptr) return sw;
    n->behave.edit().widget = "Switch";
    float pos = sw.Animate("knob", std::chrono::milliseconds(140), on ? 1.0f : 0.0f);
    sw.Background(th.Border.Mix(th.Text, 0.15f).Mix(th.Accent, pos));
    sw.Draw([n, pos, s](Painter& p, Rect r) {
      // For a 36 by 20 track m is 2 and d is 16. The knob's travel is W - H = 16, so it goes from
      // x 2 to x 18 and keeps the same margin at both ends.
      float m = 0.5f * s, d = r.H - 2 * m;
      float t = n->st && n->st->rtl ? 1 - pos : pos;
      Rect knob{r.X + m + t * (r.W - r.H), r.Y + m, d, d};
      p.Shadow(knob, d / 2, 0, 1, 3, 0, Color{0, 0, 0, 64});
      p.Fill(knob, Color{255, 255, 255, 255}, d / 2);
    });
    return sw;
  });
}

// ---- progress ---------------------------------------------------------------------------

Element Progress(Context& c, double value) {
  return controlScope(c, [&](engine& e) {
    const Theme& th = *e.c.theme;
    float s = unit(th), r = 0.75f * s;
    Element el = Box(c).Height(1.5f * s).Radius(r).Background(th.Border).Clip();
    node* n = el.resolve();
    if (n == nullptr) return el;
    el.Role(RoleProgress).Range(0, 1, value);
    Color accent = th.Accent;
    el.Draw([n, value, r, accent](Painter& p, Rect b) {
      // The start edge: mirrored by a right-to-left direction or a reversed row, not both.
      bool fromRight = (n->st && n->st->rtl) != n->ls().reverse;
      // 0 and above is a known share, capped at full width, so 1.7 fills the bar. A negative
      // value, or NaN, which fails this comparison, gets the moving bar below.
      if (value >= 0) {
        float w = float(std::min(value, 1.0)) * b.W;
        p.Fill({fromRight ? b.X + b.W - w : b.X, b.Y, w, b.H}, accent, r);
        return;
      }
      // Asks for another frame from within the draw; otherwise the sweep would stand still.
      p.AnimationFrame();
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    p.Now().time_since_epoch())
                    .count();
      // The % operator keeps the sign of a negative count, so adding 1400 and reducing again
      // brings ms into 0 to 1399: -100 becomes 1300.
      float t = float(((ms % 1400) + 1400) % 1400) / 1400;
      float len = 0.3f * b.W;
      // The piece starts wholly outside one edge and travels until it is wholly outside the other:
      // with a width of 100, x goes from -30 towards 100. The clip hides the parts beyond the box.
      float x = fromRight ? b.X + b.W - (b.W + len) * t : b.X - len + (b.W + len) * t;
      p.Clip(b, r, [&] { p.Fill({x, b.Y, len, b.H}, accent, r); });
    });
    return el;
  });
}

}  // namespace vexo::ui
