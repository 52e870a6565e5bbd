// Caption buttons drawn by the back end for windows with a hidden title bar, and the invisible
// top edge that gives frameless windows their top resize border.
#include <algorithm>
#include <cmath>

#include "vexo/base/log.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

// Draws the window buttons into a child window and turns clicks on them into system commands.
// Further children lie over the top edge and over a maximize button drawn by the content, so that
// the system's hit tests get an answer there. wndProc finds these children through the back end's
// captions and topEdges tables, which hold raw pointers. Mouse messages change the hot and pressed
// indices and repaint; paint makes a coverage mask, colours it and delivers it through a
// compositor, a layered window or plain drawing. Layout has to run again when size, style or
// full-screen state changes.
constexpr DWORD childStyle = WS_CHILD | WS_CLIPSIBLINGS;
// Indexed by button kind, as hitCodes is, so both must keep the order minimize, maximize, close.
constexpr wchar_t glyphs[] = {0xE921, 0xE922, 0xE8BB};
constexpr wchar_t restoreGlyph = 0xE923;
constexpr int hitCodes[] = {HTMINBUTTON, HTMAXBUTTON, HTCLOSE};

// The casts keep the sign: on a monitor left of the primary one, x can be -10, which arrives as
// 0xFFF6 and would otherwise read as 65526.
POINT pointOf(LPARAM lp) {
  return {static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
}

// The child starts hidden and with no size; the layout methods place and show it.
HWND newChild(HWND parent, DWORD ex) {
  return CreateWindowExW(ex, L"VexoCaption", L"", childStyle, 0, 0, 0, 0, parent, nullptr,
                         instance(), nullptr);
}

}  // namespace

// ===== Bitmaps and fonts =====

Bitmap::~Bitmap() {
  // A bitmap cannot be deleted while it is selected into a context, so the old object goes back
  // first. The null tests cover a bitmap that was only partly built.
  if (dc && old) SelectObject(dc, old);
  if (dc) DeleteDC(dc);
  if (bmp) DeleteObject(bmp);
}

std::unique_ptr<Bitmap> newBitmap(HDC ref, int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height puts the top row first, so pixel (x, y) is px[y * w + x]; 32-bit rows need
  // no padding.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  auto b = std::make_unique<Bitmap>();
  void* bits = nullptr;
  b->bmp = CreateDIBSection(ref, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!b->bmp || !bits) return nullptr;
  b->px = static_cast<uint32_t*>(bits);
  b->dc = CreateCompatibleDC(ref);
  if (!b->dc) return nullptr;
  b->old = SelectObject(b->dc, b->bmp);
  return b;
}

// A negative height asks for character height instead of cell height. Antialiased quality keeps
// the glyph edges grey, not coloured, which lets paint read a single channel as coverage.
HFONT createFont(int height, const wchar_t* face) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face);
}

// CreateFontW gives a substitute for a missing face instead of failing, so the name of the face
// really selected is compared.
bool fontFace(HFONT font, const wchar_t* face) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t got[64] = {};
  GetTextFaceW(dc, 64, got);
  SelectObject(dc, old);
  DeleteDC(dc);
  return lstrcmpiW(got, face) == 0;
}

// The cache owns the fonts, so callers must not delete them. A null font is cached too, which
// spares a new search at each paint. The flag tells whether the Fluent face was found and later
// picks the red of the close button.
std::pair<HFONT, bool> Backend::captionFace(uint32_t dpi) {
  if (auto it = captionFonts.find(dpi); it != captionFonts.end()) return it->second;
  if (hooks().NoIconFonts) return captionFonts[dpi] = {nullptr, false};
  // At 144 DPI, 10 DIP are 15 pixels, so the height passed is -15.
  int h = -static_cast<int>(toPx(10, dpi));
  HFONT f = createFont(h, L"Segoe Fluent Icons");
  bool fluent = f && fontFace(f, L"Segoe Fluent Icons");
  if (!fluent) {
    if (f) DeleteObject(f);
    f = createFont(h, L"Segoe MDL2 Assets");
    // A substitute has none of the icon code points: the glyphs are drawn as lines instead.
    if (f && !fontFace(f, L"Segoe MDL2 Assets")) {
      DeleteObject(f);
      f = nullptr;
    }
  }
  return captionFonts[dpi] = {f, fluent};
}

