#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

using WindowTest = WinTest;

TEST_F(WindowTest, CreateShowMoveResizeAndClose) {
  auto [w, h] = open({.Title = "first", .X = 60, .Y = 50, .Width = 400, .Height = 300});
  ASSERT_TRUE(w);
  HWND hwnd = w->hwnd;
  EXPECT_FALSE(w->IsVisible());  // shown by the toolkit when it is ready
  EXPECT_EQ(w->Bounds(), (platform::Rect{60, 50, 400, 300}));
  EXPECT_EQ(w->Title(), "first");

  w->Show();
  EXPECT_TRUE(w->IsVisible());
  h->Calls.clear();
  w->SetBounds({100, 120, 500, 350});
  EXPECT_EQ(w->Bounds(), (platform::Rect{100, 120, 500, 350}));
  EXPECT_EQ(count(h->Calls, "Moved"), 1);
  EXPECT_GE(count(h->Calls, "Resized"), 1);
  // The content surface fills the client area.
  RECT client, surface;
  GetClientRect(hwnd, &client);
  GetClientRect(surfaceOf(*w).hwnd, &surface);
  EXPECT_EQ(surface.right, client.right);
  EXPECT_EQ(surface.bottom, client.bottom);
  auto size = surfaceOf(*w).Size();
  EXPECT_EQ(size.Width, client.right);
  EXPECT_EQ(size.Scale, 1);

  // Content bounds are the client area on the screen.
  w->SetContentBounds({200, 150, 300, 200});
  EXPECT_EQ(w->ContentBounds(), (platform::Rect{200, 150, 300, 200}));

  // The user's close asks first; a refusal keeps the window.
  h->AllowClose = false;
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(count(h->Calls, "ShouldClose"), 1);
  h->AllowClose = true;
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(h->Calls.back(), "Closed");
  EXPECT_TRUE(w->closed());
  EXPECT_EQ(backend->windows.count(hwnd), 0u);
  EXPECT_EQ(backend->surfaces.size(), 0u);
}

TEST_F(WindowTest, CloseDestroysWithoutAsking) {
  auto [w, h] = open();
  HWND hwnd = w->hwnd;
  h->Events.clear();
  w->Close();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(count(h->Calls, "ShouldClose"), 0);
  EXPECT_EQ(count(h->Calls, "Closed"), 1);
  w->Close();  // once closed, nothing more
  EXPECT_EQ(count(h->Calls, "Closed"), 1);
  // No event reaches a closed window's handler.
  EXPECT_FALSE(surfaceOf(*w).send({}));
  EXPECT_TRUE(h->Events.empty());
}

TEST_F(WindowTest, GeometryAt144DPIIsInDIPIncludingLeftOfThePrimaryMonitor) {
  hooks().Dpi = [](HWND) { return 144u; };
  auto [w, h] = open({.X = 20, .Y = 30, .Width = 200, .Height = 100});
  RECT r = screenRect(w->hwnd);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 150);
  w->SetBounds({-101, -33, 100, 100});
  r = screenRect(w->hwnd);
  EXPECT_EQ(r.left, -151);
  EXPECT_EQ(r.top, -49);
  EXPECT_EQ(r.right - r.left, 150);
  // Read back, the same DIP: a saved position on a left or upper monitor stays put.
  EXPECT_EQ(w->Bounds(), (platform::Rect{-101, -33, 100, 100}));
  EXPECT_DOUBLE_EQ(surfaceOf(*w).Size().Scale, 1.5);
}

