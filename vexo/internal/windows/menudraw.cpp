// Drawn popup menus and the dark menu bar: owner-drawn items in the application's palette,
// rounded menus without the class shadow, the window's own drawing of its menu bar, and
// system-drawn menus that follow the light or dark choice.
//
// Sections: colours and pixels, fonts, measuring, drawing items, messages, rounded menus, the
// menu bar, system menus.
#include <algorithm>
#include <cmath>

#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

int sc(int64_t v, uint32_t dpi) { return static_cast<int>(toPx(v, dpi)); }

// Swaps red and blue between GDI's 0x00BBGGRR and the 0x00RRGGBB of bitmap pixels, and drops the
// top byte. Pure red, 0x0000FF as a COLORREF, becomes 0xFF0000.
uint32_t pixelOf(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

constexpr UINT stateDisabled = ODS_GRAYED | ODS_DISABLED;
constexpr wchar_t radioGlyph = 0xE915, checkGlyph = 0xE73E;
constexpr wchar_t submenuGlyph = 0xE76C, submenuGlyphRTL = 0xE76B;
constexpr UINT glyphFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
// The class atom of the system's popup menu windows, by which the hook tells them from other
// windows.
constexpr ATOM menuClassAtom = 0x8000;
// Must equal the dark bar background in menuBarColors, or the covered line would show as a stripe
// under the bar.
constexpr COLORREF darkBar = 0x202020;

// The records of the menu-bar drawing messages: the menu, its DC, then the item.
struct BarMenu {
  HMENU menu;
  HDC dc;
  DWORD flags;
};
struct BarItem {
  int pos;
};
// The lParam of the message is cast straight to this record, so the order and types of the fields
// are part of the system's layout and must not change.
struct BarDrawItem {
  DRAWITEMSTRUCT item;
  BarMenu menu;
  BarItem at;
};
// Works in both directions: the system reads the width and height back from the first member after
// the message.
struct BarMeasureItem {
  MEASUREITEMSTRUCT item;
  BarMenu menu;
  BarItem at;
};
constexpr UINT msgBarPaint = 0x91, msgBarItem = 0x92, msgBarMeasure = 0x94;

// DT_CALCRECT fills the rectangle without drawing. The old font is selected again before
// returning, so the DC does not keep hold of a cached font that may later be deleted.
int64_t textWidth(HDC dc, HFONT font, const std::string& text) {
  if (text.empty()) return 0;
  std::wstring w = u16(text);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{};
  DrawTextW(dc, w.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  return r.right - r.left;
}

void drawGlyph(HDC dc, HFONT font, wchar_t g, RECT r) {
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextW(dc, &g, 1, &r, glyphFormat);
  SelectObject(dc, old);
}

// Runs before the window itself gets the message, so a menu window is rounded while it is being
// created and not yet visible. Negative codes must be passed on untouched, and the next hook is
// called in every case.
LRESULT CALLBACK menuHookProc(int code, WPARAM wp, LPARAM lp) {
  if (code >= 0) {
    const auto* c = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (c->message == WM_CREATE && GetClassLongPtrW(c->hwnd, GCW_ATOM) == menuClassAtom)
      if (Backend* b = current()) b->roundMenu(c->hwnd, b->menuPalette()[MenuBorder]);
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

// ===== Colours and pixels =====

MenuPalette menuPalette(bool dark, bool highContrast) {
  // High contrast is tested first and so wins over dark. The values stand in the order of the
  // palette indexes. The fixed colours below are greys and white, equal in either byte order; a
  // tinted one would have to be written as 0xBBGGRR.
  if (highContrast)
    return {GetSysColor(COLOR_MENU),     GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_MENUTEXT),
            GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_MENUTEXT),
            GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_MENUTEXT), 0xFFFFFFFF};
  if (dark)
    return {0x2B2B2B, 0x383838, 0xFFFFFF, 0xFFFFFF, 0xCFCFCF, 0x787878, 0x3D3D3D, 0x3E3E3E};
  return {0xF9F9F9, 0xF0F0F0, 0x1A1A1A, 0x1A1A1A, 0x5F5F5F, 0x9F9F9F, 0xEAEAEA, 0xE5E5E5};
}

std::array<COLORREF, 5> menuBarColors(bool win11, bool dark) {
  // Before Windows 11 the light choice is not looked at, because drawsMenuBar leaves a light bar
  // there to the system.
  if (!win11) return {0x202020, 0x363636, 0x4D4D4D, 0xFFFFFF, 0x6D6D6D};
  if (dark) return {0x202020, 0x2D2D2D, 0x333333, 0xFFFFFF, 0x6D6D6D};
  return {0xFFFFFF, 0xF0F0F0, 0xEAEAEA, 0x1A1A1A, 0x9F9F9F};
}

std::pair<COLORREF, COLORREF> itemColors(const MenuPalette& p, UINT state, bool highContrast) {
  // Returns the label colour, then the accelerator colour. Disabled is tested before selected, so
  // a greyed item keeps its grey text under the pointer.
  if (state & stateDisabled) return {p[MenuDisabledText], p[MenuDisabledText]};
  if (state & ODS_SELECTED)
    return {p[MenuHoverText], highContrast ? p[MenuHoverText] : p[MenuAccelText]};
  return {p[MenuText], p[MenuAccelText]};
}

wchar_t markGlyph(const MenuLook& l, UINT state) {
  // 0 means no mark. The caller still steps over the mark column then, which keeps checked and
  // unchecked labels aligned.
  if (!l.column || l.separator || !(state & ODS_CHECKED)) return 0;
  return l.radio ? radioGlyph : checkGlyph;
}

double roundedCoverage(const RECT& r, double x, double y, double radius) {
  double cx = std::min(std::max(x, r.left + radius), r.right - radius);
  double cy = std::min(std::max(y, r.top + radius), r.bottom - radius);
  double d = std::hypot(x - cx, y - cy);
  return std::min(std::max(radius - d + 0.5, 0.0), 1.0);
}

uint32_t blend(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(cb + (ca - cb) * t)) << shift;
  }
  return out;
}

