// Focus across passes, frames and windows: handles and their requests, focus bound to a
// variable, focus groups through real builds, type-ahead, and the keys text fields and menus
// are offered.
#include <gtest/gtest.h>

#include <optional>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/value.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;
using platform::Key;
using testing::keyDown;
using testing::tester;
constexpr uint8_t radioRole = 7;

// With no binding yet, Focus() can only set the handle's pending flag. The first Bind moves that
// flag into the window's record as requested, where it survives each pass in which the element is
// disabled.
TEST(Handle, RequestBeforeBindingWaitsForTheFirstWindow) {
  Handle h;
  h.Focus();
  bool disabled = true;
  Element bound;
  // The build function captures these locals by reference and runs again on later frames, so they
  // are declared before the tester and outlive it.
  auto t = tester([&](Context& c) {
    Box(c).Focusable();
    bound = Box(c).Width(30).Height(20).Disabled(disabled).Bind(h);
  });
  t->Frame();
  engine& e = t->runtime();
  EXPECT_EQ(e.focused, 0u);  // disabled: the request waits
  // The record's id is stored before the disabled check in applyFocusRequests(), so bounds can be
  // read while the focus request is still waiting.
  EXPECT_TRUE(h.Bounds(*e.pub).W == 30);
  // The state committed by the last frame still says disabled, and waits() honours that too: it
  // keeps the request and asks for another frame instead of dropping it.
  disabled = false;
  t->Frame();
  EXPECT_NE(e.focused, 0u);
  EXPECT_TRUE(h.Focused(*e.pub));
  EXPECT_TRUE(h.FocusWithin(*e.pub));
  // Focused() ends by returning this flag, while FocusWithin() looks only at the focused id and
  // its ancestors, so the two differ from here on.
  e.in.windowFocused = false;
  EXPECT_FALSE(h.Focused(*e.pub));    // the window is in the background
  EXPECT_TRUE(h.FocusWithin(*e.pub));  // still inside
  e.in.windowFocused = true;
  // Cancelling clears waiting requests only and never touches the engine's focused id.
  h.CancelFocus();
  t->Frame();
  EXPECT_TRUE(h.Focused(*e.pub));  // given focus stays
}

// One handle follows whichever element was bound last. Its record keeps the element for the
// current build and the id for reads between frames.
TEST(Handle, ResolveBoundsAndMovingBetweenElements) {
  Handle h, never;
  bool second = false;
  Element resolved, first;
  auto t = tester([&](Context& c) {
    first = Box(c).Width(10).Height(10);
    Element b = Box(c).Width(40).Height(10);
    (second ? b : first).Bind(h);
    // Resolve needs the element to be present in the running build, so it has to come after Bind
    // here.
    resolved = c.Resolve(h);
  });
  t->Frame();
  engine& e = t->runtime();
  EXPECT_EQ(resolved.ID(), first.ID());
  EXPECT_EQ(h.Bounds(*e.pub).W, 10);
  // A handle that was never bound or focused has no state at all, and reading it yields an empty
  // rectangle rather than an error.
  EXPECT_EQ(never.Bounds(*e.pub), Rect{});
  second = true;  // another element in a later pass is allowed
  t->Frame();
  // Naming the window picks its record directly; the request is then granted by the next frame.
  h.Focus(*e.pub);
  t->Frame();
  EXPECT_EQ(h.Bounds(*e.pub).W, 40);
  EXPECT_TRUE(e.pub->Focused(h));
}

