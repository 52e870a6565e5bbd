// Views without a window: the offscreen host renders every presented scene in software and
// records what a window would have done; the Tester drives an engine over it with a clock of
// its own, injects surface events and runs frames until the view has settled.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/raster/aside.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/text/system.h"
#include "vexo/ui/host.h"

namespace vexo::ui {

namespace detail {
class engine;
}  // namespace detail

// Tightly packed R, G, B, A rows, straight from the frame buffer.
struct RGBAImage {
  int64_t W = 0, H = 0, Stride = 0;
  std::vector<uint8_t> Pix;
  // The pixel at (x, y) as R, G, B, A.
  std::array<uint8_t, 4> At(int64_t x, int64_t y) const {
    const uint8_t* p = &Pix[size_t(y * Stride + x * 4)];
    return {p[0], p[1], p[2], p[3]};
  }
};

class Headless final : public Host, public FramePathHost {
 public:
  float w = 0, h = 0, scale = 1;
  // false: keep presented scenes without drawing them (benchmarks of the engine alone).
  bool draw = true;
  Rect maxButton;
  raster::Renderer img;
  // true: each frame drawn aside while the next is built, as a window host on more than one
  // processor draws them.
  bool aside = false;
  std::unique_ptr<raster::AsideDrawer> drawing;
  std::atomic<bool> requested = false;
  bool dark = false;
  platform::Preferences prefs{.TextScale = 0};
  std::string lang;
  platform::Region reg;
  bool rtl = false;
  std::string clipboard;
  transfer::Data clipboardData;
  platform::Cursor cursor = 0;
  platform::TextInputState ime;
  std::vector<std::string> opened;
  int64_t escapes = 0;
  std::optional<base::Error> openErr;
  std::deque<std::function<void()>> later;
  ui::TitleBar bar;
  platform::AccessTree access;
  std::vector<std::string> told;
  std::shared_ptr<const platform::Menu> menu;
  Point menuAt;
  std::function<void(int64_t)> chosen;
  float hz = 0;
  bool hidden = false;
  float frameRate = 0;
  bool atOnce = false;
  bool material = false;
  std::function<void()> reading;
  // The scene last presented: the engine's own, which it keeps until it paints again, so a
  // frame hands it over without a copy.
  const scene::Scene* shown = nullptr;
  const scene::Scene& last() const;
  std::optional<transfer::Data> dragData;
  std::any dragLocal;
  transfer::DragOptions dragOptions;
  std::vector<transfer::Format> dropFormats;
  int dropFormatSends = 0;
  WebViewPlacements webViews;
  int64_t placements = 0;  // calls of placeWebViews
  std::any tabbedInto;
  bool tabbedBack = false;
  std::atomic<bool> invalidated = false;
  Time afterAt{}, afterFrom{}, repaintAt{};
  const base::Clock* clock = nullptr;

