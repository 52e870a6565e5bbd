/*
 * Drives real surface windows on the desktop and checks the events their handler records and the
 * pixels that reach the screen. A test opens a window through the fixture, takes its surface, and
 * then sends messages to it, injects system input or calls its frame methods. Sent messages are
 * finished when the call returns, so their events can be checked at once, while injected input and
 * posted frames pass through the queue and need pump() or drain() first. The event list lives as
 * long as the test, so it is cleared before a step whose events are counted. Pixel and input
 * checks need a desktop where nothing covers the window.
 */
#include <cmath>

#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

using platform::SurfaceEventKind;
using SurfaceTest = WinTest;

// The colour at a client point, read back from the window's pixels on the screen.
COLORREF screenPixel(HWND hwnd, int x, int y) {
  // Reads the screen's DC, not the window's, so the result is what the user would see. A window
  // lying over the point would give its own colour.
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return c;
}

TEST_F(SurfaceTest, ASoftwareFrameDrawnThroughGDIShowsInTheWindow) {
  auto [w, h] = open({.X = 50, .Y = 60, .Width = 200, .Height = 120, .UseContentSize = true});
  w->Show();
  auto& s = surfaceOf(*w);
  EXPECT_EQ(s.Size().Width, 200);
  EXPECT_EQ(s.Size().Height, 120);
  // Left half red, right half blue, rows padded beyond the width.
  const int64_t width = 200, height = 120, stride = width * 4 + 16;
  // Each row takes 816 bytes, 800 of pixels and 16 of padding, which makes 97,920 bytes for 120
  // rows.
  std::vector<uint8_t> px(static_cast<size_t>(stride * height), 0);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      uint8_t* p = &px[static_cast<size_t>(y * stride + x * 4)];
      if (x < width / 2) p[2] = 255;  // BGRA
      else p[0] = 255;
      p[3] = 255;
    }
  // Ignored: empty frames and short buffers.
  s.PresentPixels(px, stride, 0, height);
  // One byte less than stride * height is enough to have the whole frame refused, and pixels()
  // staying false shows that neither call took effect.
  s.PresentPixels(std::span(px).first(px.size() - 1), stride, width, height);
  EXPECT_FALSE(s.pixels());
  s.PresentPixels(px, stride, width, height);
  EXPECT_TRUE(s.pixels());
  drain();
  // Column 99 is the last red one and column 100 the first blue one, so a picture shifted by a
  // single column fails one of the two checks at the edge.
  EXPECT_EQ(screenPixel(s.hwnd, 10, 10), RGB(255, 0, 0));
  EXPECT_EQ(screenPixel(s.hwnd, 150, 100), RGB(0, 0, 255));
  EXPECT_EQ(screenPixel(s.hwnd, 99, 119), RGB(255, 0, 0));
  EXPECT_EQ(screenPixel(s.hwnd, 100, 0), RGB(0, 0, 255));
}