// CatchFatal hands back the message of the fatal stop, so these texts must match the ones in the
// focus code word for word.
TEST(Handle, MisuseStops) {
  EXPECT_EQ(base::CatchFatal([] {
              Handle h;
              auto t = tester([&](Context& c) {
                Box(c).Bind(h);
                Box(c).Bind(h);
              });
              t->Frame();
            }),
            "ui: Handle bound to two controls in one build");
  EXPECT_EQ(base::CatchFatal([] {
              Handle h;
              auto a = tester([&](Context& c) { Box(c).Bind(h); });
              auto b = tester([&](Context& c) { Box(c).Bind(h); });
              a->Frame();
              b->Frame();
              // Both windows are live, so the search for a single record meets a second one and
              // stops instead of choosing.
              h.Focus();
            }),
            "ui: Handle.Focus needs a Context when bound in several windows");
  EXPECT_EQ(base::CatchFatal([] {
              Handle h;
              auto a = tester([](Context&) {});
              // The number of contexts is checked before anything else, so naming the same window
              // twice on an unbound handle stops as well.
              h.Focus(*a->runtime().pub, *a->runtime().pub);
            }),
            "ui: Handle.Focus accepts one Context");
}

// A closed window's record may remain in the handle, but live() rejects it. That leaves one
// candidate, so the call without a Context is no longer ambiguous.
TEST(Handle, OneOfTwoWindowsClosedFocusesInTheOther) {
  Handle h;
  auto a = tester([&](Context& c) { Box(c).Bind(h); });
  auto b = tester([&](Context& c) { Box(c).Bind(h); });
  a->Frame();
  b->Frame();
  a.reset();
  h.Focus();
  b->Frame();
  EXPECT_TRUE(h.Focused(*b->runtime().pub));
}

// The zero value has a fixed meaning for a bound variable: no bound element holds focus. That is
// why none comes first and no element is bound to it.
enum class Pane { none, list, editor, search };

// The engine remembers the value it last saw. A variable that differs from it was changed by the
// application and moves focus; a focus holder that differs from it is written back to the
// variable.
TEST(FocusBind, FollowsTheVariableBothWays) {
  Pane pane = Pane::editor;
  bool search = false;
  uint64_t list = 0, editor = 0, other = 0, searchID = 0;
  auto t = tester([&](Context& c) {
    list = Box(c).FocusBind(&pane, Pane::list).ID();
    editor = Box(c).FocusBind(&pane, Pane::editor).ID();
    if (search) searchID = Box(c).FocusBind(&pane, Pane::search).ID();
    other = Box(c).Focusable().ID();
  });
  t->Frame();
  engine& e = t->runtime();
  EXPECT_EQ(e.focused, editor);  // the starting value focuses its element
  // Commit order is list, editor, other, so one step back from editor lands on list.
  t->Send(keyDown(Key::Tab, platform::ModShift));
  EXPECT_EQ(e.focused, list);
  EXPECT_EQ(pane, Pane::list);  // focus writes the variable
  pane = Pane::editor;
  t->Frame();
  EXPECT_EQ(e.focused, editor);
  pane = Pane::none;
  t->Frame();
  EXPECT_EQ(e.focused, 0u);  // the zero value takes focus away
  pane = Pane::search;       // not built yet: the request waits
  t->Frame();
  EXPECT_EQ(e.focused, 0u);
  // Nothing is focused, so going backwards starts from the end of the order and reaches other.
  t->Send(keyDown(Key::Tab, platform::ModShift));
  EXPECT_EQ(e.focused, other);
  EXPECT_EQ(pane, Pane::search);  // Tab elsewhere leaves the waiting value alone
  search = true;
  t->Frame();
  EXPECT_EQ(e.focused, searchID);
  // The order is now list, editor, search, other. Unlike before, the search element is built and
  // its request is done, so losing focus writes the zero value instead of waiting.
  t->Send(keyDown(Key::Tab));
  EXPECT_EQ(e.focused, other);
  EXPECT_EQ(pane, Pane::none);  // focus left the bound elements
  pane = Pane::none;
  t->Frame();
  EXPECT_EQ(e.focused, other);  // zero while focus is elsewhere touches nothing
}

// Bound values are compared, hence the equality operator. The first member shares the struct's
// address, which the type mismatch case below relies on.
struct twoInts {
  int a = 0, b = 0;
  bool operator==(const twoInts&) const = default;
};

