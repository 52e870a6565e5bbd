// The pen-kind button: the default pen it shows, and its menu of the three pen choices.
#include <gtest/gtest.h>

#include "internal/ink/picker.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"

namespace plenith::ink {
namespace {

namespace ui = vexo::ui;
using K = vexo::platform::SurfaceEventKind;

TEST(Picker, MenuOffersThePenChoicesAndReportsThePick) {
  std::string pref = "fountain";  // stored, but no choice: shown as the ballpoint
  std::vector<doc::PenKind> picked;
  auto t = ui::testing::tester([&](ui::Context& c) {
    ui::Box(c).Absolute().Left(0).Top(0).Children([&] {
      inkPenPicker(c, c.Theme(), "pref-pen-kind", "Default pen type", pref,
                   [&](const doc::PenKind& k) { picked.push_back(k); });
    });
  });
  t->Frame();
  t->Send(ui::testing::pointer(K::PointerMove, 10, 10));
  t->Send(ui::testing::pointer(K::PointerDown, 10, 10));
  t->Send(ui::testing::pointer(K::PointerUp, 10, 10));
  t->Frame();
  auto menu = t->Host().menu;
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Items.size(), 3u);
  EXPECT_EQ(menu->Items[0]->Label, "签字笔");
  EXPECT_TRUE(menu->Items[0]->Checked);
  EXPECT_EQ(menu->Items[1]->Label, "记号笔");
  EXPECT_FALSE(menu->Items[1]->Checked);
  EXPECT_EQ(menu->Items[2]->Label, "铅笔");
  auto done = t->Host().chosen;
  ASSERT_TRUE(done);
  done(menu->Items[2]->ID);
  t->Frame();
  EXPECT_EQ(picked, (std::vector<doc::PenKind>{doc::PenKind::Pencil}));
}

}  // namespace
}  // namespace plenith::ink