void fillColor(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH br = CreateSolidBrush(c);
  if (!br) return;
  FillRect(dc, &r, br);
  DeleteObject(br);
}

void paintItem(HDC dc, const RECT& r, COLORREF bg, const RECT* highlight, COLORREF hi,
               const std::function<void(HDC)>& draw, int radius) {
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // The item is composed off screen and copied in one step, so no half-painted state appears. The
  // highlight and the draw callback therefore use coordinates that start at 0,0, not at the item's
  // place in the menu.
  auto bmp = newBitmap(dc, w, h);
  if (!bmp) return;
  uint32_t back = pixelOf(bg);
  std::fill(bmp->px, bmp->px + static_cast<size_t>(w) * h, back);
  if (highlight) {
    uint32_t front = pixelOf(hi);
    // The highlight is clipped to the bitmap here because the pixel writes below have no bounds
    // check. The coverage still uses the unclipped rectangle, so clipping does not move its round
    // corners.
    int x0 = std::max<int>(highlight->left, 0), x1 = std::min<int>(highlight->right, w);
    int y0 = std::max<int>(highlight->top, 0), y1 = std::min<int>(highlight->bottom, h);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        bmp->px[static_cast<size_t>(y) * w + x] =
            blend(front, back, roundedCoverage(*highlight, x + 0.5, y + 0.5, radius));
  }
  // GDI may batch its calls, while the pixels above were written directly to memory. Flushing
  // where the two meet keeps their order.
  GdiFlush();
  draw(bmp->dc);
  GdiFlush();
  BitBlt(dc, r.left, r.top, w, h, bmp->dc, 0, 0, SRCCOPY);
}

bool Backend::highContrast() const {
  if (hooks().HighContrast) return hooks().HighContrast();
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
         (hc.dwFlags & HCF_HIGHCONTRASTON);
}

