#include "vexo/document/menus.h"

#include <gtest/gtest.h>

#include "vexo/document/app_fixture_test.h"
#include "vexo/document/recent.h"
#include "vexo/internal/headless/window.h"
#include "vexo/menu/roles.h"
#include "vexo/window/page.h"

namespace vexo::document {
namespace {

using menu::ItemPtr;
namespace roles = menu::roles;

// The fixture's application with menus, linked to its registry.
struct menusFixture : testing::appFixture {
  menusFixture() {
    menu::Install(*a);
    LinkMenus(*reg);
  }
  ~menusFixture() { menu::SetApplicationMenu(nullptr); }
  // Runs the background tasks to their end while the UI thread keeps serving them.
  void settle() {
    a->Loop().OffMain([this] { host->WaitTasks(); });
  }
  std::string file(const std::string& name, const std::string& text = "x") {
    std::string p = base::JoinPath(dir, name);
    EXPECT_TRUE(base::WriteFileAtomic(p, text));
    return p;
  }
};

ItemPtr roleItem(menu::MenuRole role, bool disabled = false) {
  return menu::NewMenuItem({.Role = std::move(role), .Disabled = disabled});
}

std::vector<bool> enabled(const std::vector<ItemPtr>& items) {
  std::vector<bool> out;
  for (const auto& i : items) out.push_back(i->IsEnabled());
  return out;
}

// The document items of the application menu and of a window's menu follow the focused
// document; "new" and "open" keep the state the application gave them.
TEST(MenusTest, DocumentItemsFollowTheFocusedDocument) {
  menusFixture f;
  std::vector<ItemPtr> items = {roleItem(roles::New), roleItem(roles::Open, true),
                                roleItem(roles::Save),   roleItem(roles::SaveAs),
                                roleItem(roles::Rename), roleItem(roles::MoveTo),
                                roleItem(roles::Duplicate), roleItem(roles::Revert)};
  menu::SetApplicationMenu(menu::NewMenu(
      {menu::NewMenuItem({.Label = "File", .Submenu = items})}));
  // Before the application is ready nothing is touched.
  refreshDocumentMenus(*f.reg);
  EXPECT_EQ(enabled(items), (std::vector<bool>{true, false, true, true, true, true, true, true}));
  std::string path = f.file("a.vellumor");
  ItemPtr windowSave = roleItem(roles::Save), windowRevert = roleItem(roles::Revert);
  std::shared_ptr<Document<std::string>> d;
  f.a->WhenReady([&] {
    refreshDocumentMenus(*f.reg);
    EXPECT_EQ(enabled(items),
              (std::vector<bool>{true, false, false, false, false, false, false, false}));
    d = f.docs->Open(path).value();
    auto w = window::Windows().back();
    w->SetMenu(menu::NewMenu({windowSave, windowRevert}));
    // Focusing the window refreshes the menus; unedited: everything but revert.
    w->Focus();
    f.backend->Drain();
    EXPECT_EQ(enabled(items),
              (std::vector<bool>{true, false, true, true, true, true, true, false}));
    EXPECT_EQ(enabled({windowSave, windowRevert}), (std::vector<bool>{true, false}));
    // An edit reaches the menus through the state notice.
    d->Set("edited");
    f.a->Loop().Post([&] {
      f.a->Loop().Post([&] {
        EXPECT_TRUE(items[7]->IsEnabled());
        EXPECT_TRUE(windowRevert->IsEnabled());
        // The menus' "new" reaches the default kind; an edited untitled document has nothing
        // to revert to.
        menu::performRole(roles::New, nullptr);
        f.settle();
        ASSERT_EQ(f.docs->List().size(), 2u);
        auto u = f.docs->List().back();
        u->Set("draft");
        window::Windows().back()->Focus();
        f.backend->Drain();
        EXPECT_TRUE(items[2]->IsEnabled());
        EXPECT_FALSE(items[7]->IsEnabled());
        f.a->Quit();
      });
    });
  });
  ASSERT_TRUE(f.a->Run());
  ASSERT_TRUE(d);
}

// The Open Recent submenu lists the remembered files that exist, opens them with their kind,
// and its clear item empties the list and every Open Recent submenu.
TEST(MenusTest, OpenRecentItemsOpenAndClear) {
  menusFixture f;
  auto* recent = RecentOf(*f.host);
  ASSERT_TRUE(recent);
  std::string a = f.file("a.vellumor", "alpha"), b = f.file("b.vellumor", "beta");
  ASSERT_TRUE(recent->Add(a));
  ASSERT_TRUE(recent->Add(base::JoinPath(f.dir, "gone.vellumor")));
  ASSERT_TRUE(recent->Add(b));
  auto& system = f.backend->HeadlessApp().RecentDocuments;
  EXPECT_EQ(system, (std::vector<std::string>{b, base::JoinPath(f.dir, "gone.vellumor"), a}));
  auto openRecent = roleItem(roles::OpenRecent);
  menu::SetApplicationMenu(menu::NewMenu({openRecent}));
  auto sub = [&] { return openRecent->Submenu.value(); };
  ASSERT_EQ(sub().size(), 4u);
  EXPECT_EQ(sub()[0]->Label, "b.vellumor");
  EXPECT_EQ(sub()[0]->ToolTip, b);
  EXPECT_EQ(sub()[1]->Label, "a.vellumor");
  EXPECT_EQ(sub()[2]->Type, menu::MenuItemType::Separator);
  EXPECT_EQ(sub()[3]->Label, "Clear Menu");
  EXPECT_TRUE(sub()[3]->IsEnabled());
  f.a->WhenReady([&] {
    sub()[1]->Click(sub()[1], nullptr);
    f.settle();
    ASSERT_EQ(f.docs->List().size(), 1u);
    EXPECT_EQ(f.docs->List()[0]->Content(), "alpha");
    auto clear = sub()[3];
    clear->Click(clear, nullptr);
    f.settle();
    // The rebuild was posted by the change.
    f.a->Loop().Post([&] {
      ASSERT_EQ(sub().size(), 1u);
      EXPECT_EQ(sub()[0]->Label, "Clear Menu");
      EXPECT_FALSE(sub()[0]->IsEnabled());
      EXPECT_TRUE(recent->List().empty());
      EXPECT_TRUE(system.empty());
      f.a->Quit();
    });
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(base::ReadFile(recent->recentFile().value()).value(), "[]");
  // Without a kind the application is asked to open the file itself.
  Registry bare(*f.host);
  std::vector<std::string> asked;
  auto off = f.a->OnOpenFile([&](const std::string& p) { asked.push_back(p); });
  openRecentDocument(bare, a);
  EXPECT_EQ(asked, std::vector<std::string>{a});
  off();
}

// A document's state and reload reach its window's page only while the page is trusted.
TEST(MenusTest, PageEventsOnlyForTrustedPages) {
  menusFixture f;
  std::string path = f.file("a.vellumor", "alpha");
  std::shared_ptr<Document<std::string>> d;
  std::shared_ptr<window::Window> w;
  std::shared_ptr<headless::Window> native;
  auto pageSent = [&] {
    f.backend->Drain();
    std::string all;
    for (const auto& e : std::exchange(native->Evaluated, {})) all += e;
    return all;
  };
  f.a->WhenReady([&] {
    d = f.docs->Open(path).value();
    w = window::Windows().back();
    native = std::dynamic_pointer_cast<headless::Window>(window::NativeOrNil(w));
    ASSERT_TRUE(native);
    // Loaded by the application: trusted.
    w->Page()->LoadHTML("<p>note</p>", "");
    native->Handler()->NavigationCommitted("about:blank");
    native->Handler()->Message(window::testing::PageSecret(*w) + R"({"t":"dom-ready"})");
    (void)pageSent();
    emitDocumentState(*w, {.Name = "a.vellumor", .Path = "/notes/a.vellumor", .Edited = true});
    emitDocumentReload(*w);
    std::string sent = pageSent();
    EXPECT_NE(sent.find(R"("n":"vexo:document-state","p":{"name":"a.vellumor","path":"/notes/a.vellumor",)"
                        R"("edited":true,"readOnly":false,"conflict":false,"deleted":false})"),
              std::string::npos)
        << sent;
    EXPECT_NE(sent.find(R"("n":"vexo:document-reload","p":{})"), std::string::npos) << sent;
    // The state notice sends it by itself.
    d->Set("edited");
    f.a->Loop().Post([&] {
      f.a->Loop().Post([&] {
        EXPECT_NE(pageSent().find("vexo:document-state"), std::string::npos);
        // A page the application did not load hears nothing.
        native->Handler()->NavigationCommitted("https://remote.example/");
        emitDocumentState(*w, d->State());
        emitDocumentReload(*w);
        EXPECT_EQ(pageSent().find("vexo:document"), std::string::npos);
        f.a->Quit();
      });
    });
  });
  ASSERT_TRUE(f.a->Run());
}

}  // namespace
}  // namespace vexo::document
