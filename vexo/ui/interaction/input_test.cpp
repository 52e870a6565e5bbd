// Surface events through the tester: hover chains, presses, click counts, drags, key routing,
// Tab order and element callbacks.
#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;
using platform::Key;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;

using testing::tester;

// Coordinates are relative to the parent: the child built at (0, 0) inside the element at (0, 60)
// is hit at window point (5, 65).
Element at(Context& c, float x, float y, float w, float h) {
  return Box(c).Absolute().Left(x).Top(y).Size(w, h);
}

// Adds flag bits straight to the build node, leaving the bits already set. It has to run inside
// the build callback, while the element still resolves; otherwise nothing is marked.
void mark(Element el, uint32_t bits) {
  if (node* n = el.resolve()) n->flags |= bits;
}

// The defaults make a plain call a first press of button 0. Leave and focus-out events pass 0, 0
// as their position.
SurfaceEvent inputPointer(K kind, float x, float y, int64_t button = 0, int64_t clicks = 1) {
  SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Button = button;
  ev.Clicks = clicks;
  return ev;
}

// The physical key follows the logical one unless given. Passing Key::None with a physical key
// makes an event known only by its position on the keyboard.
SurfaceEvent key(K kind, Key k, platform::Modifiers mods = 0, Key physical = Key::None) {
  SurfaceEvent ev;
  ev.Kind = kind;
  ev.Key = k;
  ev.PhysicalKey = physical == Key::None ? k : physical;
  ev.Mods = mods;
  return ev;
}

// Siblings a and b overlap between x 50 and 100, so a point there must pick one of them and leave
// the other out of the chain. The third element is pass-through and counts only when its child is
// hit.
TEST(Hover, ChainIsInnermostFirstAndLaterSiblingsWin) {
  uint64_t a = 0, b = 0, inner = 0, through = 0, under = 0;
  auto t = tester([&](Context& c) {
    Element ea = at(c, 0, 0, 100, 50);
    a = ea.ID();
    ea.Children([&] {
      Element ei = at(c, 10, 10, 20, 20);
      inner = ei.ID();
    });
    Element eb = at(c, 50, 0, 100, 50);
    b = eb.ID();
    Element et = at(c, 0, 60, 100, 40);
    through = et.ID();
    mark(et, flagPassThrough);
    et.Children([&] { under = at(c, 0, 0, 20, 20).ID(); });
  });
  engine& e = t->runtime();
  // Returns a copy of the hover chain, so each expectation compares the state right after its own
  // move.
  auto chain = [&](float x, float y) {
    t->Send(inputPointer(K::PointerMove, x, y));
    return e.hover;
  };
  // The inner child covers 10 to 30 on both axes, so (15, 15) hits it, then its parent, then the
  // root.
  EXPECT_EQ(chain(15, 15), (std::vector<uint64_t>{inner, a, rootID}));
  EXPECT_EQ(chain(60, 10), (std::vector<uint64_t>{b, rootID}));  // b committed after a
  EXPECT_EQ(chain(5, 65), (std::vector<uint64_t>{under, through, rootID}));
  EXPECT_EQ(chain(50, 90), (std::vector<uint64_t>{rootID}));  // pass-through is never innermost
  t->Send(inputPointer(K::PointerLeave, 0, 0));
  EXPECT_TRUE(e.hover.empty());
}

// A pointer that leaves and comes back at the same spot is a move to the element under it,
// which has heard nothing since the leave; a move to where it already is, is not.
TEST(Hover, ComingBackAtTheSameSpotIsAMove) {
  int moves = 0;
  auto t = tester([&](Context& c) {
    // The handler counts moves and returns false, so it watches without taking the event.
    at(c, 0, 0, 50, 50).HandleInput([&](const InputEvent& ev) {
      moves += ev.Kind == InputPointerMove;
      return false;
    });
  });
  t->Send(inputPointer(K::PointerMove, 10, 10));
  // Same position as before and no leave in between, so the handler must not hear this one.
  t->Send(inputPointer(K::PointerMove, 10, 10));
  EXPECT_EQ(moves, 1);
  t->Send(inputPointer(K::PointerLeave, 0, 0));
  t->Send(inputPointer(K::PointerMove, 10, 10));
  EXPECT_EQ(moves, 2);
}

