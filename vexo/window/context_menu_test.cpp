#include <gtest/gtest.h>

#include "vexo/internal/webview2/contextmenu.h"
#include "vexo/menu/menu.h"
#include "vexo/window/page.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using testing::Fixture;
using platform::MenuItemType;

std::shared_ptr<platform::MenuItem> engine(int64_t native, std::string name, std::string label) {
  return std::make_shared<platform::MenuItem>(
      platform::MenuItem{.Label = std::move(label), .Native = native, .Name = std::move(name)});
}
// The engine numbers its separators too.
std::shared_ptr<platform::MenuItem> separator(int64_t native) {
  return std::make_shared<platform::MenuItem>(
      platform::MenuItem{.Type = MenuItemType::Separator, .Native = native});
}

// The labels of the visible items, "-" for a separator.
std::vector<std::string> shown(const platform::Menu& m) {
  std::vector<std::string> out;
  for (const auto& it : m.Items) {
    if (!it->Visible) continue;
    out.push_back(it->Type == MenuItemType::Separator ? "-" : it->Label);
  }
  return out;
}

TEST(ContextMenuTest, ListenersShapeTheEnginesMenu) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto h = f.Native(w)->Handler();
    platform::ContextMenu req{.Pointer = true, .X = 10, .Y = 10,
                              .Target = {.LinkURL = "https://a.b/"},
                              .Items = {engine(1, "back", "Back"), separator(101),
                                        engine(2, "copy", "Copy"), separator(102),
                                        engine(3, "inspect", "Inspect")}};
    // No listener: the engine shows its own menu and a recorded target is dropped.
    EXPECT_FALSE(h->HandlesContextMenu());
    detail::storeContextTarget(*w, {.LinkURL = "x"}, 0, 0);
    EXPECT_TRUE(h->ContextMenu(&req).Default);
    EXPECT_FALSE(detail::Of(*w).contextTarget_);

    std::function<void(ContextMenuEvent&)> act = [](ContextMenuEvent&) {};
    ContextMenuEvent seen;
    w->Page()->OnContextMenu([&](ContextMenuEvent& ev) {
      seen = ev;
      act(ev);
    });
    EXPECT_TRUE(h->HandlesContextMenu());
    // A listener that changes nothing: the engine's menu.
    auto r = h->ContextMenu(&req);
    EXPECT_TRUE(r.Default);
    EXPECT_EQ(seen.LinkURL, "https://a.b/");
    ASSERT_TRUE(seen.Menu);
    EXPECT_EQ(seen.Menu->Items().size(), 5u);
    EXPECT_EQ(seen.Menu->ItemByID("copy")->Label, "Copy");
    // Prevented, or the menu taken away: nothing is shown.
    act = [](ContextMenuEvent& ev) { ev.PreventDefault(); };
    r = h->ContextMenu(&req);
    EXPECT_FALSE(r.Default);
    EXPECT_FALSE(r.Menu);
    act = [](ContextMenuEvent& ev) { ev.Menu = nullptr; };
    r = h->ContextMenu(&req);
    EXPECT_FALSE(r.Default || r.Menu);
    // Hiding an engine item makes a custom menu whose separators are tidied; engine items keep
    // their command numbers, and the application's own item is reported back by its number.
    int clicks = 0;
    act = [&](ContextMenuEvent& ev) {
      ev.Menu->ItemByID("copy")->SetVisible(false);
      ev.Menu->Append({menu::NewMenuItem({.Label = "Mine", .Click = [&](auto&, auto&) { ++clicks; }})});
    };
    r = h->ContextMenu(&req);
    ASSERT_FALSE(r.Default);
    ASSERT_TRUE(r.Menu);
    EXPECT_EQ(shown(*r.Menu), (std::vector<std::string>{"Back", "-", "Inspect", "Mine"}));
    EXPECT_EQ(r.Menu->Items[0]->Native, 1);
    EXPECT_EQ(r.Menu->Items[0]->Name, "back");
    auto mine = r.Menu->Items.back();
    EXPECT_EQ(mine->Native, 0);
    h->MenuItemClicked(mine->ID);
    EXPECT_EQ(clicks, 1);
  });
}

