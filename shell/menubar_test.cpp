// The menu bar as built in English and in German: its labels, its accelerators and the Block
// menu's kinds.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "internal/prefs/prefs.h"
#include "shell/menubar.h"
#include "shell/shell_fixture_test.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/accelerator/accelerator.h"
#include "vexo/menu/roles.h"

namespace plenith {
namespace {

using vexo::menu::ItemPtr;

std::set<std::string> catalogKeys() {
  std::ifstream in(vexo::base::SourcePath("internal/locale/catalogs/en.json"));
  std::stringstream ss;
  ss << in.rdbuf();
  std::set<std::string> out;
  auto doc = vexo::base::json::Parse(ss.str());
  if (doc && doc->IsObject()) {
    for (const auto& m : doc->Members()) out.insert(m.key);
  }
  return out;
}

// Every item of a list and of its submenus, a role's own submenu included; ours is false for
// the items the toolkit brings.
void walk(const std::vector<ItemPtr>& items, const std::function<void(const ItemPtr&, bool ours)>& fn,
          bool ours = true) {
  for (const ItemPtr& it : items) {
    fn(it, ours && it->Role.empty());
    if (it->Submenu) {
      // The application menu's entries are ours; a role's filled-in submenu is the toolkit's.
      walk(*it->Submenu, fn, ours && (it->Role.empty() || it->Role.str() == "appMenu"));
    } else if (auto sub = vexo::menu::roleSubmenu(it->Role)) {
      walk(*sub, fn, false);
    }
  }
}

menuText in(std::string tag) {
  return [tag](std::string_view t) { return locale::In(tag, t); };
}

// Every label of ours (the toolkit labels its roles) is a catalog key shown translated, every
// accelerator parses, and no two commands of the bar share one: the window menu's Close is the
// File menu's role again.
TEST(MenuBarTest, LabelsAndAccelerators) {
  std::set<std::string> keys = catalogKeys();
  ASSERT_FALSE(keys.empty());
  std::vector<std::string> english, german;
  for (const std::string tag : {"en", "de"}) {
    SCOPED_TRACE(tag);
    std::map<std::string, std::string> taken;  // parsed accelerator to its command
    walk(menu(in(tag))->Items(), [&](const ItemPtr& it, bool ours) {
      std::string accel = it->Accelerator;
      if (accel.empty() && !it->Role.empty()) accel = vexo::menu::roleDefaults(it->Role).second;
      if (ours) (tag == "en" ? english : german).push_back(it->Label);
      if (accel.empty()) return;
      auto a = vexo::accelerator::Parse(accel, "windows");
      ASSERT_TRUE(a.has_value()) << accel;
      std::string canon = std::to_string(a->Modifiers) + a->Key;
      std::string command = it->Role.empty() ? it->Label : "role " + it->Role.str();
      auto [at, fresh] = taken.emplace(canon, command);
      EXPECT_TRUE(fresh || at->second == command) << accel << " of " << command << " is also " << at->second;
    });
  }
  ASSERT_EQ(english.size(), german.size());
  for (size_t i = 0; i < english.size(); ++i) {
    if (english[i].empty()) continue;  // separators
    if (english[i] == "About Vellumor") {
      EXPECT_EQ(german[i], "Über Vellumor");
      continue;
    }
    EXPECT_TRUE(keys.contains(english[i])) << english[i];
    EXPECT_EQ(german[i], locale::In("de", english[i]));
  }
  EXPECT_NE(std::find(german.begin(), german.end(), "Ablage"), german.end());
}

// The Block menu follows the settings' card switches: a kind switched off has no entry.
TEST(MenuBarTest, BlockMenuFollowsTheSwitches) {
  prefs::BlockPreferences kept = prefs::Current().Blocks;
  auto labels = [] {
    std::vector<std::string> out;
    for (const ItemPtr& it : blockMenuItems(in("en"))) out.push_back(it->Label);
    return out;
  };
  prefs::Current().Blocks.Code = true;
  prefs::Current().Blocks.Diagram = false;
  std::vector<std::string> on = labels();
  EXPECT_NE(std::find(on.begin(), on.end(), "New Code Block"), on.end());
  EXPECT_EQ(std::find(on.begin(), on.end(), "New Diagram"), on.end());
  prefs::Current().Blocks.Code = false;
  std::vector<std::string> off = labels();
  EXPECT_EQ(std::find(off.begin(), off.end(), "New Code Block"), off.end());
  EXPECT_EQ(off.size() + 1, on.size());
  prefs::Current().Blocks = kept;
}

// A command used from one canvas window's menu acts on that window's App; one used without a
// window acts on the focused canvas window's; both run later, through the window's queue.
TEST(MenuBarTest, ActFindsItsCanvasWindow) {
  testing::appFixture f;
  std::vector<app::App*> hit;
  std::shared_ptr<window> one, two, fallback;
  f.a->WhenReady([&] {
    one = testing::recordOf(f.docs().New());
    two = testing::recordOf(f.docs().New());
    ASSERT_TRUE(one && two);
    fallback = focused(nullptr);
    ASSERT_TRUE(fallback);
    auto click = act([&hit](app::App& a) { hit.push_back(&a); });
    click(nullptr, one->Window());
    click(nullptr, nullptr);
    EXPECT_TRUE(hit.empty());
    f.a->Loop().Post([&f] { f.a->Loop().Post([&f] { f.a->Quit(); }); });
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(hit, (std::vector<app::App*>{one->app.get(), fallback->app.get()}));
}

}  // namespace
}  // namespace plenith