TEST(Hover, ContentZoomDividesPositions) {
  auto t = tester([&](Context&) {});
  engine& e = t->runtime();
  for (float zoom : {0.f, 1.f, 2.f}) {
    e.contentZoom = zoom;
    t->Send(inputPointer(K::PointerMove, 100, 50));
    // A zoom of 0 must act like 1, not divide by zero. With zoom 2 the surface point (100, 50)
    // becomes (50, 25).
    float d = zoom == 2 ? 2 : 1;
    EXPECT_EQ(e.pointerX, 100 / d);
    EXPECT_EQ(e.pointerY, 50 / d);
  }
}

// The count a handler sees for each press: the platform's count restarts on another target.
TEST(Press, ClickCountsFollowTheTarget) {
  std::vector<int64_t> seen;
  auto t = tester([&](Context& c) {
    auto watch = [&](const InputEvent& ev) {
      if (ev.Kind == InputPointerDown) seen.push_back(ev.Clicks);
      return false;
    };
    // The handler never takes the press, so flagClicks is set to have the element take part in
    // clicking anyway.
    mark(at(c, 0, 0, 50, 50).HandleInput(watch), flagClicks);
    mark(at(c, 100, 0, 50, 50).HandleInput(watch), flagClicks);
  });
  struct press {
    float x;
    int64_t platform;
    int64_t want;
  };
  // Each row is a press at x with the platform's count, and the count the handler should see.
  // After three clicks on A the platform reports 4 and 5 on B, which must arrive as 1 and 2, that
  // is, less the 3 that belonged to A. A platform count of 1 starts afresh.
  const press cases[] = {
      {10, 1, 1}, {10, 2, 2}, {10, 3, 3},  // triple click on A
      {110, 4, 1},                         // the platform kept counting onto B
      {110, 5, 2}, {10, 1, 1}, {10, 1, 1},  // a new run restarts
  };
  for (const press& p : cases) {
    t->Send(inputPointer(K::PointerDown, p.x, 10, 0, p.platform));
    t->Send(inputPointer(K::PointerUp, p.x, 10, 0, p.platform));
  }
  // Stops the test on a wrong number of presses, since the loop below indexes cases by the size of
  // seen.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cases[i].want) << "press " << i;
}

// Where the pointer wanders between press and release does not matter; only the place of the
// release decides whether it is a click.
TEST(Press, ClickNeedsTheReleaseInside) {
  int clicks = 0;
  uint64_t id = 0;
  auto t = tester([&](Context& c) {
    Element el = at(c, 0, 0, 50, 50).OnClick([&] { ++clicks; });
    id = el.ID();
  });
  engine& e = t->runtime();
  t->Send(inputPointer(K::PointerDown, 10, 10));
  t->Send(inputPointer(K::PointerMove, 120, 10));  // out and back in
  t->Send(inputPointer(K::PointerMove, 20, 10));
  t->Send(inputPointer(K::PointerUp, 20, 10));
  EXPECT_EQ(clicks, 1);
  t->Send(inputPointer(K::PointerDown, 10, 10));
  EXPECT_EQ(e.pressed, id);
  // A release outside gives no click but must still clear the pressed element.
  t->Send(inputPointer(K::PointerUp, 120, 10));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(e.pressed, 0u);
}

TEST(Press, OnClickRunsOncePerClickAndAnotherPassFollows) {
  int clicks = 0, disabled = 0;
  auto t = tester([&](Context& c) {
    at(c, 0, 0, 50, 50).OnClick([&] { ++clicks; });
    // The disabled element has a callback too, so the last check shows that the flag holds it
    // back, not a lack of listeners.
    mark(at(c, 100, 0, 50, 50).OnClick([&] { ++disabled; }), flagDisabled);
  });
  t->Click(10, 10);
  EXPECT_EQ(clicks, 1);
  // Running a callback brings a second pass, in which the build can show what the callback
  // changed.
  EXPECT_EQ(t->Passes(), 2);
  // A frame without new input must not run the callback again for the same click.
  t->Frame();
  EXPECT_EQ(clicks, 1);
  t->Click(110, 10);
  EXPECT_EQ(disabled, 0);
}

