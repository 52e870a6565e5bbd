/*
 * Checks fit-to-content sizing, the placing of flyouts beside their anchor, and closing on escape,
 * on headless native windows. The first test calls the arithmetic directly with a table; the
 * others create windows inside f.Run and send reports and messages in by fitContentSize or the
 * native handler. They then read the native bounds or the window's internal state. Work that is
 * posted to the loop shows only after the backend is drained.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vexo/window/page.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using testing::Fixture;

TEST(FlyoutTest, FitArithmetic) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // A zero in min, max or limitH means no limit, so {} leaves the size free. wantW and wantH are
  // not read when ok is false.
  struct Case {
    std::string name;
    platform::Size min, max;
    int64_t limitH;
    double w, h, sb, hsb, zoom;
    bool ok;
    int64_t wantW, wantH;
  };
  std::vector<Case> cases = {
      {"a hair above a pixel does not grow", {}, {}, 0, 300.004, 200, 0, 0, 1, true, 300, 200},
      {"just above the tolerance grows", {}, {}, 0, 300.01, 200, 0, 0, 1, true, 301, 200},
      {"taller than the limit takes the scrollbar", {}, {}, 500, 300, 900, 15, 0, 1, true, 315, 500},
      {"the scrollbar is zoomed", {}, {}, 500, 300, 900, 15, 0, 2, true, 630, 500},
      {"the smaller of limit and max height", {}, {0, 400}, 500, 300, 900, 0, 0, 1, true, 300, 400},
      {"min width", {400, 0}, {}, 0, 120, 50, 0, 0, 1, true, 400, 50},
      {"max width", {}, {200, 0}, 0, 500, 50, 0, 0, 1, true, 200, 50},
      {"min height", {0, 100}, {}, 0, 120, 50, 15, 0, 1, true, 120, 100},
      {"horizontal scrollbar adds height", {}, {}, 0, 100, 50, 0, 12, 1, true, 100, 62},
      {"zoom 0 counts as 1", {}, {}, 0, 100, 50, 0, 0, 0, true, 100, 50},
      {"zoom 1.5", {}, {}, 0, 100, 50, 0, 0, 1.5, true, 150, 75},
      {"empty content is one pixel", {}, {}, 0, 0, 0, 0, 0, 1, true, 1, 1},
      {"huge sizes are capped", {}, {}, 0, 1e300, 1e300, 0, 0, 1, true, 65536, 65536},
      {"infinity is capped", {}, {}, 0, INFINITY, 10, 0, 0, 1, true, 65536, 10},
      {"negative width", {}, {}, 0, -1, 10, 0, 0, 1, false, 0, 0},
      {"negative height", {}, {}, 0, 1, -10, 0, 0, 1, false, 0, 0},
      {"not a number", {}, {}, 0, nan, 10, 0, 0, 1, false, 0, 0},
      {"not a number scrollbars count 0", {}, {}, 10, 100, 50, nan, nan, 1, true, 100, 10},
  };
  // Traced for the last case: NaN scrollbars add 0, so 50 is needed, the limit cuts it to 10, and
  // the width stays 100 because the scrollbar that now appears counts as nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    detail::fitContent fit;
    fit.min = c.min;
    fit.max = c.max;
    auto r = fit.fit(c.limitH, c.w, c.h, c.sb, c.hsb, c.zoom);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.width, c.wantW);
    EXPECT_EQ(r.height, c.wantH);
  }
}

TEST(FlyoutTest, FitWindowFollowsItsPage) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Width = 640, .Height = 480, .MinWidth = 400, .FitContent = true,
                        .Hidden = true});
    auto native = f.Native(w);
    // Applies a report directly, without a page message, and returns the content size the window
    // has afterwards, whether or not the report changed it.
    auto report = [&](double width, double height, double sb = 0) {
      detail::fitContentSize(*w, width, height, sb, 0);
      auto b = native->ContentBounds();
      return std::pair{b.Width, b.Height};
    };
    // The minimum width of 400 beats the reported 120, while the height has no minimum and shrinks
    // from 480 to 300.
    EXPECT_EQ(report(120, 300), (std::pair<int64_t, int64_t>{400, 300}));
    // Taller than the work area (1040 high): the height is limited and the scrollbar added.
    EXPECT_EQ(report(500, 5000, 15), (std::pair<int64_t, int64_t>{515, 1040}));
    // The user widens the window; a report that changes only the height keeps that width.
    native->SetContentBounds({native->Bounds().X, native->Bounds().Y, 700, 1040});
    // The last fit was 515 by 1040, so only the height counts as changed by the page.
    EXPECT_EQ(report(515, 200), (std::pair<int64_t, int64_t>{700, 200}));
    // Maximised: reports are ignored and the size stays, so the next report after restoring
    // is applied.
    w->Maximize();
    auto maxBounds = native->ContentBounds();
    EXPECT_EQ(report(450, 250), (std::pair{maxBounds.Width, maxBounds.Height}));
    w->Restore();
    // The same numbers as the ignored report; they would be skipped as a repeat if that report had
    // been recorded as the fitted size.
    EXPECT_EQ(report(450, 250), (std::pair<int64_t, int64_t>{450, 250}));
    // Bad reports change nothing, and neither does a page message with them.
    EXPECT_EQ(report(-5, 100), (std::pair<int64_t, int64_t>{450, 250}));
    // This time the values go in through the handler as a page message, with a width that is not a
    // number and a negative height.
    f.Native(w)->Handler()->Message(detail::Of(*w).secret +
                                    R"({"t":"content-size","w":"x","h":-1})");
    EXPECT_EQ(native->ContentBounds().Width, 450);
    // A page zoom change sends the limits divided by the zoom and applies the last report again.
    native->Evaluated.clear();
    detail::Of(*w).domReady = true;
    w->Page()->SetZoomFactor(2);
    f.backend->Drain();
    // The last good report was 450 by 250, and at zoom 2 it needs 900. The bad reports in between
    // must not have replaced it.
    EXPECT_EQ(native->ContentBounds().Width, 900);
    ASSERT_FALSE(native->Evaluated.empty());
    // The minimum width of 400 divided by zoom 2 is 200; limits that were not set stay 0.
    EXPECT_NE(native->Evaluated.back().find(
                  R"("n":"vexo:fit-content","p":{"minWidth":200,"minHeight":0,"maxWidth":0,"maxHeight":0})"),
              std::string::npos)
        << native->Evaluated.back();
  });
}

TEST(FlyoutTest, FlyoutsFollowAnchorsAndSizes) {
  Fixture f;
  f.Run([&] {
    auto parent = NewWindow({.Hidden = true});
    platform::Flyout placement{.Anchor = {100, 100, 20, 20}, .Side = platform::Side::Below, .Gap = 4};
    auto fly = NewFlyout(placement, {.Width = 200, .Height = 150, .Hidden = true, .Parent = parent,
                                     .Panel = true});
    EXPECT_TRUE(fly->IsFlyout());
    EXPECT_FALSE(parent->IsFlyout());
    // Being a flyout takes precedence: IsPanel is false although the Panel option was set.
    EXPECT_FALSE(fly->IsPanel());
    auto native = f.Native(fly);
    // Computes the wanted bounds with the same Place call, so the test checks that anchor, size
    // and work area reach the placement, not the placement's own arithmetic.
    auto expected = [&](platform::Rect anchor, platform::Size size) {
      auto work = platform::WorkAreaFor(anchor, f.backend->Config().Displays);
      return placement.Place(anchor, size, work).Rect;
    };
    fly->SetAnchor({500, 300, 20, 20});
    EXPECT_EQ(native->Bounds(), expected({500, 300, 20, 20}, {200, 150}));
    fly->SetSize(0, -5);
    // Both sides are raised to 1, as neither zero nor a negative size is kept.
    EXPECT_EQ(detail::Of(*fly).flyoutSize, (platform::Size{1, 1}));
    fly->SetContentSize(320, 240);
    EXPECT_EQ(native->Bounds(), expected({500, 300, 20, 20}, {320, 240}));
    // The parent moving places its flyouts again (here, back beside their anchor).
    native->SetBounds({0, 0, 320, 240});
    // The flyout was pushed to 0, 0 behind the window's back, so bounds beside the anchor can only
    // come from the parent's move. Its remembered size is still 320 by 240.
    f.Native(parent)->Handler()->Moved();
    EXPECT_EQ(native->Bounds(), expected({500, 300, 20, 20}, {320, 240}));
    // A flyout with fit-to-content takes its page's size.
    auto fitted = NewFlyout(placement, {.FitContent = true, .Hidden = true});
    detail::fitContentSize(*fitted, 150.2, 80, 0, 0);
    // 150.2 is more than the rounding tolerance above 150 and becomes 151, while 80 stays as it
    // is.
    EXPECT_EQ(detail::Of(*fitted).flyoutSize, (platform::Size{151, 80}));
    // A normal window is no flyout: SetAnchor does nothing.
    auto before = f.Native(parent)->Bounds();
    parent->SetAnchor({1, 2, 3, 4});
    EXPECT_EQ(f.Native(parent)->Bounds(), before);
  });
}

TEST(FlyoutTest, EscapeClosesPanelsAndFlyoutsOnly) {
  Fixture f;
  f.Run([&] {
    auto normal = NewWindow({.Hidden = true});
    auto panel = NewWindow({.Hidden = true, .Panel = true});
    auto fly = NewFlyout({}, {.Hidden = true});
    // Escape posts the close to the loop, so the window is still open until the drain that follows
    // the message.
    auto escape = [&](const std::shared_ptr<Window>& w) {
      f.Native(w)->Handler()->Message(detail::Of(*w).secret + R"({"t":"escape"})");
      f.backend->Drain();
    };
    escape(normal);
    EXPECT_FALSE(normal->IsDestroyed());
    // Escape goes through the normal close, which a listener can prevent. The returned function
    // removes the listener, and the same key then closes the panel.
    auto keep = panel->OnClose([](CloseEvent& ev) { ev.PreventDefault(); });
    escape(panel);
    EXPECT_FALSE(panel->IsDestroyed());
    keep();
    escape(panel);
    EXPECT_TRUE(panel->IsDestroyed());
    escape(fly);
    EXPECT_TRUE(fly->IsDestroyed());
  });
}

}  // namespace
}  // namespace vexo::window
