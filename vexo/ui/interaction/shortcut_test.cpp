// Shortcuts across passes and frames: delivery to one registrant, keys that wait a frame, the
// single retry, overlays, the focus chain and the unused Escape.
#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

using platform::Key;
using platform::ModCtrl;
using testing::keyDown;
using testing::tester;

TEST(Shortcut, WindowChordSeenOnceInTheNextFrameWithAnotherPass) {
  std::vector<std::pair<uint64_t, int>> seen;  // frame and pass
  auto t = tester([&](Context& c) {
    if (c.Shortcut(ModCtrl, platform::KeyLetter('S'))) {
      seen.push_back({c.runtime()->frame, c.runtime()->pass});
    }
  });
  t->Frame();
  t->Send(keyDown(platform::KeyLetter('S'), ModCtrl));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, 0);
  EXPECT_EQ(t->Passes(), 2);
}

TEST(Shortcut, OneKeyPerRegistrantAndFrameInOrder) {
  std::vector<std::pair<uint64_t, Key>> seen;
  auto t = tester([&](Context& c) {
    for (Key k : {platform::KeyLetter('Z'), platform::KeyLetter('Y')}) {
      if (c.Shortcut(ModCtrl, k)) seen.push_back({c.runtime()->frame, k});
    }
  });
  t->Frame();
  engine& e = t->runtime();
  e.surfaceEvent(keyDown(platform::KeyLetter('Z'), ModCtrl));
  e.surfaceEvent(keyDown(platform::KeyLetter('Z'), ModCtrl));
  e.surfaceEvent(keyDown(platform::KeyLetter('Y'), ModCtrl));  // the window's too: waits
  uint64_t first = e.frame + 1;
  t->Frame();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(first, platform::KeyLetter('Z')));
  EXPECT_EQ(seen[1], std::make_pair(first + 1, platform::KeyLetter('Z')));
  EXPECT_EQ(seen[2], std::make_pair(first + 2, platform::KeyLetter('Y')));
}

// A key that arrives before its registration exists (the key itself opens what registers it)
// gets one retry in the next frame; a registration that is still missing then drops it.
TEST(Shortcut, RetryOnceThenDrop) {
  struct row {
    const char* what;
    bool registerNow, registerLater;
    int want;
  } rows[] = {
      {"registered from the next build", true, true, 1},
      {"registered in the pressed frame only", true, false, 0},
      {"never registered", false, true, 0},
  };
  for (const row& r : rows) {
    bool registering = false;
    int fired = 0;
    auto t = tester([&](Context& c) { fired += registering && c.Shortcut(0, Key::F1); });
    t->Frame();
    engine& e = t->runtime();
    e.surfaceEvent(keyDown(Key::F1));
    registering = r.registerNow;
    e.runFrame();  // routed to nobody; the frame's build registers it or not
    registering = r.registerLater;
    t->Frame();
    t->Frame();
    EXPECT_EQ(fired, r.want) << r.what;
  }
}

TEST(Shortcut, FocusChainThenTopmostOverlayThenWindow) {
  int window = 0, outsider = 0, chain = 0;
  std::vector<int> overlays;
  auto t = tester([&](Context& c) {
    window += c.Shortcut(ModCtrl, platform::KeyLetter('B'));
    Element focus = Box(c).Key("f").Focusable().Children([&] {
      chain += Box(c).Shortcut(ModCtrl, platform::KeyLetter('C'));  // an ancestor of nothing focused
    });
    focus.Focus();
    chain += focus.Shortcut(ModCtrl, platform::KeyLetter('B'));
    outsider += Box(c).Key("o").Shortcut(ModCtrl, platform::KeyLetter('B'));
    outsider += Box(c).Key("p").Shortcut(ModCtrl, platform::KeyLetter('D'));
    for (int i = 0; i < 2; ++i) {
      if (Box(c).Key(int64_t(10 + i)).OverlayShortcut(ModCtrl, platform::KeyLetter('D'))) overlays.push_back(i);
    }
  });
  t->Frame();
  t->Send(keyDown(platform::KeyLetter('B'), ModCtrl));
  EXPECT_EQ(chain, 1);
  EXPECT_EQ(window, 0);
  t->Send(keyDown(platform::KeyLetter('D'), ModCtrl));
  EXPECT_EQ(overlays, std::vector<int>{1});  // built last
  t->Send(keyDown(platform::KeyLetter('C'), ModCtrl));        // a child of the focused element is outside the chain
  EXPECT_EQ(outsider + chain, 1);
}

TEST(Shortcut, UnusedEscapeTellsTheHostOnce) {
  bool registered = false;
  int taken = 0;
  auto t = tester([&](Context& c) { taken += registered && c.Shortcut(0, Key::Escape); });
  t->Frame();
  t->Send(keyDown(Key::Escape));
  EXPECT_EQ(t->Host().escapes, 1);
  t->Send(keyDown(Key::Escape, ModCtrl));  // with a modifier: not the host's
  EXPECT_EQ(t->Host().escapes, 1);
  registered = true;
  t->Frame();
  t->Send(keyDown(Key::Escape));
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(t->Host().escapes, 1);
}

TEST(Shortcut, OverlayRegistrationsDoNotClaimFromAHandler) {
  std::vector<Key> heard;
  auto t = tester([&](Context& c) {
    Element f = Box(c).Focusable().HandleInput([&](const InputEvent& ev) {
      if (ev.Kind == InputKeyDown) heard.push_back(ev.Key);
      return true;
    });
    f.Focus();
    Box(c).OverlayShortcut(ModCtrl, platform::KeyLetter('E'));
    f.Shortcut(ModCtrl, platform::KeyLetter('G'));
  });
  t->Frame();
  t->Send(keyDown(platform::KeyLetter('E'), ModCtrl));
  t->Send(keyDown(platform::KeyLetter('G'), ModCtrl));  // the focused element's own chord is claimed
  EXPECT_EQ(heard, (std::vector<Key>{platform::KeyLetter('E')}));
}

}  // namespace
}  // namespace vexo::ui