// No element stays pressed when a second button comes or the release never does.
TEST(Press, SecondButtonAndLostFocusLeaveNothingPressed) {
  std::vector<std::pair<InputKind, int64_t>> heard;
  int clicks = 0;
  uint64_t a = 0, b = 0;
  auto t = tester([&](Context& c) {
    // Takes the press by returning true for the pointer-down only, and records everything except
    // moves, so that heard shows just how presses begin and end.
    a = at(c, 0, 0, 50, 50)
            .HandleInput([&](const InputEvent& ev) {
              if (ev.Kind != InputPointerMove) heard.push_back({ev.Kind, ev.Clicks});
              return ev.Kind == InputPointerDown;
            })
            .ID();
    b = at(c, 100, 0, 50, 50).OnClick([&] { ++clicks; }).ID();
  });
  engine& e = t->runtime();
  // The platform says 2, but this element has had no click before, so its handler hears 1.
  t->Send(inputPointer(K::PointerDown, 10, 10, 0, 2));
  EXPECT_EQ(e.pressed, a);
  // Losing the surface's focus ends the press: the handler gets a pointer-up although the button
  // was never released.
  t->Send(inputPointer(K::FocusOut, 0, 0));
  EXPECT_EQ(e.pressed, 0u);
  using P = std::pair<InputKind, int64_t>;
  EXPECT_EQ(heard, (std::vector<P>{{InputPointerDown, 1}, {InputPointerUp, 1}}));
  t->Send(inputPointer(K::PointerUp, 10, 10));  // the late release changes nothing
  EXPECT_EQ(heard.size(), 2u);

  heard.clear();
  t->Send(inputPointer(K::PointerDown, 10, 10, 0));
  // Button 1 goes down on B while button 0 still holds A. A must get its pointer-up first, as its
  // own release will never come.
  t->Send(inputPointer(K::PointerDown, 110, 10, 1));  // A hears its press end
  EXPECT_EQ(heard, (std::vector<P>{{InputPointerDown, 1}, {InputPointerUp, 1}}));
  EXPECT_EQ(e.pressed, b);
  t->Send(inputPointer(K::PointerUp, 110, 10, 1));
  t->Send(inputPointer(K::PointerDown, 110, 10, 0));
  // Now both buttons go down on the same element, and the second takes over the press from the
  // first.
  t->Send(inputPointer(K::PointerDown, 110, 10, 1));
  EXPECT_EQ(e.pressed, b);
  t->Send(inputPointer(K::PointerUp, 110, 10, 0));  // the first button: no longer held
  // Button 0 went down and up inside B, yet that is no click, because button 1 had replaced it as
  // the held button.
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(e.pressed, b);
  t->Send(inputPointer(K::PointerUp, 110, 10, 1));
  EXPECT_EQ(e.pressed, 0u);
  EXPECT_EQ(e.existing(b)->rightClicks, 0);  // seen by the pass after the release
}

TEST(Press, DragVelocityFromRecentSamples) {
  // Builds time points by hand, so the expected speeds do not depend on a real clock.
  auto ms = [](int64_t n) { return base::Clock::Time{} + std::chrono::milliseconds(n); };
  struct sample {
    int64_t at;
    float dx;
  };
  // The moves are deltas with their times in milliseconds, now is when the speed is asked for, and
  // vx is in units per second. In the fourth row only the samples at 150 and 160 ms count: 10
  // units over 10 ms is 1000. Counting everything since the start would give 120 units over 160
  // ms, or 750.
  struct row {
    std::vector<sample> moves;
    int64_t now;
    float vx;
  } rows[] = {
      {{}, 10, 0},                                  // one sample
      {{{10, 10}, {20, 10}}, 20, 1000},             // 20 units over 20 ms
      {{{10, 10}, {20, 10}}, 71, 0},                // a pause of over 50 ms
      {{{10, 100}, {150, 10}, {160, 10}}, 160, 1000},  // samples over 100 ms old left out
      {{{10, 0}}, 10, 0},                           // no move is no sample
  };
  for (const row& r : rows) {
    dragTrack d;
    d.start(ms(0), 0, 0);
    // Both coordinate pairs get the same delta, so entries 0 and 2 of the velocities must agree
    // below.
    for (const sample& s : r.moves) d.move(ms(s.at), s.dx, 0, s.dx, 0);
    EXPECT_FLOAT_EQ(d.velocities(ms(r.now))[0], r.vx) << r.moves.size() << " moves";
    EXPECT_FLOAT_EQ(d.velocities(ms(r.now))[2], r.vx);
  }
  dragTrack d;
  d.start(ms(0), 0, 0);
  // 2² + 2² = 8 is under 16, so the drag is not far yet. The next delta adds to this one and makes
  // the total (3, 3).
  d.move(ms(1), 2, 2, 2, 2);
  EXPECT_FALSE(d.far);
  d.move(ms(2), 1, 1, 1, 1);  // 3² + 3² ≥ 16
  EXPECT_TRUE(d.far);
}

