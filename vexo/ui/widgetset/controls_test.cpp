// Styled controls through the tester.
#include "vexo/ui/controls.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
using namespace detail;
}

namespace vexo::ui {
namespace {

using testing::tester;

TEST(Link, OpensOnlyWebAndMailAddresses) {
  struct row {
    std::string url;
    bool opens;
  } rows[] = {
      {"https://example.com/a", true}, {"HTTP://example.com", true},
      {"mailto:a@example.com", true},  {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},  {"app-settings:fonts", false},
      {"/settings", false},            {"https", false},
  };
  for (const row& r : rows) {
    bool hovered = false;
    auto t = tester([&](Context& c) {
      Element l = Link(c, "Open", r.url).Absolute().Left(0).Top(0).Size(60, 20);
      hovered = l.Hovered();
    });
    t->Click(5, 5);
    // The click leaves the pointer over the link, so the last build must see it hovered.
    EXPECT_TRUE(hovered);
    // The count also catches an address opened more than once for a single click, since the view
    // may be built several times.
    EXPECT_EQ(t->Host().opened.size(), r.opens ? 1u : 0u) << r.url;
  }
}

TEST(Link, EnterOnTheFocusedLinkOpensIt) {
  // The link is the only focusable element, so one Tab reaches it.
  auto t = tester([&](Context& c) { Link(c, "Open", "https://example.com"); });
  t->Send(testing::keyDown(platform::Key::Tab));
  t->Send(testing::keyDown(platform::Key::Enter));
  EXPECT_EQ(t->Host().opened, std::vector<std::string>{"https://example.com"});
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

using platform::Key;
using testing::keyDown;
using testing::tester;

TEST(Tabs, ClampAndKeysThatWrapAndMoveFocus) {
  struct row {
    const char* what;
    bool rtl;
    // start is the caller's selection before the first build. Rows with Key::None send no key and
    // check only the clamping.
    int start;
    Key key;
    int want;
  } rows[] = {
      {"clamped high", false, 7, Key::None, 2},
      {"clamped low", false, -1, Key::None, 0},
      {"right wraps", false, 2, Key::Right, 0},
      {"left wraps right to left", true, 2, Key::Left, 0},
      {"down is next", false, 0, Key::Down, 1},
      {"home", false, 2, Key::Home, 0},
      {"end on the selected", false, 2, Key::End, 2},
  };
  for (const row& r : rows) {
    int selected = r.start, changes = 0;
    std::vector<uint64_t> ids;
    auto t = tester([&](Context& c) {
      // The view runs once per build, so the ids are collected afresh each time; otherwise old
      // ones would pile up in front.
      ids.clear();
      TabsParts tabs = TabsBase(c, selected, 3);
      if (r.rtl) tabs.List.Direction(RightToLeft);
      for (int i = 0; i < 3; ++i) ids.push_back(tabs.Tab(i).Size(20, 10).ID());
      // Asked after the tabs are built, because it is their handlers that mark the list as
      // changed.
      changes += tabs.List.Changed();
    });
    t->Frame();
    engine& e = t->runtime();
    EXPECT_EQ(selected, r.want == 2 && r.key == Key::None ? 2 : selected) << r.what;
    if (r.key == Key::None) {
      EXPECT_EQ(selected, r.want) << r.what;
      continue;
    }
    // The keys belong to the focused tab, so the selected one is given the focus first.
    e.setFocus(ids[size_t(selected)]);
    t->Frame();
    t->Send(keyDown(r.key));
    EXPECT_EQ(selected, r.want) << r.what;
    EXPECT_EQ(e.focused, ids[size_t(r.want)]) << r.what;
    // End on the last tab moves nothing and must report no change; the other key rows report
    // exactly one.
    EXPECT_EQ(changes, r.want != r.start ? 1 : 0) << r.what;
  }
}

TEST(Toggles, ClicksEnterSpaceAndDisabled) {
  bool on = false, off = false;
  int enter = 0;
  bool disabled = true;
  auto t = tester([&](Context& c) {
    // The window's own Enter shortcut, counted to show whether the focused toggle lets the key
    // through.
    c.Shortcut(0, Key::Enter) && ++enter;
    ToggleBase(c, on).Absolute().Left(0).Top(0).Size(20, 20);
    CheckboxBase(c, off).Absolute().Left(40).Top(0).Size(20, 20).Disabled(disabled);
  });
  t->Click(45, 5);
  EXPECT_FALSE(off);  // disabled
  // This click also gives the toggle the focus that the Enter and Space presses below depend on.
  t->Click(5, 5);
  EXPECT_TRUE(on);
  t->Send(keyDown(Key::Enter));  // focused toggle: the window's Enter runs instead
  EXPECT_EQ(enter, 1);
  EXPECT_TRUE(on);
  t->Send(keyDown(Key::Space));
  EXPECT_FALSE(on);
}

TEST(Radios, ChangeOnlyWhenTheChoiceMovesAndNaNChoosesNone) {
  int selected = 0, trackChanged = 0, segChanged = 0;
  // NaN equals no number, so neither the 0.5 nor the 1.0 radio may show as chosen.
  double level = std::nan("");
  int checkedLevels = 0;
  auto t = tester([&](Context& c) {
    SegmentedParts seg = SegmentedBase(c, selected, 2);
    seg.Track.Absolute().Left(0).Top(0);
    // The segments are 20 wide, so a click at x 5 hits the first and one at x 25 the second. The
    // sums run over all builds, which shows that one choice is reported in one pass only.
    for (int i = 0; i < 2; ++i) segChanged += seg.Segment(i).Size(20, 20).Changed();
    trackChanged += seg.Track.Changed();
    // Reset in each build, so the final check reads the last build alone.
    checkedLevels = 0;
    RadioGroup(c, [&] {
      for (double v : {0.5, 1.0}) {
        Element r = RadioBase(c, level, v);
        if (node* n = r.resolve()) checkedLevels += n->behave->checked == 2;
      }
    });
  });
  t->Click(5, 5);  // already chosen
  EXPECT_EQ(segChanged + trackChanged, 0);
  t->Click(25, 5);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(segChanged, 1);
  EXPECT_EQ(trackChanged, 1);
  EXPECT_EQ(checkedLevels, 0);
}

}  // namespace
}  // namespace vexo::ui
