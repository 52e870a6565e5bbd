/*
 * Checks the role functions against a fixture application and its back end: the table's texts, the
 * standard submenus, zoom steps, document roles and relabelling. Most tests build items from roles
 * and compare the labels in a snapshot or in what the back end received, flushing first where a
 * change is sent later. A test changes the language by assigning a string that its language source
 * captured by reference. Expectations that hold without a document layer come before the call to
 * withDocuments, because the hooks change the close label and the file menu.
 */
#include "vexo/menu/roles.h"

#include <gtest/gtest.h>

#include "vexo/internal/l10n/catalog.h"
#include "vexo/menu/fixture_test.h"

namespace vexo::menu {
namespace {

using testing::labels;

// A locale service whose language the test sets; the system's notice switches it to next.
struct stubLocale : app::LocaleService {
  // Has to be set before the service is used, since Locale and the setters dereference it. It
  // points to the string that the test's language source reads, so both always agree.
  std::string* lang = nullptr;
  std::string next;
  // Does nothing by default; a test replaces it to change the language while the application is
  // starting.
  std::function<void()> start = [] {};
  void StartLocale() override { start(); }
  void SystemLocaleChanged() override { *lang = next; }
  void SetLocale(std::string_view tag) override { *lang = tag; }
  std::string Locale() override { return *lang; }
  i18n::Region Region() override { return {}; }
};

// Registers a layer that reports a document kind. Roles are recorded only if roleCalls is given,
// and that vector must outlive the hooks. RecentMenuItems stays empty, so the recent list still
// uses its fallback. A second call without a withdrawal in between is fatal.
void withDocuments(std::vector<std::string>* roleCalls = nullptr) {
  DocumentHooks hooks;
  hooks.HasDocumentKind = [] { return true; };
  hooks.LinkedDocuments = [roleCalls] {
    return std::pair<DocumentHooks::RoleHandler, DocumentHooks::OpenPathHandler>(
        [roleCalls](const MenuRole& role, const WindowPtr& w) {
          // The suffix makes it visible in the recorded text whether a window came along with the
          // role.
          if (roleCalls) roleCalls->push_back(role.str() + (w ? " with window" : ""));
        },
        [](const std::string&) {});
  };
  SetDocumentHooks(std::move(hooks));
}

TEST(RolesTest, DefaultLabelsAndAccelerators) {
  testing::Fixture f;
  struct row {
    const char* role;
    const char* label;
    const char* accelerator;
  };
  // "Tool" is the fixture application's name, which the appMenu, about and hide labels include.
  // The last row is an unknown role, which gets its own name and no accelerator.
  const row rows[] = {
      {"undo", "Undo", "CmdOrCtrl+Z"},
      {"redo", "Redo", "Ctrl+Y"},
      {"pasteAndMatchStyle", "Paste and Match Style", "Shift+Alt+CmdOrCtrl+V"},
      {"delete", "Delete", ""},
      {"strikethrough", "Strikethrough", "Shift+CmdOrCtrl+X"},
      {"alignCenter", "Center", "Ctrl+E"},
      {"alignRight", "Align Right", "Ctrl+R"},
      {"reload", "Reload", "CmdOrCtrl+R"},
      {"toggleDevTools", "Toggle Developer Tools", "Ctrl+Shift+I"},
      {"resetZoom", "Actual Size", "CmdOrCtrl+0"},
      {"zoomIn", "Zoom In", "CmdOrCtrl+Plus"},
      {"zoomOut", "Zoom Out", "CmdOrCtrl+-"},
      {"togglefullscreen", "Toggle Full Screen", "F11"},
      {"toggleFullScreen", "toggleFullScreen", ""},  // names are compared exactly
      {"minimize", "Minimize", "CmdOrCtrl+M"},
      {"zoom", "Zoom", ""},
      {"close", "Close Window", "CmdOrCtrl+W"},
      {"front", "Bring All to Front", ""},
      {"open", "Open…", "CmdOrCtrl+O"},
      {"saveAs", "Save As…", "Ctrl+Shift+S"},
      {"moveTo", "Move To…", ""},
      {"appMenu", "Tool", ""},
      {"about", "About Tool", ""},
      {"hide", "Hide Tool", "Cmd+H"},
      {"hideOthers", "Hide Others", "Alt+Cmd+H"},
      {"unhide", "Show All", ""},
      {"quit", "Exit", ""},
      {"windowMenu", "Window", ""},
      {"window", "Window", ""},
      {"frobnicate", "frobnicate", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.role);
    auto [label, accel] = roleDefaults(MenuRole(r.role));
    EXPECT_EQ(label, r.label);
    EXPECT_EQ(accel, r.accelerator);
  }
  // Comes after the loop, because the "close" row expects the label used without a document kind.
  withDocuments();
  EXPECT_EQ(roleDefaults(roles::Close).first, "Close");
}

TEST(RolesTest, HiddenRolesAndSubmenus) {
  testing::Fixture f;
  for (const char* role : {"about", "hide", "hideOthers", "unhide", "front", "services",
                           "startSpeaking", "stopSpeaking", "appMenu", "pasteAndMatchStyle",
                           "window", "help"}) {
    EXPECT_TRUE(hiddenRole(MenuRole(role))) << role;
  }
  // "windowMenu" is shown although "window" is hidden; the two are separate roles with the same
  // label.
  EXPECT_FALSE(hiddenRole(roles::WindowMenu));
  EXPECT_FALSE(hiddenRole(roles::Copy));
  EXPECT_FALSE(roleSubmenu(roles::Copy));
  auto sub = [](const MenuRole& role) {
    // Only the role is given, so the submenu has to come from the role. The item is put into a
    // menu before internal.sub is read, and that menu itself is not needed further.
    auto item = NewMenuItem({.Role = role});
    (void)NewMenu({item});
    return labels(snapshot(item->internal.sub));
  };
  using L = std::vector<std::string>;
  EXPECT_EQ(sub(roles::EditMenu),
            (L{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
  EXPECT_EQ(sub(roles::ViewMenu), (L{"Reload", "Force Reload", "Toggle Developer Tools", "-",
                                     "Actual Size", "Zoom In", "Zoom Out", "-",
                                     "Toggle Full Screen"}));
  EXPECT_EQ(sub(roles::FormatMenu), (L{"Bold", "Italic", "Underline", "Strikethrough", "-",
                                       "Align Left", "Center", "Align Right"}));
  EXPECT_EQ(sub(roles::WindowMenu), (L{"Minimize", "Close Window"}));
  EXPECT_EQ(sub(roles::AppMenu), (L{"About Tool", "-", "Services", "-", "Hide Tool",
                                    "Hide Others", "Show All", "-", "Exit"}));
  // Without a document layer the recent list is empty: only its disabled clear item.
  auto recent = NewMenuItem({.Role = roles::OpenRecent});
  (void)NewMenu({recent});
  auto snap = snapshot(recent->internal.sub);
  EXPECT_EQ(labels(snap), (L{"Clear Menu"}));
  EXPECT_FALSE(snap->Items[0]->Enabled);
  // The item was given no type; having a role with a submenu makes it one.
  EXPECT_EQ(recent->Type, MenuItemType::Submenu);
  withDocuments();
  EXPECT_EQ(sub(roles::FileMenu), (L{"New", "Open…", "Open Recent", "-", "Save", "Save As…",
                                     "Revert", "-", "Close", "-", "Exit"}));
  // The same role gives another label than above, because the submenu is built anew and now finds
  // a document kind.
  EXPECT_EQ(sub(roles::WindowMenu), (L{"Minimize", "Close"}));
}

TEST(RolesTest, DefaultMenuNeedsADocumentKind) {
  testing::Fixture f;
  // No bar at all is expected here, not an empty one.
  EXPECT_EQ(defaultMenu(), nullptr);
  withDocuments();
  auto m = defaultMenu();
  ASSERT_TRUE(m);
  EXPECT_EQ(labels(snapshot(m)), (std::vector<std::string>{"File", "Edit"}));
}

TEST(RolesTest, ReadyInstallsTheDefaultMenuBar) {
  testing::Fixture f;
  withDocuments();
  f.Run([&] {
    // Nothing in the test sets a menu, so this bar can only be the default one.
    EXPECT_EQ(labels(f.backend->ApplicationMenu()), (std::vector<std::string>{"File", "Edit"}));
    ASSERT_TRUE(ApplicationMenu());
    // The installed bar is a live model: changing it reaches the screen.
    ApplicationMenu()->Append({NewMenuItem({.Label = "Help me"})});
    // The appended item is looked for only after the flush, when the pending change has been
    // delivered to the back end.
    f.Flush();
    EXPECT_EQ(labels(f.backend->ApplicationMenu()),
              (std::vector<std::string>{"File", "Edit", "Help me"}));
  });
}

TEST(RolesTest, DocumentRolesGoToTheDocumentLayer) {
  testing::Fixture f;
  std::vector<std::string> calls;
  auto save = NewMenuItem({.Role = roles::Save});
  auto m = NewMenu({save});
  SetApplicationMenu(m);
  f.Run([&] {
    // Before a kind is registered a document role does nothing.
    f.backend->ClickMenuItem(save->internal.uid);
    withDocuments(&calls);
    // The same item is clicked again without being rebuilt, which shows that the hooks are looked
    // up at the time of the click.
    f.backend->ClickMenuItem(save->internal.uid);
  });
  // One entry proves that the first click was dropped. It lacks " with window", so the handler was
  // called with a null window.
  EXPECT_EQ(calls, (std::vector<std::string>{"save"}));
}

TEST(RolesTest, ZoomSteps) {
  struct row {
    double z, in, out;
  };
  // Besides exact steps, the rows cover values within 0.001 of a step and values beyond both ends.
  // For 4.9995, zooming in finds nothing above 5.0005 and stays at 5, while zooming out skips 5
  // because 4.9985 is not above it, and gives 4.
  const row rows[] = {
      {1.0, 1.1, 0.9},   {1.0005, 1.1, 0.9}, {5, 5, 4},        {0.25, 0.33, 0.25},
      {0.3, 0.33, 0.25}, {0.2, 0.25, 0.25},  {7, 5, 5},        {1.0995, 1.25, 1},
      {0.9995, 1.1, 0.9}, {4.9995, 5, 4},    {0.2505, 0.33, 0.25},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.z);
    EXPECT_DOUBLE_EQ(zoomInStep(r.z), r.in);
    EXPECT_DOUBLE_EQ(zoomOutStep(r.z), r.out);
  }
}

TEST(RolesTest, PlatformTextsPerLanguage) {
  auto en = platformTexts("");
  EXPECT_EQ(en.OK, "OK");
  EXPECT_EQ(en.Cancel, "Cancel");
  EXPECT_EQ(en.Open, "Open");
  EXPECT_EQ(en.Save, "Save");
  EXPECT_EQ(en.SelectFolder, "Select Folder");
  // The length of 7 counts the six characters of "About " and the NUL that stands for the name;
  // without it the string would end before the NUL.
  EXPECT_EQ(en.About, std::string("About \0", 7));
  // AboutText puts the name where the NUL was.
  EXPECT_EQ(platform::AboutText(en, "Tool"), "About Tool");
}

TEST(RolesTest, RelabelAfterLanguageChange) {
  testing::Fixture f;
  auto de = l10n::Translation("de");
  // The German texts are needed for the comparison, so the test is skipped rather than failed
  // where they are absent.
  if (!de) GTEST_SKIP() << "no German translation";
  (void)l10n::Add(de);
  std::string lang;
  // Captured by reference: assigning lang later changes the answer without handing in a second
  // source, which would be fatal.
  SetLanguageFunc([&] { return lang; });
  auto undo = NewMenuItem({.Role = roles::Undo});
  // Has the role but a label of its own from the start, unlike the item below, which loses its
  // role label only through SetLabel.
  auto own = NewMenuItem({.Label = "Take back", .Role = roles::Undo});
  auto relabelled = NewMenuItem({.Role = roles::Redo});
  auto edit = NewMenuItem({.Role = roles::EditMenu});
  auto m = NewMenu({undo, own, relabelled, edit});
  SetApplicationMenu(m);
  f.Run([&] {
    relabelled->SetLabel("Again");
    // The assignment alone changes no item; the labels follow when relabelMenus asks for the
    // language again.
    lang = "de";
    relabelMenus();
    EXPECT_EQ(undo->Label, "Rückgängig");
    EXPECT_EQ(own->Label, "Take back");
    EXPECT_EQ(relabelled->Label, "Again");
    EXPECT_EQ(edit->Label, "Bearbeiten");
    f.Flush();
    auto shown = f.backend->ApplicationMenu();
    EXPECT_EQ(labels(shown), (std::vector<std::string>{"Rückgängig", "Take back", "Again",
                                                       "Bearbeiten"}));
    // The undo item inside the edit submenu was made by the role, not by the test, and has to be
    // translated as well.
    EXPECT_EQ(shown->Items[3]->Submenu->Items[0]->Label, "Rückgängig");
    // Back to English through the system's notification.
    lang = "";
    // relabelMenus is not called here: the notice alone has to lead to it.
    f.backend->Handler()->LocaleChanged();
    f.Flush();
    EXPECT_EQ(labels(f.backend->ApplicationMenu()),
              (std::vector<std::string>{"Undo", "Take back", "Again", "Edit"}));
  });
}

// The menus were bound to the application before its locale service was handed in: the
// system's notice still reaches the menus after the service took up the new language.
TEST(RolesTest, RelabelAfterTheSystemsNoticeWhateverWasSetUpFirst) {
  testing::Fixture f;
  auto de = l10n::Translation("de");
  if (!de) GTEST_SKIP() << "no German translation";
  (void)l10n::Add(de);
  std::string lang;
  SetLanguageFunc([&] { return lang; });
  stubLocale locale;
  locale.lang = &lang;
  locale.next = "de";
  // Set after the fixture has been built, which is the order this test is about.
  f.app->SetLocaleService(&locale);
  auto undo = NewMenuItem({.Role = roles::Undo});
  SetApplicationMenu(NewMenu({undo}));
  f.Run([&] {
    // The stub copies next into lang when it hears of the change. Relabelling before that would
    // still find the old language and leave "Undo" in place.
    f.backend->Handler()->LocaleChanged();
    f.Flush();
    EXPECT_EQ(undo->Label, "Rückgängig");
    EXPECT_EQ(labels(f.backend->ApplicationMenu()), (std::vector<std::string>{"Rückgängig"}));
  });
}

// One source answers each question the menus ask of the layers around them.
TEST(RolesTest, ASecondSourceStopsTheProgram) {
  testing::Fixture f;
  SetLanguageFunc([] { return std::string("en"); });
  // CatchFatal returns the message of the fatal error, so the test can go on after it. The refused
  // source does not replace the first.
  EXPECT_EQ(base::CatchFatal([] { SetLanguageFunc([] { return std::string("de"); }); }),
            "vexo: a second source of the menus' language was handed in");
  withDocuments();
  EXPECT_EQ(base::CatchFatal([] { withDocuments(); }),
            "vexo: a second document layer was handed to the menus");
  // Withdrawing the language source lets another take its place.
  SetLanguageFunc(nullptr);
  // No message means that the new source was accepted.
  EXPECT_FALSE(base::CatchFatal([] { SetLanguageFunc([] { return std::string("de"); }); }));
  // So does withdrawing the document layer, which then offers no document kind.
  SetDocumentHooks({});
  // With the hooks gone HasDocumentKind is empty, which counts as no document kind.
  EXPECT_FALSE(defaultMenu());
  EXPECT_FALSE(base::CatchFatal([] { withDocuments(); }));
}

TEST(RolesTest, RelabelBeforeReadyReachesTheFirstMenuBar) {
  testing::Fixture f;
  auto de = l10n::Translation("de");
  if (!de) GTEST_SKIP() << "no German translation";
  (void)l10n::Add(de);
  std::string lang;
  SetLanguageFunc([&] { return lang; });
  // Built while lang is still unchanged, so the item starts with the old label and has to be
  // relabelled before the bar is first shown.
  SetApplicationMenu(NewMenu({NewMenuItem({.Role = roles::Undo})}));
  // The application's start settles the language before it is ready.
  stubLocale locale;
  locale.lang = &lang;
  // Runs during the application's start, so relabelMenus takes its path for an application that is
  // not ready: it replaces the menu the application holds and sends nothing itself.
  locale.start = [&] {
    lang = "de";
    relabelMenus();
  };
  f.app->SetLocaleService(&locale);
  f.Run([&] {
    // No flush comes first: the bar must already be translated when it is first installed.
    EXPECT_EQ(labels(f.backend->ApplicationMenu()), (std::vector<std::string>{"Rückgängig"}));
  });
}

}  // namespace
}  // namespace vexo::menu
