// Popovers and dialogs through the tester: dismissal, focus return and modality.
#include "vexo/ui/overlay.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
namespace {

using detail::node;
using platform::Key;
using testing::keyDown;
using testing::tester;

// The opener is the anchor, focused by the click that opened the panel. Overlay records it for new
// content, and closing has to hand the focus back to it.
TEST(Popover, EscapeDismissesAndTheFocusGoesBack) {
  bool open = false;
  int dismissed = 0;
  bool built = false;
  uint64_t anchorID = 0, fieldID = 0;
  auto t = tester([&](Context& c) {
    Element anchor = ButtonBase(c).Absolute().Left(0).Top(0).Size(40, 20);
    anchorID = anchor.ID();
    if (anchor.Clicked()) open = !open;
    // Reset in every pass, so the flag tells whether the latest pass built the panel, not whether
    // an earlier one did.
    built = false;
    Element panel = PopoverBase(c, anchor, open, [&](Element panel) {
      panel.Size(80, 40).Children(
          [&] { fieldID = Box(c).Focusable().Size(10, 10).AutoFocus().ID(); });
      built = true;
    });
    // Once open is false PopoverBase returns an empty element, which must add nothing, so a single
    // dismissal counts once.
    dismissed += panel.Dismissed();
  });
  t->Click(10, 10);
  ASSERT_TRUE(open);
  EXPECT_TRUE(built);
  detail::engine& e = t->runtime();
  e.setFocus(fieldID);
  t->Frame();
  ASSERT_EQ(e.focused, fieldID);
  t->Send(keyDown(Key::Escape));
  EXPECT_FALSE(open);
  EXPECT_EQ(dismissed, 1);
  // The pass that sees Escape still runs the panel's builder before it clears open. A false flag
  // therefore shows that another pass followed within the same Send.
  EXPECT_FALSE(built);
  EXPECT_EQ(e.focused, anchorID) << fieldID;
}

TEST(Popover, PressesOutsideDismissButNotOnTheAnchorOrInTheFirstFrame) {
  bool open = false;
  node* panel = nullptr;
  auto t = tester([&](Context& c) {
    Element anchor = ButtonBase(c).Absolute().Left(10).Top(10).Size(40, 20);
    if (anchor.Clicked()) open = !open;
    panel = PopoverBase(c, anchor, open, [](Element p) { p.Size(60, 30); }).resolve();
  });
  t->Click(20, 20);  // the opening press
  ASSERT_TRUE(open);
  ASSERT_NE(panel, nullptr);
  // The panel hangs from the anchor's bottom start corner: x is the anchor's 10, y is 10 + 20 =
  // 30.
  EXPECT_EQ(panel->x, 10);
  EXPECT_EQ(panel->y, 30);
  t->Click(30, 40);  // inside the panel
  EXPECT_TRUE(open);
  // If the press counted as outside the panel as well, it would clear open first and the anchor's
  // click would then set it again, leaving the panel open.
  t->Click(20, 20);  // the anchor toggles it shut by itself
  EXPECT_FALSE(open);
  t->Click(20, 20);
  ASSERT_TRUE(open);
  t->Click(180, 90);  // anywhere else
  EXPECT_FALSE(open);
}

TEST(Popover, HangsBelowTheAnchorsRightEdgeRightToLeft) {
  bool open = true;
  node *anchor = nullptr, *panel = nullptr;
  auto t = tester([&](Context& c) {
    Row(c).Size(200, 100).PaddingX(40).Direction(RightToLeft).Children([&] {
      Element a = ButtonBase(c).Size(40, 20);
      anchor = a.resolve();
      panel = PopoverBase(c, a, open, [](Element p) { p.Size(60, 30); }).resolve();
    });
  });
  t->Frame();
  Rect panelBox{panel->x, panel->y, panel->w, panel->h};
  Rect anchorBox{anchor->x, anchor->y, anchor->w, anchor->h};
  // The row is 200 wide with 40 of padding, so its first child ends at 200 - 40 = 160 when laid
  // out from the right.
  EXPECT_EQ(anchorBox.X + anchorBox.W, 160);
  EXPECT_EQ(panelBox.X + panelBox.W, anchorBox.X + anchorBox.W);
  EXPECT_EQ(panelBox.Y, anchorBox.Y + anchorBox.H);
}

TEST(Dialog, BackdropClickAndEscapeCloseAndOutsideShortcutsWait) {
  for (bool escape : {false, true}) {
    bool open = true;
    int saves = 0, dismissed = 0;
    auto t = tester([&](Context& c) {
      // Asked outside the dialog, so the modal backdrop has to keep it from answering while the
      // dialog is open.
      if (c.Shortcut(platform::ModCtrl, platform::KeyLetter('S'))) ++saves;
      Element panel = DialogBase(c, open, [](Element, Element panel) { panel.Size(80, 40); });
      dismissed += panel.Dismissed();
    });
    t->Frame();
    t->Send(keyDown(platform::KeyLetter('S'), platform::ModCtrl));
    EXPECT_EQ(saves, 0);
    // The panel takes clicks itself, so this one must not reach the backdrop behind it and close
    // the dialog.
    t->Click(100, 50);  // the panel, centred
    EXPECT_TRUE(open);
    if (escape) {
      t->Send(keyDown(Key::Escape));
    } else {
      t->Click(5, 5);
    }
    EXPECT_FALSE(open) << escape;
    // The closing pass still returns the panel, which carries the dismissal; later passes return
    // an empty element.
    EXPECT_EQ(dismissed, 1) << escape;
    t->Send(keyDown(platform::KeyLetter('S'), platform::ModCtrl));
    EXPECT_EQ(saves, 1) << escape;
  }
}

// The overlay root is not a descendant of the right-to-left box. Overlay lends it the direction of
// the calling place while the content is built, then restores its own.
TEST(Overlay, ContentTakesTheDirectionOfItsPlace) {
  node* inner = nullptr;
  auto t = tester([&](Context& c) {
    Box(c).Direction(RightToLeft).Children([&] {
      Overlay(c, [&] { inner = Box(c).Size(10, 10).resolve(); });
    });
  });
  t->Frame();
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->dir & detail::dirRTL);
}

}  // namespace
}  // namespace vexo::ui
