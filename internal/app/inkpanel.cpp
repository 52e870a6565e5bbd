// The "Ink tools" panel of the canvas: the illustrated pens, the eraser, the colour well of the
// default pen and "Done Drawing", docked as a pen panel; and the per-tray state that every pen
// tray of the window keeps in the App.
#include <string>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/ink/card.h"
#include "internal/ink/color.h"
#include "internal/ink/pens.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/log.h"
#include "vexo/ui/api.h"
#include "vexo/window/window.h"

namespace plenith::app {

namespace ui = vexo::ui;
using locale::tr;

// Lays out the canvas's pen tray and connects the shared tray widgets of package ink to the App's
// state. inkPanel checks visibility and hands penPanel a callback that runs inkTools, which fills
// the tray. The visualPens, visualEraser and inkColorWell wrappers supply the same context on each
// call: the tray's state looked up by id, the preferences with their save hook, and the placement.
// The visibility test here also tells penPopoverKeys whether the canvas tray is showing.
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
  const std::string id(ink::canvasPens);
  const bool vertical = verticalPenTools(preferences());
  const bool erasing = currentTool == toolEraser;
  // The pens are active only under toolPen, and picking one goes back through draw(toolPen), which
  // also leaves the eraser. The closing nullptr becomes an empty std::function, so this tray
  // supplies no width handler.
  visualPens(c, t, id, vertical, currentTool == toolPen,
             [&t](std::string_view text) { return ink::inkColor(t, text); },
             [this](const doc::PenKind&) { draw(toolPen); }, preferences().InkWidth,
             nullptr);
  visualEraser(c, t, id, "Eraser", vertical, erasing, [this] { draw(toolEraser); });
  // The first divider belongs to the colour well and goes with it; otherwise the erasing tray
  // would show two dividers in a row.
  if (!erasing) {
    penDivider(c, t, vertical);
    inkColorWell(c, t, id, vertical, false);
  }
  penDivider(c, t, vertical);
  chrome::barButton(c, t, "stop-drawing", "x", tr(c, "Done Drawing"), false,
                    [&] { stopDrawing(); });
}

// The first lookup of an id inserts a default state, so a tray needs no registration. A mistyped
// id therefore gets a fresh state of its own instead of an error.
ink::penTrayState& App::penTrayState(const std::string& id) { return penTrays[id]; }

// The save hook captures nothing, so it does not depend on this App staying alive. A failed save
// is only logged, and the windows are invalidated either way.
ink::penPrefs App::penPrefs() {
  return {prefs::Current(), [] {
            if (auto r = prefs::SavePreferences(); !r) {
              vexo::base::Log("plenith: {}", r.error());
            }
            // Every window's trays show the pens, palettes and saved colours.
            for (const auto& w : vexo::window::Windows()) w->Invalidate();
          }};
}

ink::penTrayPlace App::penTrayPlace(ui::Context& c) {
  return {.position = penToolbarPosition(preferences()), .VW = ed->VW, .VH = ed->VH, .fullTop = fullTop(c)};
}

void App::visualPens(ui::Context& c, const ui::Theme& t, const std::string& id, bool vertical,
                     bool active, const std::function<ui::Color(std::string_view)>& colour,
                     const std::function<void(const doc::PenKind&)>& select, double width,
                     const std::function<void(double)>& change) {
  ink::visualPens(c, t, penTrayState(id), penPrefs(),
                  {.id = id, .vertical = vertical, .active = active, .still = Still || Preview,
                   .place = penTrayPlace(c)},
                  colour, select, width, change);
}

void App::visualEraser(ui::Context& c, const ui::Theme& t, const std::string& id,
                       std::string_view label, bool vertical, bool active,
                       const std::function<void()>& select) {
  ink::visualEraser(c, t, penTrayState(id), penPrefs(),
                    {.id = id, .vertical = vertical, .active = active, .still = Still || Preview,
                     .place = penTrayPlace(c)},
                    label, select);
}

void App::inkColorWell(ui::Context& c, const ui::Theme& t, const std::string& id, bool vertical,
                       bool paper) {
  ink::inkColorWell(c, t, penTrayState(id), penPrefs(), penTrayPlace(c), id, vertical, paper);
}

bool App::penPopoverKeys(ui::Context& c) {
  // Maps each tray id to the test for its surface being on screen. An id not listed counts as
  // hidden, so a new tray needs a line here.
  return ink::penPopoverKeys(c, penTrays, [this](const std::string& id) {
    if (id == ink::canvasPens) return inkPanelVisible();
    if (id == ink::notebookPens) return notebookOpen();
    if (id == ink::handPens) return topicPadOpen();
    if (id == ink::pdfPens) return pdfPanelVisible();
    return false;
  });
}

void App::divider(ui::Context& c, const ui::Theme& t) {
  ui::Box(c).Width(1).Height(16).Margin(3).Background(t.Border.Alpha(0.7f));
}

}  // namespace plenith::app
