#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

// The layered bar of Windows, also under Wine, unless a test says otherwise.
class CaptionTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    hooks().Wine = false;
  }
};

// lParam of the screen point at the middle of button i of the bar.
LPARAM buttonPoint(HWND bar, int i, int width) {
  RECT r = screenRect(bar);
  int x = r.left + width * i + width / 2, y = (r.top + r.bottom) / 2;
  return MAKELPARAM(x, y);
}

platform::WindowOptions hiddenTitle() {
  platform::WindowOptions o;
  o.TitleBarStyle = platform::TitleBarStyle::Hidden;
  return o;
}

TEST_F(CaptionTest, BarGeometryFollowsTheDPI) {
  struct Case {
    uint32_t dpi;
    int width, height;
  } cases[] = {{96, 138, 32}, {144, 207, 48}};
  for (const auto& c : cases) {
    hooks().Dpi = [d = c.dpi](HWND) { return d; };
    auto [w, h] = open(hiddenTitle());
    ASSERT_TRUE(w && w->caption()) << c.dpi;
    RECT r = screenRect(w->caption()->buttons);
    EXPECT_EQ(r.right - r.left, c.width) << c.dpi;
    EXPECT_EQ(r.bottom - r.top, c.height) << c.dpi;
    // At the top right of the client area.
    RECT client;
    GetClientRect(w->hwnd, &client);
    POINT p{client.right, 0};
    ClientToScreen(w->hwnd, &p);
    EXPECT_EQ(r.right, p.x);
    EXPECT_EQ(r.top, p.y);
    // The content is told in DIP, whatever the DPI.
    EXPECT_EQ(w->TitleBar(), (platform::TitleBar{.Top = 0, .Height = 32, .Left = 0, .Right = 138}));
    w->Close();
  }
}

TEST_F(CaptionTest, HitTestsAndClicksRunTheSystemCommands) {
  auto [w, h] = open(hiddenTitle());
  ASSERT_TRUE(w && w->caption());
  w->Show();
  HWND bar = w->caption()->buttons;
  auto hit = [&](int i) { return SendMessageW(bar, WM_NCHITTEST, 0, buttonPoint(bar, i, 46)); };
  EXPECT_EQ(hit(0), HTMINBUTTON);
  EXPECT_EQ(hit(1), HTMAXBUTTON);
  EXPECT_EQ(hit(2), HTCLOSE);
  EXPECT_EQ(SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(-5, -5)), HTCLIENT);

  auto clickOn = [&](int down, int up) {
    SendMessageW(bar, WM_NCLBUTTONDOWN, hit(down), buttonPoint(bar, down, 46));
    SendMessageW(bar, WM_NCLBUTTONUP, hit(up), buttonPoint(bar, up, 46));
  };
  clickOn(1, 1);
  EXPECT_TRUE(IsZoomed(w->hwnd));
  bar = w->caption()->buttons;
  clickOn(1, 1);  // now a restore
  EXPECT_FALSE(IsZoomed(w->hwnd));
  clickOn(2, 0);  // pressed on close, released on minimize: nothing
  EXPECT_FALSE(IsIconic(w->hwnd));
  EXPECT_EQ(count(h->Calls, "ShouldClose"), 0);
  clickOn(0, 0);
  EXPECT_TRUE(IsIconic(w->hwnd));
  ShowWindow(w->hwnd, SW_RESTORE);
  clickOn(2, 2);
  EXPECT_EQ(count(h->Calls, "ShouldClose"), 1);
  EXPECT_TRUE(w->closed());
}

