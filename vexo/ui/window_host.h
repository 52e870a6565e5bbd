// The window host: runs an engine inside a native window's surface. It turns surface events into
// engine calls, presents each scene through the GPU renderer or the software renderer, paces
// frames to the display, falls back from the GPU to software and retries with a back-off, and
// frees the software frame buffer after 2 s without frames. Package-private.
//
// Sections: the GPU side (renderer and its optional abilities) · options · windowHost.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/internal/raster/aside.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/surface/surface.h"
#include "vexo/internal/text/system.h"
#include "vexo/ui/host.h"

namespace vexo::ui::detail {

class engine;

// ---- The GPU side ----------------------------------------------------------------------------

class gpuRenderer {
 public:
  virtual ~gpuRenderer() = default;
  virtual void Release() = 0;
  virtual base::Result<> Render(const scene::Scene& s) = 0;
};
// Optional abilities of a GPU renderer, found with dynamic_cast.
class displayWaiter {
 public:
  virtual ~displayWaiter() = default;
  // True when a frame may be drawn now; otherwise wake is called once it may.
  virtual bool Ready(std::function<void()> wake) = 0;
};
class wideRenderer {
 public:
  virtual ~wideRenderer() = default;
  // The wide-gamut state now in effect.
  virtual bool SetWide(bool on) = 0;
};
class invalidator {
 public:
  virtual ~invalidator() = default;
  virtual void Invalidate() = 0;
};
class softwareDevice {
 public:
  virtual ~softwareDevice() = default;
  virtual bool Software() = 0;
};
class postTaker {
 public:
  virtual ~postTaker() = default;
  virtual void SetPost(std::function<void(std::function<void()>)> post) = 0;
};
class frameInformer {
 public:
  virtual ~frameInformer() = default;
  virtual std::string FrameInfo() = 0;
};
class namedRenderer {
 public:
  virtual ~namedRenderer() = default;
  // What draws the frames, for the log: "Direct3D 11".
  virtual std::string Name() = 0;
};

// Makes a renderer for a surface's native handles; a null renderer without an error means none.
using gpuFactory =
    std::function<base::Result<std::shared_ptr<gpuRenderer>>(const platform::SurfaceNative&)>;

// The window's factory: fails without a window handle, else makes the platform's renderer.
base::Result<std::shared_ptr<gpuRenderer>> newGPURenderer(const platform::SurfaceNative& n);
// The platform's renderer for a window handle (and its composed flag): the Direct3D renderer
// in the Windows build (gpu_windows.cpp), none elsewhere.
base::Result<std::shared_ptr<gpuRenderer>> platformRenderer(const platform::SurfaceNative& n);

// ---- Options ---------------------------------------------------------------------------------

struct hostOptions {
  base::Clock* clock = nullptr;  // the system clock when none
  text::System* text = nullptr;        // the shared text system when none
  bool noGPU = false;                  // VEXO_GPU is exactly "0"
  gpuFactory factory;                  // newGPURenderer when empty
  // Runs work off the UI thread: base::Go when empty.
  std::function<void(std::function<void()>)> spawn;
  // Writes one log line: base::LogLine when empty.
  std::function<void(const std::string&)> log;
  // Software frames drawn aside, while the next frame is built (on more than one processor).
  bool aside = false;
};

// The settings of the process environment that window hosts follow, read once.
hostOptions hostSettings();
// Windows draw on the GPU unless VEXO_GPU is exactly "0".
bool gpuSwitchedOff(const std::optional<std::string>& v);

// ---- windowHost ------------------------------------------------------------------------------

class windowHost final : public Host,
                         public AcceleratedHost,
                         public FramePathHost,
                         public std::enable_shared_from_this<windowHost> {
 public:
  // Makes the host and its engine over view; attach installs the content's callbacks.
  static std::shared_ptr<windowHost> make(std::shared_ptr<surface::Conn> conn, ViewFunc view,
                                          hostOptions options);
  windowHost(std::shared_ptr<surface::Conn> conn, hostOptions options);
  ~windowHost() override;

  // The content's half of the connection, then the first frame.
  void attach();
  bool event(const platform::SurfaceEvent& ev);
  void capture(int64_t& width, int64_t& height, std::vector<uint8_t>& pixels);
  void detach();

  // Host.
  void afterTimer(Time t) override;
  void cancelDataDrag() override;
  std::vector<transfer::Format> clipboardFormats() override;
  void escape() override;
  bool framesAtOnce() override;
  void invalidate() override;
  bool isDark() override;
  std::string locale() override;
  bool occluded() override;
  void openURL(const std::string& url, std::function<void(base::Result<>)> done) override;
  void placeWebViews(const WebViewPlacements& list) override;
  std::shared_ptr<platform::WebView> platformWebView(const std::any& view) override;
  void popupMenu(std::shared_ptr<const platform::Menu> menu, float x, float y,
                 std::function<void(int64_t)> chosen) override;
  void post(std::function<void()> fn) override;
  platform::Preferences preferences() override;
  void present(const scene::Scene& s) override;
  void awaitDrawn() override;
  bool drawsAside() override { return o_.aside || drawing_; }
  void awaitScene(const scene::Scene& s) override;
  std::string readClipboard() override;
  transfer::Data readClipboardData(const std::vector<transfer::Format>* formats) override;
  float refreshRate() override;
  platform::Region region() override;
  void repaintTimer(Time t) override;
  void requestFrame() override;
  bool rightToLeft() override;
  void setCursor(platform::Cursor c) override;
  void setDropFormats(const std::vector<transfer::Format>& formats) override;
  void setFrameRate(float rate) override;
  void setMaximizeButton(Rect r) override;
  void setTextInput(const platform::TextInputState& s) override;
  Size size() override;
  base::Result<> startDataDrag(transfer::Data data, std::any local, transfer::DragOptions options,
                               float x, float y) override;
  void startDrag() override;
  void tabIntoWebView(const std::any& view, bool backwards) override;
  ui::TitleBar titleBar() override;
  void titleBarDoubleClicked() override;
  void updateAccessibility(const platform::AccessTree& tree) override;
  bool vibrancy() override;
  void writeClipboard(const std::string& text) override;
  void writeClipboardData(const transfer::Data& data) override;

  bool accelerated() override;
  std::string framePath() override;

  engine& runtime() { return *rt; }
  // The display period the software refresh waits use; 0 before the first one.
  std::chrono::nanoseconds refreshPeriod() const;

  // Read by tests.
  std::shared_ptr<gpuRenderer> gpu;
  bool gpuTried = false, onGPU = false, degraded = false;
  Time gpuSince{}, retryAt{};
  std::chrono::nanoseconds backoff{};
  raster::Renderer soft;
  bool softHeld = false;  // the software renderer holds a frame buffer
  std::string path;
  bool framing = false, frameAsked = false;
  bool shown = false, detached = false;
  Time lastFrame{};

 private:
  struct refreshWaiter;
  struct postGate;

  base::Clock& clk() const;
  Time now() const { return clk().Now(); }
  void log(const std::string& line);
  void spawn(std::function<void()> fn);
  void uiFont();
  void textLanguage();
  void fullFrame();
  bool waitDisplay(Time t);
  void displayReady();
  void makeGPU();
  bool render(const scene::Scene& s);
  void retryLater();
  void refreshPresented();
  static bool refreshReady(refreshWaiter& w, std::function<void()> wake);
  // The pacing waits post nothing more; as the host goes.
  void stopRefresh();
  void useWide(const scene::Scene& s, Time t);
  // Puts a software frame's pixels on the surface, and what follows a frame shown.
  void showSoftware(std::span<const scene::IRect> damage);
  void firstShown();
  void armIdle(std::chrono::nanoseconds delay);
  void idle();
  void dropGPU();
  std::shared_ptr<platform::WebView> onThisSurface(const std::shared_ptr<surface::WebView>& v);

  std::weak_ptr<surface::Conn> conn_;
  platform::Surface* surface_ = nullptr;
  std::shared_ptr<platform::Surface> surfaceRef_;
  hostOptions o_;
  std::unique_ptr<engine> rt;
  const scene::Scene* last_ = nullptr;
  bool told_ = false, asked_ = false;
  std::optional<platform::Color> background_;
  bool wide_ = false;
  Time wideUntil_{};
  base::Timer idleTimer_, afterT_, repaintT_;
  Time idleAt_{};
  bool idleArmed_ = false;
  std::vector<platform::WebViewPlacement> placed_;
  std::vector<std::shared_ptr<surface::WebView>> views_;
  bool waiting_ = false;
  void* waitingOn_ = nullptr;
  Time waitedAt_{};
  std::function<void()> wake_;
  std::shared_ptr<refreshWaiter> refresh_;
  std::shared_ptr<postGate> gpuPost_;
  // The software frame drawn aside, after soft: it goes first.
  std::unique_ptr<raster::AsideDrawer> drawing_;
};

}  // namespace vexo::ui::detail