void strokeCaptionGlyph(uint32_t* px, int stride, const RECT& cell, int kind, bool restore,
                        uint32_t dpi) {
  // The icon font's shapes: a 10-DIP square box, 1-DIP strokes.
  const double s = dpi / 96.0;
  const double size = std::round(10 * s);
  // Whole pixels, at least one: 120 DPI gives a scale of 1.25 and a stroke of 1, 144 DPI gives 1.5
  // and a stroke of 2.
  const double stroke = std::max(1.0, std::round(s));
  // Edges on pixel centres for odd strokes and on pixel edges for even ones stay sharp.
  const double snap = std::fmod(stroke, 2) / 2;
  const double l = std::round((cell.left + cell.right - size) / 2) + snap;
  const double t = std::round((cell.top + cell.bottom - size) / 2) + snap;
  // At 96 DPI in a cell from 0 to 46, l is 18.5 and r is 27.5: the one-pixel strokes fill columns
  // 18 and 27, and the box is exactly 10 pixels wide.
  const double r = l + size - (snap ? 1 : 0), b = t + size - (snap ? 1 : 0);
  struct Line {
    double x0, y0, x1, y1;
  };
  std::vector<Line> lines;
  auto box = [&](double x0, double y0, double x1, double y1) {
    lines.insert(lines.end(),
                 {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}});
  };
  // Taking snap off before rounding and adding it afterwards keeps the line on the same pixel grid
  // as the box.
  const double cy = std::round((t + b) / 2 - snap) + snap;
  switch (kind) {
    case MinimizeButton:
      lines.push_back({l, cy, r, cy});
      break;
    case MaximizeButton:
      if (!restore) {
        box(l, t, r, b);
        break;
      }
      {
        // A front box and the corner of the one behind it.
        const double o = std::round(2 * s);
        box(l, t + o, r - o, b);
        lines.insert(lines.end(), {{l + o, t + o, l + o, t}, {l + o, t, r, t}, {r, t, r, b - o},
                                   {r, b - o, r - o, b - o}});
      }
      break;
    default:
      lines.insert(lines.end(), {{l, t, r, b}, {r, t, l, b}});
  }
  // Coverage from the distance to the nearest line: the stroke's half width plus half a pixel
  // of soft edge.
  const double half = stroke / 2;
  // Clipped to the top, the left and the stride only. The buffer's height is not known here, so
  // the caller must keep cell.bottom within it.
  for (int y = std::max<int>(cell.top, 0); y < cell.bottom; ++y)
    for (int x = std::max<int>(cell.left, 0); x < std::min<int>(cell.right, stride); ++x) {
      const double px0 = x + 0.5, py0 = y + 0.5;
      double d = 1e9;
      for (const Line& ln : lines) {
        double dx = ln.x1 - ln.x0, dy = ln.y1 - ln.y0, len2 = dx * dx + dy * dy;
        double k = len2 > 0 ? ((px0 - ln.x0) * dx + (py0 - ln.y0) * dy) / len2 : 0;
        // Limits the nearest point to the segment; otherwise strokes would run on past their ends.
        k = std::clamp(k, 0.0, 1.0);
        d = std::min(d, std::hypot(px0 - (ln.x0 + k * dx), py0 - (ln.y0 + k * dy)));
      }
      // For a one-pixel stroke, a distance of 0 gives full coverage, 0.5 gives half and 1 gives
      // none.
      double c = std::clamp(half + 0.5 - d, 0.0, 1.0);
      auto v = static_cast<uint32_t>(std::lround(c * 255));
      uint32_t& out = px[static_cast<size_t>(y) * stride + x];
      // The maximum keeps what the mask already holds, and the product copies the byte into three
      // channels: 0x80 becomes 0x808080, as white text on black would leave it.
      out = std::max(out & 0xFF, v) * 0x010101u;
    }
}

