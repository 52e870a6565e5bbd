/*
 * Exercises tray icons, balloon notifications and hotkeys through the back end's message window.
 * TrayTest puts a recorder in place of the shell's notify call, so a test acts on an icon, or
 * sends the message the shell would send, and then compares the recorded calls and the handler's
 * calls. An icon enters the shell only once messages are pumped, which is why the tests wait for
 * `added` before they clear the record and go on. The last tray test takes the recorder out and
 * uses the real shell. The hotkey tests use real registrations, with a second program competing
 * for the same key.
 */
#include "vexo/base/env.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/tool_test.h"
#include "vexo/base/holder_windows_test.h"

namespace vexo::windows::detail {
namespace {

class RecordingTrayHandler : public platform::TrayHandler {
 public:
  // Holds the callbacks by name in the order they came; tests compare the whole list, so an extra
  // call fails as surely as a missing one.
  std::vector<std::string> Calls;
  void AppearanceChanged() override { Calls.push_back("AppearanceChanged"); }
  void Clicked() override { Calls.push_back("Clicked"); }
  void RightClicked() override { Calls.push_back("RightClicked"); }
};

// One Shell_NotifyIconW call as the shell saw it.
struct ShellCall {
  // SetUp fills this type by position, so a field added or moved here must be added or moved there
  // too.
  DWORD msg = 0;
  UINT id = 0;
  UINT flags = 0;
  bool icon = false;
  // These stay empty when the call lacked NIF_TIP or NIF_INFO, whatever the shell's structure
  // held.
  std::string tip, title, info;
  DWORD infoFlags = 0;
};

// A PNG of a square, half transparent in its lower half.
std::string squarePNG(uint8_t r, uint8_t g, uint8_t b) {
  image::RGBA img{.Width = 16, .Height = 16};
  // Rows 0 to 7 get alpha 255 and rows 8 to 15 get 128, so the first and last pixels of the image
  // differ in alpha only.
  for (int64_t y = 0; y < 16; y++)
    for (int64_t x = 0; x < 16; x++) img.Pix.insert(img.Pix.end(), {r, g, b, uint8_t(y < 8 ? 255 : 128)});
  auto png = image::EncodePNG(img);
  EXPECT_TRUE(png) << (png ? "" : png.error().Message());
  return png ? *png : std::string();
}

class TrayTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // The shell's structure is valid only during the call, so its texts are copied into strings
    // here.
    hooks().NotifyIcon = [this](DWORD msg, NOTIFYICONDATAW* d) {
      shell.push_back({msg, d->uID, d->uFlags, d->hIcon != nullptr,
                       d->uFlags & NIF_TIP ? wstr(d->szTip) : "",
                       d->uFlags & NIF_INFO ? wstr(d->szInfoTitle) : "",
                       d->uFlags & NIF_INFO ? wstr(d->szInfo) : "", d->dwInfoFlags});
      // A refused call is recorded all the same; `refuse` changes only the answer.
      return refuse ? FALSE : TRUE;
    };
  }
  // Casts down to the concrete TrayIcon, because the tests read its state, such as `id`, `added`
  // and `dark`, and not just its public interface.
  std::shared_ptr<TrayIcon> newTray(std::shared_ptr<RecordingTrayHandler> h) {
    auto t = backend->NewTray(std::move(h));
    EXPECT_TRUE(t);
    return std::dynamic_pointer_cast<TrayIcon>(*t);
  }
  std::vector<DWORD> msgs() const {
    std::vector<DWORD> out;
    for (const auto& c : shell) out.push_back(c.msg);
    return out;
  }
  // Returns only after the window has handled the message, so results can be checked on the next
  // line. Messages sent with PostMessageW need drain() first.
  void send(UINT msg, WPARAM wp, LPARAM lp) { SendMessageW(backend->appHwnd(), msg, wp, lp); }
  std::vector<ShellCall> shell;
  bool refuse = false;
};

