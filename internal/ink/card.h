// Ink cards: what the canvas view does with a finished stroke and with a stroke on the canvas,
// as functions of the few things they read, so that the view keeps one line per operation.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/editor/editor.h"
#include "internal/editor/geometry.h"
#include "internal/ink/color.h"
#include "vexo/base/error.h"

namespace plenith::ink {

struct inkBounds;

// The card of a finished stroke, its box left zero (the canvas fits it when the card is added).
// A stroke of one sample becomes a dash 0.01 long. Null for a list without a sample.
std::shared_ptr<doc::Node> inkCardNode(std::span<const float> points, const doc::PenKind& pen,
                                       std::optional<std::vector<float>> pressure,
                                       std::string color, double width);
// Adds the card of a finished stroke to the editor's current space as one undo step, which
// reports the changed canvas. Nothing for a list without a sample.
vexo::base::Result<> drawInk(editor::Editor& e, std::span<const float> points,
                             const doc::PenKind& pen, std::optional<std::vector<float>> pressure,
                             std::string color, double width);

// The colour text of the default pen: its entry of the pen colours, else "ink".
std::string inkColorName(const penColorMap& penColors, std::string_view inkPenPreference);
// The width chosen in the canvas tray when above 0, else the preference.
inline double inkWidthNow(double trayWidth, double preferenceWidth) {
  return trayWidth > 0 ? trayWidth : preferenceWidth;
}

// Whether the disc of margin around p lies inside the cut.
bool inkCutContains(vexo::base::PointD p, double margin, const doc::InkCut& cut);

// Whether a screen point hits the card drawn with its box at origin (screen) at zoom: within
// half the larger of the ink extent and tolerance / zoom of the stored points, outside every
// cut. Samples that are not finite are left out, as drawing leaves them out. bounds, when the
// caller has them (boundsOfInkPoints of the card's points), spare measuring the samples.
bool nearInk(const doc::Node& card, editor::Vec origin, editor::Vec point, double tolerance,
             double zoom, const inkBounds* bounds = nullptr);

// The width of a selected card's halo before the 4 screen pixels: the ink extent of fountain
// and pencil cards, the plain width of others.
double inkHaloWidth(const doc::Node& card);

// What decides whether the canvas shows its "Ink tools" panel.
struct inkPanelInputs {
  bool preview = false;
  bool inkMenu = false;
  bool penOrEraser = false;  // the tool is the pen or the eraser
  bool notebookOpen = false;
  bool fullView = false;     // a Markdown or diagram full view is open
  bool pdfFullScreen = false;
  bool pdfOrganizing = false;  // the full-screen PDF shows its canvas in its organizing view
};
bool inkPanelVisible(const inkPanelInputs& in);

}  // namespace plenith::ink