TEST(FocusBind, MisuseStops) {
  EXPECT_EQ(base::CatchFatal([] {
              auto t = tester([](Context& c) { Box(c).FocusBind<int>(nullptr, 1); });
              t->Frame();
            }),
            "ui: FocusBind needs a non-nil pointer to a comparable value");
  EXPECT_EQ(base::CatchFatal([] {
              int v = 0;
              auto t = tester([&](Context& c) {
                Box(c).FocusBind(&v, 1);
                Box(c).FocusBind(&v, 1);
              });
              t->Frame();
            }),
            "ui: FocusBind value bound twice in one window");
  EXPECT_EQ(base::CatchFatal([] {
              twoInts v;
              auto t = tester([&](Context& c) {
                // Bindings are looked up by address, so the second call finds the slot made here.
                // The type is checked before values are compared, so a comparison never mixes the
                // two types.
                Box(c).FocusBind(&v, twoInts{1});
                Box(c).FocusBind(&v.a, 2);  // the same address as another type
              });
              t->Frame();
            }),
            "ui: FocusBind value must match the field type");
}

// Groups as built: three members, a nested group that counts as part of the outer one, and
// a right-to-left twin.
TEST(FocusGroup, ArrowsWrapMirrorAndIgnoreNestedGroups) {
  // The from and want fields index the four ids collected in build order: 0 and 1 directly in the
  // group, 2 and 3 in the nested one. Going right from 3 gives (3 + 1) % 4 = 0, and left from 0
  // gives (0 + 4 - 1) % 4 = 3.
  struct row {
    const char* what;
    bool rtl;
    int from;
    Key key;
    int want;  // -1: the key falls through
  } rows[] = {
      {"next", false, 0, Key::Right, 1},
      {"wraps", false, 3, Key::Right, 0},
      {"previous wraps", false, 0, Key::Left, 3},
      {"into the nested group's members", false, 1, Key::Right, 2},
      {"mirrored", true, 1, Key::Left, 2},
      {"mirrored back", true, 1, Key::Right, 0},
      {"across only", false, 1, Key::Down, -1},
      {"End", false, 0, Key::End, 3},
      {"Home", true, 3, Key::Home, 0},
  };
  // A fresh tester for each row keeps the group's memory of its last focused member from leaking
  // into the next case.
  for (const row& r : rows) {
    std::vector<uint64_t> ids;
    auto t = tester([&](Context& c) {
      // The build runs more than once, so without clearing, ids would grow and the indexes would
      // point at elements of an earlier pass.
      ids.clear();
      Element g = Box(c).Row().FocusGroup(Horizontal);
      if (r.rtl) g.Direction(RightToLeft);
      g.Children([&] {
        ids.push_back(Box(c).Focusable().ID());
        ids.push_back(Box(c).Focusable().ID());
        Box(c).FocusGroup(Vertical).Children([&] {
          ids.push_back(Box(c).Focusable().ID());
          ids.push_back(Box(c).Focusable().ID());
        });
      });
    });
    // Group membership is recorded from a finished build, so a frame has to run before there are
    // ids to focus and a group for the arrow key to act in.
    t->Frame();
    engine& e = t->runtime();
    e.setFocus(ids[size_t(r.from)]);
    t->Frame();
    t->Send(keyDown(r.key));
    EXPECT_EQ(e.focused, ids[size_t(r.want < 0 ? r.from : r.want)]) << r.what;
  }
}

