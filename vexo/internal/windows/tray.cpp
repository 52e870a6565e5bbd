// Notification-area icons of the application window, notifications shown as their balloons,
// and system-wide hotkeys. The icons' callbacks, the hotkeys and Explorer's restarts reach the
// application window (backend.cpp), which hands them here.
//
// Sections: the shell's records, icons, the application window's side, notifications, hotkeys.

#include "vexo/base/file_sys.h"
#include "vexo/base/format.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

// ===== The shell's records =====

namespace {

// The shell tells the version of the record from its size, so a build that gets another layout (a
// 32-bit one, say) stops here.
static_assert(sizeof(NOTIFYICONDATAW) == 976);

BOOL notifyIcon(DWORD msg, NOTIFYICONDATAW* data) {
  // A hook replaces the shell entirely: shell32.dll is then not even looked up.
  if (hooks().NotifyIcon) return hooks().NotifyIcon(msg, data);
  using fn = BOOL(WINAPI*)(DWORD, NOTIFYICONDATAW*);
  static auto call = bind<fn>(L"shell32.dll", "Shell_NotifyIconW");
  return call && call(msg, data);
}

// Copies the text into a fixed field, cut and terminated.
template <size_t N>
void copyUTF16(wchar_t (&field)[N], std::string_view text) {
  // The terminator goes in at units.size(), so the units must leave room for it: at most N - 1 of
  // them.
  std::u16string units = winservices::FieldUnits(text, N);
  std::copy(units.begin(), units.end(), field);
  field[units.size()] = 0;
}

}  // namespace

// ===== Icons =====

TrayIcon::~TrayIcon() {
  if (icon && !temporary) DestroyIcon(icon);
}

// Sends the icon's whole current state with each message, so add, modify and delete share one
// path. The balloon is copied first and its uFlags are overwritten, so a caller with balloon text
// must also pass NIF_INFO in extraFlags.
bool TrayIcon::send(DWORD msg, UINT extraFlags, const NOTIFYICONDATAW* balloon) {
  NOTIFYICONDATAW d{};
  if (balloon) d = *balloon;
  d.cbSize = sizeof d;
  d.hWnd = b_.appHwnd();
  d.uID = id;
  d.uFlags = NIF_MESSAGE | extraFlags;
  d.uCallbackMessage = msgTray;
  if (icon) {
    d.uFlags |= NIF_ICON;
    d.hIcon = icon;
  }
  if (!tip.empty()) {
    d.uFlags |= NIF_TIP | NIF_SHOWTIP;
    copyUTF16(d.szTip, tip);
  }
  return notifyIcon(msg, &d);
}

void TrayIcon::add() {
  (void)send(NIM_ADD);
  // Set whatever the shell answered, so readdTrays tries this icon again too.
  added = true;
}

void TrayIcon::update() {
  // Before the first add a change is only stored; NIM_ADD then carries it.
  if (added) (void)send(NIM_MODIFY);
}

void TrayIcon::SetToolTip(const std::string& text) {
  tip = text;
  update();
}

// Both steps that can fail come before the old icon is destroyed, so on an error the tray keeps
// its picture and its fields.
base::Result<> TrayIcon::SetImage(const std::string& png, bool tmpl) {
  std::string shown = png;
  if (tmpl && dark) shown = TRY(whiten(png));
  HICON made = TRY(iconFromPNG(shown, 0));
  if (icon && !temporary) DestroyIcon(icon);
  icon = made;
  // The untouched PNG is kept, not the whitened one, so appearance() can make either variant from
  // it.
  image = png;
  isTemplate = tmpl;
  update();
  return {};
}

void TrayIcon::SetID(const std::string& text) {
  if (text.empty()) return;
  uint32_t to = winservices::TrayNumber(text);
  // A number another icon already holds is refused silently, and this one keeps its old number.
  if (to == id || b_.trays.count(to)) return;
  auto self = shared_from_this();
  // The shell knows an icon by window and number, so the old one has to be deleted while id still
  // holds the old number.
  if (added) (void)send(NIM_DELETE);
  b_.trays.erase(id);
  id = to;
  b_.trays[id] = self;
  if (added) add();
}

void TrayIcon::Destroy() {
  auto self = shared_from_this();  // the table's reference goes below
  if (added) {
    (void)send(NIM_DELETE);
    added = false;
  }
  if (icon && !temporary) DestroyIcon(icon);
  // Keeps the destructor, or a second Destroy, from destroying the handle again.
  icon = nullptr;
  if (auto it = b_.trays.find(id); it != b_.trays.end() && it->second == self) b_.trays.erase(it);
}