// Uncovered, the window asks the content for a frame; when the content has nothing new, the
// last frame shows again instead of what the system left there.
TEST_F(SurfaceTest, PaintWithoutANewFrameShowsTheLastOneAgain) {
  auto [w, h] = open({.X = 50, .Y = 60, .Width = 200, .Height = 120, .UseContentSize = true});
  w->Show();
  auto& s = surfaceOf(*w);
  std::vector<uint8_t> px(200 * 120 * 4, 0);
  for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = 200, px[i + 3] = 255;  // green
  s.PresentPixels(px, 200 * 4, 200, 120);
  drain();
  ASSERT_EQ(screenPixel(s.hwnd, 10, 10), RGB(0, 200, 0));
  // What a window that covered it leaves behind.
  HDC dc = GetDC(s.hwnd);
  RECT all{0, 0, 200, 120};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(s.hwnd, dc);
  drain();
  // Proves that the black fill reached the screen. Without it the last checks could pass on green
  // pixels that never went away.
  ASSERT_EQ(screenPixel(s.hwnd, 10, 10), RGB(0, 0, 0));
  h->Events.clear();
  // The paint runs inside this call, so the Frame event is there without pumping. The content
  // presents nothing in answer, which leaves it to WM_PAINT to blit the kept frame.
  RedrawWindow(s.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(ofKind(h->Events, SurfaceEventKind::Frame).size(), 1u);
  drain();
  EXPECT_EQ(screenPixel(s.hwnd, 10, 10), RGB(0, 200, 0));
  EXPECT_EQ(screenPixel(s.hwnd, 199, 119), RGB(0, 200, 0));
}

TEST_F(SurfaceTest, FramesForHiddenAndShownWindows) {
  auto [w, h] = open();
  auto& s = surfaceOf(*w);
  h->Events.clear();
  // Drawn before the window is shown, unpaced.
  s.RequestFrame();
  s.RequestFrame();
  ASSERT_TRUE(pump([&] { return !ofKind(h->Events, SurfaceEventKind::Frame).empty(); }));
  drain();
  auto frames = ofKind(h->Events, SurfaceEventKind::Frame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0].Paced);
  s.FirstFrame();

  w->Show();
  drain();
  h->Events.clear();
  s.RequestFrame();
  ASSERT_TRUE(pump([&] { return !ofKind(h->Events, SurfaceEventKind::Frame).empty(); }));
  // This frame comes from an ordinary WM_PAINT, which is paced; FrameNow() below runs the same
  // paint with now_ set, and so it is not.
  EXPECT_TRUE(ofKind(h->Events, SurfaceEventKind::Frame)[0].Paced);
  h->Events.clear();
  s.FrameNow();  // delivered before it returns
  frames = ofKind(h->Events, SurfaceEventKind::Frame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0].Paced);
}

void sendMouse(DWORD flags, DWORD data = 0) {
  // For the wheel, data is the distance turned; button events leave it at 0.
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  in.mi.mouseData = data;
  SendInput(1, &in, sizeof in);
}

