/*
 * Drives menus on real window objects over the headless back end. Each test builds items with
 * roles or click functions, puts them in a window's menu, the application menu or a popup, and
 * then reports clicks by item number as a native menu would. Effects are read from the headless
 * window (scripts, zoom, reloads, state), from the back end's popups or from a recording content.
 * Tests that create windows do so inside the fixture's Run, and flush where a change reaches the
 * native side later.
 */
#include <gtest/gtest.h>

#include "vexo/content/content.h"
#include "vexo/internal/headless/window.h"
#include "vexo/menu/fixture_test.h"
#include "vexo/window/window.h"

namespace vexo::menu {
namespace {

using testing::labels;

// Looks the native window up on the UI thread; OnMain waits, so the local captured by reference is
// set before it is returned. The result is null when there is no native window or it is not a
// headless one, which is why a test can assert on it.
std::shared_ptr<headless::Window> nativeOf(const WindowPtr& w) {
  std::shared_ptr<headless::Window> out;
  application().Loop().OnMain(
      [&] { out = std::dynamic_pointer_cast<headless::Window>(window::NativeOrNil(w)); });
  return out;
}

// Native content that notes what menus send it. Attaching installs two hooks on the connection:
// Event keeps the text of edit commands and accepts every event, and ToggleDevTools counts calls.
// Both capture a plain this, so the test has to hold the content for as long as the window may
// call them.
struct recordingContent : content::Content {
  std::vector<std::string> commands;
  int devTools = 0;
  std::shared_ptr<surface::Conn> conn;
  void AttachContent(std::shared_ptr<surface::Conn> c) override {
    conn = c;
    c->Event = [this](const platform::SurfaceEvent& ev) {
      if (ev.Kind == platform::SurfaceEventKind::EditCommand) commands.push_back(ev.Text);
      return true;
    };
    c->ToggleDevTools = [this] { ++devTools; };
  }
};

// Clicks the item in the window's own menu, as the back end reports it.
void click(const std::shared_ptr<headless::Window>& native, const ItemPtr& item) {
  // The item travels as its internal uid; the ID string given by the program, such as "a", plays
  // no part.
  native->Handler()->MenuItemClicked(item->internal.uid);
}

TEST(MenuWindowTest, AWindowsMenuIsSentAndKeptCurrent) {
  testing::Fixture f;
  f.Run([&] {
    auto w = window::NewWindow({.Title = "W"});
    auto a = NewMenuItem({.ID = "a", .Label = "A"});
    auto m = NewMenu({a});
    w->SetMenu(m);
    EXPECT_EQ(w->Menu(), m);
    auto native = nativeOf(w);
    ASSERT_TRUE(native);
    EXPECT_EQ(labels(native->Menu()), (std::vector<std::string>{"A"}));
    // Edits to a menu already set are checked after a flush, while both SetMenu calls are checked
    // at once. The append and the new label share one flush, so A becomes A2, B.
    m->Append({NewMenuItem({.Label = "B"})});
    a->SetLabel("A2");
    f.Flush();
    EXPECT_EQ(labels(native->Menu()), (std::vector<std::string>{"A2", "B"}));
    w->SetMenu(nullptr);
    EXPECT_EQ(native->Menu(), nullptr);
  });
}

// A role and a Click on the same item both take effect: copy runs its script and also calls
// record. Four clicks give four scripts but one recorded window, since the other three items have
// no Click. In a page, PasteAndMatchStyle runs the plain paste command.
TEST(MenuWindowTest, ClicksPerformTheRoleAndRunClickWithTheWindow) {
  testing::Fixture f;
  f.Run([&] {
    auto w = window::NewWindow({.Title = "Page"});
    std::vector<WindowPtr> clickedWith;
    auto record = [&](const ItemPtr&, const WindowPtr& win) { clickedWith.push_back(win); };
    auto copy = NewMenuItem({.Role = roles::Copy, .Click = record});
    auto paste = NewMenuItem({.Role = roles::PasteAndMatchStyle});
    auto strike = NewMenuItem({.Role = roles::Strikethrough});
    auto center = NewMenuItem({.Role = roles::AlignCenter});
    w->SetMenu(NewMenu({copy, paste, strike, center}));
    auto native = nativeOf(w);
    for (const auto& item : {copy, paste, strike, center}) click(native, item);
    EXPECT_EQ(native->Evaluated,
              (std::vector<std::string>{"document.execCommand(\"copy\")",
                                        "document.execCommand(\"paste\")",
                                        "document.execCommand(\"strikeThrough\")",
                                        "document.execCommand(\"justifyCenter\")"}));
    ASSERT_EQ(clickedWith.size(), 1u);
    EXPECT_EQ(clickedWith[0], w);
    // The application menu acts on the focused window.
    SetApplicationMenu(NewMenu({copy}));
    // The back end's click names an item and no window, so the window must come from the focus,
    // which has to be set before the click.
    w->Focus();
    f.backend->ClickMenuItem(copy->internal.uid);
    ASSERT_EQ(clickedWith.size(), 2u);
    EXPECT_EQ(clickedWith[1], window::FocusedWindow());
  });
}

// With native content, edit roles arrive as commands under their own names, so pasteAndMatchStyle
// is not reduced to paste as it is in a page. Reload and ZoomIn have no page to act on and leave
// the window unchanged.
TEST(MenuWindowTest, NativeContentGetsEditCommandsAndIgnoresPageRoles) {
  testing::Fixture f;
  f.Run([&] {
    auto c = std::make_shared<recordingContent>();
    auto w = window::NewWindow({.Title = "Content", .Content = c});
    auto items = std::vector<ItemPtr>{
        NewMenuItem({.Role = roles::Copy}),      NewMenuItem({.Role = roles::PasteAndMatchStyle}),
        NewMenuItem({.Role = roles::Bold}),      NewMenuItem({.Role = roles::Reload}),
        NewMenuItem({.Role = roles::ZoomIn}),    NewMenuItem({.Role = roles::ToggleDevTools}),
    };
    w->SetMenu(NewMenu(items));
    auto native = nativeOf(w);
    // Gives the zoom a known start: had ZoomIn acted, the check below would see 1.1 instead of 1.
    native->SetZoom(1);
    for (const auto& item : items) click(native, item);
    EXPECT_EQ(c->commands, (std::vector<std::string>{"copy", "pasteAndMatchStyle", "bold"}));
    EXPECT_TRUE(native->Evaluated.empty());
    EXPECT_EQ(native->Reloads, 0);
    EXPECT_EQ(native->Zoom(), 1);
    // The developer tools role goes to the content's own hook, so the native window's tools stay
    // closed.
    EXPECT_EQ(c->devTools, 1);
    EXPECT_FALSE(native->IsDevToolsOpened());
  });
}

TEST(MenuWindowTest, ViewAndWindowRolesActOnTheWindow) {
  testing::Fixture f;
  std::vector<WindowPtr> zoomed;
  events::Registrations hooked;
  hooked.Add(OnZoomChanged([&](const WindowPtr& w) { zoomed.push_back(w); }));
  f.Run([&] {
    auto w = window::NewWindow({.Title = "Page"});
    auto item = [](const MenuRole& r) { return NewMenuItem({.Role = r}); };
    auto in = item(roles::ZoomIn), out = item(roles::ZoomOut), reset = item(roles::ResetZoom),
         reload = item(roles::Reload), force = item(roles::ForceReload),
         dev = item(roles::ToggleDevTools), full = item(roles::ToggleFullScreen),
         zoom = item(roles::Zoom), minimize = item(roles::Minimize), close = item(roles::Close);
    w->SetMenu(NewMenu({in, out, reset, reload, force, dev, full, zoom, minimize, close}));
    auto native = nativeOf(w);
    // Set on the native window directly, which adds no zoom notice. The clicks then go 1 to 1.1,
    // back to 1, down to 0.9 and reset to 1: four changes and four entries in zoomed.
    native->SetZoom(1);
    click(native, in);
    EXPECT_DOUBLE_EQ(native->Zoom(), 1.1);
    click(native, out);
    click(native, out);
    EXPECT_DOUBLE_EQ(native->Zoom(), 0.9);
    click(native, reset);
    EXPECT_DOUBLE_EQ(native->Zoom(), 1);
    EXPECT_EQ(zoomed.size(), 4u);
    EXPECT_EQ(zoomed[0], w);
    click(native, reload);
    click(native, force);
    EXPECT_EQ(native->Reloads, 2);
    click(native, dev);
    EXPECT_TRUE(native->IsDevToolsOpened());
    click(native, dev);
    EXPECT_FALSE(native->IsDevToolsOpened());
    click(native, full);
    EXPECT_TRUE(native->IsFullScreen());
    click(native, full);
    EXPECT_FALSE(native->IsFullScreen());
    // The Zoom role toggles the maximized state of the window; it is unrelated to the page zoom
    // that ZoomIn and ZoomOut change.
    click(native, zoom);
    EXPECT_TRUE(native->IsMaximized());
    click(native, zoom);
    EXPECT_FALSE(native->IsMaximized());
    click(native, minimize);
    EXPECT_TRUE(native->IsMinimized());
    // Closing goes through the window's preventable close.
    int asked = 0;
    // Refuses the first close and lets the second pass, so the window outlives one click and is
    // destroyed by the next. An asked count of 2 shows that both clicks went through the listener.
    auto remove = w->OnClose([&](window::CloseEvent& e) {
      if (++asked == 1) e.PreventDefault();
    });
    click(native, close);
    EXPECT_FALSE(w->IsDestroyed());
    click(native, close);
    EXPECT_TRUE(w->IsDestroyed());
    EXPECT_EQ(asked, 2);
  });
}

// No window is ever made, so both roles find nothing to act on. The Click of an item still runs,
// here with no window, and the count is 1 because the ZoomIn item has none.
TEST(MenuWindowTest, WindowRolesWithoutAWindowDoNothing) {
  testing::Fixture f;
  int clicks = 0;
  auto close = NewMenuItem({.Role = roles::Close, .Click = [&](auto&, auto&) { ++clicks; }});
  SetApplicationMenu(NewMenu({close, NewMenuItem({.Role = roles::ZoomIn})}));
  f.Run([&] {
    for (const auto& item : ApplicationMenu()->Items()) {
      f.backend->ClickMenuItem(item->internal.uid);
    }
  });
  EXPECT_EQ(clicks, 1);
}

TEST(MenuWindowTest, PopupOnAWindowReportsTheChoiceWithThatWindow) {
  testing::Fixture f;
  f.Run([&] {
    auto w = window::NewWindow({.Title = "W"});
    WindowPtr got;
    auto a = NewMenuItem({.Label = "A", .Click = [&](auto&, const WindowPtr& win) { got = win; }});
    auto m = NewMenu({a});
    // The answer is set before the popup opens, because the headless popup uses it while PopupAt
    // runs; got is checked right after, without a flush.
    f.backend->ChoosePopupItem(a->internal.uid);
    m->PopupAt(w, 5, 6);
    EXPECT_EQ(got, w);
    ASSERT_EQ(f.backend->Popups.size(), 1u);
  });
}

TEST(MenuWindowTest, ContentContextMenusReportTheChosenID) {
  testing::Fixture f;
  f.Run([&] {
    auto c = std::make_shared<recordingContent>();
    auto w = window::NewWindow({.Title = "Content", .Content = c});
    platform::Menu pm;
    pm.RightToLeft = true;
    for (int64_t id : {101, 102}) {
      auto it = std::make_shared<platform::MenuItem>();
      it->ID = id;
      it->Label = "item " + std::to_string(id);
      pm.Items.push_back(it);
    }
    std::vector<int64_t> chosen;
    // The popup's items are numbered when it is built: choose the second by position.
    size_t before = f.backend->Popups.size();
    // No choice is made while the popup is open, so the click can be reported later by hand, once
    // the numbers of the shown items are known.
    f.backend->ChoosePopupItem(std::nullopt);
    c->conn->PopupMenu(pm, 10.5, 20.5, [&](int64_t id) { chosen.push_back(id); });
    // PopupMenu on the connection does not open the popup at once; it is counted only after the
    // flush.
    f.Flush();
    ASSERT_EQ(f.backend->Popups.size(), before + 1);
    auto shown = f.backend->Popups.back();
    EXPECT_TRUE(shown->RightToLeft);
    EXPECT_EQ(labels(shown), (std::vector<std::string>{"item 101", "item 102"}));
    auto native = nativeOf(w);
    // The click carries the number of the shown item, and the callback receives the content's own
    // ID for it, 102. The single entry in chosen also shows that opening without a choice reported
    // nothing.
    native->Handler()->MenuItemClicked(shown->Items[1]->ID);
    EXPECT_EQ(chosen, (std::vector<int64_t>{102}));
  });
}

}  // namespace
}  // namespace vexo::menu