// Worked out anew on each call, so a change of theme or contrast needs no cache to be cleared.
MenuPalette Backend::menuPalette() { return detail::menuPalette(Theme().IsDark(), highContrast()); }

HBRUSH Backend::menuBrush(COLORREF c) {
  if (auto it = menuBrushes.find(c); it != menuBrushes.end()) return it->second;
  HBRUSH br = CreateSolidBrush(c);
  // The menu goes on using its background brush after SetMenuInfo returns, so brushes are kept per
  // colour instead of being deleted after use. A failed creation is not stored and is tried again
  // next time.
  if (br) menuBrushes[c] = br;
  return br;
}

// The result is in pixel order, 0xRRGGBB, unlike the COLORREF values of the palette. High contrast
// keeps the system's text colour even when the theme is dark.
uint32_t Backend::menuTextColor() {
  if (Theme().IsDark() && !highContrast()) return 0xFFFFFF;
  return pixelOf(GetSysColor(COLOR_MENUTEXT));
}

void Backend::setMenuBackground(HMENU menu) {
  MENUINFO mi{};
  mi.cbSize = sizeof mi;
  // Only this menu is set, not its submenus; each popup gets its own background when
  // WM_INITMENUPOPUP announces it.
  mi.fMask = MIM_BACKGROUND;
  mi.hbrBack = menuBrush(menuPalette()[MenuBackground]);
  SetMenuInfo(menu, &mi);
}

// ===== Fonts =====

const Backend::MenuFonts& Backend::menuFace(uint32_t dpi) {
  // The returned reference points into the cache, and its fonts stay valid only until
  // dropMenuFonts.
  if (auto it = menuFonts.find(dpi); it != menuFonts.end()) return it->second;
  LOGFONTW lf{};
  // The negative height asks for the character height rather than the cell height. This hand-made
  // font remains in use if the per-DPI call is missing or fails.
  lf.lfHeight = -sc(12, dpi);
  lf.lfWeight = FW_NORMAL;
  lstrcpynW(lf.lfFaceName, L"Segoe UI", LF_FACESIZE);
  using metricsFn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
  if (auto get = bind<metricsFn>(L"user32.dll", "SystemParametersInfoForDpi")) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    if (get(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0, dpi)) lf = m.lfMenuFont;
  }
  // The system menu font, one seventh larger.
  lf.lfHeight = static_cast<LONG>(std::lround(lf.lfHeight * 14.0 / 12.0));
  MenuFonts f;
  // Only the default face is exchanged for its newer variant. Another font chosen as the system's
  // menu font is respected.
  if (lstrcmpiW(lf.lfFaceName, L"Segoe UI") == 0) {
    LOGFONTW v = lf;
    lstrcpynW(v.lfFaceName, L"Segoe UI Variable Text", LF_FACESIZE);
    f.text = CreateFontIndirectW(&v);
    // Windows substitutes another font when a face is not installed instead of failing, so a valid
    // handle proves nothing and the face itself has to be checked.
    if (f.text && !fontFace(f.text, L"Segoe UI Variable Text")) {
      DeleteObject(f.text);
      f.text = nullptr;
    }
  }
  if (!f.text) f.text = CreateFontIndirectW(&lf);
  f.glyphs = createFont(-sc(12, dpi), L"Segoe Fluent Icons");
  f.fluent = f.glyphs && fontFace(f.glyphs, L"Segoe Fluent Icons");
  // The same check for the icon font; without Fluent Icons the older MDL2 font supplies the
  // glyphs.
  if (!f.fluent) {
    if (f.glyphs) DeleteObject(f.glyphs);
    f.glyphs = createFont(-sc(12, dpi), L"Segoe MDL2 Assets");
  }
  return menuFonts[dpi] = f;
}

void Backend::dropMenuFonts() {
  for (auto& [dpi, f] : menuFonts) {
    if (f.text) DeleteObject(f.text);
    if (f.glyphs) DeleteObject(f.glyphs);
  }
  // Has to follow the deletions, or menuFace would hand out dead handles. The learned extra widths
  // go too and are learned again at the next drawing.
  menuFonts.clear();
  menuExtra.clear();
}