  void afterTimer(Time t) override;
  void cancelDataDrag() override;
  std::vector<transfer::Format> clipboardFormats() override;
  void escape() override { ++escapes; }
  bool framesAtOnce() override { return atOnce; }
  void invalidate() override;
  bool isDark() override { return dark; }
  std::string locale() override { return lang; }
  bool occluded() override { return hidden; }
  void openURL(const std::string& url, std::function<void(base::Result<>)> done) override;
  void placeWebViews(const WebViewPlacements& list) override {
    webViews = list;
    ++placements;
  }
  // The platform web view of an element's web view; none unless a test gives one.
  std::function<std::shared_ptr<platform::WebView>(const std::any&)> webViewOf;
  std::shared_ptr<platform::WebView> platformWebView(const std::any& v) override {
    return webViewOf ? webViewOf(v) : nullptr;
  }
  void popupMenu(std::shared_ptr<const platform::Menu> m, float x, float y,
                 std::function<void(int64_t)> done) override;
  void post(std::function<void()> fn) override { later.push_back(std::move(fn)); }
  platform::Preferences preferences() override { return prefs; }
  void present(const scene::Scene& s) override;
  void awaitDrawn() override;
  bool drawsAside() override { return aside || drawing; }
  void awaitScene(const scene::Scene& s) override;
  std::string readClipboard() override;
  transfer::Data readClipboardData(const std::vector<transfer::Format>* formats) override;
  float refreshRate() override { return hz; }
  platform::Region region() override { return reg; }
  void repaintTimer(Time t) override { repaintAt = t; }
  void requestFrame() override { requested = true; }
  bool rightToLeft() override { return rtl; }
  void setCursor(platform::Cursor c) override { cursor = c; }
  void setDropFormats(const std::vector<transfer::Format>& f) override {
    dropFormats = f;
    ++dropFormatSends;
  }
  void setFrameRate(float rate) override { frameRate = rate; }
  void setMaximizeButton(Rect r) override { maxButton = r; }
  void setTextInput(const platform::TextInputState& s) override { ime = s; }
  Size size() override { return {w, h, scale}; }
  base::Result<> startDataDrag(transfer::Data data, std::any local, transfer::DragOptions options,
                               float x, float y) override;
  void startDrag() override {}
  void tabIntoWebView(const std::any& view, bool backwards) override;
  ui::TitleBar titleBar() override { return bar; }
  void titleBarDoubleClicked() override {}
  void updateAccessibility(const platform::AccessTree& tree) override;
  bool vibrancy() override { return material; }
  void writeClipboard(const std::string& text) override;
  void writeClipboardData(const transfer::Data& data) override;

  std::string framePath() override { return "drawn in memory"; }
  void finishDataDrag(const transfer::Result& r);
  RGBAImage image() const;
};

struct TesterOptions {
  // The tester's time; a FakeClock of its own when none.
  base::FakeClock* Clock = nullptr;
  // The text system; the process-wide one when none.
  text::System* Text = nullptr;
};

class Tester {
 public:
  Tester(ViewFunc view, int64_t width, int64_t height, TesterOptions options = {});
  ~Tester();
  Tester(const Tester&) = delete;
  Tester& operator=(const Tester&) = delete;

  Time Now() const { return clock_->Now(); }
  // Asks for a frame and settles.
  void Frame();
  bool FramePending() const;
  RGBAImage Image() const { return h_->image(); }
  void SetScale(float s) { h_->scale = s; }
  void SetDark(bool dark);
  // Moves the tester's clock; settles when a wake-up or repaint the engine asked for is due.
  void Advance(std::chrono::nanoseconds d);
  // Delivers a surface event (input) and settles when it asked for a frame.
  void Send(const platform::SurfaceEvent& ev);
  // A primary-button press and release at (x, y).
  void Click(float x, float y);
  // One frame at the tester's time, as the window's vsync gives them: nothing settles after it.
  void Step();
  // A surface event, and nothing settled after it; for a key-down, whether the UI took the key.
  bool Deliver(const platform::SurfaceEvent& ev);

  // What the view produced.
  const scene::Scene& Scene() const { return h_->last(); }
  ui::Headless& Host() { return *h_; }
  int Passes() const;
  uint64_t Frames() const;
  const std::deque<std::string>& Warnings() const;
  detail::engine& runtime() { return *rt_; }

  // Runs frames until none is asked for, at most 20.
  void settle();

 private:
  friend RGBAImage coreRender(ViewFunc, int64_t, int64_t, float, TesterOptions);
  void runLater();
  std::unique_ptr<base::FakeClock> ownClock_;
  base::FakeClock* clock_ = nullptr;
  std::unique_ptr<ui::Headless> h_;
  std::unique_ptr<detail::engine> rt_;
  Time frameAt_{};
};

// A tester with strict keys and handle checks: misuse stops the program.
std::unique_ptr<Tester> coreNewTester(ViewFunc view, int64_t w, int64_t h, TesterOptions o = {});
// One settled frame offscreen, as cover previews and exports take it: duplicate keys from
// document data are logged once, never fatal. Callable from any thread.
RGBAImage coreRender(ViewFunc view, int64_t w, int64_t h, float scale, TesterOptions o = {});

}  // namespace vexo::ui
