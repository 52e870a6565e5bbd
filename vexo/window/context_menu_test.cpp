#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vexo::window