TEST_F(CaptionTest, MissingBoxesAndHiddenButtons) {
  {
    auto [w, h] = open(hiddenTitle());
    w->SetMaximizable(false);
    // Three buttons stay; maximize is disabled: no hit code, never hot or pressed.
    HWND bar = w->caption()->buttons;
    EXPECT_EQ(SendMessageW(bar, WM_NCHITTEST, 0, buttonPoint(bar, 1, 46)), HTCLIENT);
    SendMessageW(bar, WM_NCMOUSEMOVE, HTCLIENT, buttonPoint(bar, 1, 46));
    EXPECT_EQ(w->caption()->hot, -1);
    auto [bg, fg] = w->caption()->colors(1, true, true);
    EXPECT_EQ(fg[3], 92);
    w->SetMinimizable(false);
    EXPECT_EQ(w->TitleBar().Right, 46);
    EXPECT_EQ(screenRect(w->caption()->buttons).right - screenRect(w->caption()->buttons).left,
              46);
    EXPECT_GE(count(h->Calls, "TitleBarChanged"), 2);
  }
  {
    auto o = hiddenTitle();
    o.HideWindowButtons = true;
    auto [w, h] = open(o);
    w->Show();
    EXPECT_EQ(w->TitleBar(), platform::TitleBar{});
    EXPECT_FALSE(IsWindowVisible(w->caption()->buttons));
    // The top edge spans the whole width: its right end is the top-right corner.
    HWND edge = w->topEdge();
    ASSERT_TRUE(edge);
    RECT e = screenRect(edge), c;
    GetClientRect(w->hwnd, &c);
    EXPECT_EQ(e.right - e.left, c.right);
    EXPECT_EQ(SendMessageW(edge, WM_NCHITTEST, 0, MAKELPARAM(e.right - 2, e.top)), HTTOPRIGHT);
    EXPECT_EQ(SendMessageW(edge, WM_NCHITTEST, 0, MAKELPARAM(e.left + 2, e.top)), HTTOPLEFT);
    EXPECT_EQ(SendMessageW(edge, WM_NCHITTEST, 0, MAKELPARAM(e.left + 100, e.top)), HTTOP);
  }
}

TEST_F(CaptionTest, TopEdgeLeavesRoomForTheButtonsAndHidesInFullScreen) {
  auto [w, h] = open(hiddenTitle());
  w->Show();
  HWND edge = w->topEdge();
  ASSERT_TRUE(edge);
  RECT e = screenRect(edge), c;
  GetClientRect(w->hwnd, &c);
  EXPECT_EQ(e.right - e.left, c.right - 138);
  // Next to the buttons the edge is plain top, not the corner.
  EXPECT_EQ(SendMessageW(edge, WM_NCHITTEST, 0, MAKELPARAM(e.right - 2, e.top)), HTTOP);
  w->SetFullScreen(true);
  EXPECT_FALSE(IsWindowVisible(edge));
  EXPECT_FALSE(IsWindowVisible(w->caption()->buttons));
  EXPECT_EQ(w->TitleBar(), platform::TitleBar{});
  w->SetFullScreen(false);
  EXPECT_TRUE(IsWindowVisible(edge));
}

