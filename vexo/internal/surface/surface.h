// The connection between a toolkit window and the native content that draws into its surface.
// The window fills its half before handing the connection to the content; the content fills the
// callbacks through which the window reaches it. Everything here runs on the UI thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/transfer/data.h"
#include "vexo/transfer/drag.h"

namespace vexo::surface {

struct Conn {
  // Filled by the window.
  std::shared_ptr<platform::Surface> Surface;
  std::any Window;  // the toolkit window (std::shared_ptr<window::Window>); empty after Detach
  platform::Clipboard* Clipboard = nullptr;
  std::function<void()> StartDrag;
  std::function<void()> TitleBarDoubleClicked;
  std::function<void()> Escape;
  std::function<base::Result<>(transfer::Data data, std::any local,
                               transfer::DragOptions options, double x, double y)>
      StartDataDrag;
  std::function<void()> CancelDataDrag;
  std::function<bool()> IsDark;
  std::function<platform::Preferences()> Preferences;
  std::function<std::string()> Locale;
  std::function<platform::Region()> Region;
  std::function<bool()> RightToLeft;
  std::function<std::string()> UIFont;
  std::function<platform::FontRendering()> FontRendering;
  std::function<platform::TitleBar()> TitleBar;
  // Opens a URL with the system; done (may be empty) hears the result while the window lives.
  std::function<void(const std::string& url, std::function<void(base::Result<>)> done)> OpenURL;
  bool DevTools = false;
  std::function<void()> Invalidate;
  std::function<void(std::function<void()>)> Post;
  std::function<void()> Ready;
  std::function<void(const platform::Menu& menu, double x, double y,
                     std::function<void(int64_t id)> done)>
      PopupMenu;
  std::function<void(const std::vector<platform::WebViewPlacement>&)> PlaceWebViews;

  // Filled by the content.
  std::function<void()> Changed;
  std::function<bool(const platform::SurfaceEvent&)> Event;
  std::function<void()> ThemeChanged;
  std::function<void()> TitleBarChanged;
  std::function<void()> LocaleChanged;
  // Offscreen drawing: width, height and premultiplied RGBA rows, top to bottom.
  std::function<void(int64_t& width, int64_t& height, std::vector<uint8_t>& pixels)> Capture;
  std::function<void()> ToggleDevTools;
  std::function<void()> Detach;
};

// Whether a data drag carries files: its flag says so or its offer lists a file list.
bool CarriesFiles(const platform::DataDragEvent& drag);

// Content that embeds a page gives the platform web view for it.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual std::shared_ptr<platform::WebView> SurfaceWebView(Conn& conn) = 0;
};

}  // namespace vexo::surface
