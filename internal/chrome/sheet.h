// Sheet views: a vertical stack of sheets (PDF pages, notebook sheets) under a full-screen bar.
// The camera with its fit, clamp and zoom rules, and the two scrollbars with their hit test and
// thumb drag. Content units are PDF points for the reader and sheet pixels for notebooks; the
// bar height is screen pixels and always supplied by the caller. UI thread.
#pragma once

#include <utility>

#include "vexo/base/geometry.h"
#include "vexo/ui/input.h"
#include "vexo/ui/scrollbar.h"

namespace plenith::chrome {

// Width of a scrollbar's hit band and of the corner square kept free when both bars scroll.
inline constexpr float kSheetBarBand = 14;

struct SheetCam {
  double x = 0;         // content x at the left edge of the view
  double y = 0;         // content y at the top of the area below the bar
  double k = 0;         // screen pixels per content unit; no scrollbars while k <= 0
  bool placed = false;  // placed for the current opening; an unplaced view fits first
  bool tools = false;   // the tool panel shows under the bar

  // Screen distance between the bar and the first sheet at the start of the content.
  double gap() const { return tools ? 64 : 24; }

  vexo::base::PointD toScreen(double cx, double cy, double top) const {
    return {(cx - x) * k, top + (cy - y) * k};
  }
  vexo::base::PointD fromScreen(double sx, double sy, double top) const {
    return {sx / k + x, (sy - top) / k + y};
  }
  // Moves the camera by a screen distance.
  void scroll(double dx, double dy) {
    x += dx / k;
    y += dy / k;
  }

  // Fills the view width with the content (at most maxZoom, at least 0.2), centred, with
  // contentTop under the top inset.
  void fit(double viewW, double contentW, double maxZoom, double contentTop);
  // Keeps the camera inside the content: narrow content is centred, else at most 40 px of
  // margin at either side; the start may come down to the inset, the end rise to the middle.
  void clamp(double viewW, double viewH, double top, double contentW, double contentH);
  // Multiplies the zoom about a screen point, within 0.15 to 5; factors that are not finite
  // and above 0 are ignored.
  void zoom(double sx, double sy, double factor, double top);
  // The horizontal and the vertical bar; both empty while k <= 0.
  std::pair<vexo::ui::Scrollbar, vexo::ui::Scrollbar> scrollbars(double viewW, double viewH,
                                                                 double top, double contentW,
                                                                 double contentH) const;
};

// 2 over the vertical bar, 1 over the horizontal bar, 0 elsewhere; bands inclusive at both ends.
int scrollbarAt(const vexo::ui::Scrollbar& h, const vexo::ui::Scrollbar& v, double x, double y);

// The thumb drag of one sheet view.
struct SheetScroll {
  int scrollDrag = 0;     // 0 none, 1 the horizontal thumb, 2 the vertical thumb
  float scrollGrab = 0;   // from the thumb's start to the grab point, along the bar

  // Takes presses of the primary button on a bar, the moves of a drag and its release.
  bool input(SheetCam& cam, const vexo::ui::Scrollbar& h, const vexo::ui::Scrollbar& v,
             const vexo::ui::InputEvent& e);
};

}  // namespace plenith::chrome