void typeUnits(std::u16string_view units) {
  for (char16_t u : units) {
    // Each UTF-16 unit goes in as its own key down and up with no virtual key, so a character
    // outside the basic plane takes two such pairs, one for each surrogate.
    INPUT in[2]{};
    for (int i = 0; i < 2; ++i) {
      in[i].type = INPUT_KEYBOARD;
      in[i].ki.wScan = u;
      in[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
    }
    SendInput(2, in, sizeof in[0]);
  }
}

void pressKey(WORD vk) {
  // Down and up go in with one call, so no other input can come between them.
  INPUT in[2]{};
  for (int i = 0; i < 2; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = vk;
    in[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(2, in, sizeof in[0]);
}

TEST_F(SurfaceTest, InjectedInputArrivesAsSurfaceEvents) {
  // Faking 192 DPI makes one DIP two pixels, so a mix-up of the two units shows in the
  // coordinates.
  hooks().Dpi = [](HWND) { return 192u; };
  auto [w, h] = open({.X = 100, .Y = 100, .Width = 300, .Height = 200});
  auto& s = surfaceOf(*w);
  w->Show();
  drain();
  h->Events.clear();
  // In physical client pixels; the events should report half of it, 30 and 20.
  POINT p{60, 40};
  ClientToScreen(s.hwnd, &p);
  SetCursorPos(p.x, p.y);

  // Filters the list anew on each call, so pump() sees events that arrive while it waits.
  auto downs = [&] { return ofKind(h->Events, SurfaceEventKind::PointerDown); };
  // Down and up flags in one input make a full click. The two left clicks follow at once at the
  // same point, well within the double-click time and area.
  for (DWORD b : {MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP,
                  MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP})
    sendMouse(b);
  ASSERT_TRUE(pump([&] { return downs().size() == 3; }));
  auto d = downs();
  EXPECT_EQ(d[0].Clicks, 1);
  EXPECT_EQ(d[1].Clicks, 2);
  EXPECT_EQ(d[2].Clicks, 1);  // another button restarts the series
  EXPECT_EQ(d[2].Button, 1);
  EXPECT_DOUBLE_EQ(d[0].X, 30);  // DIP at 192 DPI
  EXPECT_DOUBLE_EQ(d[0].Y, 20);
  ASSERT_TRUE(pump([&] { return ofKind(h->Events, SurfaceEventKind::PointerUp).size() == 3; }));

  // One notch away from the user scrolls up by three lines of 33 DIP.
  sendMouse(MOUSEEVENTF_WHEEL, WHEEL_DELTA);
  ASSERT_TRUE(pump([&] { return !ofKind(h->Events, SurfaceEventKind::Scroll).empty(); }));
  auto wheel = ofKind(h->Events, SurfaceEventKind::Scroll)[0];
  // With the usual 3 lines this is -99. Using wheelLines() keeps the test independent of the
  // machine's mouse settings.
  EXPECT_DOUBLE_EQ(wheel.DY, -33.0 * static_cast<double>(wheelLines()));
  EXPECT_EQ(wheel.DX, 0);
  EXPECT_FALSE(wheel.Precise);
  // The pointer hasn't moved, so 30 again shows that the wheel's screen coordinates were converted
  // to client ones before scaling.
  EXPECT_DOUBLE_EQ(wheel.X, 30);

  // Typed text, a character outside the basic plane among it, and a key.
  typeUnits(u"h\u00e9\U0001F600");
  pressKey(VK_LEFT);
  auto texts = [&] {
    std::string all;
    // The bar after each event shows where one ends: the emoji must come as one event with its
    // four UTF-8 bytes, not as two surrogate halves.
    for (auto& e : ofKind(h->Events, SurfaceEventKind::Text)) all += e.Text + "|";
    return all;
  };
  // The arrow key was injected last, so its KeyUp means that the typed units before it have been
  // taken from the queue.
  ASSERT_TRUE(pump([&] { return ofKind(h->Events, SurfaceEventKind::KeyUp).size() >= 1 &&
                                texts() == "h|\xC3\xA9|\xF0\x9F\x98\x80|"; }))
      << texts();
  auto keys = ofKind(h->Events, SurfaceEventKind::KeyDown);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back().Key, platform::Key::Left);  // typed characters give no key events
  EXPECT_EQ(keys.size(), 1u);
}

TEST_F(SurfaceTest, WheelPinchAndPrecision) {
  auto [w, h] = open();
  auto& s = surfaceOf(*w);
  POINT origin{0, 0};
  ClientToScreen(s.hwnd, &origin);
  auto at = [&](int x, int y) {
    // Wheel messages carry screen coordinates, so the client point is moved by the window's origin
    // and the surface has to undo that.
    return static_cast<LPARAM>(MAKELONG(origin.x + x, origin.y + y));
  };
  struct Case {
    UINT msg;
    int delta;
    WORD keys;
    SurfaceEventKind kind;
    double dx, dy, scale;
    bool precise;
  };
  double lines = static_cast<double>(wheelLines());
  // The delta of -60 is half a notch towards the user: -0.5 * lines * 33, negated, is 16.5 *
  // lines, and precise because it isn't a multiple of 120. With Ctrl, half a notch pinches by
  // 2^(1/6), but a whole notch or the horizontal wheel still scrolls.
  for (Case c : {Case{WM_MOUSEWHEEL, 120, 0, SurfaceEventKind::Scroll, 0, -33 * lines, 0, false},
                 Case{WM_MOUSEHWHEEL, 120, 0, SurfaceEventKind::Scroll, 33 * lines, 0, 0, false},
                 Case{WM_MOUSEWHEEL, -60, 0, SurfaceEventKind::Scroll, 0, 16.5 * lines, 0, true},
                 Case{WM_MOUSEWHEEL, 60, MK_CONTROL, SurfaceEventKind::Pinch, 0, 0,
                      std::pow(2.0, 1.0 / 6), false},
                 Case{WM_MOUSEWHEEL, 120, MK_CONTROL, SurfaceEventKind::Scroll, 0, -33 * lines, 0, false},
                 Case{WM_MOUSEHWHEEL, 60, MK_CONTROL, SurfaceEventKind::Scroll, 16.5 * lines, 0, 0, true}}) {
    h->Events.clear();
    SendMessageW(s.hwnd, c.msg, MAKEWPARAM(c.keys, static_cast<WORD>(c.delta)), at(5, 7));
    // SendMessageW returns after the surface has handled the message, so exactly one event must be
    // there already.
    ASSERT_EQ(h->Events.size(), 1u);
    const auto& e = h->Events[0];
    EXPECT_EQ(e.Kind, c.kind) << c.delta;
    EXPECT_DOUBLE_EQ(e.DX, c.dx) << c.delta;
    EXPECT_DOUBLE_EQ(e.DY, c.dy) << c.delta;
    // The surface gets the scale through exp and log and the test through pow, so the last bits
    // may differ.
    EXPECT_NEAR(e.Scale, c.scale, 1e-12) << c.delta;
    EXPECT_EQ(e.Precise, c.precise) << c.delta;
    EXPECT_DOUBLE_EQ(e.X, 5);
    EXPECT_DOUBLE_EQ(e.Y, 7);
  }
}

TEST_F(SurfaceTest, ExtraButtonsAndAppCommandsAreBackAndForwardKeys) {
  auto [w, h] = open();
  HWND s = surfaceOf(*w).hwnd;
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    platform::Key key;  // None: not handled
  };
  // Pressing an extra button gives no event; the key pair comes with the release. The mouse flag
  // sits in the device bits that GET_APPCOMMAND_LPARAM masks off, so the command still matches.
  for (Case c : {Case{WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 0, platform::Key::BrowserBack},
                 Case{WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), 0, platform::Key::BrowserForward},
                 Case{WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0, platform::Key::None},
                 Case{WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_BROWSER_BACKWARD | FAPPCOMMAND_MOUSE),
                      platform::Key::BrowserBack},
                 Case{WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_BROWSER_FORWARD),
                      platform::Key::BrowserForward},
                 Case{WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_VOLUME_UP), platform::Key::None}}) {
    h->Events.clear();
    SendMessageW(s, c.msg, c.wp, c.lp);
    if (c.key == platform::Key::None) {
      EXPECT_TRUE(h->Events.empty()) << c.msg;
      continue;
    }
    ASSERT_EQ(h->Events.size(), 2u) << c.msg;
    EXPECT_EQ(h->Events[0].Kind, SurfaceEventKind::KeyDown);
    EXPECT_EQ(h->Events[1].Kind, SurfaceEventKind::KeyUp);
    EXPECT_EQ(h->Events[0].Key, c.key);
  }
  h->Events.clear();
  // Sent directly, these leave the real focus and pointer alone and test only how messages map to
  // events.
  SendMessageW(s, WM_SETFOCUS, 0, 0);
  SendMessageW(s, WM_KILLFOCUS, 0, 0);
  SendMessageW(s, WM_MOUSELEAVE, 0, 0);
  ASSERT_EQ(h->Events.size(), 3u);
  EXPECT_EQ(h->Events[0].Kind, SurfaceEventKind::FocusIn);
  EXPECT_EQ(h->Events[1].Kind, SurfaceEventKind::FocusOut);
  EXPECT_EQ(h->Events[2].Kind, SurfaceEventKind::PointerLeave);
}

