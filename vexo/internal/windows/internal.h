// What the files of the Windows back end share and nobody else uses.
//
// Sections: units and helpers (helpers.cpp), the back end and its loop (backend.cpp), top-level
// windows (window.cpp), content surfaces and their input (surface.cpp, keyboard.cpp), software
// presentation and composition (present.cpp), native menus and accelerators (menu.cpp), drawn
// menus and the dark menu bar (menudraw.cpp).
#pragma once

#include <windows.h>
#include <dcomp.h>
#include <shobjidl.h>
#include <shellapi.h>
#include <d3d11.h>
#include <imm.h>
#include <uxtheme.h>
#include <d3d11_4.h>
// The contract has an operation of this name; the macro would rename it here only.
#undef ReplaceFile

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/file.h"
#include "vexo/internal/accelerator/accelerator.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/internal/webview2/cookies.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/store.h"
#include "vexo/internal/webview2/view.h"
#include "vexo/internal/windows/access.h"
#include "vexo/internal/windows/backend.h"
#include "vexo/internal/windows/shell.h"
#include "vexo/internal/windows/weblayer.h"
#include "vexo/internal/winservices/rules.h"

namespace vexo::windows::detail {

// ===== Units and helpers =====

inline constexpr UINT msgSignal = WM_APP + 1;
inline constexpr UINT msgWake = WM_APP + 2;
inline constexpr UINT msgReady = WM_APP + 4;
inline constexpr UINT msgDeviceRemoved = WM_APP + 5;
inline constexpr UINT msgDismissFlyout = WM_APP + 6;
inline constexpr UINT msgPosted = WM_APP + 10;
inline constexpr UINT msgTray = WM_APP + 3;          // a tray icon's callback
inline constexpr UINT msgNetwork = WM_APP + 7;       // the connectivity changed
inline constexpr UINT msgAddTrays = WM_APP + 9;      // add the icons not shown yet

// Division rounding toward minus infinity: pixel positions left of or above the primary
// monitor are negative, and truncation would move them by one unit on every round trip.
int64_t floorDiv(int64_t a, int64_t b);
// DIP to pixels and back, rounding half up.
int64_t toPx(int64_t v, int64_t dpi);
int64_t toDIP(int64_t v, int64_t dpi);
platform::Rect rectToDIP(const RECT& r, int64_t dpi);

// UTF-16 with a terminating NUL; NUL characters are dropped.
std::wstring u16(std::string_view s);
// The units up to the first NUL as UTF-8; empty for null.
std::string wstr(const wchar_t* p);
std::string fromUnits(const wchar_t* p, size_t n);
// wstr, then CoTaskMemFree.
std::string takeWstr(wchar_t* p);

inline bool failed(HRESULT hr) { return hr < 0; }
// "vexo: <op> failed (HRESULT 0x…)".
base::Error hresultError(std::string_view op, HRESULT hr);
// The identifier of the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.
GUID guid(std::string_view text);

// The interface asked for, with a reference the caller owns; null on failure or for null.
void* queryInterface(IUnknown* p, const GUID& iid);
// Reads a stream to its end; a read error ends the data.
std::string readStream(ISequentialStream* s);
// A memory stream holding the bytes; null on failure.
IStream* memStream(std::string_view bytes);

// A COM callback object around a closure. It answers QueryInterface for IUnknown and for the
// interfaces listed, and for nothing else. Starts with one reference.
IUnknown* newHandler(std::function<void(uintptr_t, uintptr_t)> fn, std::vector<GUID> iids);
// Makes a handler, hands it to reg and drops the maker's reference on the way out.
HRESULT withHandler(std::function<void(uintptr_t, uintptr_t)> fn, std::vector<GUID> iids,
                    const std::function<HRESULT(IUnknown*)>& reg);
// Live handlers, for tests.
size_t liveHandlers();

std::wstring systemDirectory();
// A system library loaded from the system directory by its full path; cached.
HMODULE systemDLL(const wchar_t* name);
// A function of a system library, null when the library or the function is missing.
void* systemFunction(const wchar_t* dll, const char* name);
template <typename F>
F bind(const wchar_t* dll, const char* name) {
  return reinterpret_cast<F>(systemFunction(dll, name));
}
// A comctl32 function, version 6 while the activation context is active.
void* commonControl(const char* name);
// The Windows build; all bits above Windows 10. Tests may pretend another (Hooks::Build).
uint32_t windowsBuild();
inline bool windows11() { return windowsBuild() >= 22000; }
inline bool systemBackdrops() { return windowsBuild() >= 22621; }
// Whether the system is Wine, which some paths work around (Hooks::Wine pretends either way).
bool wineSystem();

// The DPI of a window; 96 when nothing answers.
uint32_t dpiOf(HWND hwnd);
HRESULT dwmSetAttribute(HWND hwnd, DWORD attr, const void* value, DWORD size);
HRESULT dwmGetAttribute(HWND hwnd, DWORD attr, void* value, DWORD size);
HRESULT dwmExtendFrame(HWND hwnd, const MARGINS& m);
uint32_t monitorDPI(HMONITOR monitor);
int systemMetric(int index, HWND hwnd);

// The input-method calls the surface makes, so tests can stand in for them.
struct Imm {
  HIMC(WINAPI* GetContext)(HWND) = nullptr;
  BOOL(WINAPI* ReleaseContext)(HWND, HIMC) = nullptr;
  LONG(WINAPI* GetCompositionStringW)(HIMC, DWORD, void*, DWORD) = nullptr;
  BOOL(WINAPI* SetCompositionWindow)(HIMC, COMPOSITIONFORM*) = nullptr;
  BOOL(WINAPI* SetCandidateWindow)(HIMC, CANDIDATEFORM*) = nullptr;
  BOOL(WINAPI* AssociateContextEx)(HWND, HIMC, DWORD) = nullptr;
  BOOL(WINAPI* NotifyIME)(HIMC, DWORD, DWORD, DWORD) = nullptr;
};
// imm32 of the system directory; missing functions stay null and their calls are skipped.
Imm systemImm();

// ===== Native menus =====

class Window;
class Surface;

// One command item of a live native menu.
struct MenuEntry {
  int64_t uid = 0;  // the toolkit's item id
  std::string role;
  int64_t owner = 0;
  HMENU menu = nullptr;  // the native menu holding the item
  bool radio = false;
  std::string accel;  // shown after the tab; empty for none
  int64_t native = 0;
  bool disabled = false;
  std::shared_ptr<const platform::MenuIcon> icon;
  uint32_t dpi = 0;  // 0 for items of a menu bar
  ULONG_PTR look = 0;  // the owner-drawn look; 0 when the system draws the item
  HBITMAP bmp = nullptr;  // the item bitmap of a system-drawn popup item
};

// How one owner-drawn popup item looks; its id is the item's data.
struct MenuLook {
  int64_t owner = 0;
  std::string label;  // an ampersand marks the mnemonic
  std::string accel;
  bool separator = false;
  bool submenu = false;
  bool radio = false;
  bool column = false;  // the menu shows a check column
  std::shared_ptr<const platform::MenuIcon> icon;
  bool icons = false;  // the menu shows an icon column
  bool first = false, last = false;
  HMENU menu = nullptr;
  int pos = 0;
  int32_t width = 0;  // answered to the last measurement, in pixels
  uint32_t dpi = 0;   // of that measurement
};

// Virtual key and accelerator modifier bits.
using AccelKey = std::pair<uint32_t, accelerator::Modifiers>;
using AccelTable = std::map<AccelKey, uint16_t>;

// Command ids are 1 … lastCommand; the system's own commands start above.
inline constexpr uint16_t lastCommand = 0xEFFF;

// Menu icons come from whoever installs these; without them menus show no icons.
// The bitmap of an icon for system-drawn popups at a DPI, tinted 0x00RRGGBB for template
// images; null when none can be made. The caller owns it.
using MenuIconBitmaps =
    std::function<HBITMAP(const platform::MenuIcon& icon, uint32_t dpi, uint32_t tint)>;
// Paints an icon into the 32-bit pixels (rows of width) of a drawn item, size pixels square at
// (x, y), tinted for template images and with that opacity.
using MenuIconPainter = std::function<void(uint32_t* px, int width, const platform::MenuIcon& icon,
                                           int x, int y, int size, uint32_t tint, double alpha)>;

// Every command item of every live native menu, by command id. An owner number stands for one
// holder of native menus (a window's bar, a shown popup) and drop forgets all it holds.
class MenuTable {
 public:
  MenuTable() = default;
  MenuTable(const MenuTable&) = delete;
  MenuTable& operator=(const MenuTable&) = delete;
  ~MenuTable();
  // The entry under a new id; none when every id is in use.
  std::optional<uint16_t> add(MenuEntry e);
  void drop(int64_t owner);
  int64_t newOwner() { return ++nextOwner_; }
  const MenuEntry* find(uint16_t id) const;
  MenuEntry* find(uint16_t id);
  size_t size() const { return entries_.size(); }
  std::unordered_map<uint16_t, MenuEntry>& entries() { return entries_; }
  uint16_t last() const { return next_; }
  ULONG_PTR addLook(MenuLook l);
  MenuLook* findLook(ULONG_PTR id);
  std::unordered_map<ULONG_PTR, MenuLook>& looks() { return looks_; }
  // An item bitmap of the icon, deleted when its owner is dropped; null without a maker or
  // when it makes none.
  HBITMAP addBitmap(int64_t owner, const platform::MenuIcon& icon, uint32_t dpi, uint32_t tint);
  void freeBitmap(HBITMAP bmp);
  size_t bitmaps() const { return bitmaps_.size(); }
  // Every drawn item of the menu gets the icon column, so that the menu is measured with it.
  void iconColumn(HMENU menu);
  MenuIconBitmaps iconBitmaps;

