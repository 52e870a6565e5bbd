/*
 * Checks separator tidying, replacement by ID and the shared icon cache on small menus built in
 * memory. The helpers make items from labels and flatten a menu into one string, which lets a test
 * compare order and visibility at once.
 */
#include "vexo/internal/platform/menu.h"

#include <gtest/gtest.h>

namespace vexo::platform {
namespace {

std::shared_ptr<MenuItem> item(const std::string& label, bool visible = true) {
  auto it = std::make_shared<MenuItem>();
  it->Label = label;
  it->Visible = visible;
  // The label "-" stands for a separator in these tests.
  if (label == "-") it->Type = MenuItemType::Separator;
  return it;
}

std::string labels(const Menu& m) {
  std::string out;
  for (const auto& it : m.Items) out += it->Label + (it->Visible ? "" : "(h)");
  return out;
}

TEST(MenuTest, TidySeparators) {
  struct Case {
    std::vector<std::shared_ptr<MenuItem>> items;
    const char* want;
  };
  // In the third row the hidden H does not part the two separators, so the second is dropped. In
  // the fourth, the separator before H is the last visible item and goes too.
  const Case cases[] = {
      {{item("-"), item("A"), item("-"), item("-"), item("B"), item("-")}, "A-B"},
      {{item("-"), item("-")}, ""},
      {{item("A"), item("-"), item("H", false), item("-"), item("B")}, "A-H(h)B"},
      {{item("A"), item("-"), item("H", false)}, "AH(h)"},
  };
  for (const auto& c : cases) {
    Menu m{.Items = c.items};
    m.TidySeparators();
    EXPECT_EQ(labels(m), c.want);
  }
  // The parent has nothing to tidy, so this shows that the recursion reaches submenus.
  Menu nested{.Items = {item("S")}};
  nested.Items[0]->Submenu = std::make_shared<Menu>(Menu{.Items = {item("-"), item("x")}});
  nested.TidySeparators();
  EXPECT_EQ(labels(*nested.Items[0]->Submenu), "x");
}

TEST(MenuTest, ApplyReplacesInSubmenus) {
  Menu m{.Items = {item("A"), item("S")}};
  m.Items[0]->ID = 7;
  m.Items[1]->Submenu = std::make_shared<Menu>(Menu{.Items = {item("B")}});
  // The same ID at both levels proves that Apply does not stop at its first match.
  m.Items[1]->Submenu->Items[0]->ID = 7;
  // Taken before the change, to show that a clone's submenu is not shared with the original.
  auto before = CloneMenu(m);
  MenuItem changed{.ID = 7, .Label = "new", .Checked = true};
  m.Apply(changed);
  EXPECT_EQ(m.Items[0]->Label, "new");
  EXPECT_EQ(m.Items[1]->Submenu->Items[0]->Label, "new");
  EXPECT_EQ(before->Items[1]->Submenu->Items[0]->Label, "B");  // clones are independent
}

TEST(MenuTest, IconConvertsOnce) {
  MenuIcon icon;
  icon.PNG = "png";
  // The copy shares the cache with icon, so its later call returns 1 without running make again.
  MenuIcon copy = icon;
  int made = 0;
  auto make = [&] { return std::any(++made); };
  EXPECT_EQ(std::any_cast<int>(icon.Native(make)), 1);
  EXPECT_EQ(std::any_cast<int>(copy.Native(make)), 1);
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace vexo::platform