TEST(ContextMenuTest, EngineCommandsShowOnceAndSeparatorsAreTidied) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto h = f.Native(w)->Handler();
    w->Page()->OnContextMenu([](ContextMenuEvent&) {});
    auto sub = std::make_shared<platform::Menu>();
    sub->Items = {engine(2, "copy", "Copy"), engine(4, "paste", "Paste")};
    auto more = engine(9, "more", "More");
    more->Type = MenuItemType::Submenu;
    more->Submenu = sub;
    platform::ContextMenu req{.Items = {separator(103), engine(2, "copy", "Copy"), separator(104),
                                        separator(105), more, separator(106)}};
    auto r = h->ContextMenu(&req);
    ASSERT_FALSE(r.Default);
    ASSERT_TRUE(r.Menu);
    EXPECT_EQ(shown(*r.Menu), (std::vector<std::string>{"Copy", "-", "More"}));
    EXPECT_EQ(shown(*r.Menu->Items.back()->Submenu), std::vector<std::string>{"Paste"});
    // A menu of separators only becomes empty.
    platform::Menu seps{.Items = {separator(107), separator(108)}};
    seps.TidySeparators();
    EXPECT_TRUE(shown(seps).empty());
  });
}

TEST(ContextMenuTest, ThePagesReportFillsTheTarget) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto h = f.Native(w)->Handler();
    auto& s = detail::Of(*w);
    ContextMenuEvent seen;
    w->Page()->OnContextMenu([&](ContextMenuEvent& ev) { seen = ev; });
    w->Page()->SetZoomFactor(1.5);
    struct Case {
      std::string name;
      platform::ContextMenu req;
      bool filled;
    };
    std::vector<Case> cases = {
        {"within the zoomed tolerance", {.Pointer = true, .X = 151, .Y = 74}, true},
        {"too far", {.Pointer = true, .X = 155, .Y = 75}, false},
        {"keyboard requests always match", {.Pointer = false, .X = 900, .Y = 900}, true},
        {"a complete request keeps its own target", {.Pointer = true, .X = 150, .Y = 75, .Complete = true},
         false},
    };
    for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      h->Message(s.secret +
                 R"({"t":"context-menu","l":"https://l/","s":"sel","e":true,"x":100,"y":50})");
      ASSERT_TRUE(s.contextTarget_);
      c.req.Target.SelectionText = "engine";
      h->ContextMenu(&c.req);
      EXPECT_FALSE(s.contextTarget_);  // used at most once
      EXPECT_EQ(seen.LinkURL, c.filled ? "https://l/" : "");
      EXPECT_EQ(seen.Editable, c.filled);
      EXPECT_EQ(seen.SelectionText, "engine");  // the engine's own value wins
    }
    // A committed navigation forgets the report.
    h->Message(s.secret + R"({"t":"context-menu","l":"https://l/","x":1,"y":1})");
    h->NavigationCommitted("about:blank");
    EXPECT_FALSE(s.contextTarget_);
  });
}