// Reads the speed from inside the build, as an application would, with the tester's clock moved
// between the samples.
TEST(Press, DragVelocityWhileHeld) {
  Point held, after;
  bool releasing = false;
  auto t = tester([&](Context& c) {
    Element el = at(c, 0, 0, 100, 100);
    (releasing ? after : held) = el.DragVelocity();
  });
  t->Send(inputPointer(K::PointerDown, 10, 10));
  // Time has to pass between the moves, or there would be no span to divide the distance by.
  t->Advance(10ms);
  t->Send(inputPointer(K::PointerMove, 20, 10));
  t->Advance(10ms);
  t->Send(inputPointer(K::PointerMove, 30, 10));
  EXPECT_FLOAT_EQ(held.X, 1000);  // 20 units over 20 ms
  EXPECT_FLOAT_EQ(held.Y, 0);
  // Switched before the release is sent, so the passes it causes write to after and held keeps its
  // last value.
  releasing = true;
  t->Send(inputPointer(K::PointerUp, 30, 10));
  EXPECT_EQ(after, (Point{}));  // nothing held
}

TEST(Press, DragMovesAddUpForThePass) {
  float dx = 0;
  bool ended = false;
  uint64_t id = 0;
  auto t = tester([&](Context& c) {
    Element el = at(c, 0, 0, 50, 50);
    mark(el, flagDrag);
    id = el.ID();
    // The drag state is read during the build, so dx holds what the latest pass saw.
    if (node* n = el.resolve(); n && n->st) {
      dx = n->st->dragX;
      // Kept once set, since a later pass may find released false again.
      ended = ended || n->st->released;
    }
  });
  t->Send(inputPointer(K::PointerMove, 10, 10));
  t->Send(inputPointer(K::PointerDown, 10, 10));
  t->Send(inputPointer(K::PointerMove, 15, 10));
  EXPECT_EQ(dx, 5);
  t->Send(inputPointer(K::PointerMove, 25, 10));
  // The second move goes from 15 to 25, which is 10; counted from the press it would be 15.
  EXPECT_EQ(dx, 10);  // per pass, not since the press
  t->Send(inputPointer(K::PointerUp, 25, 10));
  EXPECT_TRUE(ended);
  // The release is inside the element, but it ends a drag and leaves no click.
  EXPECT_EQ(t->runtime().existing(id)->clicks, 0);
}

