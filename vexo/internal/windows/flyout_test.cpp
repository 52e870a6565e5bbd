/*
 * Opens real windows and checks where a flyout lands and when it closes. Each test opens a parent,
 * opens the flyout on it through the fixture, then compares screen rectangles or sends activation
 * messages and looks at closed(). Expected positions are built from the parent's client origin,
 * because anchors are relative to it. The activation tests handle queued messages before they
 * check closed(), so a dismissal that was only posted still counts.
 */
#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {


RECT work() {
  MONITORINFO mi{};
  // GetMonitorInfoW fails unless cbSize is set, and the zeroed work area would then be returned.
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  return mi.rcWork;
}

POINT clientOrigin(HWND h) {
  POINT p{0, 0};
  ClientToScreen(h, &p);
  return p;
}

class Flyouts : public WinTest {
 protected:
  Opened flyout(const std::shared_ptr<Window>& parent, platform::Flyout f, int64_t w, int64_t h) {
    platform::WindowOptions o;
    o.Flyout = f;
    o.Parent = parent;
    o.Width = w, o.Height = h;
    return open(o);
  }
};

TEST_F(Flyouts, PlacedBesideTheAnchorFlippedAndClampedIntoTheWorkArea) {
  RECT wa = work();
  auto [parent, ph] = open({.X = 100, .Y = 100, .Width = 400, .Height = 300});
  POINT o = clientOrigin(parent->hwnd);
  platform::Flyout f{.Anchor = {200, 20, 100, 30},
                     .Side = platform::Side::Below,
                     .Align = platform::Align::Center,
                     .Gap = 4};
  auto [fly, fh] = flyout(parent, f, 300, 200);
  RECT r = screenRect(fly->hwnd);
  // The anchor's centre is 200 + 50 = 250 from the client's left edge; half the flyout's width
  // back from it gives 100.
  EXPECT_EQ(r.left, o.x + 200 + 50 - 150);
  EXPECT_EQ(r.top, o.y + 50 + 4);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);

  // Near the bottom it goes above, with the same gap.
  int64_t nearBottom = wa.bottom - o.y - 40;
  // The anchor starts 40 above the work area's bottom and is 30 high, so 10 remain below it, too
  // few for the gap of 4 and a height of 200.
  fly->PlaceFlyout({.Anchor = {0, nearBottom, 100, 30}, .Gap = 4}, {300, 200});
  r = screenRect(fly->hwnd);
  EXPECT_EQ(r.bottom, o.y + nearBottom - 4);
  EXPECT_EQ(r.left, o.x);

  // Fitting neither below nor above: stays below, pushed up and cut to the work area.
  int64_t tall = wa.bottom - wa.top + 50;
  fly->PlaceFlyout({.Anchor = {0, 10, 100, 30}}, {300, tall});
  r = screenRect(fly->hwnd);
  // The height asked for is 50 more than the work area's, so both edges end on its bounds.
  EXPECT_EQ(r.bottom, wa.bottom);
  EXPECT_EQ(r.bottom - r.top, wa.bottom - wa.top);

  // Wider than the work area: exactly as wide, from its left edge.
  fly->PlaceFlyout({.Anchor = {0, 10, 0, 0}}, {wa.right - wa.left + 300, 100});
  r = screenRect(fly->hwnd);
  EXPECT_EQ(r.left, wa.left);
  EXPECT_EQ(r.right - r.left, wa.right - wa.left);
}

TEST_F(Flyouts, ScaledAnchorAt144DPI) {
  hooks().Dpi = [](HWND) { return 144u; };
  auto [parent, ph] = open({.X = 20, .Y = 20, .Width = 300, .Height = 200});
  POINT o = clientOrigin(parent->hwnd);
  auto [fly, fh] = flyout(parent, {.Anchor = {10, 10, 20, 20}, .Gap = 2}, 100, 50);
  RECT r = screenRect(fly->hwnd);
  // The scale is 144 / 96 = 1.5: the anchor's left 10 becomes 15, its bottom 10 + 20 becomes 45,
  // the gap 2 becomes 3 and the width 100 becomes 150.
  EXPECT_EQ(r.left, o.x + 15);
  EXPECT_EQ(r.top, o.y + 45 + 3);
  EXPECT_EQ(r.right - r.left, 150);
}

TEST_F(Flyouts, AFocusableFlyoutIsDismissedWhenAnotherWindowIsActivated) {
  auto [parent, ph] = open();
  parent->Show();
  auto [fly, fh] = flyout(parent, {.Anchor = {0, 0, 10, 10}, .Focusable = true}, 100, 80);
  fly->Show();
  // The parent's click only activates it while the flyout is open.
  EXPECT_EQ(SendMessageW(parent->hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent->hwnd),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_ACTIVATEANDEAT);

  // A flyout of the flyout taking the activation keeps its parent open.
  auto [child, ch] = flyout(fly, {.Anchor = {0, 0, 10, 10}, .Focusable = true}, 50, 40);
  child->Show();
  drain();
  EXPECT_FALSE(fly->closed());

  // The handler may refuse.
  fh->AllowClose = false;
  // Sent directly, so the refusal is decided before the next line; it is the first of the two
  // ShouldClose calls counted below.
  SendMessageW(fly->hwnd, msgDismissFlyout, 0, 0);
  EXPECT_FALSE(fly->closed());
  fh->AllowClose = true;

  // For WA_INACTIVE the last parameter names the window that takes the activation: here the
  // parent, not a flyout of this flyout.
  SendMessageW(fly->hwnd, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(parent->hwnd));
  ASSERT_TRUE(pump([&] { return fly->closed(); }));
  EXPECT_EQ(count(fh->Calls, "ShouldClose"), 2);
  EXPECT_EQ(SendMessageW(parent->hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent->hwnd),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_ACTIVATE);
}

TEST_F(Flyouts, AFlyoutWithoutFocusIsNeverActivated) {
  auto [parent, ph] = open();
  parent->Show();
  auto [fly, fh] = flyout(parent, {.Anchor = {0, 0, 10, 10}}, 100, 80);
  EXPECT_EQ(GetWindowLongPtrW(fly->hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE, WS_EX_NOACTIVATE);
  EXPECT_EQ(GetWindowLongPtrW(fly->hwnd, GWL_STYLE) & WS_POPUP, WS_POPUP);
  fly->Show();
  EXPECT_NE(GetActiveWindow(), fly->hwnd);
  // MA_NOACTIVATE refuses the activation but, unlike MA_ACTIVATEANDEAT, does not discard the
  // click.
  EXPECT_EQ(SendMessageW(fly->hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(fly->hwnd),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  // Losing activation it never had closes nothing.
  SendMessageW(fly->hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  drain();
  EXPECT_FALSE(fly->closed());
  // The whole window is client area.
  RECT w = screenRect(fly->hwnd), c;
  GetClientRect(fly->hwnd, &c);
  EXPECT_EQ(c.right, w.right - w.left);
  EXPECT_EQ(fly->topEdge(), nullptr);
}

}  // namespace
}  // namespace vexo::windows::detail