// Engine items as the back end reads them, the toolkit's handler in the middle, and what the
// back end then shows and runs.
TEST(ContextMenuTest, TheEnginesMenuThroughTheToolkitAndBack) {
  using webview2::EngineMenuItem;
  using Kind = webview2::EngineItemKind;
  auto cmd = [](std::string name, std::string label, int32_t id) {
    return std::optional<EngineMenuItem>(
        EngineMenuItem{.Label = std::move(label), .Name = std::move(name), .CommandId = id});
  };
  auto sep = [] { return std::optional<EngineMenuItem>(EngineMenuItem{.Kind = int32_t(Kind::Separator)}); };
  auto sub = std::optional<EngineMenuItem>(EngineMenuItem{
      .Label = "&Media", .Name = "media", .Kind = int32_t(Kind::Submenu), .CommandId = 40,
      .Children = {cmd("loop", "&Loop", 41), std::nullopt, cmd("showAllControls", "Show &all controls", 42)}});
  const std::vector<std::optional<EngineMenuItem>> engineItems = {
      cmd("back", "&Back", 10), sep(), cmd("copyImageLocation", "Copy image &link", 20),
      std::nullopt,  // an index the engine failed to give
      cmd("inspectElement", "&Inspect", 30), sep(), sub};

  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto h = f.Native(w)->Handler();
    auto& s = detail::Of(*w);
    std::function<void(ContextMenuEvent&)> act;
    ContextMenuEvent opened;
    w->Page()->OnContextMenu([&](ContextMenuEvent& ev) {
      opened = ev;
      if (act) act(ev);
    });
    auto ask = [&](platform::ContextMenu* m) { return h->ContextMenu(m); };
    // Labels of the visible items, "-" for separators, "/" before a submenu's own.
    std::function<void(const platform::Menu&, std::vector<std::string>&)> flat =
        [&](const platform::Menu& m, std::vector<std::string>& out) {
          for (const auto& it : m.Items) {
            if (!it->Visible) continue;
            out.push_back(it->Type == MenuItemType::Separator ? "-" : it->Label);
            if (it->Submenu) {
              out.push_back("/");
              flat(*it->Submenu, out);
            }
          }
        };
    std::vector<ContextMenuEvent> clicked;
    struct Case {
      std::string name;
      std::function<void(ContextMenuEvent&)> act;
      std::string pick;  // the shown label the user picks, empty for none
      bool isDefault = false;
      std::vector<std::string> shown;
      std::optional<int32_t> engineCommand;
      bool toolkitCommand = false;
    };
    std::vector<Case> cases = {
        {.name = "kept as they are: the engine's own menu", .act = nullptr, .isDefault = true},
        {.name = "kept, but ticked as seen: still the engine's",
         .act = [](ContextMenuEvent& ev) { ev.Menu->ItemByID("inspect")->SetEnabled(true); },
         .isDefault = true},
        {.name = "renamed command chosen by its toolkit name",
         .act = [](ContextMenuEvent& ev) { ev.Menu->ItemByID("copyImageURL")->SetLabel("Copy address"); },
         .pick = "Copy address",
         .shown = {"&Back", "-", "Copy address", "&Inspect", "-", "&Media", "/", "&Loop",
                   "Show &all controls"},
         .engineCommand = 20},
        {.name = "removed, with its separator tidied",
         .act = [](ContextMenuEvent& ev) { ev.Menu->Remove({"back"}); },
         .pick = "&Inspect",
         .shown = {"Copy image &link", "&Inspect", "-", "&Media", "/", "&Loop", "Show &all controls"},
         .engineCommand = 30},
        {.name = "an emptied label hides the item",
         .act = [](ContextMenuEvent& ev) { ev.Menu->ItemByID("inspect")->SetLabel(""); },
         .pick = "&Back",
         .shown = {"&Back", "-", "Copy image &link", "-", "&Media", "/", "&Loop", "Show &all controls"},
         .engineCommand = 10},
        {.name = "a submenu's engine item keeps its access key",
         .act = [](ContextMenuEvent& ev) { ev.Menu->Remove({"copyImageURL"}); },
         .pick = "Show &all controls",
         .shown = {"&Back", "-", "&Inspect", "-", "&Media", "/", "&Loop", "Show &all controls"},
         .engineCommand = 42},
        {.name = "mixed with the application's own, which runs as a toolkit command",
         .act =
             [&](ContextMenuEvent& ev) {
               // The snapshot leaves out the menu, which holds this item (a cycle otherwise).
               ContextMenuEvent snap = ev;
               snap.Menu.reset();
               ev.Menu->Insert(1, menu::NewMenuItem({.ID = "mine", .Label = "Look up",
                                                     .Click = [&, snap](auto&, auto&) {
                                                       clicked.push_back(snap);
                                                     }}));
             },
         .pick = "Look up",
         .shown = {"&Back", "Look up", "-", "Copy image &link", "&Inspect", "-", "&Media", "/",
                   "&Loop", "Show &all controls"},
         .toolkitCommand = true},
        {.name = "closed without a choice",
         .act = [](ContextMenuEvent& ev) { ev.Menu->Remove({"inspect"}); },
         .shown = {"&Back", "-", "Copy image &link", "-", "&Media", "/", "&Loop", "Show &all controls"}},
    };
    for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      act = c.act;
      platform::ContextMenu req{.Pointer = true, .X = 5, .Y = 5};
      std::vector<std::string> shown;
      auto out = webview2::contextMenuRequested(req, engineItems, ask, [&](const platform::Menu& m) {
        flat(m, shown);
        std::function<int64_t(const platform::Menu&)> find = [&](const platform::Menu& mm) -> int64_t {
          for (const auto& it : mm.Items) {
            if (it->Visible && it->Label == c.pick && !it->Submenu) return it->ID;
            if (it->Submenu) {
              if (int64_t id = find(*it->Submenu)) return id;
            }
          }
          return 0;
        };
        return c.pick.empty() ? 0 : find(m);
      });
      EXPECT_EQ(out.Default, c.isDefault);
      if (c.isDefault) {
        // What the listener saw: engine names renamed, access keys dropped, the failed index gone.
        ASSERT_TRUE(opened.Menu);
        EXPECT_EQ(opened.Menu->ItemByID("copyImageURL")->Label, "Copy image link");
        EXPECT_EQ(opened.Menu->ItemByID("mediaControls")->Label, "Show all controls");
        EXPECT_TRUE(opened.Menu->ItemByID("mediaLoop"));
        EXPECT_FALSE(opened.Menu->ItemByID("inspectElement"));
        continue;
      }
      EXPECT_EQ(shown, c.shown);
      EXPECT_EQ(out.Choice.engineCommand, c.engineCommand);
      EXPECT_EQ(out.Choice.toolkitCommand != 0, c.toolkitCommand);
      if (out.Choice.toolkitCommand) h->MenuItemClicked(out.Choice.toolkitCommand);
    }
    ASSERT_EQ(clicked.size(), 1u);

    // The selection changes while the menu is open: the application's item runs with what the
    // menu was opened for, and the page's new report waits for the next menu.
    clicked.clear();
    act = cases[6].act;
    platform::ContextMenu req{.Pointer = true, .X = 5, .Y = 5, .Target = {.SelectionText = "before"}};
    auto out = webview2::contextMenuRequested(req, engineItems, ask, [&](const platform::Menu& m) {
      h->Message(s.secret + R"({"t":"context-menu","s":"after","x":5,"y":5})");
      for (const auto& it : m.Items) {
        if (it->Label == "Look up") return it->ID;
      }
      return int64_t(0);
    });
    ASSERT_NE(out.Choice.toolkitCommand, 0);
    h->MenuItemClicked(out.Choice.toolkitCommand);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].SelectionText, "before");
    act = nullptr;
    h->ContextMenu(&req);
    EXPECT_EQ(opened.SelectionText, "before");  // the engine's own value still wins
    platform::ContextMenu plain{.Pointer = true, .X = 5, .Y = 5};
    h->Message(s.secret + R"({"t":"context-menu","s":"after","x":5,"y":5})");
    h->ContextMenu(&plain);
    EXPECT_EQ(opened.SelectionText, "after");

    // An engine item the request never had (kept from an earlier, longer menu) and an ID the
    // shown menu does not hold run nothing.
    std::shared_ptr<menu::MenuItem> stale;
    act = [&](ContextMenuEvent& ev) { stale = ev.Menu->ItemByID("mediaControls"); };
    webview2::contextMenuRequested(plain, engineItems, ask, [](const platform::Menu&) { return 0; });
    ASSERT_TRUE(stale);
    act = [&](ContextMenuEvent& ev) {
      ev.Menu->Remove({"inspect"});
      ev.Menu->Append({stale});
    };
    const std::vector<std::optional<EngineMenuItem>> shortMenu = {cmd("back", "&Back", 10),
                                                                  cmd("inspectElement", "&Inspect", 30)};
    int64_t staleID = 0, backID = 0;
    out = webview2::contextMenuRequested(plain, shortMenu, ask, [&](const platform::Menu& m) {
      for (const auto& it : m.Items) {
        if (it->Label == "Show all controls") staleID = it->ID;
        if (it->Label == "&Back") backID = it->ID;
      }
      return staleID;
    });
    EXPECT_NE(staleID, 0);
    EXPECT_TRUE(out.Shown);
    EXPECT_FALSE(out.Choice.engineCommand);
    EXPECT_EQ(out.Choice.toolkitCommand, 0);
    out = webview2::contextMenuRequested(plain, shortMenu, ask,
                                         [&](const platform::Menu&) { return backID + 1000; });
    EXPECT_FALSE(out.Choice.engineCommand);
    EXPECT_EQ(out.Choice.toolkitCommand, 0);
  });
}