// Lays a glyph colour with coverage k over a background and returns premultiplied ARGB, the form
// layered windows need. With k = 0 over white of alpha 26 the result is 0x1A1A1A1A; with k = 255
// and an opaque white glyph it is 0xFFFFFFFF.
uint32_t over(const std::array<int, 4>& g, int k, const std::array<int, 4>& bg) {
  int e = k * g[3] / 255;
  int m = (255 - e) * bg[3] / 255;
  auto ch = [&](int i) { return static_cast<uint32_t>((e * g[i] + m * bg[i]) / 255); };
  return static_cast<uint32_t>(e + m) << 24 | ch(0) << 16 | ch(1) << 8 | ch(2);
}

// ===== Caption bar =====

std::vector<int> Window::shownButtons() const {
  if (opts_.HideWindowButtons) return {};
  if (!hasStyle(WS_MINIMIZEBOX) && !hasStyle(WS_MAXIMIZEBOX)) return {CloseButton};
  return {MinimizeButton, MaximizeButton, CloseButton};
}

bool Window::buttonEnabled(int kind) const {
  switch (kind) {
    case MinimizeButton: return hasStyle(WS_MINIMIZEBOX);
    case MaximizeButton: return hasStyle(WS_MAXIMIZEBOX);
    default: return closable_;
  }
}

// Any value other than the two names follows the current theme.
bool Window::buttonsDark() const {
  if (buttonsTheme_ == "dark") return true;
  if (buttonsTheme_ == "light") return false;
  return b_.Theme().IsDark();
}

// An empty result means that the content has no space to keep free: no bar, full screen, or no
// buttons. Otherwise Right is the width of the shown buttons in DIP, not pixels.
platform::TitleBar Window::TitleBar() {
  if (!caption_ || fullScreen_) return {};
  auto n = static_cast<int64_t>(shownButtons().size());
  if (n == 0) return {};
  return {.Top = 0, .Height = titleBarHeight(), .Left = 0, .Right = n * captionButtonDIP};
}

void Window::captionChanged() {
  // Comes before the test for a bar, since a window can have the edge without one. The buttons are
  // laid out later and so end up above the edge.
  layoutTopEdge();
  if (!caption_) return;
  caption_->layout();
  h_->TitleBarChanged();
}

CaptionBar::~CaptionBar() { forget(); }

bool CaptionBar::create() {
  if (w_.noRedirect()) {
    buttons = newChild(w_.hwnd, WS_EX_LAYERED | WS_EX_NOREDIRECTIONBITMAP);
    if (buttons) {
      // A layered window stays invisible until its attributes are set or it is given an image.
      SetLayeredWindowAttributes(buttons, 0, 255, LWA_ALPHA);
      comp_ = std::make_unique<Compositor>(b_, buttons);
    }
  } else if (wineSystem()) {
    // Wine shows a layered child as a window of its own at the top of the screen, away from
    // its window: a plain child drawn over the content's last frame instead.
    buttons = newChild(w_.hwnd, 0);
    opaque = true;
  } else {
    buttons = newChild(w_.hwnd, WS_EX_LAYERED);
  }
  if (!buttons) {
    base::Log("vexo: cannot create the window controls of a window with a hidden title bar");
    return false;
  }
  b_.captions[buttons] = this;
  // Filled here already, so that hit tests and paints before the first layout have a list to
  // index.
  shown = w_.shownButtons();
  return true;
}

// Takes this object out of the table before its pointer goes stale. The child windows themselves
// are left to their parent. With the handles null, later calls of layout and paint return at once.
void CaptionBar::forget() {
  if (comp_) comp_->free();
  comp_.reset();
  if (buttons) b_.captions.erase(buttons);
  if (snap) b_.captions.erase(snap);
  buttons = snap = nullptr;
}