TEST_F(TrayTest, IconsAreAddedOnceWithWhatWasSetBeforeTheMessage) {
  auto h = std::make_shared<RecordingTrayHandler>();
  auto t = newTray(h);
  // Image and tool tip are set while the icon is still waiting to be added; the one NIM_ADD below
  // has to carry both.
  ASSERT_TRUE(t->SetImage(squarePNG(200, 0, 0), false));
  t->SetToolTip("Notes");
  EXPECT_TRUE(shell.empty()) << "nothing before the add message";
  ASSERT_TRUE(pump([&] { return t->added; }));
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].msg, DWORD(NIM_ADD));
  EXPECT_EQ(shell[0].id, t->id);
  EXPECT_EQ(shell[0].flags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
  EXPECT_EQ(shell[0].tip, "Notes");

  shell.clear();
  // The shell's tip buffer has 128 characters with the closing null, so 200 characters are cut to
  // 127.
  t->SetToolTip(std::string(200, 'x'));
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].msg, DWORD(NIM_MODIFY));
  EXPECT_EQ(shell[0].tip.size(), 127u);
  EXPECT_FALSE(t->SetImage("not a png", false));
  EXPECT_NE(t->icon, nullptr) << "a bad image keeps the old icon";

  // The icon's callbacks, as the shell posts them.
  struct Row {
    UINT event;
    std::vector<std::string> want;
  } rows[] = {{WM_LBUTTONUP, {"Clicked"}}, {WM_RBUTTONUP, {"RightClicked"}},
              {WM_MOUSEMOVE, {}}, {WM_LBUTTONDOWN, {}}};
  for (const auto& r : rows) {
    h->Calls.clear();
    // The event is in the low word. The 3 in the high word must not keep it from being recognised.
    PostMessageW(backend->appHwnd(), msgTray, t->id, MAKELPARAM(r.event, 3));
    PostMessageW(backend->appHwnd(), msgTray, 12345, WM_LBUTTONUP);  // no such icon
    drain();
    EXPECT_EQ(h->Calls, r.want) << r.event;
  }
}

TEST_F(TrayTest, MenuItemUpdatesReachTheIconsMenus) {
  auto t = newTray(std::make_shared<RecordingTrayHandler>());
  auto menu = std::make_shared<platform::Menu>();
  menu->Items.push_back(item(4, "Open"));
  t->SetMenu(menu);
  // The item is found by its ID, here 4, and the change is visible at once, without pumping
  // messages.
  backend->UpdateMenuItem({.ID = 4, .Label = "Show"});
  ASSERT_NE(t->menu(), nullptr);
  EXPECT_EQ(t->menu()->Items[0]->Label, "Show");
  EXPECT_EQ(menu->Items[0]->Label, "Open") << "the caller's snapshot stays as it was";
}

TEST_F(TrayTest, ARightClickShowsTheIconsMenuAndRunsTheChosenCommand) {
  auto h = std::make_shared<RecordingTrayHandler>();
  auto t = newTray(h);
  ASSERT_TRUE(pump([&] { return t->added; }));
  auto menu = std::make_shared<platform::Menu>();
  menu->Items = {item(70, "Show"), item(71, "Quit")};
  t->SetMenu(menu);
  // Keys queued before the popup opens are read by its loop: down, down, enter.
  for (WPARAM vk : {VK_DOWN, VK_DOWN, VK_RETURN})
    PostMessageW(backend->appHwnd(), WM_KEYDOWN, vk, 1);
  // Should the keys not arrive, the popup still closes.
  UINT_PTR guard = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  // Drops what start-up reported, so that the list below holds only the menu's command.
  app->Calls.clear();
  // The popup runs its own message loop inside this call, so the send comes back only when the
  // menu has closed.
  send(msgTray, t->id, WM_RBUTTONUP);
  // A timer left running would end a menu opened later on this thread.
  KillTimer(nullptr, guard);
  EXPECT_EQ(h->Calls, std::vector<std::string>{"RightClicked"});
  // The first Down selects Show (70), the second Quit (71), and Enter runs it.
  EXPECT_EQ(app->Calls, std::vector<std::string>{"MenuItemClicked 71"});
  EXPECT_EQ(backend->menus.size(), 0u) << "the popup's commands are forgotten";
}