std::optional<RECT> TrayIcon::rect() {
  // The message that adds new icons may still be waiting, and the shell has no place for an icon
  // it does not know. addTrays later skips this one, as added is set.
  if (!added && !temporary) add();
  using fn = HRESULT(WINAPI*)(const NOTIFYICONIDENTIFIER*, RECT*);
  static auto get = bind<fn>(L"shell32.dll", "Shell_NotifyIconGetRect");
  if (!get) return std::nullopt;
  NOTIFYICONIDENTIFIER ident{};
  ident.cbSize = sizeof ident;
  ident.hWnd = b_.appHwnd();
  ident.uID = id;
  RECT r{};
  if (failed(get(&ident, &r)) || r.left >= r.right || r.top >= r.bottom) return std::nullopt;
  return r;
}

platform::Rect TrayIcon::Bounds() {
  auto r = rect();
  if (!r) return {};
  uint32_t dpi = monitorDPI(MonitorFromPoint({r->left, r->top}, MONITOR_DEFAULTTONEAREST));
  return rectToDIP(*r, dpi);
}

// A null menu means the tray's own. The chosen command runs before drop(owner) releases what was
// built for this popup. b_ is read after that command, which may destroy the tray, so the caller
// must hold a reference, as trayMessage does.
void TrayIcon::PopUpMenu(std::shared_ptr<const platform::Menu> m) {
  if (!m) m = menu_;
  if (!m) return;
  int64_t owner = b_.menus.newOwner();
  POINT p{};
  GetCursorPos(&p);
  uint32_t dpi = monitorDPI(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
  if (HMENU h = buildMenu(b_.menus, *m, false, owner, nullptr, dpi)) {
    if (uint16_t cmd = trackPopup(h, b_.appHwnd(), p.x, p.y, 0)) b_.menuCommand(cmd, nullptr);
    DestroyMenu(h);
  }
  b_.menus.drop(owner);
}

void TrayIcon::appearance() {
  bool now = systemTaskbarDark();
  if (now == dark) return;
  // Has to change before SetImage, which reads it to decide on whitening.
  dark = now;
  if (!image.empty()) (void)SetImage(image, isTemplate);
  if (h_) h_->AppearanceChanged();
}

base::Result<std::string> whiten(std::string_view png) {
  image::RGBA img = TRY(image::DecodePNG(png));
  // Only the colours change; alpha keeps the shape. A straight black pixel 0, 0, 0, 128 becomes
  // 255, 255, 255, 128, which is valid only as unpremultiplied, hence the flag below.
  for (size_t i = 0; i + 3 < img.Pix.size(); i += 4) img.Pix[i] = img.Pix[i + 1] = img.Pix[i + 2] = 255;
  img.Premultiplied = false;
  return image::EncodePNG(img);
}

// ===== The application window's side =====

base::Result<std::shared_ptr<platform::Tray>> Backend::NewTray(
    std::shared_ptr<platform::TrayHandler> handler) {
  auto t = std::make_shared<TrayIcon>(*this, std::move(handler), ++nextTray);
  t->dark = systemTaskbarDark();
  // The table's reference keeps the icon alive until Destroy, even if the caller lets go of its
  // own.
  trays[t->id] = t;
  // The caller sets the image, the tip and the id before the message comes: one add with all.
  if (HWND app = appHwnd()) PostMessageW(app, msgAddTrays, 0, 0);
  return std::shared_ptr<platform::Tray>(t);
}

void Backend::addTrays() {
  for (auto& [id, t] : trays)
    if (!t->added && !t->temporary) t->add();
}

void Backend::readdTrays() {
  for (auto& [id, t] : trays)
    if (t->added) t->add();
}

void Backend::removeTrays() {
  // Destroy erases from trays, so the loop runs over a copy.
  auto all = trays;
  for (auto& [id, t] : all) t->Destroy();
}

void Backend::trayMessage(uint32_t id, uint32_t event) {
  auto it = trays.find(id);
  // A message can still be queued for an icon that is already gone.
  if (it == trays.end()) return;
  std::shared_ptr<TrayIcon> t = it->second;  // a handler may destroy the icon
  switch (event) {
    case WM_LBUTTONUP:
      if (t->handler()) t->handler()->Clicked();
      break;
    case WM_RBUTTONUP:
      if (t->handler()) t->handler()->RightClicked();
      if (t->menu()) t->PopUpMenu(t->menu());
      break;
    case NIN_BALLOONTIMEOUT:
      if (!t->notification.empty()) finishNotification(t->notification);
      break;
    case NIN_BALLOONUSERCLICK:
      if (!t->notification.empty()) {
        // finishNotification clears the icon's field, and the handler needs the id afterwards.
        std::string n = t->notification;
        finishNotification(n);
        if (h_) h_->NotificationClicked(n);
      }
      break;
  }
}

void Backend::traysAppearance() {
  // Collected first, because AppearanceChanged may add or destroy icons and so change the table
  // under the loop.
  std::vector<std::shared_ptr<TrayIcon>> all;
  for (auto& [id, t] : trays)
    if (!t->temporary && t->handler()) all.push_back(t);
  for (auto& t : all) t->appearance();
}

// ===== Notifications =====

void Backend::ShowNotification(const platform::Notification& n, platform::ErrorCompletion done) {
  // The same id again replaces the balloon it names.
  if (notifications.count(n.ID)) finishNotification(n.ID);
  // An icon carries one balloon at a time: the first added one without a balloon is used,
  // otherwise a temporary icon is made for it.
  std::shared_ptr<TrayIcon> carrier;
  for (auto& [id, t] : trays)
    if (!t->temporary && t->notification.empty() && t->added) {
      carrier = t;
      break;
    }
  if (!carrier) {
    carrier = std::make_shared<TrayIcon>(*this, nullptr, ++nextTray);
    carrier->temporary = true;
    // Shared icons of the module and the system: never destroyed.
    carrier->icon = LoadIconW(instance(), MAKEINTRESOURCEW(1));
    if (!carrier->icon) carrier->icon = LoadIconW(nullptr, IDI_APPLICATION);
    trays[carrier->id] = carrier;
    carrier->add();
  }
  // Both directions are recorded before sending, so that finishNotification can undo them and
  // remove a temporary carrier if the shell refuses.
  carrier->notification = n.ID;
  notifications[n.ID] = carrier->id;
  NOTIFYICONDATAW balloon{};
  copyUTF16(balloon.szInfoTitle, n.Title);
  copyUTF16(balloon.szInfo, n.Subtitle.empty() ? n.Body : n.Subtitle + "\n" + n.Body);
  balloon.dwInfoFlags = NIIF_USER | (n.Silent ? NIIF_NOSOUND : 0);
  if (!carrier->send(NIM_MODIFY, NIF_INFO, &balloon)) {
    finishNotification(n.ID);
    if (done) done(base::Fail(base::NewError("vexo: cannot show the notification")));
    return;
  }
  if (done) done({});
}

// The id may refer to the map's own key or to the carrier's notification field, both of which go
// away below, so it must not be read after the lookup.
void Backend::finishNotification(const std::string& id) {
  auto it = notifications.find(id);
  if (it == notifications.end()) return;
  uint32_t carrierID = it->second;
  notifications.erase(it);
  auto t = trays.find(carrierID);
  // The carrier may have been destroyed before its balloon ended; the entry is dropped all the
  // same.
  if (t == trays.end()) return;
  std::shared_ptr<TrayIcon> carrier = t->second;
  carrier->notification.clear();
  if (carrier->temporary) {
    carrier->Destroy();
  } else {
    // Empty balloon text takes the balloon down and leaves the application's icon in place.
    NOTIFYICONDATAW empty{};
    (void)carrier->send(NIM_MODIFY, NIF_INFO, &empty);
  }
}

void Backend::RemoveNotification(const std::string& id) { finishNotification(id); }

void Backend::RemoveAllNotifications() {
  while (!notifications.empty()) finishNotification(notifications.begin()->first);
}

// ===== Hotkeys =====

base::Result<> Backend::RegisterHotkey(int64_t id, const std::string& text) {
  accelerator::Accelerator a = TRY(accelerator::Parse(text, "windows"));
  auto vk = virtualKey(a.Key);
  if (!vk) return base::Fail(base::Errorf("vexo: unsupported key in {}", base::Quote(text)));
  // Windows accepts this only on the thread that created the window. The id is narrowed to int
  // here and in UnregisterHotkey alike, so the two match.
  if (!RegisterHotKey(appHwnd(), static_cast<int>(id), winservices::HotkeyModifiers(a.Modifiers),
                      *vk))
    return base::Fail(base::Wrap(base::detail::sysError(static_cast<int64_t>(GetLastError())),
                                 "vexo: cannot register {}", base::Quote(text)));
  return {};
}

void Backend::UnregisterHotkey(int64_t id) { UnregisterHotKey(appHwnd(), static_cast<int>(id)); }

}  // namespace vexo::windows::detail
