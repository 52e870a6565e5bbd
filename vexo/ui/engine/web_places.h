// Private to the package: where the commit noted the web views of this frame (webview.cpp).
#pragma once

#include <cstddef>
#include <memory>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// Where a web view was noted by the commit this frame, in layout units.
struct webPlace {
  std::shared_ptr<surface::WebView> v;
  Rect frame, clip;
  size_t hit = 0;  // hits from here on lie above it
  bool inert = false;
};

}  // namespace vexo::ui::detail