// A centred window bigger than its screen at a high DPI is fitted into the work area, its title
// bar on the screen, whether the size is the window's or its content's.
TEST_F(WindowTest, ACentredWindowBiggerThanTheScreenFitsItsWorkArea) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  const RECT wa = mi.rcWork;
  for (uint32_t dpi : {144u, 192u})
    for (bool content : {false, true}) {
      SCOPED_TRACE(fmt::format("{} DPI, content size {}", dpi, content));
      hooks().Dpi = [dpi](HWND) { return dpi; };
      auto [w, h] = open({.Width = 1280, .Height = 820, .Center = true, .UseContentSize = content});
      RECT r = screenRect(w->hwnd);
      EXPECT_GE(r.left, wa.left);
      EXPECT_GE(r.top, wa.top);
      EXPECT_LE(r.right, wa.right);
      EXPECT_LE(r.bottom, wa.bottom);
      EXPECT_LE(std::abs((r.left - wa.left) - (wa.right - r.right)), 1);
      w->Close();
    }
}

TEST_F(WindowTest, SizeLimitsInDIP) {
  hooks().Dpi = [](HWND) { return 144u; };
  auto [w, h] = open();
  w->SetMinimumSize({200, 0});
  w->SetMaximumSize({0, 400});
  MINMAXINFO mm{};
  mm.ptMinTrackSize = {11, 12};
  mm.ptMaxTrackSize = {1000, 1000};
  SendMessageW(w->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  // A zero limit is no limit, not the system's default.
  EXPECT_EQ(mm.ptMinTrackSize.x, 300);
  EXPECT_EQ(mm.ptMinTrackSize.y, 0);
  EXPECT_EQ(mm.ptMaxTrackSize.x, 1000);
  EXPECT_EQ(mm.ptMaxTrackSize.y, 600);
}

TEST_F(WindowTest, OpacityAndClickThroughMakeTheWindowLayered) {
  auto [w, h] = open();
  struct Step {
    double opacity;
    bool ignore;
    bool layered;
  };
  for (Step s : {Step{0.5, false, true}, Step{1, true, true}, Step{1, false, false},
                 Step{0.25, true, true}}) {
    w->SetOpacity(s.opacity);
    w->SetIgnoreMouseEvents(s.ignore);
    EXPECT_EQ(w->layered(), s.layered) << s.opacity << " " << s.ignore;
    EXPECT_EQ(w->Opacity(), s.opacity);
  }
}

TEST_F(WindowTest, SizeStatesAndStyles) {
  auto [w, h] = open();
  // A maximize asked for while hidden waits for the show.
  w->Maximize();
  EXPECT_TRUE(w->IsMaximized());
  EXPECT_FALSE(IsZoomed(w->hwnd));
  w->Unmaximize();
  EXPECT_FALSE(w->IsMaximized());
  w->Maximize();
  w->ShowInactive();
  EXPECT_TRUE(IsZoomed(w->hwnd));
  EXPECT_EQ(count(h->Calls, "Maximized"), 1);
  w->Restore();
  EXPECT_FALSE(w->IsMaximized());
  EXPECT_EQ(count(h->Calls, "Unmaximized"), 1);

  w->SetResizable(false);
  EXPECT_FALSE(w->IsResizable());
  w->SetMaximizable(false);
  EXPECT_FALSE(w->IsMaximizable());
  w->TitleBarDoubleClicked();  // no maximize box: nothing
  EXPECT_FALSE(w->IsMaximized());
  w->SetAlwaysOnTop(true);
  EXPECT_TRUE(w->IsAlwaysOnTop());
  w->SetClosable(false);
  EXPECT_FALSE(w->IsClosable());
}

TEST_F(WindowTest, FullScreenIsEnteredOnceAndLeavingRestoresTheFrame) {
  auto [w, h] = open({.X = 30, .Y = 40, .Width = 300, .Height = 200});
  w->Show();
  LONG_PTR style = GetWindowLongPtrW(w->hwnd, GWL_STYLE);
  w->SetFullScreen(true);
  w->SetFullScreen(true);
  EXPECT_EQ(count(h->Calls, "EnteredFullScreen"), 1);
  EXPECT_TRUE(w->IsFullScreen());
  EXPECT_EQ(GetWindowLongPtrW(w->hwnd, GWL_STYLE) & WS_CAPTION, 0);
  w->SetFullScreen(false);
  EXPECT_EQ(count(h->Calls, "LeftFullScreen"), 1);
  EXPECT_EQ(GetWindowLongPtrW(w->hwnd, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME),
            style & (WS_CAPTION | WS_THICKFRAME));
  EXPECT_EQ(w->Bounds(), (platform::Rect{30, 40, 300, 200}));
}

TEST_F(WindowTest, TitlesKeepCharactersOutsideTheBasicPlane) {
  auto [w, h] = open();
  w->SetTitle("notes \xF0\x9F\x93\x9D");
  EXPECT_EQ(w->Title(), "notes \xF0\x9F\x93\x9D");
}

// The system may destroy a modal window without asking it; its parent must work again.
TEST_F(WindowTest, AModalWindowDestroyedBySomeoneElseReenablesItsParent) {
  auto [parent, ph] = open();
  auto [child, ch] = open({.X = 10, .Y = 10, .Width = 100, .Height = 100, .Parent = parent,
                           .Modal = true});
  EXPECT_FALSE(IsWindowEnabled(parent->hwnd));
  DestroyWindow(child->hwnd);
  EXPECT_TRUE(IsWindowEnabled(parent->hwnd));
  EXPECT_EQ(GetWindow(child->hwnd, GW_OWNER), nullptr);  // gone
}

TEST_F(WindowTest, FramelessWindowsAreAllContentAndImmovableOnesStayPut) {
  auto [w, h] = open({.X = 10, .Y = 20, .Width = 200, .Height = 100, .Frameless = true});
  w->SetResizable(false);
  RECT client;
  GetClientRect(w->hwnd, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
  w->SetMovable(false);
  w->SetBounds({300, 300, 250, 120});
  EXPECT_EQ(w->Bounds(), (platform::Rect{10, 20, 250, 120}));
}

// The caption goes as soon as the window is made: the client area is the window less its side
// and bottom borders, the content fills it from its origin, and with the content size asked the
// client is that size. The smallest window is the size creation already gives it, so placing it
// changes nothing and cannot be what takes the caption away.
TEST_F(WindowTest, AHiddenTitleBarWindowIsAllContentBelowItsTopEdge) {
  struct Case {
    int64_t width, height;
    bool contentSize;
  } cases[] = {{500, 300, true},
               {500, 300, false},
               {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.contentSize);
    auto [w, h] = open({.X = 30, .Y = 40, .Width = c.width, .Height = c.height,
                        .UseContentSize = c.contentSize,
                        .TitleBarStyle = platform::TitleBarStyle::Hidden});
    ASSERT_TRUE(w);
    RECT window = screenRect(w->hwnd), client;
    GetClientRect(w->hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(w->hwnd, &origin);
    EXPECT_EQ(origin.y, window.top);
    int side = origin.x - window.left;
    EXPECT_EQ(window.right - window.left, client.right + 2 * side);
    EXPECT_EQ(window.bottom - window.top, client.bottom + side);
    RECT asked = c.contentSize ? client : RECT{0, 0, window.right - window.left,
                                                window.bottom - window.top};
    EXPECT_EQ(asked.right, c.width);
    EXPECT_EQ(asked.bottom, c.height);
    Surface& s = surfaceOf(*w);
    EXPECT_EQ(screenRect(s.hwnd).left, origin.x);
    EXPECT_EQ(screenRect(s.hwnd).top, origin.y);
    EXPECT_EQ(s.Size().Width, client.right);
    EXPECT_EQ(s.Size().Height, client.bottom);
    w->Close();
  }
}

TEST_F(WindowTest, BackdropNames) {
  struct Case {
    const char* name;
    int type;
  };
  for (Case c : {Case{"", 1}, Case{"mica", 2}, Case{"unknown", 2}, Case{"acrylic", 3},
                 Case{"glass-clear", 3}, Case{"tabbed", 4}})
    EXPECT_EQ(Window::backdropFor(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace vexo::windows::detail
