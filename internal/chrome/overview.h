// The page overview: a panel below a full-screen bar with the pages of a document as a grid of
// thumbnails, its geometry, its keys and the reveal as it opens. It knows nothing of what a
// page is: the owner lists the page indices, builds each cell and moves to the chosen page.
// UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vexo/internal/platform/surface.h"
#include "vexo/ui/element.h"
#include "vexo/ui/grid_view.h"
#include "vexo/ui/theme.h"

namespace plenith::chrome {

// Embedded in the state of each view that has an overview. A copy (a view's state kept to
// return to) takes the flags and the page with a grid of its own, built afresh.
struct pageOverviewState {
  bool overview = false;        // the overview is open
  int64_t overviewPage = -1;    // the selected page index; -1 while the grid is empty
  vexo::ui::GridState overviewGrid;
  bool overviewBuilt = false;   // built at least once since opening

  pageOverviewState() = default;
  pageOverviewState(const pageOverviewState& o)
      : overview(o.overview), overviewPage(o.overviewPage), overviewBuilt(false) {}
  pageOverviewState& operator=(const pageOverviewState& o) {
    if (this != &o) {
      overview = o.overview;
      overviewPage = o.overviewPage;
      overviewBuilt = false;
    }
    return *this;
  }
};

// The grid of a view VW wide: columns, the cell's width and height (px). aspect is the
// thumbnails' height over width.
struct overviewGeometry {
  int64_t cols = 1;
  double cw = 0, ch = 0;
};
overviewGeometry pageOverviewGeometry(double VW, double aspect);

// The position an arrow key moves sel to among n listed pages in cols columns; sel itself for
// any other key or when n is 0.
int64_t pageOverviewStep(int64_t sel, int64_t n, int64_t cols, vexo::platform::Key key);

// Opens the overview at page: the reveal plays again and the page's row is centred once the
// panel is built; pages is what the owner will list.
void openPageOverview(pageOverviewState& s, int64_t page, const std::vector<int64_t>& pages);

// What the panel needs of its owner. label is the untranslated accessible name; jump moves the
// owner to a page; cell builds the cell of a page and reports a click; viewWidth is the width
// of the owner's view; still: the window renders without animation.
struct pageOverviewArgs {
  std::string label;
  std::vector<int64_t> pages;
  double aspect = 1.3;
  std::function<void(int64_t)> jump;
  std::function<bool(int64_t)> cell;
  double viewWidth = 0;
  bool still = false;
};

// One cell of an overview: a button named "Page N" holding the page's thumbnail, fitted
// (pageW × pageH) into the cell and standing on its lower edge, and the page number, a badge
// for the current page. paint draws the page into at; the selection and hover rings are the
// cell's own. Reports a click.
struct overviewThumbArgs {
  int64_t page = 0;
  bool selected = false;  // the keyboard's choice
  bool current = false;   // the page the view shows
  double pageW = 1, pageH = 1;
  std::function<void(vexo::ui::Painter&, vexo::ui::Rect at, bool hovered)> paint;
};
bool overviewThumb(vexo::ui::Context& c, const vexo::ui::Theme& t, const overviewThumbArgs& a);

// Builds the panel in the overlay layer while s.overview is set.
void pageOverview(vexo::ui::Context& c, const vexo::ui::Theme& t, pageOverviewState& s,
                  const pageOverviewArgs& a);

}  // namespace plenith::chrome