TEST_F(TrayTest, ExplorersRestartAddsTheLiveIconsAgain) {
  auto a = newTray(std::make_shared<RecordingTrayHandler>());
  auto b = newTray(std::make_shared<RecordingTrayHandler>());
  ASSERT_TRUE(pump([&] { return a->added && b->added; }));
  // A destroyed icon must not come back with the restart; the single NIM_ADD below is for `a`.
  b->Destroy();
  shell.clear();
  // Zero would mean that the message name was not registered; the send below would then be a plain
  // WM_NULL and test nothing.
  ASSERT_NE(backend->taskbarCreated, 0u);
  send(backend->taskbarCreated, 0, 0);
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].msg, DWORD(NIM_ADD));
  EXPECT_EQ(shell[0].id, a->id);
}

TEST_F(TrayTest, StringIDsMoveTheIconAndNeverCollide) {
  auto a = newTray(std::make_shared<RecordingTrayHandler>());
  auto b = newTray(std::make_shared<RecordingTrayHandler>());
  ASSERT_TRUE(pump([&] { return a->added && b->added; }));
  uint32_t oldA = a->id, oldB = b->id;
  shell.clear();
  // The shell knows an icon by its number, so a new number means deleting under the old one and
  // then adding under the new one.
  a->SetID("status");
  EXPECT_EQ(a->id, winservices::TrayNumber("status"));
  EXPECT_EQ(msgs(), (std::vector<DWORD>{NIM_DELETE, NIM_ADD}));
  EXPECT_EQ(shell[0].id, oldA);
  EXPECT_EQ(shell[1].id, a->id);
  EXPECT_EQ(backend->trays.count(oldA), 0u);
  shell.clear();
  // Three requests that must not reach the shell: `b` asks for the number `a` holds and keeps its
  // own, and `a` asks for the one it already has.
  b->SetID("status");
  b->SetID("");
  a->SetID("status");
  EXPECT_EQ(b->id, oldB);
  EXPECT_TRUE(shell.empty());
  // Callbacks find the icon under its new id.
  auto h = std::static_pointer_cast<RecordingTrayHandler>(
      std::shared_ptr<platform::TrayHandler>(a, a->handler()));
  // `h` shares ownership with `a` and merely points at its handler, as the test kept no pointer of
  // its own when it made the icon.
  PostMessageW(backend->appHwnd(), msgTray, a->id, WM_LBUTTONUP);
  drain();
  EXPECT_EQ(h->Calls, std::vector<std::string>{"Clicked"});
}