// Covers who gets a key first: a matching window shortcut goes before the focused element's
// handler, and both go before Tab's focus movement.
TEST(Keys, RoutingOrder) {
  int shortcut = 0, tabbed = 0;
  std::vector<Key> handled;
  uint64_t field = 0, button = 0;
  bool tabShortcut = false;
  auto t = tester([&](Context& c) {
    c.OnShortcut(platform::ModCtrl, platform::KeyLetter('S'), [&] { ++shortcut; });
    // Registered only while the flag is set, so the same tree can be tested with and without a
    // shortcut on Tab.
    if (tabShortcut) c.OnShortcut(0, Key::Tab, [&] { ++tabbed; });
    Element f = at(c, 0, 0, 50, 50).HandleInput([&](const InputEvent& ev) {
      if (ev.Kind == InputKeyDown) handled.push_back(ev.Key);
      return ev.Kind == InputKeyDown && ev.Key == Key::A;
    });
    mark(f, flagFocusable);
    field = f.ID();
    Element b = at(c, 100, 0, 50, 50).OnClick([] {});
    mark(b, flagFocusable);
    button = b.ID();
  });
  engine& e = t->runtime();
  t->Send(key(K::KeyDown, Key::Tab));
  EXPECT_EQ(e.focused, field);
  // These calls go straight to the engine because the return value matters here: it tells whether
  // the key was taken.
  EXPECT_TRUE(t->runtime().surfaceEvent(key(K::KeyDown, Key::A)));  // the handler took it
  EXPECT_FALSE(t->runtime().surfaceEvent(key(K::KeyDown, platform::KeyLetter('B'))));  // queued, not taken
  // Claimed: the handler never sees it, and the platform leaves it to the shortcut.
  EXPECT_TRUE(t->runtime().surfaceEvent(key(K::KeyDown, platform::KeyLetter('S'), platform::ModCtrl)));
  // Ctrl+S is missing from the list, as the shortcut claimed it before the handler could see it.
  EXPECT_EQ(handled, (std::vector<Key>{Key::A, platform::KeyLetter('B')}));
  // The events above bypassed Send, so a frame is run before the shortcut's count is checked.
  t->Frame();
  EXPECT_EQ(shortcut, 1);

  t->Send(key(K::KeyDown, Key::Tab));
  EXPECT_EQ(e.focused, button);
  t->Send(key(K::KeyDown, Key::Enter));  // activation
  EXPECT_EQ(e.existing(button)->clickMods, 0);
  t->Send(key(K::KeyDown, Key::Tab));
  EXPECT_EQ(e.focused, field);  // wraps
  t->Send(key(K::KeyDown, Key::Tab, platform::ModShift));
  EXPECT_EQ(e.focused, button);

  tabShortcut = true;
  // The shortcut is registered by the build, so a pass has to run before Tab is pressed.
  t->Frame();
  t->Send(key(K::KeyDown, Key::Tab));
  EXPECT_EQ(e.focused, button);  // the window's Tab shortcut took it
  EXPECT_EQ(tabbed, 1);
}

TEST(Keys, ChordsByPositionOnLayoutsWithoutLetters) {
  int saved = 0;
  std::vector<std::pair<InputKind, Key>> heard;
  auto t = tester([&](Context& c) {
    c.OnShortcut(platform::ModCtrl, platform::KeyLetter('S'), [&] { ++saved; });
    Element f = at(c, 0, 0, 50, 50).HandleInput([&](const InputEvent& ev) {
      heard.push_back({ev.Kind, ev.Key});
      return false;
    });
    mark(f, flagFocusable);
  });
  t->Send(key(K::KeyDown, Key::Tab));
  // Forgets whatever the handler heard while Tab moved the focus to it.
  heard.clear();
  // A Cyrillic letter: no key code, the physical S.
  t->Send(key(K::KeyDown, Key::None, platform::ModCtrl, platform::KeyLetter('S')));
  // The key-up is not claimed, so it reaches the handler, and with Ctrl held it is named by its
  // position: S instead of None.
  t->Send(key(K::KeyUp, Key::None, platform::ModCtrl, platform::KeyLetter('S')));
  EXPECT_EQ(saved, 1);
  ASSERT_EQ(heard.size(), 1u);  // the claimed key-down never reached the handler
  EXPECT_EQ(heard[0], std::make_pair(InputKeyUp, platform::KeyLetter('S')));
  t->Send(key(K::KeyDown, Key::None, 0, platform::KeyLetter('S')));  // no Ctrl: not read by position
  EXPECT_EQ(heard.back(), std::make_pair(InputKeyDown, Key::None));
}