void CaptionBar::layout() {
  // A minimized window has no useful client area to align the buttons to.
  if (!buttons || IsIconic(w_.hwnd)) return;
  shown = w_.shownButtons();
  // The list may have shrunk: with hot at 2 and only the close button left, shown[2] would read
  // past the end.
  if (hot >= static_cast<int>(shown.size()) || pressed >= static_cast<int>(shown.size()))
    hot = pressed = -1;
  uint32_t d = w_.dpi();
  int width = static_cast<int>(toPx(captionButtonDIP, d) * static_cast<int64_t>(shown.size()));
  int height = static_cast<int>(toPx(w_.titleBarHeight(), d));
  RECT c;
  GetClientRect(w_.hwnd, &c);
  bool hide = w_.fullScreen() || width == 0;
  SetWindowPos(buttons, HWND_TOP, c.right - width, 0, width, height,
               SWP_NOACTIVATE | (hide ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
  if (snap) layoutSnap(d);
  paint();
}

// ===== Snap window =====

bool cursorOver(HWND hwnd) {
  POINT p;
  return GetCursorPos(&p) && WindowFromPoint(p) == hwnd;
}

// Takes the place of the content's own maximize button, in DIP. The child is created at the first
// rectangle that is not all zero and kept afterwards; an empty rectangle only hides it.
void CaptionBar::setMaximizeButton(platform::RectF r) {
  if (r == snapRect) return;
  snapRect = r;
  if (!snap && !(r.X == 0 && r.Y == 0 && r.W == 0 && r.H == 0)) {
    snap = newChild(w_.hwnd, WS_EX_LAYERED | WS_EX_NOREDIRECTIONBITMAP);
    if (!snap) return;
    SetLayeredWindowAttributes(snap, 0, 255, LWA_ALPHA);
    b_.captions[snap] = this;
  }
  if (snap) layoutSnap(w_.dpi());
}

void CaptionBar::layoutSnap(uint32_t dpi) {
  // Each edge is rounded by itself, so neighbouring areas meet without a gap. At 120 DPI, X = 1
  // and W = 1 give edges 1 and 3, while the width rounded alone would be 1.
  auto px = [dpi](double v) { return static_cast<int>(std::lround(v * dpi / 96)); };
  int l = px(snapRect.X), t = px(snapRect.Y), r = px(snapRect.X + snapRect.W),
      b = px(snapRect.Y + snapRect.H);
  bool show = !w_.fullScreen() && w_.options().Surface && r > l && b > t &&
              w_.IsMaximizable();
  SetWindowPos(snap, HWND_TOP, l, t, r - l, b - t,
               SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

std::pair<LRESULT, bool> CaptionBar::snapMessage(UINT msg, WPARAM, LPARAM lp) {
  auto surface = w_.options().Surface ? std::dynamic_pointer_cast<Surface>(w_.Surface()) : nullptr;
  // The content sees its own button pressed as if the snap window were not there.
  auto toContent = [&](platform::SurfaceEventKind kind, POINT p) {
    if (!surface) return;
    // Non-client mouse messages carry screen coordinates, but the surface expects its own client
    // coordinates.
    ScreenToClient(surface->hwnd, &p);
    surface->pointer(kind, MAKELPARAM(p.x, p.y), 0);
  };
  switch (msg) {
    case WM_NCHITTEST:
      // Answering as a maximize button lets Windows 11 offer its snap layouts here. In return the
      // mouse arrives as non-client messages, which the cases below translate for the content.
      return {HTMAXBUTTON, true};
    case WM_NCMOUSEMOVE:
      // Leave tracking ends after one notice, so the flag is cleared on leaving and the next move
      // asks again.
      if (!snapTrack) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_NONCLIENT, snap, 0};
        TrackMouseEvent(&t);
        snapTrack = true;
      }
      toContent(platform::SurfaceEventKind::PointerMove, pointOf(lp));
      return {0, false};
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // The second press of a double click counts as a press too, so each release has its partner.
      // Default handling is kept away, as it would run the system's own button tracking.
      snapPressed = true;
      toContent(platform::SurfaceEventKind::PointerDown, pointOf(lp));
      return {0, true};
    case WM_NCLBUTTONUP:
      if (snapPressed) {
        snapPressed = false;
        toContent(platform::SurfaceEventKind::PointerUp, pointOf(lp));
      }
      return {0, true};
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
      return {0, true};
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE: {
      snapTrack = false;
      if (!surface) return {0, true};
      POINT p{};
      GetCursorPos(&p);
      // A release outside this window does not arrive here, so leaving with the button down sends
      // one; the content would otherwise stay pressed.
      if (snapPressed) {
        snapPressed = false;
        toContent(platform::SurfaceEventKind::PointerUp, p);
      }
      // If the pointer has only moved on to the surface around the button, it has not left the
      // content and no leave is sent.
      if (!cursorOver(surface->hwnd)) {
        platform::SurfaceEvent ev;
        ev.Kind = platform::SurfaceEventKind::PointerLeave;
        surface->send(std::move(ev));
      }
      return {0, true};
    }
  }
  return {0, false};
}

int CaptionBar::indexAt(LPARAM lp) {
  POINT p = pointOf(lp);
  ScreenToClient(buttons, &p);
  uint32_t d = w_.dpi();
  int64_t c = toPx(captionButtonDIP, d);
  // The test for negative x comes before the division, which rounds towards zero: -5 / 46 is 0 and
  // would name the first button.
  if (p.x < 0 || p.y < 0 || p.y >= toPx(w_.titleBarHeight(), d)) return -1;
  int64_t i = p.x / c;
  return i < static_cast<int64_t>(shown.size()) ? static_cast<int>(i) : -1;
}

// A disabled button counts as none, and nothing is painted unless the index changes, as moves
// arrive in quick succession.
void CaptionBar::setHot(int i) {
  if (i >= 0 && !w_.buttonEnabled(shown[i])) i = -1;
  if (i == hot) return;
  hot = i;
  paint();
}

void CaptionBar::click(int kind) {
  if (!w_.buttonEnabled(kind)) return;
  WPARAM cmd = kind == MinimizeButton ? SC_MINIMIZE
               : kind == CloseButton  ? SC_CLOSE
               : w_.maximized() ? SC_RESTORE
                                : SC_MAXIMIZE;
  // Goes through the system command, so the window handles the click like the same choice in its
  // system menu. The call returns only when that is done, possibly with the window closed.
  SendMessageW(w_.hwnd, WM_SYSCOMMAND, cmd, 0);
}

std::pair<LRESULT, bool> CaptionBar::message(UINT msg, WPARAM, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      if (!opaque) return {0, false};
      PAINTSTRUCT ps;
      // The empty pair marks the area as painted, without which WM_PAINT would keep coming. The
      // drawing itself goes through a context of its own in paint.
      BeginPaint(buttons, &ps);
      EndPaint(buttons, &ps);
      paint();
      return {0, true};
    }
    case WM_ERASEBKGND:
      return {1, opaque};
    case WM_NCHITTEST: {
      int i = indexAt(lp);
      // These codes make the system send the non-client mouse messages handled below. A disabled
      // button answers HTCLIENT, so a press on it never reaches them.
      if (i >= 0 && w_.buttonEnabled(shown[i])) return {hitCodes[shown[i]], true};
      return {HTCLIENT, true};
    }
    case WM_NCMOUSEMOVE:
      setHot(indexAt(lp));
      if (!tracking) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_NONCLIENT, buttons, 0};
        TrackMouseEvent(&t);
        tracking = true;
      }
      return {0, false};
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
      int i = indexAt(lp);
      pressed = i >= 0 && w_.buttonEnabled(shown[i]) ? i : -1;
      paint();
      return {0, true};
    }
    case WM_NCLBUTTONUP: {
      int i = indexAt(lp);
      // Kept before the reset, because a click needs press and release on the same button.
      int was = pressed;
      pressed = -1;
      paint();
      // The window may close here; nothing of the bar is touched afterwards.
      if (i >= 0 && i == was) click(shown[i]);
      return {0, true};
    }
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
      return {0, true};
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
      tracking = false;
      // Dropping the press here means that coming back with the button held and letting go does
      // not click.
      pressed = hot = -1;
      paint();
      return {0, true};
  }
  return {0, false};
}