// Tab treats the group as one stop, chosen by last focused member, then checked member, then
// first. Both of the first two rules come into play here.
TEST(FocusGroup, RadioGroupsSelectAndTabLandsOnTheChosen) {
  int64_t choice = 2;
  std::vector<uint64_t> ids;
  uint64_t before = 0;
  auto t = tester([&](Context& c) {
    ids.clear();
    before = Box(c).Focusable().ID();
    Element g = Box(c).Row().FocusGroup(BothAxes);
    // Makes an arrow key also click the member it lands on; without it focus would move but choice
    // would stay at 2.
    g.resolve()->behave.edit().groupSelects = true;
    g.Children([&] {
      for (int64_t v = 1; v <= 3; ++v) {
        ids.push_back(Radio(c, choice, v).Role(radioRole).Checked(choice == v).ID());
      }
    });
  });
  t->Frame();
  engine& e = t->runtime();
  e.setFocus(before);
  t->Frame();
  // No member has been focused yet, so the checked one is the stop: ids[0] is passed over although
  // it comes first.
  t->Send(keyDown(Key::Tab));
  EXPECT_EQ(e.focused, ids[1]);  // the checked radio
  // With both axes enabled Down means next, so index 1 moves to (1 + 1) % 3 = 2.
  t->Send(keyDown(Key::Down));
  EXPECT_EQ(e.focused, ids[2]);
  EXPECT_EQ(choice, 3);  // chosen in the next pass
  // Stepping back skips the other radios, since Tab leaves the focused element's group, and
  // reaches the box before it. Tab then returns to the remembered member.
  t->Send(keyDown(Key::Tab, platform::ModShift));
  t->Send(keyDown(Key::Tab));
  EXPECT_EQ(e.focused, ids[2]);
  t->Send(keyDown(Key::Right, platform::ModShift));  // modifiers: not the group's
  EXPECT_EQ(e.focused, ids[2]);
}

// Tab onto a text field selects its whole text, from either side, wherever its caret was.
TEST(TabOrder, ATextFieldTabbedOntoSelectsItsText) {
  std::string first = "alpha", second = "beta";
  uint64_t a = 0, b = 0;
  auto t = tester([&](Context& c) {
    a = TextInput(c, first).ID();
    b = TextInput(c, second).ID();
  });
  t->Frame();
  engine& e = t->runtime();
  using span = std::pair<int64_t, int64_t>;
  // Reads the editor from committed state, so it may be called only after a frame has built the
  // field.
  auto selection = [&](uint64_t id) {
    const editor& ed = *e.existing(id)->editor;
    return span{ed.sel.anchor, ed.sel.caret};
  };
  // With nothing focused, Tab forward starts at the first candidate.
  t->Send(keyDown(Key::Tab));
  ASSERT_EQ(e.focused, a);
  EXPECT_EQ(selection(a), (span{0, 5}));
  // Changes the selection in the first field, so that the last check depends on the text being
  // selected anew on return.
  t->Send(keyDown(Key::Left));
  t->Send(keyDown(Key::Tab));
  EXPECT_EQ(e.focused, b);
  EXPECT_EQ(selection(b), (span{0, 4}));
  t->Send(keyDown(Key::Tab, platform::ModShift));
  EXPECT_EQ(selection(a), (span{0, 5})) << "coming back selects it again";
}

TEST(TypeAhead, BufferAndPause) {
  std::string typed;
  int clicks = 0;
  auto t = tester([&](Context& c) {
    Element el = Box(c).Focusable().TypeAhead().OnClick([&] { ++clicks; });
    el.Focus();
    // Typed() is empty whenever no typing is in progress, so only non-empty results are kept and
    // typed holds the latest one seen.
    if (std::string s = el.Typed(); !s.empty()) typed = s;
  });
  t->Frame();
  t->Send(keyDown(Key::Space));  // a leading space activates
  EXPECT_EQ(clicks, 1);
  t->Send(keyDown(platform::KeyLetter('B'), platform::ModShift));
  // Half a second keeps the buffer going, so O joins the lowercased B; the full second further
  // down ends it and 0 starts a new one.
  t->Advance(500ms);
  t->Send(keyDown(platform::KeyLetter('O')));
  EXPECT_EQ(typed, "bo");
  // The same key that clicked on an empty buffer is now text, which is why the click count is
  // still 1 at the end.
  t->Send(keyDown(Key::Space));
  EXPECT_EQ(typed, "bo ");
  t->Advance(1s);
  t->Send(keyDown(platform::Key::Digit0));
  EXPECT_EQ(typed, "0");
  // A letter with Ctrl is not typing and leaves the buffer's text as it was.
  t->Send(keyDown(platform::KeyLetter('B'), platform::ModCtrl));
  EXPECT_EQ(typed, "0");
  EXPECT_EQ(clicks, 1);
}

