// A web view embedded in a window's native content: a page window of its own (page, secret,
// trust, calls, channels) whose platform page the host's surface made. The native content
// decides where it is drawn; the host records the placement and forwards it to the surface.
#pragma once

#include <memory>
#include <string>

#include "vexo/base/error.h"
#include "vexo/internal/surface/surface.h"
#include "vexo/window/window.h"

namespace vexo::window {

struct WebViewOptions {
  std::string URL;  // the first page
  PageOptions Page;
  std::string BackgroundColor;  // a colour or "light-dark(a, b)"; empty for none
  bool Transparent = false;
  bool ScrollToContainer = false;  // wheel turns over the page scroll the content around it
};

class WebView final : public surface::WebView {
 public:
  // Use Window::NewWebView.
  explicit WebView(std::shared_ptr<window::Window> pageWindow) : w_(std::move(pageWindow)) {}

  std::shared_ptr<window::Page> Page() const;
  // The host window; none once it is gone.
  std::shared_ptr<window::Window> Window() const;
  // The web view's own page window (its id comes from the same counter as windows).
  std::shared_ptr<window::Window> PageWindow() const { return w_; }

  // Focuses the page while it exists. Any thread.
  void Focus();
  // As the page window's SetBackgroundColor: an invalid colour is an error.
  base::Result<> SetBackgroundColor(const std::string& color);
  // PNG bytes of the page.
  base::Result<std::string> CapturePage();
  // Destroys it on the UI thread: its calls end and its channels close. Twice is once.
  void Destroy();
  bool IsDestroyed() const;

  // The platform web view for native content attached to this web view's host; none for the
  // content of another window (logged once) and once destroyed.
  std::shared_ptr<platform::WebView> SurfaceWebView(surface::Conn& conn) override;

 private:
  std::shared_ptr<window::Window> w_;
};

}  // namespace vexo::window