// Tab and arrow keys over a focus order as a commit leaves it: a plain element, a group of
// three, another plain one and one inside a modal layer.
TEST(Focus, TabOrderGroupsAndModalLayers) {
  // The build is empty; each row writes the engine's focus tables by hand instead.
  auto t = tester([](Context&) {});
  engine& e = t->runtime();
  constexpr uint64_t g = 100, layer = 9;
  // A row starts with focus on from, where 0 means nothing is focused, and expects it on want
  // after one key. The optional fields set right-to-left order, the group's last focused member,
  // its checked member and the modal layer. Elements 12, 13 and 14 form the group and 16 is in the
  // layer.
  struct row {
    const char* what;
    uint64_t from;
    platform::Modifiers mods;
    Key key;
    uint64_t want;
    bool rtl = false;
    uint64_t last = 0, checked = 0, modal = 0;
  } rows[] = {
      {"first", 0, 0, Key::Tab, 11},
      {"last", 0, platform::ModShift, Key::Tab, 16},
      {"wraps forward", 16, 0, Key::Tab, 11},
      {"wraps back", 11, platform::ModShift, Key::Tab, 16},
      {"into a group at its first", 11, 0, Key::Tab, 12},
      {"out of a group", 12, 0, Key::Tab, 15},
      {"back into a group at its last focused", 15, platform::ModShift, Key::Tab, 13, false, 13},
      {"at its checked member", 11, 0, Key::Tab, 14, false, 0, 14},
      {"arrow to the next member", 12, 0, Key::Right, 13},
      {"arrows wrap", 14, 0, Key::Right, 12},
      {"right to left mirrors", 13, 0, Key::Left, 14, true},
      {"End", 12, 0, Key::End, 14},
      {"Home", 14, 0, Key::Home, 12},
      {"across only", 12, 0, Key::Down, 12},
      {"inside the modal layer", 11, 0, Key::Tab, 16, false, 0, 0, layer},
      {"stays in the layer", 16, 0, Key::Tab, 16, false, 0, 0, layer},
  };
  for (const row& r : rows) {
    // Everything is written anew for each row, since the key before it moved the focus and may
    // have changed what the group remembers.
    e.focusOrder = {11, 12, 13, 14, 15, 16};
    // One entry for each id in focusOrder, in the same order, so the two lists must keep equal
    // lengths.
    e.focusScopes = {{0, 0, 0}, {0, 0, g}, {0, 0, g}, {0, 0, g}, {0, 0, 0}, {layer, 0, 0}};
    e.groups = {{g, 1, r.rtl, r.checked}};
    e.modal = r.modal;
    e.focused = r.from;
    e.in.groupLast.clear();
    e.noteGroups();
    // Set after noteGroups, so that the key press sees the row's own remembered member.
    if (r.last) e.in.groupLast[g] = r.last;
    // Sent to the engine directly: Send would also run a pass, and the empty build has none of
    // these elements.
    e.surfaceEvent(key(K::KeyDown, r.key, r.mods));
    EXPECT_EQ(e.focused, r.want) << r.what;
  }
}

TEST(Focus, PressMovesFocusUnlessKept) {
  uint64_t field = 0;
  auto t = tester([&](Context& c) {
    Element f = at(c, 0, 0, 50, 50);
    mark(f, flagFocusable);
    field = f.ID();
    Element k = at(c, 100, 0, 50, 50);
    // This element takes clicks but must leave the focus where it was.
    mark(k, flagKeepFocus | flagClicks);
  });
  engine& e = t->runtime();
  t->Click(10, 10);
  EXPECT_EQ(e.focused, field);
  // Focus that came from a pointer press is not marked visible.
  EXPECT_FALSE(e.focusVisible);
  t->Click(110, 10);
  EXPECT_EQ(e.focused, field);
  // The point lies outside both elements, so the press clears the focus.
  t->Click(60, 60);  // nothing focusable
  EXPECT_EQ(e.focused, 0u);
}

TEST(Actions, ChangeCallbacksRunOncePerNoticeInOrder) {
  std::vector<int> ran;
  bool raise = false;
  auto t = tester([&](Context& c) {
    Element el = at(c, 0, 0, 50, 50);
    el.OnChange([&] { ran.push_back(1); }).OnChange([&] { ran.push_back(2); });
    node* n = el.resolve();
    // Raises one change notice in the first pass of a frame. Clearing raise keeps the second pass
    // and later frames from raising another, which would run the callbacks again.
    if (raise && n->st && n->c->rt->pass == 0) {
      n->st->changed = true;
      n->st->changeDelivered = false;
      raise = false;
    }
  });
  raise = true;
  t->Frame();
  // Both callbacks on the element are kept and run in the order they were added, once each.
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(t->Passes(), 2);
}

TEST(Actions, ClosingFromACallbackStopsTheRest) {
  int later = 0;
  auto t = tester([&](Context& c) {
    // Both callbacks belong to the same click; once the first sets closing, the second must not
    // run.
    at(c, 0, 0, 50, 50).OnClick([&] { c.runtime()->closing = true; }).OnClick([&] { ++later; });
  });
  t->Click(10, 10);
  EXPECT_EQ(later, 0);
}

}  // namespace
}  // namespace vexo::ui