// A stand-in for the text fields' side of key routing.
struct fakeField : fieldKeys {
  // Keys offered to hook() and keys handed to queue() are logged apart, so a test can tell which
  // route a key took.
  std::vector<Key> hooked, queued;
  // The answer hook() gives for each key; the test switches it to false to let keys go on to the
  // menus.
  bool takes = true;
  std::set<Key> wanted{platform::KeyLetter('A'), Key::Left};
  std::optional<bool> hook(engine&, state&, platform::Modifiers, Key k) override {
    hooked.push_back(k);
    return takes;
  }
  bool wants(engine&, state&, platform::Modifiers, Key k) override { return wanted.count(k); }
  bool selectionKey(engine&, platform::Modifiers, Key) override { return false; }
  void queue(engine&, state&, platform::Modifiers, Key k) override { queued.push_back(k); }
};

struct fakeMenus : menuKeys {
  int asked = 0, opened = 0;
  // Counts the question and then answers true, through the comma operator.
  bool menuKey(engine&) override { return ++asked, true; }
  void openMenu(engine&, state&) override { ++opened; }
};

TEST(KeyRouting, TextFieldHooksMenusAndClaims) {
  fakeField field;
  fakeMenus menus;
  bool claimA = false;
  auto t = tester([&](Context& c) {
    if (claimA) c.Shortcut(platform::ModCtrl, platform::KeyLetter('A'));
    c.Shortcut(platform::ModCtrl, platform::KeyLetter('K'));
    Element f = Box(c).Focusable();
    // The flag alone makes the plain box count as a text field for key routing. It is set inside
    // the build because each pass makes its nodes anew.
    f.resolve()->flags |= flagTextField;
    f.Focus();
  });
  engine& e = t->runtime();
  // The engine is given plain pointers; both fakes are declared before the tester, so they are
  // destroyed after it.
  e.in.textKeys = &field;
  e.in.menus = &menus;
  t->Frame();
  EXPECT_TRUE(e.surfaceEvent(keyDown(platform::KeyLetter('A'))));  // typing: straight to the field
  EXPECT_TRUE(field.hooked.empty());
  EXPECT_EQ(field.queued, std::vector<Key>{platform::KeyLetter('A')});
  // Claimed and not wanted: the hook never sees it, and the platform leaves it to the shortcut.
  EXPECT_TRUE(e.surfaceEvent(keyDown(platform::KeyLetter('K'), platform::ModCtrl)));
  EXPECT_TRUE(field.hooked.empty());
  // Ctrl+A is in the field's wanted set and has no shortcut here, so unlike Ctrl+K it reaches the
  // hook.
  EXPECT_TRUE(e.surfaceEvent(keyDown(platform::KeyLetter('A'), platform::ModCtrl)));
  EXPECT_EQ(field.hooked, std::vector<Key>{platform::KeyLetter('A')});
  field.takes = false;
  EXPECT_FALSE(e.surfaceEvent(keyDown(Key::ContextMenu)));
  // Nine keys past F1 is F10, which with Shift is the usual keyboard alternative to the context
  // menu key.
  EXPECT_FALSE(e.surfaceEvent(keyDown(Key(int(Key::F1) + 9), platform::ModShift)));
  // The count covers the whole test: just the two menu keys were put to the menus, not the three
  // keys before them.
  EXPECT_EQ(menus.asked, 2);
  t->Frame();
}

}  // namespace
}  // namespace vexo::ui