 private:
  std::unordered_map<HBITMAP, int64_t> bitmaps_;
  std::unordered_map<uint16_t, MenuEntry> entries_;
  std::unordered_map<ULONG_PTR, MenuLook> looks_;
  ULONG_PTR nextLook_ = 0;
  uint16_t next_ = 0;
  int64_t nextOwner_ = 0;
};

// "Ctrl+Shift+S": modifier words in a fixed order, then the key, upper-cased when one byte.
std::string acceleratorText(accelerator::Modifiers mods, std::string_view key);
// The virtual key of a canonical accelerator key.
std::optional<uint32_t> virtualKey(std::string_view key);
// Accelerator modifier bits held now.
accelerator::Modifiers currentModifiers();
bool isEditRole(std::string_view role);
// The editing command of a web page for a menu role; empty when the page has none.
std::string_view pageCommand(std::string_view role);
// The text as a JSON string literal.
std::string jsString(std::string_view text);

// The page of a web-view window as the menus reach it; the web-view hosting provides it.
class PageCalls {
 public:
  virtual ~PageCalls() = default;
  // A DevTools protocol call with its JSON parameters, sent once the page is ready.
  virtual void CallDevToolsProtocolMethod(const std::string& method, const std::string& params) = 0;
};
// A native menu bar or popup of the snapshot; command items enter the table under owner and
// their accelerators the table accels, when given.
HMENU buildMenu(MenuTable& t, const platform::Menu& menu, bool bar, int64_t owner,
                AccelTable* accels, uint32_t dpi);
void setItemInfo(HMENU menu, uint16_t id, const std::string& text, bool enabled, bool checked,
                 bool radio, bool ownerDrawn);
// Tracks a popup until it closes; the chosen command id, 0 for none.
uint16_t trackPopup(HMENU menu, HWND owner, int x, int y, UINT flags);
// Popup items are drawn by the back end from this build on.
inline bool fluentMenus() { return windows11(); }
// Makes the item at pos owner-drawn with the look id as its data; type is MFT_SEPARATOR,
// MFT_RADIOCHECK or 0.
void ownerDraw(HMENU menu, int pos, UINT type, ULONG_PTR look);
// The item's bitmap by command id or by position; null removes it.
void setItemBitmap(HMENU menu, UINT item, bool byPosition, HBITMAP bmp);

// ===== Drawn menus (menudraw.cpp) =====

enum MenuColor : int {
  MenuBackground,
  MenuHoverBackground,
  MenuText,
  MenuHoverText,
  MenuAccelText,
  MenuDisabledText,
  MenuSeparator,
  MenuBorder,  // 0xFFFFFFFF: the system's border
};
using MenuPalette = std::array<COLORREF, 8>;
// High contrast wins over dark; its colours are the system's, read at each call.
MenuPalette menuPalette(bool dark, bool highContrast);
enum BarColor : int { BarBackground, BarHot, BarPushed, BarText, BarDisabledText };
std::array<COLORREF, 5> menuBarColors(bool win11, bool dark);
// The text and accelerator colours of an item in the owner-draw state bits.
std::pair<COLORREF, COLORREF> itemColors(const MenuPalette& p, UINT state, bool highContrast);
// The check-column glyph of an item in that state; 0 for none.
wchar_t markGlyph(const MenuLook& l, UINT state);
// Item size from its text widths, before the system's extra width is taken off.
int64_t lookWidth(const MenuLook& l, uint32_t dpi, int64_t label, int64_t accel);
int64_t lookHeight(const MenuLook& l, uint32_t dpi);
// How much of the pixel at (x, y) a rectangle with corners of that radius covers, 0 to 1.
double roundedCoverage(const RECT& r, double x, double y, double radius);
// a over b at t per channel of 0x00RRGGBB pixels.
uint32_t blend(uint32_t a, uint32_t b, double t);
// Paints through an offscreen bitmap in one copy: the background, a rounded highlight in item
// coordinates when given, then draw on the bitmap's DC. Nothing when no bitmap can be made.
void paintItem(HDC dc, const RECT& r, COLORREF bg, const RECT* highlight, COLORREF hi,
               const std::function<void(HDC)>& draw, int radius);
void fillColor(HDC dc, const RECT& r, COLORREF c);

// The entry points that make system-drawn menus follow the application's theme; null where
// the system has none.
struct MenuThemeCalls {
  int(WINAPI* setMode)(int) = nullptr;
  void(WINAPI* flush)() = nullptr;
};
MenuThemeCalls lookupMenuTheme(const wchar_t* dll, uint32_t build);

// ===== Drawn caption buttons (caption.cpp) =====

class Backend;
class Compositor;

// A DIB section, 32 bits per pixel and rows top down, selected into a memory DC.
struct Bitmap {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* px = nullptr;
  ~Bitmap();
};
std::unique_ptr<Bitmap> newBitmap(HDC ref, int w, int h);
HFONT createFont(int height, const wchar_t* face);
// Whether the font is really that face and not a substitute.
bool fontFace(HFONT font, const wchar_t* face);

enum CaptionButton : int { MinimizeButton = 0, MaximizeButton = 1, CloseButton = 2 };
inline constexpr int captionButtonDIP = 46;

// Draws a caption button's glyph as lines into the coverage mask (rows of stride pixels),
// centred in the cell, for systems without the icon font; restore picks the maximize button's
// restore glyph.
void strokeCaptionGlyph(uint32_t* px, int stride, const RECT& cell, int kind, bool restore,
                        uint32_t dpi);

// The premultiplied pixel of a glyph colour at coverage k over a background.
uint32_t over(const std::array<int, 4>& glyph, int k, const std::array<int, 4>& bg);

// The minimize, maximize and close buttons a window with a hidden title bar draws itself.
class CaptionBar {
 public:
  CaptionBar(Backend& b, Window& w) : b_(b), w_(w) {}
  ~CaptionBar();
  bool create();
  void forget();
  void layout();
  void paint();
  std::pair<LRESULT, bool> message(UINT msg, WPARAM wp, LPARAM lp);
  // The index in shown under a screen point; -1 for none.
  int indexAt(LPARAM lp);
  void setHot(int i);
  void click(int kind);
  Window& window() { return w_; }
  // Background and glyph colours of the button at index j.
  std::pair<std::array<int, 4>, std::array<int, 4>> colors(int j, bool dark, bool fluent);
  // The content's own maximize button, in client DIP: an invisible child over it answers as
  // the system's maximize button and passes the mouse on to the content.
  void setMaximizeButton(platform::RectF r);
  void layoutSnap(uint32_t dpi);
  std::pair<LRESULT, bool> snapMessage(UINT msg, WPARAM wp, LPARAM lp);
  // Draws the bar's premultiplied pixels, over what the content shows beneath, into the plain
  // child.
  void drawOverContent(uint32_t* px, int width, int height);

  HWND buttons = nullptr;
  HWND snap = nullptr;
  bool opaque = false;  // a plain child drawn over the content (under Wine), not a layered one
  platform::RectF snapRect;
  bool snapTrack = false, snapPressed = false;
  std::vector<int> shown;
  int hot = -1, pressed = -1;
  bool tracking = false;
  bool active = false;

