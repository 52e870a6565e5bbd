// The "Ink tools" panel of the canvas: the pens, the eraser, the colours of the default pen and
// "Done Drawing", docked as a pen panel. Until the pen trays land, pens and the eraser are plain
// icon buttons and the colour well is a row of swatches.
#include <string>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/ink/card.h"
#include "internal/ink/color.h"
#include "internal/ink/pens.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/ui/api.h"
#include "vexo/ui/icon.h"

namespace plenith::app {

namespace ui = vexo::ui;
using locale::tr;

namespace {

// A square icon button of the panel, accented while active; true when clicked.
bool toolButton(ui::Context& c, const ui::Theme& t, const std::string& key,
                std::string_view iconName, std::string_view label, bool active) {
  c.Key(key);
  ui::Element b = ui::ButtonBase(c)
                      .Width(32)
                      .Height(32)
                      .Justify(ui::AlignCenter)
                      .AlignItems(ui::AlignCenter)
                      .Radius(t.Radius + 4)
                      .Label(tr(c, label))
                      .Tooltip(tr(c, label))
                      .Selected(active);
  if (active) {
    b.Background(t.Accent.Alpha(0.16f));
  } else if (b.Hovered() || b.Pressed()) {
    b.Background(t.Text.Alpha(0.09f));
  }
  b.Children([&] {
    if (auto svg = chrome::icon(iconName)) {
      ui::Icon(c, svg).Size(18, 18).TextColor(active ? t.Accent : t.Text);
    }
  });
  return b.Clicked();
}

}  // namespace

bool App::inkPanelVisible() const {
  return ink::inkPanelVisible({.preview = Preview,
                               .inkMenu = inkMenu,
                               .penOrEraser = drawing(),
                               .notebookOpen = notebookOpen(),
                               .fullView = mdOpen(),
                               .pdfFullScreen = pdfFullOpen(),
                               .pdfOrganizing = pdfCanvasActive() && !pdfReadingView()});
}

void App::inkPanel(ui::Context& c) {
  if (!inkPanelVisible()) return;
  penPanel(c, c.Theme(), "Ink tools", &inkToolsHandle, currentTool == toolEraser,
           [&] { inkTools(c, c.Theme()); }, penToolsTop(c), 0);
}

void App::inkTools(ui::Context& c, const ui::Theme& t) {
  prefs::Preferences& pr = prefs::Current();
  const doc::PenKind current = ink::currentInkPen(pr.InkPen);
  for (const ink::inkPenOption& o : ink::inkPenChoices()) {
    bool active = currentTool == toolPen && o.kind == current;
    if (toolButton(c, t, "pen:" + o.kind.str(), o.icon, o.name, active)) {
      pr.InkPen = o.kind.str();
      draw(toolPen);
    }
  }
  bool erasing = currentTool == toolEraser;
  if (toolButton(c, t, "eraser", "eraser", "Eraser", erasing)) draw(toolEraser);
  if (!erasing) {
    penDivider(c, t);
    std::string colour = ink::penColorName(pr.PenColors, current);
    for (std::string_view name : ink::inkColorNames) {
      c.Key("colour:" + std::string(name));
      ui::Element s = ui::ButtonBase(c)
                          .Width(20)
                          .Height(20)
                          .Margin(3)
                          .Radius(10)
                          .Label(tr(c, name))
                          .Background(ink::penSwatchColor(t, name, current))
                          .Selected(colour == name);
      if (colour == name) s.Border(2, t.Accent);
      if (s.Clicked()) pr.PenColors = ink::setPenColor(pr.PenColors, current, std::string(name));
    }
  }
  penDivider(c, t);
  chrome::barButton(c, t, "stop-drawing", "x", tr(c, "Done Drawing"), false,
                    [&] { stopDrawing(); });
}

void App::divider(ui::Context& c, const ui::Theme& t) {
  ui::Box(c).Width(1).Height(16).Margin(3).Background(t.Border.Alpha(0.7f));
}

}  // namespace plenith::app