// ===== Measuring =====

int64_t lookWidth(const MenuLook& l, uint32_t dpi, int64_t label, int64_t accel) {
  // A separator asks for no width, since it stretches to whatever the other items need.
  if (l.separator) return 0;
  // These parts must match the steps drawItem takes from left to right. At 96 DPI a label of 50
  // with a mark column and an accelerator of 40 needs 32 + 50 + 28 + 40 + 32 = 182.
  int64_t w = 2 * toPx(16, dpi) + label;
  if (l.column) w += toPx(28, dpi);
  if (l.icons) w += toPx(28, dpi);
  if (!l.accel.empty()) w += accel + toPx(32, dpi);
  if (l.submenu) w += toPx(28, dpi);
  return w;
}

int64_t lookHeight(const MenuLook& l, uint32_t dpi) {
  int64_t pad = toPx(4, dpi);
  // The first and last items carry the menu's outer padding: at 96 DPI a last item is 36 high, and
  // one that is both first and last is 40. drawItem takes the same padding off again.
  return toPx(l.separator ? 9 : 32, dpi) + (l.first ? pad : 0) + (l.last ? pad : 0);
}

int64_t Backend::itemWidth(const MenuLook& l, uint32_t dpi) {
  HDC dc = GetDC(nullptr);
  // The measuring message brings no DC, so the screen's is borrowed. Without one the width covers
  // only the fixed parts.
  if (!dc) return lookWidth(l, dpi, 0, 0);
  HFONT font = menuFace(dpi).text;
  int64_t label = textWidth(dc, font, l.label), accel = textWidth(dc, font, l.accel);
  ReleaseDC(nullptr, dc);
  return lookWidth(l, dpi, label, accel);
}

void Backend::measureItem(MenuLook& l, uint32_t dpi, MEASUREITEMSTRUCT& m) {
  l.dpi = dpi;
  l.width = 0;
  if (!l.separator) {
    int64_t w = itemWidth(l, dpi);
    // The system widens owner-drawn menus by a margin of its own; take it off again.
    if (auto it = menuExtra.find(dpi); it != menuExtra.end()) w = std::max<int64_t>(0, w - it->second);
    // The reduced width is what gets stored, which keeps the correction stable. If 200 is needed
    // and the system adds 18, the first menu is 218 wide and teaches 18; the next reports 182,
    // comes out at 200, and again shows a difference of 18.
    l.width = static_cast<int32_t>(w);
  }
  m.itemWidth = static_cast<UINT>(l.width);
  m.itemHeight = static_cast<UINT>(lookHeight(l, dpi));
}

// ===== Drawing items =====