 private:
  Backend& b_;
  Window& w_;
  std::unique_ptr<Compositor> comp_;
};

// The product name, version and identifier of the executable's version resource; none when it
// has no identifier.
std::optional<platform::PackageInfo> packageInfo(const std::wstring& path);
// The taskbar flag of a progress state.
int progressFlag(std::string_view state);

// ===== Icons and the about panel (icons.cpp) =====

// An icon of the PNG image, size pixels square, or at the image's own size for 0.
base::Result<HICON> iconFromPNG(std::string_view png, int64_t size);
// The about panel's message box: the version, its build, the copyright and the credits, each
// on its own line when given.
platform::MessageBoxOptions aboutBox(const platform::AboutPanelOptions& o,
                                     const platform::Texts& texts);

// ===== Registry (registry.cpp) =====

// Values of the registry, read or written through a key path below root. Reads give none when
// the key or the value cannot be read; deleting what does not exist is no error.
// The value's first 32 bits, whatever its type; a value longer than 4 bytes gives none.
std::optional<uint32_t> regDWORD(HKEY root, std::string_view key, std::string_view name);
std::optional<std::string> regGetBytes(HKEY root, std::string_view key, std::string_view name);
// The value as UTF-16 up to its first NUL.
std::optional<std::string> regGet(HKEY root, std::string_view key, std::string_view name);
// Writes a REG_SZ, creating the key; text holding a NUL is refused.
base::Result<> regSet(HKEY root, std::string_view key, std::string_view name,
                      std::string_view value);
base::Result<> regDeleteValue(HKEY root, std::string_view key, std::string_view name);
base::Result<> regDeleteTree(HKEY root, std::string_view key);
// The running program's path with links resolved; unresolved when that fails.
base::Result<std::string> executablePath();

// ===== Application controller (controller.cpp) =====

// What page windows, cookies, site data and content rules answer while the back end shows no
// pages: the runtime's absence ("vexo: the Microsoft Edge WebView2 Runtime is not installed; get
// it from …") when it is missing, else "not supported on this platform"; either way the
// error counts as not supported.
base::Error webEngineError();

// A content-blocking component's rule compiler (the back end, the rules' third string, the
// callback); none until one registers.
using ContentRuleCompiler = std::function<void(platform::Backend& b, const std::string& extra,
                                               std::function<void(base::Result<std::any>)> done)>;
void SetContentRuleCompiler(ContentRuleCompiler compiler);
// Its per-window applier: a window's compiled rules, which it turns into the window's content
// filter and hiding script; without one, attached rules have no effect.
class Window;
using ContentRuleApplier = std::function<void(Window& w, const std::vector<std::any>& compiled)>;
void SetContentRuleApplier(ContentRuleApplier applier);

// The application's own presence: activation, hiding all windows, attention and identity. What
// is not built on Win32 yet goes to the services' controller.
class AppController final : public platform::AppController {
 public:
  AppController(Backend& b, platform::AppController& rest) : b_(b), rest_(rest) {}

  void Activate() override;
  void AllowForeground() override { AllowSetForegroundWindow(ASFW_ANY); }
  std::string Badge() override { return badge_; }
  int64_t Bounce(bool critical) override;
  void CancelBounce(int64_t id) override;
  void Hide() override;
  bool IsActive() override;
  bool IsHidden() override { return !hidden_.empty(); }
  std::optional<platform::PackageInfo> Package() override;
  void SetActivationPolicy(const std::string&) override {}
  void SetBadge(const std::string& text) override { badge_ = text; }
  void SetDockMenu(std::shared_ptr<const platform::Menu>) override {}
  void Unhide() override;
  void WithActivationToken(const std::string&, const std::function<void()>& fn) override {
    if (fn) fn();
  }

  base::Result<> AddRecentDocument(const std::string& path) override {
    return addRecentDocument(path);
  }
  // Cookies, site data and content rules need the web engine, which pages do not have yet:
  // each answers webEngineError() (webengine.cpp).
  void ClearBrowsingData(std::shared_ptr<platform::DataStore> ds, platform::SiteData kinds,
                         platform::ErrorCompletion done) override;
  // Cookies go through the storage area's queue once a runtime is found (webengine.cpp).
  void ClearCookies(std::shared_ptr<platform::DataStore> ds,
                    platform::ErrorCompletion done) override;
  base::Result<> ClearRecentDocuments() override { return clearRecentDocuments(); }
  // With a content-blocking component's compiler registered, it compiles.
  void CompileContentRules(const std::string& id, const std::string& rules,
                           const std::string& extra,
                           std::function<void(base::Result<std::any>)> done) override;
  void DeleteCookie(std::shared_ptr<platform::DataStore> ds, const platform::CookieKey& key,
                    platform::ErrorCompletion done) override;
  // URL schemes and open at login (registry.cpp).
  bool IsURLSchemeRegistered(const std::string& scheme, const std::string& handler,
                             const std::string& displayName) override;
  void ListCookies(std::shared_ptr<platform::DataStore> ds, const std::string& url,
                   std::function<void(base::Result<std::vector<platform::Cookie>>)> done) override;
  // A browser profile of the environment; never fails.
  base::Result<std::shared_ptr<platform::DataStore>> NewDataStore(
      const platform::DataStoreOptions& options) override {
    return std::shared_ptr<platform::DataStore>(webview2::newStore(options, privateStores_));
  }
  bool OpenAtLogin(const std::string& valueName, const std::string& program,
                   const std::string& arguments) override;
  // The toolkit tells a login launch by its own arguments.
  bool OpenedAtLogin() override { return false; }
  // Languages and region (languages.cpp).
  std::vector<std::string> PreferredLanguages() override;
  platform::Region Region() override;
  base::Result<> RegisterURLScheme(const std::string& scheme, const std::string& handler,
                                   const std::string& displayName) override;
  // The system keeps no locale for the program: the toolkit writes its own file.
  bool SaveLocale(const std::string&) override { return false; }
  std::optional<std::string> SavedLocale() override { return std::nullopt; }
  void SetCookie(std::shared_ptr<platform::DataStore> ds, const platform::Cookie& c,
                 platform::ErrorCompletion done) override;
  // The icon of every window without one of its own, now and later.
  base::Result<> SetDockIcon(const std::string& png) override;
  base::Result<> SetJumpList(const platform::JumpList& list) override {
    return setJumpList(list);
  }
  // The process prefers them for its resources; a list equal to the last one changes nothing.
  void SetLanguages(const std::vector<std::string>& tags, bool rightToLeft) override;
  base::Result<> SetOpenAtLogin(bool on, const std::string& valueName, const std::string& program,
                                const std::string& arguments) override;
  void ShowAboutPanel(const platform::AboutPanelOptions& options) override;
  base::Result<> UnregisterURLScheme(const std::string& scheme, const std::string& handler,
                                     const std::string& displayName) override;

 private:
  Backend& b_;
  platform::AppController& rest_;
  int64_t privateStores_ = 0;  // ephemeral data stores made so far
  std::string badge_;
  std::vector<std::weak_ptr<Window>> hidden_;
};

// The user's languages in order, and the user's region.
std::vector<std::string> preferredLanguages();
platform::Region userRegion();

// Whether the window under the cursor is hwnd.
bool cursorOver(HWND hwnd);

// The flags of FlashWindowEx for the whole window, the taskbar button only, or stopping.
void flash(HWND hwnd, DWORD flags);

// ===== Back end =====

// The shared composition device: Direct3D 11 and DirectComposition.
struct Composition {
  ID3D11Device* d3d = nullptr;
  ID3D11DeviceContext* ctx = nullptr;
  IDCompositionDevice* dcomp = nullptr;
  bool software = false;
  HANDLE removed = nullptr;
  DWORD cookie = 0;
  ~Composition();
  void free();
  bool lost();
  void watch(HWND app);
};
base::Result<std::unique_ptr<Composition>> newComposition();

// 1 s × 2^min(n, 6), at most 60 s.
std::chrono::nanoseconds backoff(int64_t n);

// The application's light or dark choice and the user's preferences. The system names no UI
// font and no font rendering: the text layout picks its own.
class ThemeService final : public platform::Theme {
 public:
  explicit ThemeService(Backend& b) : b_(b) {}
  platform::FontRendering FontRendering() override { return {}; }
  bool IsDark() override;
  // Read from the system on every call; the toolkit keeps it until ThemeChanged.
  platform::Preferences Preferences() override;
  // Themes the system's menus and every window again.
  void SetSource(const platform::ThemeSource& source) override;
  std::string UIFont() override { return {}; }

