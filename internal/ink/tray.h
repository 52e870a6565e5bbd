// Pen trays: the per-tray state that remembers which popover is open, the placement of tray
// popovers, and the illustrated pen and eraser buttons with their width and eraser popovers.
// The App keeps one state per tray ("canvas-pens", "pdf-pens", "nb-pens", "hand-pens") and
// passes it in with the preference values.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/doc/types.h"
#include "internal/ink/presets.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element.h"
#include "vexo/ui/theme.h"

namespace plenith::ink {

// The trays of the program.
inline constexpr std::string_view canvasPens = "canvas-pens", pdfPens = "pdf-pens",
                                  notebookPens = "nb-pens", handPens = "hand-pens";

// One tray's state, for as long as its App lives.
struct penTrayState {
  bool widths = false;      // the width popover is open
  doc::PenKind pen;         // the pen whose width popover belongs to the tray
  bool colors = false;      // the colour popover is open
  vexo::ui::Color color;    // the colour being edited in the colour popover
  std::string editColor;    // the saved colour being edited; empty when none
  int64_t editPreset = -1;  // the palette slot being edited; -1 when none
  double widthValue = 2;    // the width slider's value
  bool eraser = false;      // the eraser popover is open
  double eraserSize = 12;   // the eraser size slider's value
  int eraserMode = 0;       // 0 object, 1 pixel
  bool escaped = false;     // Escape reached one of its popovers: every tray closes its own

  // Starts editing a new colour from text (hexadecimal), else from fallback made opaque.
  void newColor(std::string_view text, vexo::ui::Color fallback);
  // Closes the width, colour and eraser popovers.
  void closePopovers() { widths = colors = eraser = false; }
};

// Where a tray stands, for its popovers: the pen toolbar position ("top", "bottom", "left",
// "right") and the canvas view's size and full-view header height.
struct penTrayPlace {
  std::string position = "top";
  double VW = 0, VH = 0;
  double fullTop = 0;
};

// The pen toolbar position a preference names: "left", "right" or "bottom", else "top".
std::string normalizePenToolbarPosition(std::string_view preference);

// Styles popover as a tray popover labelled label (a catalog key) and places it beside anchor:
// right or left of a vertical tray's pen by the tray's side, else above the pen when the
// toolbar is at the bottom or the pen lies in the lower half of the view, otherwise below.
// Escape over it sets *escaped (the open popover takes Escape before the window does), so
// that penPopoverKeys closes every tray's popovers.
void stylePenPopover(vexo::ui::Context& c, const vexo::ui::Theme& t, vexo::ui::Element popover,
                     vexo::ui::Element anchor, bool vertical, std::string_view label,
                     const penTrayPlace& place, bool* escaped = nullptr);

// One illustrated pen or eraser button keyed by key, labelled label (a catalog key): the
// drawing of tool sticks out of the tray's edge by 4 when selected, else by -11, moving there
// over 160 ms unless still (a still or preview rendering).
vexo::ui::Element illustratedPen(vexo::ui::Context& c, const vexo::ui::Theme& t,
                                 const std::string& key, std::string_view label, int tool,
                                 bool vertical, vexo::ui::Color colour, bool selected,
                                 const penTrayPlace& place, bool still);

// What a tray needs besides its state: the preferences, where it stands, and whether the
// surface's pen (or eraser) tool is the current tool.
struct penTrayArgs {
  std::string id;  // "canvas-pens", …
  bool vertical = false;
  bool active = false;
  bool still = false;
  penTrayPlace place;
};

// The pens of the picker list: a click on another pen makes it the default pen (saved) and
// calls select; a second click on the chosen one opens its width popover. colour turns a pen's
// colour text into its colour; width is the pen's width, change gets each width set.
void visualPens(vexo::ui::Context& c, const vexo::ui::Theme& t, penTrayState& st,
                const penPrefs& pr, const penTrayArgs& a,
                const std::function<vexo::ui::Color(std::string_view)>& colour,
                const std::function<void(const doc::PenKind&)>& select, double width,
                const std::function<void(double)>& change);

// The eraser labelled label: a click selects it, a second click opens its size and mode
// popover.
void visualEraser(vexo::ui::Context& c, const vexo::ui::Theme& t, penTrayState& st,
                  const penPrefs& pr, const penTrayArgs& a, std::string_view label,
                  const std::function<void()>& select);

// Closes the popovers of trays that shown says are hidden and, when any popover is open,
// closes all of them on Escape. Whether any was open (before Escape).
bool penPopoverKeys(vexo::ui::Context& c, std::unordered_map<std::string, penTrayState>& trays,
                    const std::function<bool(const std::string&)>& shown);

}  // namespace plenith::ink