TEST_F(SurfaceTest, BackgroundBrushOnlyForOpaqueColours) {
  auto [w, h] = open();
  auto& s = surfaceOf(*w);
  s.SetBackground({10, 20, 30, 255});
  HBRUSH first = s.bgBrush();
  ASSERT_NE(first, nullptr);
  s.SetBackground({10, 20, 30, 255});
  // Setting the same opaque colour again keeps the brush, while an alpha below 255 leaves none.
  EXPECT_EQ(s.bgBrush(), first);
  s.SetBackground({10, 20, 30, 128});
  EXPECT_EQ(s.bgBrush(), nullptr);
}

TEST_F(SurfaceTest, CursorCodes) {
  EXPECT_EQ(cursorHandle(22), nullptr);  // hidden
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  // Code 0 is the arrow's own place in the table. The others lie past its last entry, 18, on both
  // sides of the hidden code 22.
  for (platform::Cursor c : {0, 19, 20, 21, 23, 200}) EXPECT_EQ(cursorHandle(c), arrow) << int(c);
  EXPECT_EQ(cursorHandle(2), LoadCursorW(nullptr, IDC_IBEAM));
  EXPECT_EQ(cursorHandle(16), LoadCursorW(nullptr, IDC_SIZEWE));
}

}  // namespace
}  // namespace vexo::windows::detail