 private:
  Backend& b_;
};
// The user's choice of dark applications.
bool systemAppsDark();
// The user's choice of a dark taskbar; tray icons follow it.
bool systemTaskbarDark();

// The monitors and the pointer in DIPs (screen.cpp); read anew on every call.
class ScreenService final : public platform::Screen {
 public:
  platform::Point CursorPoint() override;
  std::vector<platform::Display> Displays() override;
};

// The system's settings that the preferences are made of; none where a value cannot be read.
struct SystemPreferences {
  std::optional<uint32_t> accentColor;   // red in the lowest byte
  std::optional<uint32_t> transparency;  // 0: reduce transparency
  std::optional<uint32_t> textScale;     // text size in percent
  std::optional<bool> animation;         // client-area animation on
  bool highContrast = false;
};
SystemPreferences systemPreferences(bool highContrast);
// A text scale outside 100 to 500 percent gives 0: the system offers none.
platform::Preferences preferencesOf(const SystemPreferences& s);
// Whether a WM_SETTINGCHANGE (its word and its text) may change the preferences.
bool preferencesChanged(WPARAM wp, std::string_view text);

// ===== Dialogs (dialogs.cpp) =====

// The pattern list of a filter in a file dialog ("*.pdf;*.png"); empty without extensions.
std::wstring filterPatterns(const platform::FileFilter& f);
// Where a file dialog starts: an existing folder itself, else the parent and the last element
// as the file name.
struct StartPlace {
  std::string folder;
  std::string name;
};
StartPlace startPlace(const std::string& path);
// The system's message box when there is no task dialog: its style bits, and the response of
// its answer.
UINT legacyBoxStyle(const platform::MessageBoxOptions& o, size_t labels);
int64_t legacyResponse(int answer, size_t labels, int64_t cancel);
// A file dialog's Show: true when something was chosen, false when cancelled, else an error.
base::Result<bool> dialogShown(HRESULT hr);
// The paths of the chosen items; one that cannot be read or has no path on disk is an error.
base::Result<std::vector<std::string>> chosenPaths(IShellItemArray* items);

// File dialogs and message boxes, shown on the UI thread; each completes before it returns.
class DialogService final : public platform::Dialogs {
 public:
  explicit DialogService(Backend& b) : b_(b) {}
  void ShowMessageBox(std::shared_ptr<platform::Window> owner,
                      const platform::MessageBoxOptions& options,
                      std::function<void(base::Result<platform::MessageBoxResult>)> done) override;
  void ShowOpenDialog(std::shared_ptr<platform::Window> owner,
                      const platform::OpenDialogOptions& options,
                      std::function<void(base::Result<std::vector<std::string>>)> done) override;
  void ShowSaveDialog(std::shared_ptr<platform::Window> owner,
                      const platform::SaveDialogOptions& options,
                      std::function<void(base::Result<std::string>)> done) override;

 private:
  // The native handle of a live window of this back end; 0 for anything else.
  HWND ownerOf(const std::shared_ptr<platform::Window>& owner) const;
  Backend& b_;
};

// ===== Power, network, credentials and now playing =====

// The power-request entry points of kernel32; null where the system has none.
struct PowerRequestCalls {
  HANDLE(WINAPI* create)(REASON_CONTEXT*) = nullptr;
  BOOL(WINAPI* set)(HANDLE, POWER_REQUEST_TYPE) = nullptr;
  BOOL(WINAPI* clear)(HANDLE, POWER_REQUEST_TYPE) = nullptr;
};

// Power and session events, keeping awake, the battery and idle time (power.cpp).
class PowerService final : public platform::Power {
 public:
  explicit PowerService(Backend& b) : b_(b) {}
  std::chrono::nanoseconds IdleTime() override;
  // No function when the system refuses the request.
  std::function<void()> KeepAwake(bool display, const std::string& reason) override;
  bool OnBattery() override;
  void Watch() override;

 private:
  Backend& b_;
};

// Whether the machine is online and the connection metered, and a watch (network.cpp).
class NetworkService final : public platform::Network {
 public:
  // Online and not metered where the system gives no hint.
  platform::NetworkStatus Status() override;
  // Nothing where the system cannot notify changes.
  void Watch() override;
};

// Largest secret the Credential Manager takes (CRED_MAX_CREDENTIAL_BLOB_SIZE).
inline constexpr size_t maxSecret = 5 * 512;

// Secrets per service and account in the Credential Manager (secrets.cpp). No secret reaches
// a log or an error text.
class SecretsService final : public platform::Secrets {
 public:
  base::Result<> DeleteSecret(const std::string& service, const std::string& account) override;
  base::Result<std::string> Secret(const std::string& service, const std::string& account) override;
  base::Result<> SetSecret(const std::string& service, const std::string& account,
                           const std::string& secret) override;
};

// Media-session information has no place on this system.
class NowPlayingService final : public platform::NowPlaying {
 public:
  void Set(const platform::NowPlayingInfo*) override {}
};

// ===== Tray icons, notifications and hotkeys (tray.cpp) =====

// A notification-area icon of the application window. A temporary icon exists only to carry
// one balloon and has no handler.
class TrayIcon final : public platform::Tray, public std::enable_shared_from_this<TrayIcon> {
 public:
  TrayIcon(Backend& b, std::shared_ptr<platform::TrayHandler> h, uint32_t id)
      : id(id), b_(b), h_(std::move(h)) {}
  ~TrayIcon() override;

  platform::Rect Bounds() override;
  bool Dark() override { return systemTaskbarDark(); }
  void Destroy() override;
  void PopUpMenu(std::shared_ptr<const platform::Menu> menu) override;
  void SetActivatable(bool) override {}
  void SetID(const std::string& id) override;
  base::Result<> SetImage(const std::string& png, bool isTemplate) override;
  void SetMenu(std::shared_ptr<const platform::Menu> menu) override { menu_ = std::move(menu); }
  void SetTitle(const std::string&) override {}
  void SetToolTip(const std::string& tip) override;

  // NIM_ADD with the current data; the icon counts as added whatever the shell answers.
  void add();
  // NIM_MODIFY, only once added.
  void update();
  // Sends msg with the icon's data plus extra flags; the shell's answer.
  bool send(DWORD msg, UINT extraFlags = 0, const NOTIFYICONDATAW* balloon = nullptr);
  // The icon's screen rectangle in pixels; none where the shell cannot tell.
  std::optional<RECT> rect();
  platform::TrayHandler* handler() const { return h_.get(); }
  const std::shared_ptr<const platform::Menu>& menu() const { return menu_; }
  void appearance();

  uint32_t id;
  HICON icon = nullptr;
  bool added = false;
  bool temporary = false;
  bool dark = false;          // the taskbar was dark at the last look
  std::string notification;   // the balloon shown on the icon; empty for none
  std::string tip;
  std::string image;          // the PNG last given, untinted
  bool isTemplate = false;

 private:
  Backend& b_;
  std::shared_ptr<platform::TrayHandler> h_;
  std::shared_ptr<const platform::Menu> menu_;
};

// The PNG with every pixel white and its own transparency: a template for a dark taskbar.
base::Result<std::string> whiten(std::string_view png);

// What tests replace; production uses the defaults.
struct Hooks {
  const base::Clock* Clock = nullptr;  // the system clock when null
  std::function<uint32_t(HWND)> Dpi;   // the DPI of windows and monitors
  Imm Imm = systemImm();
  std::function<base::Result<std::unique_ptr<Composition>>()> NewComposition = newComposition;
  // The composition layer of a surface's embedded web views.
  std::function<base::Result<std::unique_ptr<WebLayer>>(HWND)> NewWebLayer = newWebLayer;
  BOOL(WINAPI* PostMessage)(HWND, UINT, WPARAM, LPARAM) = ::PostMessageW;
  // How the caption buttons present their pixels.
  std::function<BOOL(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD)>
      UpdateLayeredWindow = ::UpdateLayeredWindow;
  // The taskbar list, with a reference for the caller; null where there is none.
  std::function<ITaskbarList3*()> NewTaskbar;
  uint32_t Build = 0;                 // the system's build when 0
  std::function<bool()> HighContrast;  // the system setting when null
  std::function<bool()> SystemDark;    // the user's setting for applications when null
  std::optional<MenuThemeCalls> MenuTheme;  // the system's entry points when none
  bool NoTaskDialog = false;  // message boxes as if comctl32 had no task dialog
  std::optional<bool> Wine;   // the system is (or is not) Wine; asked of ntdll when none
  bool NoIconFonts = false;   // caption buttons as if the system had no icon font
  // Stands in for DwmSetWindowAttribute; null: the system's.
  std::function<HRESULT(HWND, DWORD attribute, const void* value, DWORD size)> DwmSetAttribute;
  std::function<base::Result<std::string>()> Executable;  // the running program's path when null
  // Stands in for Shell_NotifyIconW; null: the system's.
  std::function<BOOL(DWORD msg, NOTIFYICONDATAW* data)> NotifyIcon;
  std::optional<PowerRequestCalls> PowerRequests;  // the system's entry points when none
  std::optional<uint32_t> IdleTicks;  // the tick count of the last input, instead of the system's
  // Takes the process's preferred languages instead of the system.
  std::function<void(const std::u16string& names)> PreferredUILanguages;
  // The modifiers a page's key press is read with, instead of the keyboard's.
  std::function<accelerator::Modifiers()> Modifiers;
};
Hooks& hooks();

class Backend final : public platform::Backend {
 public:
  Backend();
  ~Backend() override;

