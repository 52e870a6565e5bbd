// The glass of bars and panels, the icon button of every bar, and the title-bar rules shared
// by the canvas and library windows.
#include <algorithm>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/plugins/glass/glass.h"
#include "vexo/ui/api.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/form.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/span.h"

namespace plenith::chrome {

using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Theme;

Element fillParent(Element e) { return e.Absolute().Top(0).Left(0).Right(0).Bottom(0); }

// The theme parameter is unnamed because neither material takes anything from it here. A new
// material object is made on each call and handed to the element, so nothing is shared between
// elements.
Element glass(Element e, const Theme&, const Glass& g) {
  if (g.ScrollEdge) return e.Material(std::make_shared<vexo::glass::ScrollEdge>());
  return e.Material(std::make_shared<vexo::glass::Glass>());
}

// For drawing code that has a painter and a rectangle but no element. It picks the material by the
// same ScrollEdge test as glass, so a change to one choice belongs in both. The one radius is used
// for all four corners.
void paintGlass(vexo::ui::Painter& p, vexo::ui::Rect r, float radius, const Glass& g) {
  std::array<float, 4> radii{radius, radius, radius, radius};
  if (g.ScrollEdge) {
    vexo::glass::ScrollEdge().PaintMaterial(p, r, radii);
    return;
  }
  vexo::glass::paint(p, r, radii, vexo::glass::Glass());
}

// Pressed is tested before hovered and hovered before active, so the strongest feedback wins and
// just one fill is set. An active button under the pointer loses its accent fill, but its icon
// keeps the accent colour, so it still reads as active.
Element barButton(Context& c, const Theme& t, const vexo::ui::ElementKey& key,
                  std::string_view iconName, const std::string& label, bool active,
                  const std::function<void()>& action) {
  c.Key(key);
  Element b = vexo::ui::ButtonBase(c)
                  .Label(label)
                  .Tooltip(label)
                  .Padding(4, 6)
                  .Radius(4 + t.Radius);
  if (b.Pressed()) {
    b.Background(t.Text.Alpha(0.18f));
  } else if (b.Hovered()) {
    b.Background(t.Text.Alpha(0.09f));
  } else if (active) {
    b.Background(t.Accent.Alpha(0.16f));
  }
  // With an unknown icon name the button has no picture but keeps its label, tooltip and click.
  if (auto svg = icon(iconName)) {
    vexo::ui::Color ink = active ? t.Accent : t.Text;
    b.Children([&] { vexo::ui::Icon(c, svg).FontSize(16).TextColor(ink); });
  }
  // The action runs while the frame is still being built, after this button's own content; an
  // empty function is skipped.
  if (b.Clicked() && action) action();
  return b;
}

Element barDivider(Context& c, const Theme& t, bool vertical) {
  // Shrink(0) keeps the thin line from being squeezed away when the bar runs out of room.
  Element d = vexo::ui::Box(c).Margin(3).Background(t.Border.Alpha(0.7f)).Shrink(0);
  return vertical ? d.Size(24, 1) : d.Size(1, 16);
}

Element settingsIconButton(Context& c, const Theme& t, const vexo::ui::ElementKey& key,
                           const std::function<void()>& action, float s) {
  c.Key(key);
  std::string label = locale::tr(c, "Settings");
  Element b = vexo::ui::ButtonBase(c)
                  .Size(s, s)
                  .Radius(s / 2)
                  .Center()
                  .Label(label)
                  .Tooltip(label)
                  .Border(1, t.Border);
  // The hover fill is set after the glass and only while the pointer is on the button, so at rest
  // the plain material shows.
  glass(b, t);
  if (b.Hovered() || b.Pressed()) b.Background(t.Text.Alpha(0.08f));
  if (auto svg = icon("settings")) {
    b.Children([&] { vexo::ui::Icon(c, svg).FontSize(15).TextColor(t.Text); });
  }
  if (b.Clicked() && action) action();
  return b;
}

// Works out where the centred title would start and end and compares both edges with the controls.
// With w 800 and a title 200 wide it runs from 300 to 500, so left may be at most 292 and right
// must be at least 508.
bool centeredTitleFits(Context& c, std::string_view text, double w, double p, double left,
                       double right) {
  auto [m, h] = c.MeasureText(0, {{.Text = std::string(text), .Size = textSize(c, 13), .Weight = 600}});
  // A title too long for the window counts as cut to the room between the side paddings. If that
  // room or the text itself has no width, the answer is false.
  double tw = std::min(double(m), std::max(0.0, w - 2 * p));
  return tw > 0 && (w - tw) / 2 >= left + 8 && (w + tw) / 2 <= right - 8;
}

// The caller owns width and passes the same variable each frame, so it can lay out neighbours by
// the animated value. The fixed key ties the spring to the same element from frame to frame.
SearchPill searchPill(vexo::ui::Context& c, const vexo::ui::Theme& t, bool focused, bool isOpen,
                      float h, float openWidth, float& width, bool still) {
  c.Key("search");
  vexo::ui::Element box = vexo::ui::Row(c)
                              .Height(h)
                              .Radius(h / 2)
                              .Clip()
                              .Border(1, focused ? t.Accent.Alpha(0.7f) : t.Border)
                              .Label(locale::tr(c, "Search box"));
  glass(box, t);
  const float target = isOpen ? openWidth : h;
  // When still, the spring is bypassed and the target is taken at once.
  width = still ? target
                : box.Spring("width", target,
                             {.Duration = std::chrono::milliseconds(500), .Bounce = 0.15});
  box.Width(width);
  // The spring has some bounce and can run past its target, so the fraction is clamped. With h 28
  // and openWidth 240, a width of 134 gives 106 / 212 = 0.5. openWidth has to be greater than h
  // for the division to make sense.
  return {box, std::clamp((width - h) / (openWidth - h), 0.0f, 1.0f)};
}

// The row has its full open width from the start, so its content keeps its layout while the pill,
// which clips, grows over it.
vexo::ui::Element searchPillRow(vexo::ui::Context& c, const SearchPill& pill, float h,
                                float openWidth) {
  // The left padding moves from h / 2 - 16 when closed to 2 when open. For h 36 that is 2
  // throughout; for h 40 it goes from 4 to 2, passing 3 when half open.
  const float p = h / 2 - 16;
  c.Key("search-row");
  return vexo::ui::Row(c)
      .Size(openWidth, h)
      .AlignItems(vexo::ui::AlignCenter)
      .Padding(0, 4, 0, p + (2 - p) * pill.open);
}

// The pill already draws the glass and the border, so the field's own fill, border and focus ring
// are turned off. Its height is h - 2 to leave the pill's border of 1 free above and below.
vexo::ui::Element pillSearchField(vexo::ui::Context& c, std::string& query, vexo::ui::Handle& field,
                                  bool& focus, const std::string& label,
                                  const std::string& placeholder, float h) {
  vexo::ui::Element f = vexo::ui::SearchField(c, query)
                            .Label(label)
                            .Placeholder(placeholder)
                            .Grow(1)
                            .MinWidth(0)
                            .Height(h - 2)
                            .Background(vexo::ui::Color{})
                            .Border(0, vexo::ui::Color{})
                            .FocusRing(false)
                            .Bind(field);
  // The request is used up here; left set, it would pull the focus back to the field in every
  // frame. The handle must already be bound to the field, which the chain above does.
  if (focus) {
    focus = false;
    field.Focus(c);
  }
  return f;
}

// Absolute placement keeps the button out of the layout of the pill's other children. It changes
// no state itself, so the caller has to act on the result in the same frame.
bool searchPillOpener(vexo::ui::Context& c, const vexo::ui::Theme& t, float width, float h) {
  c.Key("search-open");
  vexo::ui::Element open = vexo::ui::ButtonBase(c)
                               .Absolute()
                               .Top(0)
                               .Left(0)
                               .Size(width, h)
                               .Radius(h / 2)
                               .Label(locale::tr(c, "Search"))
                               .Tooltip(locale::tr(c, "Search (⌘F)"));
  if (open.Hovered()) open.Background(t.Text.Alpha(0.06f));
  return open.Clicked();
}

float titleSearchWidth(bool open, float width, float s) {
  // Taking the larger value lets an animated width above the minimum keep its room: closed with s
  // 28, a width of 100 still reserves 100.
  return open ? std::max(width, 240.0f) : std::max(width, s);
}

}  // namespace plenith::chrome