// Without an icon font (Wine has none, nor have older systems) the glyphs are drawn as lines.
// The pixels are read back as the bar hands them to the system: Wine shows no layered child
// window on the screen. Points in button pixels at 96 DPI: the 10-pixel glyph box spans
// columns 18–27 and rows 11–20 of a 46 × 32 button.
TEST_F(CaptionTest, PresentedGlyphsWithoutTheIconFont) {
  hooks().NoIconFonts = true;
  hooks().Dpi = [](HWND) { return 96u; };
  std::vector<uint32_t> shown;
  SIZE shownSize{};
  hooks().UpdateLayeredWindow = [&](HWND hwnd, HDC dst, POINT* at, SIZE* size, HDC src,
                                    POINT* from, COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
    DIBSECTION dib{};
    auto bmp = static_cast<HBITMAP>(GetCurrentObject(src, OBJ_BITMAP));
    if (size && GetObjectW(bmp, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits) {
      auto* px = static_cast<const uint32_t*>(dib.dsBm.bmBits);
      shown.assign(px, px + static_cast<size_t>(size->cx) * size->cy);
      shownSize = *size;
    }
    return ::UpdateLayeredWindow(hwnd, dst, at, size, src, from, key, blend, flags);
  };
  auto [w, h] = open(hiddenTitle());
  ASSERT_TRUE(w && w->caption());
  w->Show();
  ASSERT_TRUE(pump([&] { return !shown.empty(); }));
  ASSERT_EQ(shownSize.cx, 138);
  ASSERT_EQ(shownSize.cy, 32);
  struct Point {
    int button, x, y;
    bool ink;
  } points[] = {
      {0, 22, 16, true},  {0, 18, 16, true},  {0, 27, 16, true},   // the line
      {0, 22, 13, false}, {0, 22, 19, false}, {0, 15, 16, false},
      {1, 18, 15, true},  {1, 27, 15, true},  {1, 22, 11, true},  {1, 22, 20, true},  // the box
      {1, 22, 15, false}, {1, 15, 15, false},
      {2, 18, 11, true},  {2, 27, 11, true},  {2, 22, 15, true},  {2, 18, 20, true},  // the cross
      {2, 20, 11, false}, {2, 22, 12, false}, {2, 15, 15, false},
  };
  auto alphaAt = [&](const Point& p) {
    return shown[static_cast<size_t>(p.y) * 138 + 46 * p.button + p.x] >> 24;
  };
  // Ink is the glyph's alpha (114 on an inactive window), elsewhere the background's 1.
  for (const auto& p : points)
    EXPECT_EQ(alphaAt(p) >= 100, p.ink) << "button " << p.button << " at " << p.x << "," << p.y
                                        << ": alpha " << alphaAt(p);

  // Maximized, the box becomes the restore glyph: a smaller box in front and the corner of the
  // one behind it.
  shown.clear();
  w->Maximize();
  ASSERT_TRUE(pump([&] { return !shown.empty() && shownSize.cx == 138; }));
  const Point restore[] = {{1, 18, 15, true}, {1, 25, 15, true}, {1, 27, 11, true},
                           {1, 20, 11, true}, {1, 27, 19, false}, {1, 22, 15, false}};
  for (const auto& p : restore)
    EXPECT_EQ(alphaAt(p) >= 100, p.ink) << "restore at " << p.x << "," << p.y << ": alpha "
                                        << alphaAt(p);
}

// Under Wine the buttons are a plain child of their window drawn over what the content shows
// there: the content's colour around the glyphs, which contrast with it, in either theme.
TEST_F(CaptionTest, UnderWineTheButtonsAreDrawnOverTheContent) {
  hooks().Wine = true;
  hooks().NoIconFonts = true;  // stroked glyphs, whose pixels are known
  hooks().Dpi = [](HWND) { return 96u; };
  auto at = [](HWND bar, int button, int x, int y) {
    POINT p{46 * button + x, y};
    ClientToScreen(bar, &p);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
  };
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    backend->setThemeSource(dark ? platform::ThemeSource::Dark : platform::ThemeSource::Light);
    auto [w, h] = open(hiddenTitle());
    ASSERT_TRUE(w && w->caption());
    w->Show();
    HWND bar = w->caption()->buttons;
    EXPECT_FALSE(GetWindowLongPtrW(bar, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(GetParent(bar), w->hwnd);
    RECT c;
    GetClientRect(w->hwnd, &c);
    const uint8_t v = dark ? 32 : 240;
    std::vector<uint8_t> px(static_cast<size_t>(c.right) * c.bottom * 4, v);
    surfaceOf(*w).PresentPixels(px, c.right * 4, c.right, c.bottom);
    drain();
    // Beside the minimize line and the cross; the empty background's alpha of 1 (which takes
    // the mouse on Windows) may darken it by a step.
    for (COLORREF beside : {at(bar, 0, 15, 16), at(bar, 2, 15, 15)}) {
      EXPECT_LE(std::abs(GetRValue(beside) - v), 1) << GetRValue(beside);
      EXPECT_EQ(GetRValue(beside), GetBValue(beside));
    }
    for (auto [button, x, y] : {std::array{0, 22, 16}, std::array{2, 22, 15}}) {
      int glyph = GetRValue(at(bar, button, x, y));
      EXPECT_GE(std::abs(glyph - v), 60) << "button " << button << ": " << glyph;
    }
    w->Close();
  }
}

TEST(CaptionColorTest, GlyphOverBackground) {
  struct Case {
    std::array<int, 4> glyph;
    int k;
    std::array<int, 4> bg;
    uint32_t px;
  } cases[] = {
      {{255, 255, 255, 255}, 255, {0, 0, 0, 1}, 0xFFFFFFFF},
      {{255, 255, 255, 255}, 0, {0, 0, 0, 1}, 0x01000000},  // takes the mouse where empty
      {{0, 0, 0, 228}, 255, {0, 0, 0, 1}, 0xE4000000},
      {{255, 255, 255, 255}, 0, {0xC4, 0x2B, 0x1C, 255}, 0xFFC42B1C},
      {{255, 255, 255, 255}, 128, {0xC4, 0x2B, 0x1C, 204}, 0xE5CD918B},
  };
  for (const auto& c : cases) EXPECT_EQ(over(c.glyph, c.k, c.bg), c.px) << c.k;
}

TEST_F(CaptionTest, TheContentsMaximizeButtonAnswersAsTheSystemsAndPassesTheMouseOn) {
  using platform::SurfaceEventKind;
  hooks().Dpi = [](HWND) { return 144u; };
  auto [w, h] = open(hiddenTitle());
  ASSERT_TRUE(w && w->caption());
  w->Show();
  auto& surface = static_cast<platform::MaximizeButtonSurface&>(surfaceOf(*w));
  surface.SetMaximizeButton({});  // nothing reported: no snap window
  EXPECT_EQ(w->caption()->snap, nullptr);
  surface.SetMaximizeButton({.X = 100.5, .Y = 3, .W = 30, .H = 27});
  HWND snap = w->caption()->snap;
  ASSERT_TRUE(snap);
  // Pixel edges round half away from zero: 150.75, 4.5, 195.75, 45.
  RECT r = screenRect(snap);
  POINT o{0, 0};
  ClientToScreen(w->hwnd, &o);
  EXPECT_EQ(r.left - o.x, 151);
  EXPECT_EQ(r.top - o.y, 5);
  EXPECT_EQ(r.right - o.x, 196);
  EXPECT_EQ(r.bottom - o.y, 45);
  EXPECT_TRUE(IsWindowVisible(snap));

  LPARAM at = MAKELPARAM(r.left + 10, r.top + 10);
  EXPECT_EQ(SendMessageW(snap, WM_NCHITTEST, 0, at), HTMAXBUTTON);
  h->Events.clear();
  SendMessageW(snap, WM_NCLBUTTONDOWN, HTMAXBUTTON, at);
  SendMessageW(snap, WM_NCLBUTTONUP, HTMAXBUTTON, at);
  SendMessageW(snap, WM_NCLBUTTONUP, HTMAXBUTTON, at);  // no press under way: nothing
  auto downs = ofKind(h->Events, SurfaceEventKind::PointerDown);
  auto ups = ofKind(h->Events, SurfaceEventKind::PointerUp);
  ASSERT_EQ(downs.size(), 1u);
  ASSERT_EQ(ups.size(), 1u);
  // In the content's own coordinates (DIP), with the left button.
  EXPECT_NEAR(downs[0].X, 161 / 1.5, 1);
  EXPECT_NEAR(downs[0].Y, 15 / 1.5, 1);
  EXPECT_EQ(downs[0].Button, 0);
  EXPECT_FALSE(IsZoomed(w->hwnd));  // the content decides what its button does

  w->SetMaximizable(false);
  surface.SetMaximizeButton({.X = 100, .Y = 3, .W = 30, .H = 27});
  EXPECT_FALSE(IsWindowVisible(snap));
  w->Close();
}

}  // namespace
}  // namespace vexo::windows::detail