TEST_F(TrayTest, BalloonsUseAnIconOrAddATemporaryOne) {
  std::vector<std::string> results;
  auto done = [&](base::Result<> r) { results.push_back(r ? "ok" : r.error().Message()); };
  // No icon is live yet, so the balloon needs one of its own: NIM_ADD for the icon, then
  // NIM_MODIFY for the text. The completion has run by the time the call returns.
  backend->ShowNotification({.ID = "n1", .Title = std::string(80, 'T'), .Subtitle = "Sub",
                             .Body = "Body", .Silent = true},
                            done);
  EXPECT_EQ(results, std::vector<std::string>{"ok"});
  ASSERT_EQ(msgs(), (std::vector<DWORD>{NIM_ADD, NIM_MODIFY}));
  uint32_t temp = shell[0].id;
  EXPECT_TRUE(shell[0].icon) << "the program's or the system's icon";
  EXPECT_EQ(shell[1].id, temp);
  EXPECT_EQ(shell[1].flags & NIF_INFO, UINT(NIF_INFO));
  // The title buffer has 64 characters with the closing null, so 80 are cut to 63.
  EXPECT_EQ(shell[1].title, std::string(63, 'T'));
  // A balloon has a title and one text, so the subtitle becomes the text's first line.
  EXPECT_EQ(shell[1].info, "Sub\nBody");
  EXPECT_EQ(shell[1].infoFlags, DWORD(NIIF_USER | NIIF_NOSOUND));

  // A click on the balloon reports it and takes the temporary icon away.
  shell.clear();
  // Balloon events arrive through the same callback message as mouse events, with the icon's
  // number in wParam.
  PostMessageW(backend->appHwnd(), msgTray, temp, NIN_BALLOONUSERCLICK);
  drain();
  EXPECT_EQ(app->Calls, std::vector<std::string>{"NotificationClicked n1"});
  EXPECT_EQ(msgs(), std::vector<DWORD>{NIM_DELETE});
  EXPECT_EQ(backend->trays.count(temp), 0u);
  EXPECT_TRUE(backend->notifications.empty());

  // A live icon carries the next one; its time-out clears the balloon and keeps the icon.
  auto t = newTray(std::make_shared<RecordingTrayHandler>());
  ASSERT_TRUE(pump([&] { return t->added; }));
  shell.clear();
  app->Calls.clear();
  backend->ShowNotification({.ID = "n2", .Title = "Saved", .Body = "All done"}, done);
  // One NIM_MODIFY and no NIM_ADD shows that the live icon was used.
  ASSERT_EQ(msgs(), std::vector<DWORD>{NIM_MODIFY});
  EXPECT_EQ(shell[0].id, t->id);
  EXPECT_EQ(shell[0].info, "All done");
  EXPECT_EQ(shell[0].infoFlags, DWORD(NIIF_USER));
  shell.clear();
  PostMessageW(backend->appHwnd(), msgTray, t->id, NIN_BALLOONTIMEOUT);
  drain();
  // A time-out is not a click, so the application hears nothing.
  EXPECT_TRUE(app->Calls.empty());
  ASSERT_EQ(msgs(), std::vector<DWORD>{NIM_MODIFY});
  EXPECT_EQ(shell[0].info, "");
  EXPECT_TRUE(t->notification.empty());
  EXPECT_TRUE(t->added);

  // Removing: one by id, then all; an unknown id does nothing.
  backend->ShowNotification({.ID = "a"}, done);
  backend->ShowNotification({.ID = "b"}, done);
  EXPECT_EQ(backend->notifications.size(), 2u);
  // The unknown id and "a" are checked together: a count going from 2 to 1 shows that just one of
  // the calls removed something.
  backend->RemoveNotification("nope");
  backend->RemoveNotification("a");
  EXPECT_EQ(backend->notifications.size(), 1u);
  backend->RemoveAllNotifications();
  EXPECT_TRUE(backend->notifications.empty());
  EXPECT_EQ(backend->trays.size(), 1u) << "only the live icon is left";

  // With the shell refusing, the completion gets an error and no entry stays behind, yet
  // notifications still count as supported.
  refuse = true;
  results.clear();
  backend->ShowNotification({.ID = "n3", .Title = "x"}, done);
  EXPECT_EQ(results, std::vector<std::string>{"vexo: cannot show the notification"});
  EXPECT_TRUE(backend->notifications.empty());
  EXPECT_TRUE(backend->NotificationsSupported());
}

