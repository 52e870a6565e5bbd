// What a new controller's set-up gives the engine: the page settings in their order and the
// request filters of the window's application schemes and content filter.
#pragma once

#include <string>
#include <vector>

namespace vexo::webview2 {

// The window options that set-up reads.
struct ViewOptions {
  bool DevTools = false;
  bool PinchZoom = false;
  bool SwipeNavigation = false;
  std::vector<std::string> Schemes;  // the application schemes, by name
  bool ContentFilter = false;        // the window has a content-rule filter
};

// The WebResourceRequested filters, in order: each scheme's web form, "http://<s>.localhost/*"
// and "http://*.<s>.localhost/*"; then "*" when the window has a content filter and filtersAll
// is false (it becomes true).
std::vector<std::string> requestFilters(const ViewOptions& o, bool& filtersAll);

#ifdef _WIN32
// Applies the page settings to settings (an ICoreWebView2Settings) in set-up's order; the
// settings of the later interfaces only where the runtime offers them.
void applySettings(void* settings, const ViewOptions& o);
#endif

}  // namespace vexo::webview2