  platform::AppController& App() override;
  base::Result<std::vector<platform::Application>> Applications() override {
    return installedApplications();
  }
  platform::Clipboard& Clipboard() override;  // clipboard.cpp
  platform::Dialogs& Dialogs() override { return *dialogs_; }
  base::Result<> Init(std::shared_ptr<platform::AppHandler> handler,
                      const platform::AppOptions& options) override;
  bool IsMainThread() override { return GetCurrentThreadId() == mainThread_; }
  std::string Name() override { return "windows/webview2"; }
  platform::Network& Network() override;
  // ReadDirectoryChangesW through the watch driver.
  base::Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(
      std::function<void(const platform::FileWatchNotice&)> notify) override;
  // Tray icons, notifications and hotkeys (tray.cpp).
  base::Result<std::shared_ptr<platform::Tray>> NewTray(
      std::shared_ptr<platform::TrayHandler> handler) override;
  base::Result<std::shared_ptr<platform::Window>> NewWindow(
      const platform::WindowOptions* options,
      std::shared_ptr<platform::WindowHandler> handler) override;
  bool NotificationsSupported() override { return true; }
  platform::NowPlaying& NowPlaying() override;
  void PopupMenu(std::shared_ptr<const platform::Menu> menu, std::shared_ptr<platform::Window> owner,
                 const platform::Point* at) override;
  platform::Power& Power() override;
  void Quit() override { PostQuitMessage(0); }
  base::Result<> RegisterHotkey(int64_t id, const std::string& accelerator) override;
  void RemoveAllNotifications() override;
  void RemoveNotification(const std::string& id) override;
  base::Result<> ReplaceFile(const std::string& target, const std::string& replacement) override {
    return base::ReplaceFileAtomic(target, replacement);
  }
  base::Result<> Run() override;
  platform::Screen& Screen() override;
  platform::Secrets& Secrets() override;
  void SetApplicationMenu(std::shared_ptr<const platform::Menu> menu) override;
  platform::Shell& Shell() override { return windowsShell(); }
  void ShowNotification(const platform::Notification& n, platform::ErrorCompletion done) override;
  void Signal() override;
  void Step() override;
  platform::Theme& Theme() override { return *theme_; }
  void UnregisterHotkey(int64_t id) override;
  void UpdateMenuItem(const platform::MenuItem& item) override;
  void Wake() override;
  // Whether pages can be shown: the environment's outcome, else whether a runtime is there.
  bool WebViewAvailable() override;

  // The browser environment (webpage.cpp): started by the first page-showing window with its
  // options; a failure is returned and leaves it to the next window.
  base::Result<> startEnvironment(const platform::WindowOptions* options);
  webview2::Environment& environment();
  // The environment when a page has started it; null before.
  const webview2::Environment* environmentIfMade() const { return env_.get(); }
  // The cookie queue of a storage area (null: the default profile), made at its first use, with
  // the area's off-screen cookie view (webpage.cpp).
  webview2::CookieStore& cookieStore(const std::shared_ptr<platform::DataStore>& ds);
  // The engine web view (ICoreWebView2) a request of that queue was given: 0 the cookie view,
  // else a page's window handle; null when it is gone.
  void* cookieWebView(const std::shared_ptr<platform::DataStore>& ds, int64_t view);
  // A release build logs the engine's variables that are set, as the back end starts.
  static bool releaseBuild();
  void logEngineVariables();

  // Runs fn on the UI thread in the next batch; any thread.
  void post(std::function<void()> fn);
  void runPosted();
  std::pair<LRESULT, bool> appMessage(UINT msg, WPARAM wp, LPARAM lp);

  HWND appHwnd() const { return appHwnd_.load(); }
  std::shared_ptr<platform::AppHandler> handler() const { return h_; }
  bool signaled() const { return signaled_.load(); }
  base::Clock::Time now() const;

  // Shared composition and its recovery.
  Composition* composition();
  void loseComposition(const base::Error& err);
  void composeLater(base::Clock::Time t);
  void recompose();
  void deviceRemoved(HANDLE event);
  int64_t compFails() const { return compFails_; }
  // A frame went through: the next loss is again retried at once.
  void composed() { compFails_ = 0; }
  base::Clock::Time compRetry() const { return compRetry_; }

  // Menus (menu.cpp).
  // Runs a menu command for the window, or for the foreground window of ours when none.
  void menuCommand(uint16_t id, Window* w);
  // A modal message box owned by owner (0 for none): the chosen index and the check box.
  platform::MessageBoxResult messageBox(HWND owner, const platform::MessageBoxOptions& o);
  // Hands an edit role to the window's content; whether it took it.
  bool editRole(Window& w, std::string_view role);
  // A role for a window whose content is a web page: the page's own editing command.
  bool pageEditRole(Window& w, std::string_view role);
  void enableEditItems(Window& w, HMENU menu);
  Window* focusedWindow();
  const std::shared_ptr<const platform::Menu>& appMenu() const { return appMenu_; }

  // Theme (theme.cpp): the source decides, else the user's setting.
  bool isDark() const;
  void setThemeSource(const platform::ThemeSource& source);
  const platform::ThemeSource& themeSource() const { return themeSource_; }
  void applyTheme();
  void applyWindowTheme(Window& w);

  // Tray icons by id, and the icon carrying each shown notification (tray.cpp).
  std::map<uint32_t, std::shared_ptr<TrayIcon>> trays;
  uint32_t nextTray = 0;
  std::map<std::string, uint32_t> notifications;
  UINT taskbarCreated = 0;  // Explorer (re)started: icons must be added again
  void trayMessage(uint32_t id, uint32_t event);
  void traysAppearance();
  void addTrays();
  void readdTrays();
  void finishNotification(const std::string& id);
  void removeTrays();

  // Power and session messages reach the handler once the watch started (power.cpp).
  bool watchingPower = false;
  void powerMessage(UINT msg, WPARAM wp);

  // The languages the application settled on, as last set; the browser language is the first.
  std::vector<std::string> languages;

  // The application's icon (SetDockIcon); owned here.
  HICON appIcon = nullptr;

  // The taskbar list, made on first need; null for good after it failed once.
  ITaskbarList3* taskbar();
  UINT taskbarButtonCreated = 0;

  // The caption font at a DPI and whether it is the newer icon font; made once per DPI. No
  // font when the system has neither icon font.
  std::pair<HFONT, bool> captionFace(uint32_t dpi);

  // Drawn menus (menudraw.cpp).
  struct MenuFonts {
    HFONT text = nullptr, glyphs = nullptr;
    bool fluent = false;  // the glyphs are the newer icon font
  };
  std::pair<LRESULT, bool> menuItemMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void hookMenus(bool on);
  bool menuHooked() const { return menuHook_ != nullptr; }
  uint32_t menuTextColor();
  void applyMenuTheme();
  void applyMenuTheme(const MenuThemeCalls& calls);
  void dropMenuFonts();
  bool highContrast() const;
  MenuPalette menuPalette();
  HBRUSH menuBrush(COLORREF c);
  const MenuFonts& menuFace(uint32_t dpi);
  void setMenuBackground(HMENU menu);
  int64_t itemWidth(const MenuLook& l, uint32_t dpi);
  void measureItem(MenuLook& l, uint32_t dpi, MEASUREITEMSTRUCT& m);
  void drawItem(MenuLook& l, uint32_t dpi, const DRAWITEMSTRUCT& d);
  // The icon of a drawn item through the painter, into the item's offscreen bitmap.
  void paintIcon(HDC dc, const MenuLook& l, UINT state, COLORREF tint, int x, int top, int bottom,
                 uint32_t dpi);
  void roundMenu(HWND menu, COLORREF border);
  MenuIconPainter menuIconPainter;
  std::unordered_map<uint32_t, MenuFonts> menuFonts;
  std::unordered_map<uint32_t, int64_t> menuExtra;
  std::unordered_map<COLORREF, HBRUSH> menuBrushes;

  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::unordered_map<HWND, Surface*> surfaces;
  std::unordered_map<HWND, CaptionBar*> captions;
  std::unordered_map<HWND, Window*> topEdges;
  std::unordered_map<uint32_t, std::pair<HFONT, bool>> captionFonts;
  MenuTable menus;

