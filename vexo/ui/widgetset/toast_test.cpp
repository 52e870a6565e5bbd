// Toasts on the injected clock: timeouts, replacement, the three newest, pausing and actions.
#include <gtest/gtest.h>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;
using namespace std::chrono_literals;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;
using testing::tester;

SurfaceEvent makeEvent(K kind, float x = 0, float y = 0) {
  SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Clicks = 1;
  return ev;
}

// Depth first: a node is added before its own children are searched and before its next sibling.
// The search goes on below a match, so a status element nested in another counts as well.
void collect(node* n, std::vector<node*>& out) {
  for (; n != nullptr; n = n->next) {
    if (n->role == RoleStatus) out.push_back(n);
    collect(n->first, out);
  }
}

// The toasts of the last pass, oldest first.
std::vector<node*> shown(Tester& t) {
  std::vector<node*> out;
  // The nodes are those of the last pass, so the tests call this again after each frame. Without
  // an overlay the list is empty.
  if (node* o = t.runtime().c.overlay) collect(o->first, out);
  return out;
}

Rect stateBoxOf(node* n) { return n->st ? Rect{n->st->x, n->st->y, n->st->w, n->st->h} : Rect{}; }

// Follows first children only, so the title must lie on that path; otherwise the result is an
// empty string.
std::string titleOf(node* toast) {
  node* n = toast->first;
  while (n && n->kind != kindText) n = n->first;
  return n ? n->text : "";
}

// A view that runs the queued calls once each, in the next pass.
struct script {
  std::vector<std::function<void(Context&)>> calls;
  void operator()(Context& c) {
    // The queue is emptied before anything runs, so a call that queues another leaves it for the
    // next pass and does not change the vector being walked.
    auto now = std::move(calls);
    calls.clear();
    for (auto& f : now) f(c);
  }
};

TEST(Toast, TimeoutsAndReplacementRestartsTheClock) {
  script s;
  std::vector<std::string> closed;
  auto t = tester([&](Context& c) { s(c); });
  s.calls.push_back([&](Context& c) {
    c.Toast("Saved");
    // A negative timeout means no timeout: this toast is still there after the hour at the end.
    c.AddToast({.Title = "forever", .Timeout = -1ns});
    c.ToastAction("Moved", "Undo", [] {});
    c.AddToast({.Title = "short", .Timeout = 1s, .OnClose = [&] { closed.push_back("short"); }});
  });
  t->Frame();
  ASSERT_EQ(shown(*t).size(), 3u);  // the three newest
  t->Advance(1s);
  EXPECT_EQ(closed, std::vector<std::string>{"short"});
  t->Advance(2s);
  s.calls.push_back([](Context& c) { c.Toast("Saved"); });  // again: its time starts anew
  t->Frame();
  // Six seconds in all but three since the repeat. Without a fresh start the four-second toast
  // would be gone by now.
  t->Advance(3s);
  auto titles = [&] {
    std::vector<std::string> out;
    for (node* n : shown(*t)) out.push_back(titleOf(n));
    return out;
  };
  // "Saved" stays ahead of "forever" although it was repeated later: a replacement keeps its place
  // in the order.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Saved", "forever", "Moved"}));
  t->Advance(1s);  // 4 s after the repeat
  EXPECT_EQ(titles(), (std::vector<std::string>{"forever", "Moved"}));
  t->Advance(2s);  // 8 s for the action toast
  EXPECT_EQ(titles(), (std::vector<std::string>{"forever"}));
  t->Advance(1h);
  EXPECT_EQ(titles(), (std::vector<std::string>{"forever"}));
}

TEST(Toast, MadeUpIDsCountEveryToast) {
  std::vector<std::string> ids;
  bool once = true;
  auto t = tester([&](Context& c) {
    // The builder runs for every pass, so without this guard a later pass would add the toasts
    // again and append more IDs.
    if (!once) return;
    once = false;
    ids.push_back(c.AddToast({.Title = "a"}));
    ids.push_back(c.AddToast({.ID = "b", .Title = "b"}));
    ids.push_back(c.AddToast({.Title = "c"}));
  });
  t->Frame();
  // The toast with its own ID uses up number 2, so the next made-up one is 3.
  EXPECT_EQ(ids, (std::vector<std::string>{"toast-1", "b", "toast-3"}));
}

TEST(Toast, HoverAndABackgroundWindowStopTheClock) {
  script s;
  auto t = tester([&](Context& c) { s(c); });
  s.calls.push_back([](Context& c) { c.Toast("Saved"); });
  t->Frame();
  // Leaves 0.1 s of the four seconds, which the rest of the test must find unspent after each
  // pause.
  t->Advance(3900ms);
  ASSERT_EQ(shown(*t).size(), 1u);
  Rect box = stateBoxOf(shown(*t)[0]);
  t->Send(makeEvent(K::PointerMove, box.X + 2, box.Y + 2));
  EXPECT_EQ(shown(*t)[0]->opacity, 1);
  t->Advance(10s);
  ASSERT_EQ(shown(*t).size(), 1u);
  t->Send(makeEvent(K::PointerMove, 1, 1));  // leave: 0.1 s left, halfway through the fade
  ASSERT_EQ(shown(*t).size(), 1u);
  EXPECT_FLOAT_EQ(shown(*t)[0]->opacity, 0.5f);
  t->Send(makeEvent(K::FocusOut));
  t->Advance(1min);
  EXPECT_EQ(shown(*t).size(), 1u);
  t->Send(makeEvent(K::FocusIn));
  t->Frame();  // the clock runs again from the next build
  // Exactly the 0.1 s that was left: had leaving or refocusing refilled the time, the toast would
  // still be here.
  t->Advance(100ms);
  EXPECT_EQ(shown(*t).size(), 0u);
}

TEST(Toast, ActionRunsThenCloses) {
  script s;
  std::vector<std::string> order;
  auto t = tester([&](Context& c) { s(c); });
  s.calls.push_back([&](Context& c) {
    c.AddToast({.Title = "Moved",
                .Action = "Undo",
                .OnAction = [&] { order.push_back("action"); },
                .OnClose = [&] { order.push_back("close"); }});
  });
  t->Frame();
  t->Advance(300ms);  // faded in
  ASSERT_EQ(shown(*t).size(), 1u);
  node* button = shown(*t)[0]->last;
  // The box is copied before the click, whose frames replace the nodes.
  Rect b = stateBoxOf(button);
  t->Click(b.X + b.W / 2, b.Y + b.H / 2);
  EXPECT_EQ(order, (std::vector<std::string>{"action", "close"}));
  EXPECT_EQ(shown(*t).size(), 0u);
}

TEST(Toast, CloseWithAnEmptyIDClosesAll) {
  script s;
  int closes = 0;
  auto t = tester([&](Context& c) { s(c); });
  s.calls.push_back([&](Context& c) {
    c.AddToast({.Title = "a", .OnClose = [&] { ++closes; }});
    c.AddToast({.Title = "b", .OnClose = [&] { ++closes; }});
  });
  t->Frame();
  s.calls.push_back([](Context& c) { c.CloseToast(""); });
  t->Frame();
  // Each toast reports its close once, also when one call closes both.
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(shown(*t).size(), 0u);
}

}  // namespace
}  // namespace vexo::ui
