// Test helper of the settings pages: a settings folder of its own that the record loads from
// and saves into, a headless window over a view, and clicks and menu choices by label.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "internal/prefs/prefs.h"
#include "vexo/base/file.h"
#include "vexo/ui/headless.h"

namespace plenith::settings::testing {

struct settingsPage {
  std::string dir = vexo::base::MkdirTemp("", "settings-page-").value();
  std::string path = vexo::base::JoinPath(dir, prefs::kFileName);
  std::unique_ptr<vexo::ui::Tester> t;

  settingsPage() {
    prefs::Current() = {};
    EXPECT_TRUE(prefs::LoadPreferences(dir));
  }
  ~settingsPage() {
    t.reset();
    (void)prefs::LoadPreferences("");
    prefs::Current() = {};
    (void)vexo::base::RemoveAll(dir);
  }
  settingsPage(const settingsPage&) = delete;
  settingsPage& operator=(const settingsPage&) = delete;

  void start(std::function<void(vexo::ui::Context&)> view, int64_t w, int64_t h) {
    t = std::make_unique<vexo::ui::Tester>(std::move(view), w, h);
    t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    t->Frame();
  }
  // The last node labelled label: a control comes after its row's title.
  const vexo::platform::AccessNode* node(std::string_view label) const {
    const vexo::platform::AccessNode* found = nullptr;
    for (const auto& n : t->Host().access.Nodes) {
      if (n.Label == label) found = &n;
    }
    return found;
  }
  bool click(std::string_view label) {
    const auto* n = node(label);
    if (!n) return false;
    t->Click(float(n->Bounds.X + n->Bounds.W / 2), float(n->Bounds.Y + n->Bounds.H / 2));
    t->Frame();
    return true;
  }
  // Opens the menu button labelled menu and picks its item at index.
  bool choose(std::string_view menu, size_t index) {
    t->Host().menu = nullptr;
    if (!click(menu)) return false;
    auto m = t->Host().menu;
    if (!m || m->Items.size() <= index) return false;
    t->Host().chosen(m->Items[index]->ID);
    t->Frame();
    return true;
  }
  std::string file() const { return vexo::base::ReadFile(path, 1 << 20).value_or(""); }
  bool saved() const { return vexo::base::Exists(path).value_or(false); }
};

}  // namespace plenith::settings::testing