 private:
  std::shared_ptr<headless::Backend> services_;  // services not built on Win32 yet
  std::unique_ptr<platform::Clipboard> clipboard_;
  std::unique_ptr<AppController> app_;
  std::unique_ptr<ThemeService> theme_;
  std::unique_ptr<DialogService> dialogs_;
  std::unique_ptr<PowerService> power_;
  platform::ThemeSource themeSource_ = platform::ThemeSource::System;
  std::shared_ptr<platform::AppHandler> h_;
  std::shared_ptr<const platform::Menu> appMenu_;
  ITaskbarList3* taskbar_ = nullptr;
  bool taskbarFailed_ = false;
  HHOOK menuHook_ = nullptr;
  std::string name_;
  DWORD mainThread_ = 0;
  std::atomic<HWND> appHwnd_ = nullptr;  // written once by Init, read by posting threads
  std::atomic<bool> signaled_ = false;
  std::mutex postedMu_;
  std::vector<std::function<void()>> posted_;

  std::unique_ptr<webview2::Environment> env_;
  struct cookieArea {
    std::shared_ptr<platform::DataStore> data;  // kept so that its address stays its own
    std::shared_ptr<webview2::CookieStore> store;
    std::shared_ptr<void> controller, webview;  // the cookie view
  };
  std::map<const platform::DataStore*, std::unique_ptr<cookieArea>> cookieAreas_;
  // What the cookie queues' timers (on the clock's own thread) post through; the back end lets
  // go of it as it ends, so that a late timer posts to nobody.
  struct postGate {
    std::mutex mu;
    Backend* b = nullptr;
  };
  std::shared_ptr<postGate> gate_ = std::make_shared<postGate>();
  // env_ for availability, which any thread may ask.
  std::atomic<const webview2::Environment*> envShared_ = nullptr;