TEST_F(TrayTest, TemplateImagesFollowTheTaskbar) {
  std::string png = squarePNG(10, 20, 30);
  // Whitening replaces the colour and keeps the alpha: (10, 20, 30, 128) in the last row becomes
  // (255, 255, 255, 128).
  auto white = whiten(png);
  ASSERT_TRUE(white);
  auto img = image::DecodePNG(*white);
  ASSERT_TRUE(img);
  ASSERT_EQ(img->Pix.size(), 16u * 16u * 4u);
  EXPECT_EQ((std::vector<uint8_t>(img->Pix.begin(), img->Pix.begin() + 4)),
            (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ((std::vector<uint8_t>(img->Pix.end() - 4, img->Pix.end())),
            (std::vector<uint8_t>{255, 255, 255, 128}));
  EXPECT_FALSE(whiten("no png"));

  RegValue taskbar("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   "SystemUsesLightTheme");
  // Set before the icon is made, because the icon takes its first `dark` from this value: 0 is a
  // dark taskbar, 1 a light one.
  taskbar.set(0);
  auto h = std::make_shared<RecordingTrayHandler>();
  auto t = newTray(h);
  EXPECT_TRUE(t->dark);
  EXPECT_TRUE(t->Dark());
  ASSERT_TRUE(t->SetImage(png, true));
  // Whitening loses the colours, so a later change to a light taskbar can only be drawn from the
  // original bytes.
  EXPECT_EQ(t->image, png) << "the untinted bytes are kept";
  taskbar.set(1);
  send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_EQ(h->Calls, std::vector<std::string>{"AppearanceChanged"});
  EXPECT_FALSE(t->dark);
  h->Calls.clear();
  // The same broadcast with the registry value unchanged: the icon has to compare with its stored
  // `dark` before it calls the handler.
  send(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_TRUE(h->Calls.empty()) << "no change, no call";
}

// The system's own shell: icons go in and out; under Wine there is no rectangle to tell.
TEST_F(TrayTest, TheSystemShellTakesTheIcons) {
  hooks().NotifyIcon = nullptr;
  auto t = newTray(std::make_shared<RecordingTrayHandler>());
  ASSERT_TRUE(t->SetImage(squarePNG(0, 0, 200), false));
  ASSERT_TRUE(pump([&] { return t->added; }));
  // Modifying succeeds only for an icon the shell holds, so this serves as a probe here and again
  // after Destroy.
  EXPECT_TRUE(t->send(NIM_MODIFY)) << "the shell knows the icon";
  platform::Rect r = t->Bounds();
  if (underWine()) {
    EXPECT_EQ(r, platform::Rect{}) << "Wine's shell tells no icon rectangle";
  } else {
    EXPECT_TRUE(r.Width > 0 && r.Height > 0) << r.Width << "x" << r.Height;
  }
  t->Destroy();
  EXPECT_FALSE(t->send(NIM_MODIFY)) << "the icon is gone";
  EXPECT_TRUE(backend->trays.empty());
}

// ===== Hotkeys =====

// Another program holding Ctrl+Alt and a key until it is let go.
class HotkeyHolder : public base::testing::Holder {
 public:
  // The key goes to the helper program as a decimal number: 'K' is passed as "75".
  explicit HotkeyHolder(uint32_t vk) : Holder("vexo_windows_hotkey_holder.exe", std::to_string(vk)) {}
};

using HotkeyTest = WinTest;

TEST_F(HotkeyTest, RegisteredKeysReachTheHandler) {
  ASSERT_TRUE(backend->RegisterHotkey(5, "Ctrl+Alt+K"));
  {
    HotkeyHolder other('K');
    EXPECT_EQ(other.answer(), "failed") << "the key is ours";
  }
  app->Calls.clear();
  // The key pressed through the system's input.
  INPUT in[6]{};
  const WORD keys[] = {VK_CONTROL, VK_MENU, 'K'};
  // Fills the array from both ends: Ctrl, Alt and K go down in entries 0 to 2 and come up in
  // reverse in 3 to 5. Without the releases the keys would stay down for the whole system.
  for (int i = 0; i < 3; i++) {
    in[i].type = in[5 - i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = in[5 - i].ki.wVk = keys[i];
    in[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  ASSERT_EQ(SendInput(6, in, sizeof(INPUT)), 6u);
  // The hotkey arrives as a message, so it is seen only while messages are pumped.
  EXPECT_TRUE(pump([&] { return count(app->Calls, "HotkeyPressed 5") == 1; }))
      << ::testing::PrintToString(app->Calls);

  backend->UnregisterHotkey(5);
  // A combination has one holder in the whole system, so another program getting it proves that it
  // was given up.
  HotkeyHolder after('K');
  EXPECT_EQ(after.answer(), "held") << "free again once unregistered";
}

TEST_F(HotkeyTest, KeysTheSystemCannotTakeAreErrors) {
  HotkeyHolder other('J');
  // Waits until the helper has the key; `other` then holds it to the end of the test.
  ASSERT_EQ(other.answer(), "held");
  auto held = backend->RegisterHotkey(6, "Ctrl+Alt+J");
  ASSERT_FALSE(held);
  // Compares the beginning only, since the text after the colon is the system's reason.
  EXPECT_EQ(held.error().Message().rfind("vexo: cannot register \"Ctrl+Alt+J\": ", 0), 0u)
      << held.error().Message();

  // This error comes from parsing the accelerator; the next one parses but names a key that cannot
  // be registered.
  auto bad = backend->RegisterHotkey(7, "Hyper+K");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "accelerator: unknown modifier \"Hyper\" in \"Hyper+K\"");
  auto key = backend->RegisterHotkey(8, "Ctrl+é");
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().Message(), "vexo: unsupported key in \"Ctrl+é\"");
  backend->UnregisterHotkey(99);  // never registered: nothing happens
}

}  // namespace
}  // namespace vexo::windows::detail
