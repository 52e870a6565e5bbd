// The caption buttons of a real back-end window under Win32: found, hidden through the subclass
// whatever the back end's layout does, shown again, and no subclass left behind by a window
// destroyed while they are hidden. Every wait pumps messages against a time limit.
// The test shares a unity batch with portable tests: no GDI, and none of the bare macros.
#define NOGDI
#include <windows.h>
#undef near
#undef far

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "internal/app/immersive.h"
#include "vexo/internal/headless/handlers.h"
#include "vexo/internal/windows/backend.h"

namespace plenith::app {
namespace {

class CaptionWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = vexo::windows::New();
    ASSERT_TRUE(backend->Init(std::make_shared<vexo::headless::RecordingAppHandler>(),
                              {.Name = "test"}));
    vexo::platform::WindowOptions o;
    o.Surface = true;
    o.TitleBarStyle = vexo::platform::TitleBarStyle::Hidden;
    o.Width = 480, o.Height = 320, o.X = 40, o.Y = 40;
    o.Resizable = o.Movable = o.Closable = o.Focusable = o.Minimizable = o.Maximizable = true;
    auto w = backend->NewWindow(&o, std::make_shared<vexo::headless::RecordingWindowHandler>());
    ASSERT_TRUE(w) << w.error().Message();
    window = *w;
    window->Show();
    hwnd = reinterpret_cast<HWND>(window->Handle());
    ASSERT_TRUE(pump([&] { return markdownCaptionWindow(window->Handle()) != 0; }));
    caption = reinterpret_cast<HWND>(markdownCaptionWindow(window->Handle()));
    ASSERT_TRUE(pump([&] { return IsWindowVisible(caption) != FALSE; }));
  }
  void TearDown() override {
    if (window && IsWindow(hwnd)) window->Close();
    window.reset();
    backend.reset();
  }
  // Handles messages until done holds; false after the time limit.
  bool pump(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }
  RECT clientOnScreen() {
    RECT c;
    GetClientRect(hwnd, &c);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&c), 2);
    return c;
  }

  std::shared_ptr<vexo::platform::Backend> backend;
  std::shared_ptr<vexo::platform::Window> window;
  HWND hwnd = nullptr, caption = nullptr;
};

TEST_F(CaptionWin32Test, FindsTheButtonsAtTheTopRight) {
  wchar_t cls[32] = {};
  GetClassNameW(caption, cls, 32);
  EXPECT_STREQ(cls, L"VexoCaption");
  RECT r, c = clientOnScreen();
  GetWindowRect(caption, &r);
  EXPECT_EQ(r.right, c.right);
  EXPECT_EQ(r.top, c.top);
  EXPECT_GT(r.left, c.left);
  // A window without our caption has none to find.
  EXPECT_EQ(markdownCaptionWindow(reinterpret_cast<nativeWindow>(caption)), 0u);
}

TEST_F(CaptionWin32Test, HiddenWhileTheBackEndLaysItOutThenShown) {
  nativeWindow hidden = 0;
  switchMarkdownCaption(window->Handle(), false, true, hidden);
  ASSERT_EQ(hidden, reinterpret_cast<nativeWindow>(caption));
  EXPECT_FALSE(IsWindowVisible(caption));
  EXPECT_EQ(captionSubclasses(), 1);
  // A second hide changes nothing.
  switchMarkdownCaption(window->Handle(), false, true, hidden);
  EXPECT_EQ(captionSubclasses(), 1);

  // A wider window: the back end moves the buttons to the new corner and shows them, and they
  // stay hidden; so does a plain show.
  RECT before;
  GetWindowRect(hwnd, &before);
  SetWindowPos(hwnd, nullptr, 0, 0, before.right - before.left + 120, before.bottom - before.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(pump([&] {
    RECT r;
    GetWindowRect(caption, &r);
    return r.right == clientOnScreen().right;
  }));
  EXPECT_FALSE(IsWindowVisible(caption));
  ShowWindow(caption, SW_SHOWNA);
  EXPECT_FALSE(IsWindowVisible(caption));

  switchMarkdownCaption(window->Handle(), false, false, hidden);
  EXPECT_EQ(hidden, 0u);
  EXPECT_TRUE(IsWindowVisible(caption));
  EXPECT_EQ(captionSubclasses(), 0);
  // Unsubclassed, the back end hides and shows it as it likes.
  ShowWindow(caption, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(caption));
  ShowWindow(caption, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(caption));
}

// Full screen: nothing is hidden, and leaving the immersive state only removes the subclass.
TEST_F(CaptionWin32Test, FullScreenLeavesTheCaptionAlone) {
  nativeWindow hidden = 0;
  switchMarkdownCaption(window->Handle(), true, true, hidden);
  EXPECT_EQ(hidden, 0u);
  EXPECT_TRUE(IsWindowVisible(caption));
  switchMarkdownCaption(window->Handle(), false, true, hidden);
  ASSERT_NE(hidden, 0u);
  switchMarkdownCaption(window->Handle(), true, false, hidden);
  EXPECT_EQ(hidden, 0u);
  EXPECT_EQ(captionSubclasses(), 0);
  EXPECT_FALSE(IsWindowVisible(caption));
}

TEST_F(CaptionWin32Test, DestroyedWhileHiddenLeavesNoSubclass) {
  nativeWindow hidden = 0;
  switchMarkdownCaption(window->Handle(), false, true, hidden);
  ASSERT_EQ(captionSubclasses(), 1);
  window->Close();
  ASSERT_TRUE(pump([&] { return !IsWindow(caption); }));
  EXPECT_EQ(captionSubclasses(), 0);
  // Showing a caption that is gone does nothing.
  switchMarkdownCaption(reinterpret_cast<nativeWindow>(hwnd), false, false, hidden);
  EXPECT_EQ(hidden, 0u);
  EXPECT_EQ(captionSubclasses(), 0);
}

// A handle that is no window: hiding fails and leaves no subclass.
TEST_F(CaptionWin32Test, FailedHideLeavesNothing) {
  EXPECT_FALSE(hideCaptionWindow(0x7ffffff0));
  EXPECT_EQ(captionSubclasses(), 0);
  EXPECT_FALSE(cursorInWindow(0x7ffffff0).ok);
  EXPECT_TRUE(cursorInWindow(window->Handle()).ok);
}

}  // namespace
}  // namespace plenith::app
