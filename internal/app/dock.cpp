// The docking of pen panels: a column at the left or right edge or a row at the top or bottom,
// clear of the title bar or full-view header and of a canvas toolbar on the same side.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/ink/tables.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;

// An empty or unknown setting falls back to "top", so callers have just four values to handle.
std::string penToolbarPosition(const prefs::Preferences& p) {
  const std::string& at = p.PenToolbarPosition;
  return at == "left" || at == "right" || at == "bottom" ? at : "top";
}

bool verticalPenTools(const prefs::Preferences& p) {
  std::string at = penToolbarPosition(p);
  return at == "left" || at == "right";
}

// Builds the dock along the chosen edge and centers penTray in it. The space taken at the right
// and top is left out of the dock's extent, and penPanelOffset moves it further in from its edge.
void App::penPanel(Context& c, const vexo::ui::Theme& t, const std::string& name,
                   vexo::ui::Handle* h, bool spacer, vexo::ui::FuncRef children, double top,
                   double right) {
  std::string at = penToolbarPosition(preferences());
  bool column = at == "left" || at == "right";
  float off = float(penPanelOffset(c, top));
  // With a width of 1200, 200 taken at the right and an offset of 40, mw is 1000 - 32 - 40 = 928.
  // The floor of 32 keeps the limits positive in a tiny window.
  float mw = std::max(32.0f, float(ed->VW - right) - 32 - off);
  float mh = std::max(32.0f, float(ed->VH - top) - 32);
  c.Key("pen-panel:" + name);
  Element dock = (column ? vexo::ui::Column(c) : vexo::ui::Row(c))
                     .Absolute()
                     .PassThrough()
                     .Justify(vexo::ui::AlignCenter);
  if (column) {
    dock.Top(float(top) + 16).Bottom(16);
    if (at == "left") dock.Left(16 + off);
    else dock.Right(16 + float(right) + off);
  } else {
    dock.Left(16).Right(16 + float(right));
    if (at == "bottom") dock.Bottom(16 + off);
    else dock.Top(float(top) + 10 + off);
  }
  dock.Children([&] {
    Element inner = (column ? vexo::ui::Column(c).MaxHeight(mh) : vexo::ui::Row(c).MaxWidth(mw))
                        .PassThrough();
    inner.Children([&] {
      penTray(c, t, name, h, column, children, mw, mh).Shrink(0);
      if (!spacer) return;
      float n = float(ink::inkPaletteDefaults().size());
      // An invisible box after the tray, sized by the number of default palette colors: 10 of them
      // in a row would give 260 + 11 + 28 = 299. Tray and gap are centered together, so the tray
      // sits nearer the start than it would alone.
      float length = std::max(0.0f, n * 26 + 11 + (column ? 24 : 28));
      Element gap = vexo::ui::Box(c).IgnoreInput().Shrink(0);
      if (column) gap.Height(length);
      else gap.Width(length);
    });
  });
}

// The tray is 70 thick but paints glass on only the 40 nearest its docked edge. The other 30 lie
// inside the scroll area, leaving room for children to reach past the strip without being cut off.
Element App::penTray(Context& c, const vexo::ui::Theme&, const std::string& name,
                     vexo::ui::Handle* h, bool column, vexo::ui::FuncRef children, float mw,
                     float mh) {
  std::string at = penToolbarPosition(preferences());
  bool rightDocked = column && at == "right";
  bool topDocked = !column && at == "top";
  c.Key("pen-tray:" + name);
  Element tray = vexo::ui::Box(c).MaxWidth(mw).Label(
      locale::trf(c, "%s area", locale::tr(c, name)));
  if (column) tray.Width(std::min(70.0f, mw));
  // The flags are captured by value because drawing may happen after this function has returned.
  tray.Draw([column, rightDocked, topDocked](vexo::ui::Painter& p, vexo::ui::Rect r) {
    vexo::ui::Rect strip = r;
    if (column) {
      strip.W = 40;
      // On the right the strip moves to the outer edge: in a 70 wide tray it starts 30 in.
      if (rightDocked) strip.X = r.X + r.W - 40;
    } else {
      strip.H = 40;
      if (!topDocked) strip.Y = r.Y + r.H - 40;
    }
    chrome::paintGlass(p, strip, 20);
    p.Stroke(strip, p.Theme().Border, 20, 1);
  });
  tray.Children([&] {
    // The padding keeps the children over the glass. A column has 6 on the docked side and 36 on
    // the other, leaving 70 - 42 = 28 in the middle of the 40 strip; a row has 4 and 34, leaving
    // 32.
    Element area = column ? vexo::ui::Scroll(c)
                                .Column()
                                .Width(std::min(70.0f, mw))
                                .MaxHeight(mh)
                                .Padding(4, rightDocked ? 6 : 36, 4, rightDocked ? 36 : 6)
                          : vexo::ui::ScrollHorizontal(c)
                                .Row()
                                .MaxWidth(mw)
                                .Height(70)
                                .Padding(topDocked ? 4 : 34, 6, topDocked ? 34 : 4, 6);
    area.AlignItems(vexo::ui::AlignCenter).Gap(2).Children(children);
    // Lies over the visible strip only, so a handle bound to it reports the strip and not the 70
    // thick tray. It passes input through to the buttons beneath.
    Element label = vexo::ui::Box(c).Absolute().PassThrough().Label(locale::tr(c, name));
    if (column) {
      label.Width(40).Top(0).Bottom(0);
      if (rightDocked) label.Right(0);
      else label.Left(0);
    } else {
      label.Height(40).Left(0).Right(0);
      if (topDocked) label.Top(0);
      else label.Bottom(0);
    }
    // The handle is optional; a null one leaves the box unbound.
    if (h) label.Bind(*h);
  });
  return tray;
}

void penDivider(Context& c, const vexo::ui::Theme& t, bool vertical) {
  chrome::barDivider(c, t, vertical);
}

}  // namespace plenith::app