void Backend::paintIcon(HDC dc, const MenuLook& l, UINT state, COLORREF tint, int x, int top,
                        int bottom, uint32_t dpi) {
  DIBSECTION ds{};
  auto* bmp = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
  // GetObjectW fills the whole DIBSECTION only for a bitmap whose pixels are in reachable memory.
  // With any other bitmap the icon is left out.
  if (!bmp || GetObjectW(bmp, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return;
  int size = sc(16, dpi);
  // Disabled colour pictures fade; template images already take the disabled text colour.
  double alpha = (state & (ODS_GRAYED | ODS_DISABLED)) && !l.icon->Template ? 0.4 : 1;
  // The painter writes to the pixels directly, so text and fills already issued through GDI must
  // be finished first.
  GdiFlush();
  menuIconPainter(static_cast<uint32_t*>(ds.dsBm.bmBits), ds.dsBm.bmWidth, *l.icon, x,
                  top + (bottom - top - size) / 2, size, pixelOf(tint), alpha);
}

void Backend::drawItem(MenuLook& l, uint32_t dpi, const DRAWITEMSTRUCT& d) {
  MenuPalette p = menuPalette();
  bool hc = highContrast();
  int pad = sc(4, dpi);
  int w = d.rcItem.right - d.rcItem.left, h = d.rcItem.bottom - d.rcItem.top;
  int top = l.first ? pad : 0, bottom = h - (l.last ? pad : 0);

  // The extra width: the item is wider than the widest measurement of its menu.
  int32_t widest = 0;
  // Widths can be compared only if the whole menu was measured at this DPI; otherwise nothing is
  // learned from this drawing.
  bool same = true;
  for (const auto& [id, o] : menus.looks()) {
    if (o.menu != l.menu) continue;
    same = same && o.dpi == dpi;
    widest = std::max(widest, o.width);
  }
  if (same && w - widest >= 0) {
    auto [it, fresh] = menuExtra.try_emplace(dpi, w - widest);
    // The smallest difference seen is kept, since a menu may also be wider for reasons other than
    // the system's margin, and taking off too much would cut labels.
    if (!fresh) it->second = std::min<int64_t>(it->second, w - widest);
  }

  bool hover = (d.itemState & ODS_SELECTED) && !l.separator;
  RECT hi{pad, top, w - pad, bottom};
  const MenuFonts& f = menuFace(dpi);
  bool rtl = GetLayout(d.hDC) & LAYOUT_RTL;
  auto draw = [&](HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    if (l.separator) {
      int t = std::max(1, sc(1, dpi));
      int y = (bottom - top - t) / 2;
      fillColor(dc, RECT{pad, y, w - pad, y + t}, p[MenuSeparator]);
      return;
    }
    auto [text, accel] = itemColors(p, d.itemState, hc);
    SetTextColor(dc, text);
    int x = sc(16, dpi);
    if (l.column) {
      // The glyph sits in a box 16 wide at the left margin, but x moves on by 28 with or without a
      // mark.
      if (wchar_t g = markGlyph(l, d.itemState)) drawGlyph(dc, f.glyphs, g, {x, top, 2 * x, bottom});
      x += sc(28, dpi);
    }
    if (l.icons) {
      // An item without an icon still steps over the column, so all labels of the menu line up.
      if (l.icon && menuIconPainter) paintIcon(dc, l, d.itemState, text, x, top, bottom, dpi);
      x += sc(28, dpi);
    }
    int right = w - sc(16, dpi);
    if (l.submenu)
      drawGlyph(dc, f.glyphs, rtl ? submenuGlyphRTL : submenuGlyph,
                {right - sc(12, dpi), top, right, bottom});
    // Label and accelerator share this rectangle, one aligned left and the other right. The gap of
    // 32 added in lookWidth keeps them apart.
    RECT r{x, top, right, bottom};
    std::wstring label = u16(l.label);
    HGDIOBJ old = SelectObject(dc, f.text);
    DrawTextW(dc, label.c_str(), -1, &r,
              DT_SINGLELINE | DT_VCENTER | ((d.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0));
    if (!l.accel.empty()) {
      std::wstring a = u16(l.accel);
      SetTextColor(dc, accel);
      DrawTextW(dc, a.c_str(), -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, old);
  };
  paintItem(d.hDC, d.rcItem, p[MenuBackground], hover ? &hi : nullptr, p[MenuHoverBackground],
            draw, pad);
  // The system would draw its own submenu arrow over ours.
  ExcludeClipRect(d.hDC, d.rcItem.left, d.rcItem.top, d.rcItem.right, d.rcItem.bottom);
}

// ===== Messages of drawn items =====

std::pair<LRESULT, bool> Backend::menuItemMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The second value says whether the message was dealt with. False lets the caller carry on as
  // usual, which also happens for items whose data belongs to no look in the table.
  switch (msg) {
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      if (!m || m->CtlType != ODT_MENU) return {0, false};
      MenuLook* l = menus.findLook(m->itemData);
      if (!l) return {0, false};
      measureItem(*l, dpiOf(hwnd), *m);
      return {TRUE, true};
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (!d || d->CtlType != ODT_MENU) return {0, false};
      MenuLook* l = menus.findLook(d->itemData);
      if (!l) return {0, false};
      drawItem(*l, dpiOf(hwnd), *d);
      return {TRUE, true};
    }
    case WM_INITMENUPOPUP:
      // The window menu keeps the system's look.
      if (fluentMenus() && HIWORD(lp) == 0) setMenuBackground(reinterpret_cast<HMENU>(wp));
      return {0, false};
    // The hook is installed only while a menu loop runs, so other messages of the thread do not
    // pay for it.
    case WM_ENTERMENULOOP:
      hookMenus(true);
      return {0, false};
    case WM_EXITMENULOOP:
      hookMenus(false);
      return {0, false};
  }
  return {0, false};
}

// ===== Rounded menus =====

void Backend::hookMenus(bool on) {
  if (on) {
    // A second call while the hook is set does nothing, so no handle is lost. Removal does not ask
    // fluentMenus again, so the hook comes off even if that answer has changed meanwhile.
    if (menuHook_ || !fluentMenus()) return;
    menuHook_ = SetWindowsHookExW(WH_CALLWNDPROC, menuHookProc, nullptr, GetCurrentThreadId());
  } else if (menuHook_) {
    UnhookWindowsHookEx(menuHook_);
    menuHook_ = nullptr;
  }
}

void Backend::roundMenu(HWND menu, COLORREF border) {
  DWORD corner = 3;  // small rounded corners
  dwmSetAttribute(menu, 33, &corner, sizeof corner);
  dwmSetAttribute(menu, 34, &border, sizeof border);
  // The shadow is a style of the window class, not of one window, so clearing it also affects
  // later menus of this process. The test skips the write once it is gone.
  ULONG_PTR style = GetClassLongPtrW(menu, GCL_STYLE);
  if (style & CS_DROPSHADOW) SetClassLongPtrW(menu, GCL_STYLE, style & ~ULONG_PTR{CS_DROPSHADOW});
}

// ===== The menu bar =====

bool Window::drawsMenuBar() const {
  if (!menuShown() || b_.highContrast()) return false;
  return windows11() || b_.Theme().IsDark();
}

// The system reports the bar in screen coordinates, but the window DC starts at the window's
// corner. With the window at 100,50 a bar top of 81 becomes 31. Empty if either query fails.
std::optional<RECT> Window::menuBarRect() const {
  MENUBARINFO mbi{};
  mbi.cbSize = sizeof mbi;
  RECT wr;
  if (!GetMenuBarInfo(hwnd, OBJID_MENU, 0, &mbi) || !GetWindowRect(hwnd, &wr)) return std::nullopt;
  OffsetRect(&mbi.rcBar, -wr.left, -wr.top);
  return mbi.rcBar;
}

void Window::coverMenuLine() {
  auto r = menuBarRect();
  if (!r) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  // FillRect leaves out the bottom edge, so bottom + 1 paints exactly one row, directly below the
  // bar.
  fillColor(dc, RECT{r->left, r->bottom, r->right, r->bottom + 1}, darkBar);
  ReleaseDC(hwnd, dc);
}

void Window::drawMenuBarItem(const DRAWITEMSTRUCT& d, HMENU menu, HDC dc, int pos) {
  bool win11 = windows11();
  auto c = menuBarColors(win11, b_.Theme().IsDark());
  COLORREF fill = c[BarBackground], text = c[BarText];
  // Disabled comes first and changes only the text, so a greyed entry shows neither the hot nor
  // the pushed background.
  if (d.itemState & stateDisabled) text = c[BarDisabledText];
  else if (d.itemState & ODS_SELECTED) fill = c[BarPushed];
  else if (d.itemState & ODS_HOTLIGHT) fill = c[BarHot];
  wchar_t label[256] = {};
  GetMenuStringW(menu, pos, label, 256, MF_BYPOSITION);
  UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | ((d.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
  RECT r = d.rcItem;
  if (!win11) {
    fillColor(dc, r, fill);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    DrawTextW(dc, label, -1, &r, format);
    return;
  }
  uint32_t d96 = dpi();
  int w = r.right - r.left, h = r.bottom - r.top;
  // The highlight is inset from the entry: one of 60 by 30 at 96 DPI is filled from 2,3 to 58,27.
  RECT hi{sc(2, d96), sc(3, d96), w - sc(2, d96), h - sc(3, d96)};
  // The system has already selected the bar's font into its DC. The off-screen DC does not inherit
  // it, so it is carried over by hand.
  HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  paintItem(
      dc, r, c[BarBackground], fill != c[BarBackground] ? &hi : nullptr, fill,
      [&](HDC bdc) {
        HGDIOBJ old = SelectObject(bdc, font);
        SetBkMode(bdc, TRANSPARENT);
        SetTextColor(bdc, text);
        RECT lr{0, 0, w, h};
        DrawTextW(bdc, label, -1, &lr, format);
        SelectObject(bdc, old);
      },
      sc(4, d96));
}

std::pair<LRESULT, bool> Window::menuBarMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // This first switch lets unrelated messages leave before drawsMenuBar, which may have to query
  // the contrast setting.
  switch (msg) {
    case msgBarPaint:
    case msgBarItem:
    case msgBarMeasure:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      break;
    default:
      return {0, false};
  }
  if (!drawsMenuBar()) return {0, false};
  switch (msg) {
    case msgBarPaint: {
      const auto* m = reinterpret_cast<const BarMenu*>(lp);
      COLORREF bg = menuBarColors(windows11(), b_.Theme().IsDark())[BarBackground];
      if (auto r = menuBarRect()) fillColor(m->dc, *r, bg);
      return {0, true};
    }
    case msgBarItem: {
      const auto* d = reinterpret_cast<const BarDrawItem*>(lp);
      drawMenuBarItem(d->item, d->menu.menu, d->menu.dc, d->at.pos);
      return {0, true};
    }
    case msgBarMeasure: {
      // The default handler measures first, and its result is then widened in place; the record
      // holds no usable size before that.
      LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
      if (windows11()) {
        auto* m = reinterpret_cast<BarMeasureItem*>(lp);
        uint32_t d = dpi();
        m->item.itemWidth += sc(8, d);
        m->item.itemHeight = std::max<UINT>(m->item.itemHeight, sc(30, d));
      }
      return {r, true};
    }
    // Only WM_NCPAINT and WM_NCACTIVATE get here. The default handler draws the line under the
    // bar, so covering it has to come afterwards, each time.
    default: {
      LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
      if (b_.Theme().IsDark()) coverMenuLine();
      return {r, true};
    }
  }
}

// ===== System menus follow the theme =====

MenuThemeCalls lookupMenuTheme(const wchar_t* dll, uint32_t build) {
  // The functions are fetched by ordinal, not by name, so nothing would reveal a different
  // function behind the same number. The build is therefore checked before the lookup.
  if (build < 18362) return {};
  HMODULE m = systemDLL(dll);
  if (!m) return {};
  MenuThemeCalls c;
  c.setMode = reinterpret_cast<int(WINAPI*)(int)>(
      reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(135))));
  c.flush = reinterpret_cast<void(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(136))));
  return c;
}

void Backend::applyMenuTheme() {
  // Looked up once per process. The hook is read on every call and takes precedence when it is
  // set.
  static const MenuThemeCalls calls = lookupMenuTheme(L"uxtheme.dll", windowsBuild());
  applyMenuTheme(hooks().MenuTheme ? *hooks().MenuTheme : calls);
}

void Backend::applyMenuTheme(const MenuThemeCalls& calls) {
  if (!calls.setMode) return;  // system menus keep their default look
  calls.setMode(Theme().IsDark() ? 2 : 3);
  // Comes after the mode is set, so that what is refreshed follows the new choice. A missing flush
  // does not prevent the mode from being set.
  if (calls.flush) calls.flush();
}

}  // namespace vexo::windows::detail
