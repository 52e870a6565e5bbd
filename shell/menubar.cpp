/*
 * Builds the menu bar as a tree of items and connects each command to the code it runs. Labels are
 * translated and card kinds chosen while the tree is built, so a later change shows only once
 * installMenu has put a new tree in place. Clicks work the other way: they hold no window, but
 * look one up when used and hand the work to that window's queue. Commands that need no canvas go
 * through run and are called directly.
 */
#include "shell/menubar.h"

#include "shell/doc_window.h"
#include "internal/locale/locale.h"
#include "shell/library_host.h"
#include "shell/settings_host.h"
#include "shell/startup.h"

namespace plenith {

using vexo::menu::ItemPtr;
using vexo::menu::MenuItem;
using vexo::menu::MenuRole;
using vexo::menu::NewMenuItem;
using vexo::menu::Separator;
using vexo::menu::WindowPtr;

namespace {

// The label is a catalog key, not display text; menubar_test fails for one that en.json lacks. An
// empty accelerator means no shortcut. text is called here and not kept, so it need not outlive
// the call.
ItemPtr item(const menuText& text, std::string_view label, std::string accelerator,
             vexo::menu::ClickFunc click) {
  return NewMenuItem({.Label = text(label),
                      .Accelerator = std::move(accelerator),
                      .Click = std::move(click)});
}

// Sets nothing but the role: the toolkit brings the label and any shortcut.
ItemPtr role(std::string name) { return NewMenuItem({.Role = MenuRole(std::move(name))}); }

// Unlike item, this takes a label that is already translated. The application menu passes an empty
// label and a role, the others a label and an empty role.
ItemPtr submenu(std::string label, MenuRole r, std::vector<ItemPtr> items) {
  return NewMenuItem({.Label = std::move(label), .Role = std::move(r), .Submenu = std::move(items)});
}

// A click function of its own, without a window.
vexo::menu::ClickFunc run(std::function<void()> f) {
  return [f = std::move(f)](const ItemPtr&, const WindowPtr&) { f(); };
}

}  // namespace

vexo::menu::ClickFunc act(std::function<void(app::App&)> f) {
  // f is copied into each queued task, not moved, because the same item can be clicked again.
  return [f = std::move(f)](const ItemPtr&, const WindowPtr& w) {
    std::shared_ptr<window> target = focused(w);
    if (!target) return;
    // The task holds the window record by shared pointer, so the record outlives the wait in the
    // queue. app is tested inside the task, since it may be gone by the time the task runs.
    target->Update([target, f] {
      if (target->app) f(*target->app);
    });
  };
}

// Does not use act, because act ends silently without a canvas window, and here the library still
// has to be tried.
void showCommandPalette(const ItemPtr&, const WindowPtr& w) {
  if (std::shared_ptr<window> target = focused(w)) {
    target->Update([target] {
      if (target->app) target->app->OpenCommandPalette();
    });
    // A canvas window ends the search even if its app turns out to be empty; the library is not
    // tried then.
    return;
  }
  std::shared_ptr<vexo::window::Window> lib = shell().libraryWindow.lock();
  WindowPtr asked = w ? w : vexo::window::FocusedWindow();
  // lib is tested first because two null pointers would compare equal. With no window passed and
  // the library focused, asked is the library and its palette opens; with some other window,
  // nothing happens.
  if (lib && asked == lib && shell().libraryModel) {
    lib->Update([] {
      if (shell().libraryModel) shell().libraryModel->OpenCommandPalette();
    });
  }
}

// The result is a fixed head of 5 entries, up to three switchable kinds, then a fixed tail of 16,
// separators included: 21 entries with all three off, 24 with all on.
std::vector<ItemPtr> blockMenuItems(const menuText& text) {
  // text is captured by reference because block is used only during this call; kind is copied
  // because the click function lives on in the menu.
  auto block = [&text](std::string_view label, std::string accelerator, const doc::Kind& kind) {
    return item(text, label, std::move(accelerator), act([kind](app::App& a) { a.NewBlock(kind); }));
  };
  std::vector<ItemPtr> out = {
      item(text, "Connect Cards", "", act([](app::App& a) { a.connectTool(); })),
      Separator(),
      block("New Markdown Block", "CmdOrCtrl+Shift+M", doc::Kind::Markdown),
      block("New Text", "", doc::Kind::Text),
      block("New Note", "CmdOrCtrl+Shift+N", doc::Kind::Sticky),
  };
  if (app::blockCreationEnabled(doc::Kind::Code)) {
    out.push_back(block("New Code Block", "CmdOrCtrl+Shift+K", doc::Kind::Code));
  }
  if (app::blockCreationEnabled(doc::Kind::Diagram)) {
    out.push_back(block("New Diagram", "CmdOrCtrl+Shift+D", doc::Kind::Diagram));
  }
  if (app::blockCreationEnabled(doc::Kind::Formula)) {
    out.push_back(block("New Formula", "CmdOrCtrl+Shift+F", doc::Kind::Formula));
  }
  // Sel is read when the queued task runs, so the command works on the selection of that moment. A
  // method passed here must have exactly this signature.
  auto selection = [](void (editor::Editor::*m)(const std::vector<doc::ID>&)) {
    return act([m](app::App& a) { (a.Editor().*m)(a.Editor().Sel); });
  };
  // A list of its own, since the switchable kinds have to come before these entries.
  std::vector<ItemPtr> rest = {
      block("New Mind Map", "CmdOrCtrl+Shift+O", doc::Kind::MindMap),
      block("New Notebook", "", doc::Kind::Notebook),
      block("New Frame", "", doc::Kind::Frame),
      item(text, "Frame Selection", "CmdOrCtrl+Alt+G", act([](app::App& a) { a.FrameSelection(); })),
      Separator(),
      item(text, "Insert Picture…", "CmdOrCtrl+Shift+I", act([](app::App& a) { a.InsertPictureFromDialog(); })),
      item(text, "Insert PDF…", "CmdOrCtrl+Alt+P", act([](app::App& a) { a.InsertPDFFromDialog(); })),
      Separator(),
      item(text, "Edit Text", "CmdOrCtrl+Shift+E", act([](app::App& a) { a.EditSelection(); })),
      item(text, "Duplicate", "", act([](app::App& a) { a.Editor().Duplicate(a.Editor().Sel); })),
      item(text, "Delete", "", act([](app::App& a) { a.Delete(); })),
      Separator(),
      item(text, "Bring to Front", "CmdOrCtrl+Alt+]", selection(&editor::Editor::BringToFront)),
      item(text, "Bring Forward", "CmdOrCtrl+]", selection(&editor::Editor::BringForward)),
      item(text, "Send Backward", "CmdOrCtrl+[", selection(&editor::Editor::SendBackward)),
      item(text, "Send to Back", "CmdOrCtrl+Alt+[", selection(&editor::Editor::SendToBack)),
  };
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

vexo::menu::MenuPtr menu(const menuText& text) {
  std::string about = text("About {app}");
  // The placeholder lets each language put the name where it belongs. In "About {app}" it is found
  // at 6 and its 5 characters are replaced, giving "About Vellumor"; a translation without it
  // stays as it is.
  if (size_t at = about.find("{app}"); at != std::string::npos) about.replace(at, 5, "Vellumor");
  // The About entry is made directly, since item would send the finished label through the
  // translation again. Two different commands in the bar must not share an accelerator;
  // menubar_test checks this.
  std::vector<ItemPtr> bar = {
      submenu("", MenuRole("appMenu"),
              {NewMenuItem({.Label = about, .Click = run([] { showSettingsContent("About"); })}),
               Separator(), item(text, "Settings…", "CmdOrCtrl+,", run([] { showSettings(); })),
               Separator(), role("services"), Separator(), role("hide"), role("hideOthers"),
               role("unhide"), Separator(), role("quit")}),
      submenu(text("File"), {},
              {item(text, "New Canvas", "CmdOrCtrl+N", run(newCanvas)),
               item(text, "Library", "CmdOrCtrl+Shift+L", run([] { (void)showLibrary(); })),
               role("open"), role("openRecent"), Separator(), role("close"), role("save"),
               role("saveAs"), Separator(),
               // Save As keeps Ctrl+Shift+S, the key of this platform.
               item(text, "Duplicate", "", [](const ItemPtr&, const WindowPtr& w) { duplicateCurrentDocument(w); }),
               role("rename"), role("revert")}),
      role("editMenu"),
      submenu(text("Block"), {}, blockMenuItems(text)),
      submenu(text("View"), {},
              {item(text, "Command Palette", "CmdOrCtrl+Shift+P", showCommandPalette), Separator(),
               item(text, "Zoom In", "CmdOrCtrl+Plus", act([](app::App& a) { a.ZoomIn(); })),
               item(text, "Zoom Out", "CmdOrCtrl+-", act([](app::App& a) { a.ZoomOut(); })),
               item(text, "Actual Size", "CmdOrCtrl+0", act([](app::App& a) { a.ResetZoom(); })),
               item(text, "Zoom to Fit", "CmdOrCtrl+Shift+1", act([](app::App& a) { a.ZoomToFit(); })),
               Separator(), role("togglefullscreen")}),
      role("windowMenu"),
  };
  return vexo::menu::NewMenu(std::move(bar));
}

void installMenu() { vexo::menu::SetApplicationMenu(menu()); }

}  // namespace plenith