TEST(ContextMenuTest, AccessKeysAndTargets) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"Copy", "Copy"}, {"&Copy", "Copy"}, {"Save &As", "Save As"},
                                         {"Fish && Chips", "Fish & Chips"}, {"End&", "End&"},
                                         {"&&&x", "&x"}, {"", ""}}) {
    EXPECT_EQ(webview2::withoutAmpersands(c.in), c.out) << c.in;
  }
  EXPECT_EQ(webview2::toolkitCommandName("copyAudioLocation"), "copyMediaURL");
  EXPECT_EQ(webview2::toolkitCommandName("copyVideoLocation"), "copyMediaURL");
  EXPECT_EQ(webview2::toolkitCommandName("paste"), "paste");

  auto app = [](const std::string& u) {
    return u.starts_with("http://vexo.localhost/") ? "vexo://localhost/" + u.substr(22) : u;
  };
  webview2::EngineTarget t{.Editable = true,
                           .LinkURI = "http://vexo.localhost/a",
                           .LinkText = "a",
                           .SourceURI = "http://vexo.localhost/v.webm",
                           .Selection = "sel",
                           .SourceKind = 4,
                           .MainFrame = false,
                           .FrameURI = "https://other/frame",
                           .PageURI = "http://vexo.localhost/"};
  auto [got, complete] = webview2::contextMenuTarget(t, app);
  EXPECT_EQ(got.LinkURL, "vexo://localhost/a");
  EXPECT_EQ(got.MediaURL, "vexo://localhost/v.webm");
  EXPECT_EQ(got.ImageURL, "");
  EXPECT_EQ(got.FrameURL, "https://other/frame");
  EXPECT_TRUE(complete);
  t.SourceKind = 2;  // neither image nor media: dropped
  t.FrameURI = t.PageURI;
  std::tie(got, complete) = webview2::contextMenuTarget(t, app);
  EXPECT_EQ(got.MediaURL, "");
  EXPECT_EQ(got.FrameURL, "");
  EXPECT_FALSE(complete);
}

}  // namespace
}  // namespace vexo::window
