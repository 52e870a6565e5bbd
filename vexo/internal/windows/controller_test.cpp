/*
 * Drives the application controller against real windows: hiding and showing them together,
 * activation, the badge and attention requests. Tests open windows through the fixture and use the
 * controller from the backend, calling drain() where pending messages must be handled before the
 * state is checked.
 */
#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

using ControllerTest = WinTest;

TEST_F(ControllerTest, HideShowsAgainOnlyWhatItHidAndNotWhatClosed) {
  auto a = open(), b = open(), c = open();
  ASSERT_TRUE(a.window && b.window && c.window);
  a.window->Show();
  b.window->Show();  // c stays hidden and must stay so
  drain();
  auto& app = backend->App();
  EXPECT_FALSE(app.IsHidden());
  app.Hide();
  EXPECT_TRUE(app.IsHidden());
  EXPECT_FALSE(IsWindowVisible(a.window->hwnd));
  EXPECT_FALSE(IsWindowVisible(b.window->hwnd));
  // Closed between Hide and Unhide, so the controller's remembered entry for b must be skipped.
  b.window->Close();
  drain();
  app.Unhide();
  EXPECT_FALSE(app.IsHidden());
  EXPECT_TRUE(IsWindowVisible(a.window->hwnd));
  EXPECT_FALSE(IsWindowVisible(c.window->hwnd));
  app.Unhide();  // nothing left to show
  EXPECT_TRUE(IsWindowVisible(a.window->hwnd));
}

TEST_F(ControllerTest, ActivateFocusesTheTopmostVisibleWindowOfOurs) {
  auto a = open();
  ASSERT_TRUE(a.window);
  auto& app = backend->App();
  a.window->ShowInactive();
  drain();
  // Activate returns at once if one of our windows is in front, so the foreground has to move away
  // first.
  SetForegroundWindow(GetDesktopWindow());
  drain();
  ASSERT_FALSE(app.IsActive());
  app.Activate();
  drain();
  EXPECT_TRUE(app.IsActive());
  EXPECT_EQ(GetForegroundWindow(), a.window->hwnd);
}

TEST_F(ControllerTest, BadgeAttentionAndIdentity) {
  auto a = open();
  ASSERT_TRUE(a.window);
  auto& app = backend->App();
  app.SetBadge("3");
  EXPECT_EQ(app.Badge(), "3");
  // Bounce returns a fixed 1, and CancelBounce stops the flashing of every window whatever number
  // it gets.
  EXPECT_EQ(app.Bounce(true), 1);
  app.CancelBounce(1);
  a.window->FlashFrame(true);
  a.window->FlashFrame(false);
  bool ran = false;
  app.WithActivationToken("token", [&] { ran = true; });
  EXPECT_TRUE(ran);
  // The test program carries no version resource.
  EXPECT_FALSE(app.Package().has_value());
}

}  // namespace
}  // namespace vexo::windows::detail