// Gives background and glyph colour for button j, both as plain red, green, blue and alpha; over
// does the premultiplying.
std::pair<std::array<int, 4>, std::array<int, 4>> CaptionBar::colors(int j, bool dark,
                                                                     bool fluent) {
  int g = dark ? 255 : 0, a = dark ? 255 : 228;
  std::array<int, 4> closeColor = fluent ? std::array{0xC4, 0x2B, 0x1C, 255}
                                         : std::array{0xE8, 0x11, 0x23, 255};
  // Alpha 1 instead of 0 for the empty background: pixels with alpha 0 in a layered window let the
  // mouse through to what lies below, and the button would react only on its glyph.
  std::array<int, 4> none{0, 0, 0, 1}, white{255, 255, 255, 255};
  int kind = shown[j];
  if (!w_.buttonEnabled(kind)) return {none, {g, g, g, 92}};
  // While one button is held, the others show no hover: press minimize, drag to close, and close
  // stays plain.
  bool isHot = hot == j && (pressed < 0 || pressed == j);
  bool isPressed = pressed == j;
  if (isHot && kind == CloseButton) {
    if (isPressed) closeColor[3] = 204;
    return {closeColor, white};
  }
  if (isHot && isPressed) return {{g, g, g, 51}, {g, g, g, a}};
  if (isHot) return {{g, g, g, 26}, {g, g, g, a}};
  return {none, {g, g, g, active ? a : 114}};
}

