// The interface through which an engine drives its window or offscreen host. The window host
// and the headless host implement it; the engine calls it on the UI thread except invalidate.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/internal/platform/menu.h"
#include "vexo/internal/platform/surface.h"
#include "vexo/internal/platform/window.h"
#include "vexo/internal/scene/readers.h"
#include "vexo/internal/scene/scene.h"
#include "vexo/internal/surface/surface.h"
#include "vexo/transfer/data.h"
#include "vexo/transfer/drag.h"
#include "vexo/ui/element.h"

namespace vexo::ui {

// Times of the engine: the clock's monotonic line; the zero time means none.
using Time = base::Clock::Time;

// Where an element's web view goes this frame, in window units.
struct PlacedWebView {
  std::shared_ptr<surface::WebView> View;
  base::RectD Frame, Clip;
  std::vector<base::RectD> Covers;  // the parts of Clip that UI elements cover
};
using WebViewPlacements = std::vector<PlacedWebView>;

class Host {
 public:
  virtual ~Host() = default;
  virtual void afterTimer(Time t) = 0;
  virtual void cancelDataDrag() = 0;
  virtual std::vector<transfer::Format> clipboardFormats() = 0;
  virtual void escape() = 0;
  virtual bool framesAtOnce() = 0;
  virtual void invalidate() = 0;  // any thread
  virtual bool isDark() = 0;
  virtual std::string locale() = 0;
  virtual bool occluded() = 0;
  virtual void openURL(const std::string& url, std::function<void(base::Result<>)> done) = 0;
  virtual void placeWebViews(const WebViewPlacements& list) = 0;
  virtual std::shared_ptr<platform::WebView> platformWebView(const std::any& view) = 0;
  virtual void popupMenu(std::shared_ptr<const platform::Menu> menu, float x, float y,
                         std::function<void(int64_t)> chosen) = 0;
  virtual void post(std::function<void()> fn) = 0;
  virtual platform::Preferences preferences() = 0;
  virtual void present(const scene::Scene& s) = 0;
  // Before the engine edits the scene last presented (a repaint): it is drawn and shown, and
  // no frame of the process is being drawn from the atlases and images a paint writes.
  virtual void awaitDrawn() { scene::AwaitReaders(); }
  // Whether a scene presented may still be drawn aside while the next frame is painted: the
  // engine then paints frames into two scenes in turn.
  virtual bool drawsAside() { return false; }
  // Before the engine paints into s again, a scene presented before the last one: no frame
  // drawn aside reads it. The atlases and images a paint writes wait for themselves.
  virtual void awaitScene(const scene::Scene&) { scene::AwaitReaders(); }
  virtual std::string readClipboard() = 0;
  virtual transfer::Data readClipboardData(const std::vector<transfer::Format>* formats) = 0;
  virtual float refreshRate() = 0;
  virtual platform::Region region() = 0;
  virtual void repaintTimer(Time t) = 0;
  virtual void requestFrame() = 0;
  virtual bool rightToLeft() = 0;
  virtual void setCursor(platform::Cursor c) = 0;
  virtual void setDropFormats(const std::vector<transfer::Format>& formats) = 0;
  virtual void setFrameRate(float rate) = 0;
  virtual void setMaximizeButton(Rect r) = 0;
  virtual void setTextInput(const platform::TextInputState& s) = 0;
  struct Size {
    float W = 0, H = 0, Scale = 1;
  };
  virtual Size size() = 0;
  virtual base::Result<> startDataDrag(transfer::Data data, std::any local,
                                       transfer::DragOptions options, float x, float y) = 0;
  virtual void startDrag() = 0;
  virtual void tabIntoWebView(const std::any& view, bool backwards) = 0;
  virtual ui::TitleBar titleBar() = 0;
  virtual void titleBarDoubleClicked() = 0;
  virtual void updateAccessibility(const platform::AccessTree& tree) = 0;
  virtual bool vibrancy() = 0;
  virtual void writeClipboard(const std::string& text) = 0;
  virtual void writeClipboardData(const transfer::Data& data) = 0;
};

// Optional abilities a host may offer; the engine asks for them with dynamic_cast.
class AcceleratedHost {
 public:
  virtual ~AcceleratedHost() = default;
  virtual bool accelerated() = 0;
};
class FramePathHost {
 public:
  virtual ~FramePathHost() = default;
  virtual std::string framePath() = 0;
};

}  // namespace vexo::ui
