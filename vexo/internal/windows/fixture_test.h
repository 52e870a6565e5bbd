// A back end on real Win32 windows for the package's tests, with recording handlers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vexo/internal/headless/handlers.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

// The window's rectangle on the screen.
inline RECT screenRect(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r;
}

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks() = Hooks{};
    backend = std::make_shared<Backend>();
    app = std::make_shared<headless::RecordingAppHandler>();
    ASSERT_TRUE(backend->Init(app, {.Name = "test"}));
  }
  void TearDown() override {
    // A test's hooks may hold its locals, which are gone by now, and closing the windows still
    // calls some (a caption deactivated on its way out presents again).
    hooks() = Hooks{};
    backend.reset();
  }

  struct Opened {
    std::shared_ptr<Window> window;
    std::shared_ptr<headless::RecordingWindowHandler> handler;
  };
  Opened open(platform::WindowOptions o = {}) {
    o.Surface = true;
    if (o.Width == 0) o.Width = 320, o.Height = 240, o.X = 40, o.Y = 40;
    o.Resizable = o.Movable = o.Closable = o.Focusable = o.Minimizable = o.Maximizable = true;
    auto h = std::make_shared<headless::RecordingWindowHandler>();
    auto w = backend->NewWindow(&o, h);
    EXPECT_TRUE(w) << (w ? "" : w.error().Message());
    if (!w) return {};
    return {std::dynamic_pointer_cast<Window>(*w), h};
  }
  Surface& surfaceOf(Window& w) { return static_cast<Surface&>(*w.Surface()); }

  // Handles messages until done holds; false after the time limit.
  bool pump(const std::function<bool()>& done) { return pumpUntil(*backend, done); }
  // Handles every message already queued, without waiting.
  void drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  static int count(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
  }
  static std::vector<platform::SurfaceEvent> ofKind(const std::vector<platform::SurfaceEvent>& evs,
                                                    platform::SurfaceEventKind k) {
    std::vector<platform::SurfaceEvent> out;
    for (const auto& e : evs)
      if (e.Kind == k) out.push_back(e);
    return out;
  }

  std::shared_ptr<Backend> backend;
  std::shared_ptr<headless::RecordingAppHandler> app;
};

// A menu item of the platform's model, as the menu tests build them.
inline std::shared_ptr<platform::MenuItem> item(
    int64_t id, std::string label, std::string accel = {},
    platform::MenuItemType type = platform::MenuItemType::Normal) {
  auto it = std::make_shared<platform::MenuItem>();
  it->ID = id;
  it->Label = std::move(label);
  it->Accelerator = std::move(accel);
  it->Type = type;
  return it;
}

}  // namespace vexo::windows::detail