void CaptionBar::paint() {
  if (!buttons) return;
  uint32_t dpi = w_.dpi();
  int c = static_cast<int>(toPx(captionButtonDIP, dpi));
  int d = c * static_cast<int>(shown.size());
  int h = static_cast<int>(toPx(w_.titleBarHeight(), dpi));
  if (d < 1 || h < 1) return;
  HDC screen = GetDC(nullptr);
  if (!screen) return;
  struct Release {
    HDC dc;
    ~Release() { ReleaseDC(nullptr, dc); }
  } release{screen};
  std::unique_ptr<Bitmap> dst;
  uint32_t* px;
  if (comp_) {
    // The buffer only grows; rows are packed at the current width d, so spare space at its end
    // does not matter.
    if (comp_->px.size() < static_cast<size_t>(d) * h) comp_->px.resize(static_cast<size_t>(d) * h);
    px = comp_->px.data();
  } else {
    dst = newBitmap(screen, d, h);
    if (!dst) return;
    px = dst->px;
  }
  auto mask = newBitmap(screen, d, h);
  if (!mask) return;
  std::fill(mask->px, mask->px + static_cast<size_t>(d) * h, 0u);
  auto [font, fluent] = b_.captionFace(dpi);
  HGDIOBJ oldFont = font ? SelectObject(mask->dc, font) : nullptr;
  SetBkMode(mask->dc, TRANSPARENT);
  // White on a black mask makes the channel value the glyph's coverage, from 0 to 255.
  SetTextColor(mask->dc, RGB(255, 255, 255));
  for (size_t j = 0; j < shown.size(); ++j) {
    bool restore = shown[j] == MaximizeButton && w_.maximized();
    RECT cell{c * static_cast<int>(j), 0, c * static_cast<int>(j + 1), h};
    if (!font) {
      strokeCaptionGlyph(mask->px, d, cell, shown[j], restore, dpi);
      continue;
    }
    wchar_t glyph = restore ? restoreGlyph : glyphs[shown[j]];
    DrawTextW(mask->dc, &glyph, 1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (oldFont) SelectObject(mask->dc, oldFont);
  // GDI may still hold the text output in its batch; it must be carried out before the pixels are
  // read directly.
  GdiFlush();
  bool dark = w_.buttonsDark();
  for (size_t j = 0; j < shown.size(); ++j) {
    auto [bg, fg] = colors(static_cast<int>(j), dark, fluent);
    for (int y = 0; y < h; ++y)
      for (int x = c * static_cast<int>(j); x < c * static_cast<int>(j + 1); ++x) {
        size_t i = static_cast<size_t>(y) * d + x;
        px[i] = over(fg, static_cast<int>(mask->px[i] & 0xFF), bg);
      }
  }
  if (comp_) {
    comp_->show(px, d, h);
    return;
  }
  if (opaque) {
    drawOverContent(px, d, h);
    return;
  }
  SIZE size{d, h};
  POINT src{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // The null position leaves the window where layout put it; only size and image change.
  hooks().UpdateLayeredWindow(buttons, screen, nullptr, &size, dst->dc, &src, 0, &blend, ULW_ALPHA);
}

void CaptionBar::drawOverContent(uint32_t* px, int width, int height) {
  RECT c;
  GetClientRect(w_.hwnd, &c);
  // The strip sits at the right end of the client area, so its column 0 lies over content column
  // left.
  const int left = c.right - width;
  auto* s = static_cast<Surface*>(w_.Surface().get());
  const uint32_t fallback = w_.buttonsDark() ? 0x202020u : 0xFFFFFFu;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t& p = px[static_cast<size_t>(y) * width + x];
      uint32_t under = s ? s->shownPixel(left + x, y, fallback) : fallback;
      // The glyph's premultiplied colour over what the content shows there.
      uint32_t a = p >> 24, out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t fg = (p >> shift) & 0xFF, bg = (under >> shift) & 0xFF;
        // Adds 127 to round to the nearest value. White of alpha 51 has channel 51; over 0x20 that
        // gives 51 + (32 * 204 + 127) / 255 = 77.
        out |= std::min<uint32_t>(255, fg + (bg * (255 - a) + 127) / 255) << shift;
      }
      p = out;
    }
  HDC dc = GetDC(buttons);
  if (!dc) return;
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = width;
  bh.biHeight = -height;  // top row first
  bh.biPlanes = 1;
  bh.biBitCount = 32;
  bh.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), px, reinterpret_cast<BITMAPINFO*>(&bh),
                    DIB_RGB_COLORS);
  ReleaseDC(buttons, dc);
}

