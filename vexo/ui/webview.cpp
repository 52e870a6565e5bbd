// Native web views inside the element tree: where each one goes this frame, which parts UI
// elements cover, and focus passing out of a web view by Tab.
#include "vexo/ui/internal.h"

namespace vexo::ui::detail {

void engine::placeWebViews() {
  if (webPlaces.empty() && !webShown) return;
  webShown = !webPlaces.empty();
  host->placeWebViews(windowWebViews(webViewPlacements()));
}

WebViewPlacements engine::webViewPlacements() { return {}; }

void engine::webViewTabOut(const std::any&, bool) {}

}  // namespace vexo::ui::detail
