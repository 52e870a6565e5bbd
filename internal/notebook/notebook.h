// The full-screen notebook view without the App: its state, the camera over the stacked
// sheets, the sheet under a point, the sheets painted with the stroke in progress, the page
// operations on the camera, the scrollbars and the page overview. Sheet i of a notebook spans
// i × pitch to i × pitch + paper height in stack units; the view's bar height is passed in
// (window units). UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "internal/cards/paper.h"
#include "internal/chrome/overview.h"
#include "internal/chrome/sheet.h"
#include "internal/doc/canvas.h"
#include "vexo/base/geometry.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/scrollbar.h"
#include "vexo/ui/theme.h"

namespace plenith::notebook {

// The bar height the sheet in view is reckoned with, whatever the bar's real height.
inline constexpr double kViewBar = 38;
// Window units kept free after the last sheet.
inline constexpr double kTail = 80;
// The largest zoom a fit chooses.
inline constexpr double kFitZoom = 1.1;

// The view's state (the App's nb): closed while open is empty.
struct notebookState {
  doc::ID open;
  int tool = 0;       // 0 pen, 1 eraser
  double width = 0;   // pen width of the view's tools; 0 or less: the preference's
  chrome::SheetCam cam;
  double top = 0;     // the bar's height in this frame
  chrome::SheetScroll sheetScroll;
  chrome::pageOverviewState overview;
  bool toolsHidden = false;
  std::vector<float> stroke;  // x, y pairs in the units of sheet page
  int64_t page = 0;
  bool erasing = false;
  bool panning = false;
  vexo::base::PointD last;
  int64_t menuPage = 0;
  std::string title;
  bool titling = false;
  bool titleFocus = false;
  vexo::ui::Handle field;
  bool settings = false;
};

// The stacked sheets' content size: paper width, and every pitch plus 80 window units.
std::pair<double, double> stackSize(const doc::Node& n, double k);

// Fits an unplaced camera to the card's page (zoom at most 1.1), then clamps.
void placeNotebook(notebookState& s, const doc::Node& n, vexo::base::SizeD view, double top);
void clampNotebook(notebookState& s, const doc::Node& n, vexo::base::SizeD view, double top);

// The sheet under the middle of the view below a 38-unit bar, within the notebook's sheets.
int64_t currentSheet(const notebookState& s, const doc::Node& n, double viewH);

// The sheet under a window point, edges included, and the point in its units; index -1 in a
// gap, beside the paper or past the sheets (the point is given all the same).
struct sheetHit {
  int64_t index = -1;
  double x = 0, y = 0;
};
sheetHit sheetAt(const notebookState& s, const doc::Node& n, double x, double y, double top);

// Scrolls so that sheet index starts under the inset, unless it is wholly in view already;
// negative indices do nothing.
void showSheet(notebookState& s, const doc::Node& n, int64_t index, double viewH);

// The horizontal and vertical bar; both empty without a node or while the zoom is not positive.
std::pair<vexo::ui::Scrollbar, vexo::ui::Scrollbar> notebookScrollbars(const notebookState& s,
                                                                       const doc::Node* n,
                                                                       vexo::base::SizeD view);

// Paints the stroke in progress with the top left of its sheet at (x, y) and zoom k.
using strokePainter = std::function<void(vexo::ui::Painter&, float x, float y, double k)>;
// The canvas colour, then the sheets meeting view with their borders; the stroke in progress
// on its sheet beneath the regular ink when marker, else above everything.
void paintNotebook(vexo::ui::Painter& p, const cards::sheetCaches& ink, const notebookState& s,
                   const doc::Node& n, vexo::ui::Rect view, double top,
                   const strokePainter& stroke, bool marker);

// ---- the page overview ----

// Opens the overview at the sheet in view (ending nothing itself: the caller ends the title).
void openNotebookOverview(notebookState& s, const doc::Node& n, vexo::base::SizeD view);
// The camera's y that puts sheet p's top gap pixels under the bar.
double overviewPick(const notebookState& s, const doc::Node& n, int64_t p);
// Builds the overview while it is open.
void notebookOverview(vexo::ui::Context& c, const vexo::ui::Theme& t, notebookState& s,
                      const doc::Node& n, const cards::sheetCaches& ink, vexo::base::SizeD view,
                      bool still);
// The cell of page p; whether it was clicked.
bool notebookOverviewPage(vexo::ui::Context& c, const vexo::ui::Theme& t, notebookState& s,
                          const doc::Node& n, const cards::sheetCaches& ink, int64_t p,
                          double viewH);

}  // namespace plenith::notebook