// ===== Top edge =====

namespace {

int resizeBorder(uint32_t dpi) {
  using fn = int(WINAPI*)(int, UINT);
  static auto metric = bind<fn>(L"user32.dll", "GetSystemMetricsForDpi");
  // Falls back to 8 DIP, 12 pixels at 144 DPI, when the function is not there or the sum is zero.
  if (metric)
    if (int s = metric(SM_CYSIZEFRAME, dpi) + metric(SM_CXPADDEDBORDER, dpi)) return s;
  return static_cast<int>(toPx(8, dpi));
}

}  // namespace

// Needed only where the title bar is gone; flyouts do without. If creation fails, topEdge_ stays
// null and layoutTopEdge does nothing.
void Window::newTopEdge() {
  if (!captionless() || opts_.Flyout) return;
  topEdge_ = newChild(hwnd, WS_EX_LAYERED | WS_EX_NOREDIRECTIONBITMAP);
  if (!topEdge_) return;
  SetLayeredWindowAttributes(topEdge_, 0, 255, LWA_ALPHA);
  b_.topEdges[topEdge_] = this;
}

void Window::layoutTopEdge() {
  if (!topEdge_ || IsIconic(hwnd)) return;
  uint32_t d = dpi();
  RECT c;
  GetClientRect(hwnd, &c);
  int64_t w = c.right;
  // Stops short of the buttons so that it does not take their clicks: 800 pixels with three
  // buttons of 46 leave 662.
  if (caption_) w -= toPx(captionButtonDIP, d) * static_cast<int64_t>(shownButtons().size());
  // No resizing from the top when the window is full screen, maximized or lacks the sizing frame.
  bool hide = fullScreen_ || maximized() || !hasStyle(WS_THICKFRAME);
  SetWindowPos(topEdge_, HWND_TOP, 0, 0, static_cast<int>(std::max<int64_t>(w, 0)),
               resizeBorder(d), SWP_NOACTIVATE | (hide ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
}

std::pair<LRESULT, bool> Window::topEdgeMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCHITTEST: {
      POINT p = pointOf(lp);
      ScreenToClient(hwnd, &p);
      RECT c, e;
      GetClientRect(hwnd, &c);
      GetClientRect(topEdge_, &e);
      int64_t corner = toPx(16, dpi());
      if (p.x < corner) return {HTTOPLEFT, true};
      // A strip shorter than the client area ends at the buttons and has no right corner. With a
      // client width of 800 and a corner of 16, x = 790 is HTTOPRIGHT only if the strip is 800
      // wide too.
      if (e.right < c.right || p.x < c.right - corner) return {HTTOP, true};
      return {HTTOPRIGHT, true};
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // Passed to the parent with its hit code, because it is the parent that must be resized. The
      // position is in screen coordinates and needs no conversion.
      return {SendMessageW(hwnd, msg, wp, lp), true};
  }
  return {0, false};
}

}  // namespace vexo::windows::detail
