// Drawn menus driven by keyboard and pointer scripts: highlight, wrap, type-ahead, submenus,
// Escape and the choice carried out in the same pass.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/menu.h"

namespace vexo::ui {
namespace {

using namespace detail;
using platform::Key;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;
using testing::keyDown;
using testing::pointer;
using testing::tester;

// Walks the sibling chain and goes down into each node's children before moving on, so a panel
// comes ahead of panels nested in it or placed after it. It appends to out without clearing it,
// and a null start adds nothing.
void findPanels(node* n, std::vector<node*>& out) {
  for (; n != nullptr; n = n->next) {
    if (n->role == RoleMenu) out.push_back(n);
    findPanels(n->first, out);
  }
}

// Each open panel's item labels, the highlighted one marked with "*".
std::vector<std::string> panels(Tester& t) {
  std::vector<node*> ps;
  if (node* o = t.runtime().c.overlay) findPanels(o->first, ps);
  std::vector<std::string> out;
  // The highlight is read back from the drawn background, by exact match with the light theme's
  // accent. Under another theme or a changed accent no item would get its star.
  Color accent = LightTheme().Accent;
  for (node* p : ps) {
    std::string line;
    for (node* it = p->first; it != nullptr; it = it->next) {
      // Separators carry an empty label, so they drop out of the line here.
      if (it->acc->label.empty()) continue;
      if (!line.empty()) line += " ";
      line += (it->bg == accent ? "*" : "") + it->acc->label;
    }
    out.push_back(line);
  }
  return out;
}

// Gives the first item with this label in panel order, or an empty Rect when there is none. The
// tests therefore assert how many panels are open before they use the result.
Rect boundsOf(Tester& t, const std::string& label) {
  std::vector<node*> ps;
  if (node* o = t.runtime().c.overlay) findPanels(o->first, ps);
  for (node* p : ps) {
    for (node* it = p->first; it != nullptr; it = it->next) {
      if (it->acc->label == label && it->st) return {it->st->vx, it->st->vy, it->st->vw, it->st->vh};
    }
  }
  return {};
}

// The view lambdas capture this, so a fixture has to stay where it was built. chosen is declared
// before t and so is destroyed after the tester whose view writes to it.
struct popoverFixture {
  std::vector<std::string> chosen;
  std::unique_ptr<Tester> t;
  popoverFixture() {
    t = coreNewTester([this](Context& c) {
      // The button covers x 0 to 30 and y 0 to 10, the focusable area below x 150 to 190 and y 60
      // to 90. The pointer coordinates in the tests depend on these numbers.
      Element b = ButtonBase(c).Absolute().Left(0).Top(0).Size(30, 10);
      b.PopoverMenuButton([this](Menu& m) {
        for (const char* l : {"Save", "Save As"}) {
          if (m.Item(l).Chosen()) chosen.push_back(l);
        }
        m.Item("Off").Disabled(true);
        m.Separator();
        m.Submenu("Share", [this](Menu& sub) {
          if (sub.Item("Mail").Chosen()) chosen.push_back("Mail");
          if (sub.Item("Link").Chosen()) chosen.push_back("Link");
        });
      });
      Element area = Box(c).Absolute().Left(150).Top(60).Size(40, 30).Focusable();
      area.PopoverMenu([this](Menu& m) {
        if (m.Item("Info").Chosen()) chosen.push_back("Info");
        m.Item("Rename");
      });
    }, 300, 300, {.Text = &testing::fakeText()});
    t->Frame();
  }
  void key(Key k, platform::Modifiers mods = 0) { t->Send(keyDown(k, mods)); }
};

TEST(PopoverMenu, KeyboardHighlightWrapsAndChoosesInTheSamePass) {
  popoverFixture f;
  f.key(Key::Tab);
  f.key(Key::Enter);
  EXPECT_EQ(panels(*f.t), std::vector<std::string>{"*Save Save As Off Share"});
  f.key(Key::Up);  // wraps past the start, skipping the disabled item
  EXPECT_EQ(panels(*f.t), std::vector<std::string>{"Save Save As Off *Share"});
  f.key(Key::Down);
  EXPECT_EQ(panels(*f.t), std::vector<std::string>{"*Save Save As Off Share"});
  // Moves to Share, the last item, because Right opens the submenu of the highlighted item.
  f.key(Key::End);
  f.key(Key::Right);  // opens the submenu with its first item
  // The star has moved into the submenu: Share loses its own while Mail is highlighted, and gets
  // it back when Escape closes the inner panel.
  EXPECT_EQ(panels(*f.t), (std::vector<std::string>{"Save Save As Off Share", "*Mail Link"}));
  f.key(Key::Down);
  f.key(Key::Escape);  // only the submenu closes
  EXPECT_EQ(panels(*f.t), std::vector<std::string>{"Save Save As Off *Share"});
  // Share is highlighted again, so this reopens the submenu at Mail; Down then reaches Link and
  // Enter chooses it, which closes both panels.
  f.key(Key::Right);
  f.key(Key::Down);
  f.key(Key::Enter);
  EXPECT_EQ(f.chosen, std::vector<std::string>{"Link"});
  EXPECT_TRUE(panels(*f.t).empty());
  f.key(Key::Enter);
  f.key(Key::Escape);  // the root closes the menu
  EXPECT_TRUE(panels(*f.t).empty());
}

TEST(PopoverMenu, TypeAheadLooksPastTheCurrentItemForOneCharacter) {
  popoverFixture f;
  f.key(Key::Tab);
  f.key(Key::Enter);
  // Save is already highlighted and also starts with S, so the move to Save As shows that the
  // search began after the current item.
  f.key(platform::KeyLetter('S'));
  EXPECT_EQ(panels(*f.t), std::vector<std::string>{"Save *Save As Off Share"});
  f.key(platform::KeyLetter('H'));  // "sh" from Save As itself: Share
  EXPECT_EQ(panels(*f.t), std::vector<std::string>{"Save Save As Off *Share"});
}

TEST(PopoverMenu, PointerOpensWithoutHighlightAndPressesOutsideClose) {
  popoverFixture f;
  f.t->Send(pointer(K::PointerMove, 160, 70));
  f.t->Send(pointer(K::PointerDown, 160, 70, 1));
  f.t->Send(pointer(K::PointerUp, 160, 70, 1));
  // No star is expected, whereas opening with Enter highlights the first item.
  EXPECT_EQ(panels(*f.t), std::vector<std::string>{"Info Rename"});
  f.t->Send(pointer(K::PointerMove, 5, 295));
  // This point lies outside the button, the area and the menu, so the click can do nothing but
  // dismiss.
  f.t->Click(5, 295);
  EXPECT_TRUE(panels(*f.t).empty());

  // A second press on the button closes its menu; a press in a submenu stays inside.
  f.t->Click(5, 5);
  ASSERT_EQ(panels(*f.t).size(), 1u);
  Rect share = boundsOf(*f.t, "Share");
  // Moving over Share is enough to open its submenu; no press is sent. The offset of 2 puts the
  // pointer inside the item instead of on its corner.
  f.t->Send(pointer(K::PointerMove, share.X + 2, share.Y + 2));
  ASSERT_EQ(panels(*f.t).size(), 2u);
  Rect mail = boundsOf(*f.t, "Mail");
  f.t->Click(mail.X + 2, mail.Y + 2);
  EXPECT_EQ(f.chosen, std::vector<std::string>{"Mail"});
  f.t->Click(5, 5);
  ASSERT_EQ(panels(*f.t).size(), 1u);
  // If the press merely dismissed the menu and the click then opened it afresh, one panel would
  // remain and the check below would fail.
  f.t->Click(5, 5);
  EXPECT_TRUE(panels(*f.t).empty());
}

TEST(PopoverMenu, ItemsTellTheirPlaceAmongTheShownItems) {
  popoverFixture f;
  f.key(Key::Tab);
  f.key(Key::Enter);
  std::vector<node*> ps;
  findPanels(f.t->runtime().c.overlay, ps);
  ASSERT_EQ(ps.size(), 1u);
  std::vector<std::string> got;
  // Unlike panels(), this keeps children without a label, so the separator shows up as " 0/0".
  for (node* it = ps[0]->first; it != nullptr; it = it->next) {
    auto [pos, size] = positionInSet(it);
    got.push_back(fmt::format("{} {}/{}", it->acc->label, pos, size));
  }
  // The separator takes no place; the disabled item does.
  EXPECT_EQ(got, (std::vector<std::string>{"Save 1/4", "Save As 2/4", "Off 3/4", " 0/0",
                                           "Share 4/4"}));
}

}  // namespace
}  // namespace vexo::ui