  std::unique_ptr<Composition> comp_;
  base::Clock::Time compRetry_{};
  base::Clock::Time composeAt_{};
  int64_t compFails_ = 0;
};

// The back end that the window procedure reaches; null before Init.
Backend* current();
LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
HINSTANCE instance();
// Registers the back end's classes once; the error of the first failure.
base::Result<> registerClasses();
// Handles waiting messages until done() or the deadline; for tests and nested waits.
bool pumpUntil(platform::Backend& b, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// ===== Engine pages =====

// The page operations of a page on the engine, a window's or an embedded web view's: the engine
// page's once it exists, the portable model's until then (webpage.cpp).
class ViewedPage : public headless::PageModel {
 public:
  void CallAsyncFunction(const std::string& script, platform::StringCompletion done) override;
  void CapturePage(platform::BytesCompletion done) override;
  bool CanGoBack() override;
  bool CanGoForward() override;
  std::vector<std::string> DroppedFiles() override;
  void Eval(const std::string& script) override;
  void GoBack() override;
  void GoForward() override;
  bool IsAudible() override;
  bool IsAudioMuted() override;
  bool IsDevToolsOpened() override;
  bool IsLoading() override;
  void LoadFile(const std::string& path, const std::string& readAccess) override;
  void LoadHTML(const std::string& html, const std::string& baseURL) override;
  void LoadURL(const std::string& url) override;
  void OpenDevTools() override;
  void Print() override;
  void PrintToPDF(const platform::PDFOptions& options, platform::BytesCompletion done) override;
  int64_t ProcessID() override;
  void Reload(bool ignoreCache) override;
  void SetAudioMuted(bool muted) override;
  void SetUserAgent(const std::string& ua) override;
  void SetUserScripts(const std::vector<platform::UserScript>& scripts) override;
  void SetZoom(double zoom) override;
  void StopLoading() override;
  std::string URL() override;
  std::string UserAgent() override;
  double Zoom() override;

 protected:
  std::shared_ptr<webview2::View> view_;  // null until the page starts
};

// ===== Top-level windows =====

class Window final : public ViewedPage,
                     public platform::Window,
                     public std::enable_shared_from_this<Window> {
 public:
  Window(Backend& b, std::shared_ptr<platform::WindowHandler> h, const platform::WindowOptions& o);
  ~Window() override;

  base::Result<> create();
  std::pair<LRESULT, bool> message(UINT msg, WPARAM wp, LPARAM lp);

  void Blur() override;
  platform::Rect Bounds() override;
  void Center() override;
  void Close() override;
  platform::Rect ContentBounds() override;
  void FlashFrame(bool on) override;
  void Focus() override;
  platform::NativeHandle Handle() override { return reinterpret_cast<platform::NativeHandle>(hwnd); }
  bool HasShadow() override { return shadow_; }
  void Hide() override;
  bool IsAlwaysOnTop() override;
  bool IsClosable() override { return closable_; }
  bool IsFocused() override;
  bool IsFullScreen() override { return fullScreen_; }
  bool IsMaximizable() override { return hasStyle(WS_MAXIMIZEBOX); }
  bool IsMaximized() override;
  bool IsMinimizable() override { return hasStyle(WS_MINIMIZEBOX); }
  bool IsMinimized() override;
  bool IsMovable() override { return movable_; }
  bool IsResizable() override { return hasStyle(WS_THICKFRAME); }
  bool IsVisible() override;
  void Maximize() override;
  void Minimize() override;
  double Opacity() override { return opacity_; }
  void PlaceFlyout(const platform::Flyout& flyout, platform::Size size) override;
  void Restore() override;
  void SetActiveAppearance(bool) override {}
  void SetAlwaysOnTop(bool on) override;
  void SetAutoHideMenu(bool on) override;
  void SetBackgroundColor(platform::Color c) override;
  void SetBounds(platform::Rect r) override;
  void SetClosable(bool on) override;
  void SetContentBounds(platform::Rect r) override;
  void SetContentProtection(bool on) override;
  void SetDocumentEdited(bool) override {}
  void SetFullScreen(bool on) override;
  void SetHasShadow(bool on) override;
  // Empty bytes: the application's icon again.
  base::Result<> SetIcon(const std::string& png) override;
  void SetIgnoreMouseEvents(bool on) override;
  void SetMaximizable(bool on) override { setStyle(WS_MAXIMIZEBOX, on); }
  void SetMaximumSize(platform::Size s) override { maxW_ = s.Width, maxH_ = s.Height; }
  void SetMenu(std::shared_ptr<const platform::Menu> menu) override;
  void SetMinimizable(bool on) override { setStyle(WS_MINIMIZEBOX, on); }
  void SetMinimumSize(platform::Size s) override { minW_ = s.Width, minH_ = s.Height; }
  void SetMovable(bool on) override { movable_ = on; }
  void SetOpacity(double opacity) override;
  void SetProgressBar(const std::string& state, double value) override;
  void SetRepresentedFile(const std::string&) override {}
  void SetResizable(bool on) override;
  void SetSkipTaskbar(bool on) override;
  void SetTitle(const std::string& title) override;
  void SetVibrancy(const std::string& material) override;
  void SetVisibleOnAllWorkspaces(bool) override {}
  void SetWindowButtonsTheme(const std::string& theme) override;
  void Show() override;
  void ShowInactive() override;
  void StartDrag() override;
  std::shared_ptr<platform::Surface> Surface() override;
  std::string Title() override;
  platform::TitleBar TitleBar() override;
  void TitleBarDoubleClicked() override;
  void Unmaximize() override;

  bool closed() const { return closed_; }
  bool noRedirect() const { return noRedirect_; }
  bool hidden() const { return hidden_; }
  Backend& backend() { return b_; }
  // Caption buttons and top edge (caption.cpp).
  std::vector<int> shownButtons() const;
  bool buttonEnabled(int kind) const;
  bool maximized() const { return showMaximized_ || IsZoomed(hwnd); }
  bool fullScreen() const { return fullScreen_; }
  int64_t titleBarHeight() const { return opts_.TitleBarHeight ? opts_.TitleBarHeight : 32; }
  bool buttonsDark() const;
  CaptionBar* caption() { return caption_.get(); }
  HWND topEdge() const { return topEdge_; }
  void newTopEdge();
  void layoutTopEdge();
  void captionChanged();
  std::pair<LRESULT, bool> topEdgeMessage(UINT msg, WPARAM wp, LPARAM lp);
  // Icons (icons.cpp).
  void setIcon(HICON small, HICON big);
  void freeIcons();
  // Taskbar (taskbar.cpp): applies the progress and the button's presence.
  void applyTaskbar();
  // Flyouts (flyout.cpp).
  std::pair<LRESULT, bool> flyoutMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool ownsFocusableFlyout();
  void dismissFlyout();
  // Whether w is this window or has it among its parents.
  bool isSelfOrParentOf(const Window* w) const;
  // Menus (menu.cpp).
  // Replaces the native menu with one built from the snapshot (none: no menu).
  void installMenu(std::shared_ptr<const platform::Menu> menu);
  // Shows or removes the bar as the window's state asks.
  void attachMenu();
  // No native bar can be attached.
  bool barless() const { return captionless() || fullScreen_ || noRedirect_; }
  bool menuShown() const { return hmenu_ && !barless() && (!autoHideMenu_ || revealed_); }
  bool hasAppMenu() const { return !opts_.Flyout && !opts_.Panel; }
  bool ownMenu() const { return ownMenu_; }
  HMENU nativeMenu() const { return hmenu_; }
  const AccelTable& accels() const { return accels_; }
  const std::shared_ptr<const platform::Menu>& menu() const { return menu_; }
  void setMenuSnapshot(std::shared_ptr<const platform::Menu> m) { menu_ = std::move(m); }
  LRESULT revealMenu(WPARAM wp, LPARAM lp);
  // The bar drawn by the window itself (menudraw.cpp).
  std::pair<LRESULT, bool> menuBarMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool drawsMenuBar() const;
  std::optional<RECT> menuBarRect() const;
  void drawMenuBarItem(const DRAWITEMSTRUCT& d, HMENU menu, HDC dc, int pos);
  void coverMenuLine();
  void popupMenuBar(wchar_t key);
  bool menuChar(WPARAM wp, LPARAM lp) const {
    return menuKey_.first && reinterpret_cast<HMENU>(lp) == menuKey_.first &&
           LOWORD(wp) == menuKey_.second;
  }
  bool captionless() const { return frameless_ || hiddenTitleBar_; }
  uint32_t dpi() const { return dpiOf(hwnd); }
  const platform::WindowOptions& options() const { return opts_; }
  platform::WindowHandler& handler() { return *h_; }
  HBRUSH bgBrush() const { return bgBrush_; }
  bool layered() const;
  int64_t sizeState() const { return state_; }

  // Backdrop name to the system backdrop type.
  static int backdropFor(std::string_view name);
  // The DWM frame extension a backdrop needs.
  MARGINS glassMargins();

  HWND hwnd = nullptr;
  // The web page that is the window's content; set by the web-view hosting once it exists.
  std::shared_ptr<PageCalls> page;
  bool showsPage() const { return page != nullptr || !opts_.Surface; }

  // Content rules: the compiled values go to the registered applier, which sets the page's
  // filter and hiding script through these (webengine.cpp).
  void SetContentRules(const std::vector<std::any>& rules) override;
  void SetContentFilter(webview2::View::ContentFilter filter) {
    if (view_) view_->SetContentFilter(std::move(filter));
  }
  void SetHidingScript(std::string script) {
    if (view_) view_->SetHidingScript(std::move(script));
  }

  // The page of a window without native content (webpage.cpp): made after the native window,
  // its controller requested when the environment is there.
  void startPage();
  // The page's default background from the window's colour, transparency and backdrop.
  void applyWebViewBackground();
  const std::shared_ptr<webview2::View>& view() const { return view_; }
  void PictureInPictureActive(std::function<void(bool)> done) override;
  void TogglePictureInPicture() override;

 private:
  void placeInitially();
  // Fits the window into the work area and centres it there, on the size it really got.
  void centreIn(const RECT& wa);
  SIZE outerSize(int64_t w, int64_t h, uint32_t dpi);
  RECT addFrame(RECT r, bool menu, uint32_t dpi);
  void fitContent(int64_t outerW, int64_t outerH, int64_t wantW, int64_t wantH, bool move,
                  int64_t x, int64_t y);
  void frameCalcSize(NCCALCSIZE_PARAMS* p);
  int frameBorder();
  void maximizeInWorkArea(WINDOWPOS* pos);
  void fitWorkArea();
  void sized(WPARAM type);
  void destroy();
  void cleanup();
  void setStyle(LONG_PTR bits, bool on);
  void setExStyle(LONG_PTR bits, bool on);
  bool hasStyle(LONG_PTR bits) const;
  void updateLayered();
  void extendGlass(bool force);
  void paintBackground(HDC dc);

  Backend& b_;
  std::shared_ptr<platform::WindowHandler> h_;
  platform::WindowOptions opts_;
  std::shared_ptr<Window> parent_;
  bool closed_ = false;
  bool destroying_ = false;
  int64_t minW_ = 0, minH_ = 0, maxW_ = 0, maxH_ = 0;
  bool movable_ = true;
  bool closable_ = true;
  bool frameless_ = false;
  bool hiddenTitleBar_ = false;
  bool noRedirect_ = false;
  bool fullScreen_ = false;
  bool reframing_ = false;
  bool showMaximized_ = false;
  bool hidden_ = true;
  bool skipTaskbar_ = false;
  bool autoHideMenu_ = false;
  bool inMenu_ = false;
  LONG_PTR savedStyle_ = 0, savedExStyle_ = 0;
  WINDOWPLACEMENT savedPlacement_{};
  int64_t state_ = 0;
  double opacity_ = 1;
  HBRUSH bgBrush_ = nullptr;
  std::optional<platform::Color> bg_;
  std::string vibrancy_;
  MARGINS glass_{};
  bool shadow_ = false;
  bool ignoreMouse_ = false;
  std::string buttonsTheme_;
  std::shared_ptr<const platform::Menu> menu_;
  std::pair<std::string, double> progress_;
  std::optional<platform::Flyout> flyout_;
  platform::Size flyoutSize_;
  std::unique_ptr<CaptionBar> caption_;
  HWND topEdge_ = nullptr;
  HMENU hmenu_ = nullptr;
  int64_t owner_ = 0;
  bool ownMenu_ = false;
  bool revealed_ = false;
  AccelTable accels_;
  std::pair<HMENU, wchar_t> menuKey_{nullptr, 0};
  std::shared_ptr<detail::Surface> surface_;
  std::array<HICON, 2> icons_{};  // small and big, made by SetIcon and owned here
};

// ===== Content surfaces =====

class Compositor;

class Surface final : public platform::Surface,
                      public platform::BackgroundSurface,
                      public platform::FirstFrameSurface,
                      public platform::ImmediateFrameSurface,
                      public platform::MaterialSurface,
                      public platform::PacedSurface,
                      public platform::RefreshSurface,
                      public platform::MaximizeButtonSurface,
                      public AccessHost,
                      public std::enable_shared_from_this<Surface> {
  friend class CaptionBar;  // hands the snap window's mouse on

 public:
  Surface(Backend& b, Window& w);
  ~Surface() override;
  // Makes the child window; false on failure.
  bool create();
  std::pair<LRESULT, bool> message(UINT msg, WPARAM wp, LPARAM lp);
  void fit();
  // The window closed: nothing reaches it any more.
  void detach() {
    closeWebViews();
    w_ = nullptr;
    webs_ = {};
  }
  // The window's clean-up: its embedded web views close, the last first, and the layer goes.
  void closeWebViews();
  // The surface's half of a web view's closing (weblayer.cpp).
  void unplace(EmbeddedView& v);
  // The open embedded page with a controller at a device-independent point; null for none.
  std::shared_ptr<class EmbeddedPage> webPageAt(double x, double y);

  void CancelDataDrag() override;  // dragsource.cpp
  platform::SurfaceNative Native() override;
  // Embedded web views (weblayer.cpp): the browser environment is started first, then the
  // layer is made with the first web view; the page's composition controller is not made yet.
  base::Result<std::shared_ptr<platform::WebView>> NewWebView(
      const platform::WindowOptions* options,
      std::shared_ptr<platform::WindowHandler> handler) override;
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) override;
  WebViews& webViews() { return webs_; }
  Window* window() const { return w_; }
  // The web views' share of the surface's mouse and cursor messages; none when the surface
  // handles the message itself.
  std::optional<std::pair<LRESULT, bool>> webInput(UINT msg, WPARAM wp, LPARAM lp);
  // Places every web view again: the surface was resized or its window shown or hidden.
  void placeEmbeddedAll();
  // Arms the mouse's leave report once until it comes.
  void trackLeave();
  void PresentPixels(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                     int64_t height) override;
  double RefreshRate() override;
  void RequestFrame() override;
  void SetCursor(platform::Cursor c) override;
  void SetDropFormats(const std::vector<transfer::Format>&) override {}
  void SetTextInput(const platform::TextInputState& state) override;
  platform::SurfaceSize Size() override;
  void StartDataDrag(platform::DragRequest req) override;
  void UpdateAccessibility(std::shared_ptr<const platform::AccessTree> tree) override;

  void SetBackground(platform::Color c) override;
  void FirstFrame() override { drawn_ = true; }
  void FramesAtOnce() override {}
  bool ShowsMaterial() override;
  void FrameNow() override;
  void AwaitRefresh() override;
  void SetMaximizeButton(platform::RectF r) override;

  // Hands an event to the window's handler; false once the window is closed.
  bool send(platform::SurfaceEvent ev);
  void fillUnder();
  void fillUncovered();
  Compositor* compositor() { return comp_.get(); }
  void freeCompositor();

  // UI Automation (surface_access.cpp).
  // Answers WM_GETOBJECT with the root provider.
  std::pair<LRESULT, bool> getObject(WPARAM wp, LPARAM lp);
  // The tree, made with its first node list on the first request.
  AccessTree& accessRoot();
  AccessTree* access() { return access_.get(); }
  // On WM_DESTROY: the system lets go and every element is disconnected.
  void destroyAccess();
  HWND accessWindow() override { return hwnd; }
  void accessAction(platform::SurfaceEvent ev) override { send(std::move(ev)); }
  std::pair<POINT, double> accessOrigin() override;

  HWND hwnd = nullptr;
  class DropTarget* dropTarget = nullptr;  // droptarget.cpp
  class DropSource* dragSource = nullptr;  // dragsource.cpp; while a drag runs
  bool cloaked() const { return cloaked_; }
  int heldButtons() const { return buttons_; }
  bool pixels() const { return pixels_; }
  HBRUSH bgBrush() const { return bgBrush_; }
  // The colour (0xRRGGBB) the last software frame shows at a client pixel; fallback outside it.
  uint32_t shownPixel(int x, int y, uint32_t fallback) const;

 private:
  void pointer(platform::SurfaceEventKind kind, LPARAM lp, int64_t button);
  void press(LPARAM lp, int64_t button);
  void release(LPARAM lp, int64_t button);
  void wheel(UINT msg, WPARAM wp, LPARAM lp);
  platform::SurfaceEvent at(platform::SurfaceEventKind kind, int x, int y);
  void cloak();
  void uncloak();
  void drawHidden();
  void drawDragFrame();
  void keyUpDown(platform::Key key);
  bool viaComposition();
  // Draws top-down BGRA rows into the window through GDI.
  void blit(const uint8_t* pixels, int64_t stride, int64_t width, int64_t height);
  // Runs the menu command of the key's accelerator, of items with a role or without (menu.cpp).
  bool menuShortcut(WPARAM vk, bool roleItems);

  // Keyboard and input method (keyboard.cpp).
  // Sends the modifiers and the key of one key message; the content's answer.
  bool keyEvent(platform::SurfaceEventKind kind, WPARAM vk, LPARAM lp);
  std::pair<LRESULT, bool> keyDown(UINT msg, WPARAM wp, LPARAM lp);
  std::pair<LRESULT, bool> keyUp(UINT msg, WPARAM wp, LPARAM lp);
  void character(WPARAM wp);
  std::pair<LRESULT, bool> sysChar(WPARAM wp, LPARAM lp);
  void imeComposition(LPARAM lp);
  void imeEnd();
  LRESULT imeRequest(WPARAM wp, LPARAM lp);
  void placeIME();
  void composed(platform::SurfaceEvent ev);
  void notifyIME(DWORD action);

  Backend& b_;
  Window* w_;
  platform::InputComposition clientComposition_;
  HDC paintDC_ = nullptr;
  bool now_ = false;
  bool tracking_ = false;
  int buttons_ = 0;
  platform::ClickCounter clicks_;
  platform::Cursor cursor_ = 0;
  uint16_t high_ = 0;
  bool ime_ = false;
  platform::RectF caret_;
  platform::TextInputState input_;
  bool keyTaken_ = false;
  bool menuRan_ = false;
  std::optional<std::pair<int64_t, int64_t>> reconvert_;
  std::unique_ptr<Compositor> comp_;
  WebViews webs_;
  std::unique_ptr<AccessTree> access_;
  bool gdiFailed_ = false;
  bool pixels_ = false;
  // The last frame drawn through GDI (rows of lastWidth_ pixels), drawn again when the system
  // asks for paint and the content has nothing new: a window uncovered or raised.
  std::vector<uint8_t> lastFrame_;
  int64_t lastWidth_ = 0, lastHeight_ = 0;
  bool presented_ = false;  // a frame came while the content painted
  bool drawn_ = false;
  bool cloaked_ = false;
  bool hiddenFrame_ = false;
  bool dragFramePosted_ = false;
  platform::Color bg_;
  HBRUSH bgBrush_ = nullptr;
};

// An embedded web view of a content surface (weblayer.cpp): its page on the engine through a
// composition controller whose output is the page's visual, and its placement state, which the
// surface's decisions use. Page operations wait for the page as a window's do.
class EmbeddedPage final : public ViewedPage,
                           public platform::WebView,
                           public std::enable_shared_from_this<EmbeddedPage> {
 public:
  EmbeddedPage(Surface& s, const platform::WindowOptions* o,
               std::shared_ptr<platform::WindowHandler> h);
  ~EmbeddedPage() override;
  // Starts the engine page on the surface's window; the controller comes when the environment
  // is ready.
  void start(Backend& b, std::unique_ptr<WebVisuals> visuals);
  void retry() {
    if (view_ && !place_->closed) view_->Retry();
  }
  EmbeddedView& place() { return *place_; }
  const std::shared_ptr<EmbeddedView>& placeShared() const { return place_; }
  // The page's UI Automation provider, read once; null when it has none.
  IUnknown* automationProvider();
  // ICoreWebView2CompositionController3 for drags; null when the runtime lacks it.
  void* dragController() const { return comp3_.get(); }
  // A screen point in the page's device pixels.
  POINT pagePoint(POINT screen);
  bool closed() const { return place_->closed; }

  void Close() override;
  void Focus() override;
  void SetBackgroundColor(platform::Color c) override;
  void TabInto(bool backward) override;

 private:
  class controller;
  void setUpEmbedded(void* composition, void* ctl);
  void applyBackground();

  Surface* s_;  // null once closed
  platform::WindowOptions opts_;
  std::shared_ptr<platform::WindowHandler> h_;
  std::shared_ptr<EmbeddedView> place_;
  std::unique_ptr<controller> ctl_;
  std::shared_ptr<void> comp_, comp3_, uia_;
  std::optional<platform::Color> bg_;
};

// The key code of a virtual key; None for keys without one.
platform::Key vkKey(WPARAM vk);
struct KeyCodes {
  platform::Key key = platform::Key::None;
  platform::Key physical = platform::Key::None;
  bool ok = false;
};
KeyCodes keyAndPosition(WPARAM vk, LPARAM lp, bool up, platform::Modifiers mods);
platform::Modifiers mods();
// Lines per wheel notch: the system setting from 1 to 99, else 3.
int64_t wheelLines();
HCURSOR cursorHandle(platform::Cursor c);

// ===== Software presentation =====

// Shows software frames of one window through DirectComposition.
class Compositor {
 public:
  Compositor(Backend& b, HWND hwnd) : b_(b), hwnd_(hwnd) {}
  ~Compositor() { free(); }
  void show(const uint32_t* px, int64_t w, int64_t h);
  base::Result<> draw(Composition* c, const uint32_t* px, int64_t w, int64_t h);
  void free();
  std::vector<uint32_t> px;
  base::Clock::Time retry{};
  int64_t fails = 0;
  bool built() const { return dev_ != nullptr; }

 private:
  Backend& b_;
  HWND hwnd_;
  Composition* dev_ = nullptr;
  IDCompositionTarget* target_ = nullptr;
  IDCompositionVisual* visual_ = nullptr;
  IDCompositionSurface* surface_ = nullptr;
  int64_t w_ = 0, h_ = 0;
};

}  // namespace vexo::windows::detail
