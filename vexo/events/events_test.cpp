/*
 * Checks the promises a delivery makes: registration order, a snapshot fixed at the start, once
 * listeners that run a single time, and events that reach later listeners even when prevented. The
 * last test adds and removes from several threads at once.
 */
#include "vexo/events/events.h"

#include <thread>

#include <gtest/gtest.h>

namespace vexo::events {
namespace {

TEST(ListenersTest, EmptyListDeliversNothing) {
  Listeners<void()> l;
  // Zero capacity shows that an event without listeners costs no allocation.
  EXPECT_EQ(l.Snapshot().capacity(), 0u);
  Fire(l);
  EXPECT_EQ(l.Len(), 0u);
}

TEST(ListenersTest, OrderAndRemoval) {
  Listeners<void(int)> l;
  std::vector<std::string> got;
  l.Add([&](int v) { got.push_back("a" + std::to_string(v)); });
  auto removeB = l.Add([&](int v) { got.push_back("b" + std::to_string(v)); });
  l.Add([&](int v) { got.push_back("c" + std::to_string(v)); });
  Fire(l, 1);
  removeB();
  removeB();  // a second call finds nothing
  Fire(l, 2);
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));
  EXPECT_EQ(l.Len(), 2u);
  // Numbers are never given out again: removing through the old remover stays a no-op.
  l.Add([&](int) { got.push_back("d"); });
  removeB();
  EXPECT_EQ(l.Len(), 3u);
}

TEST(ListenersTest, ChangesDuringDeliveryApplyToTheNext) {
  Listeners<void()> l;
  std::vector<std::string> got;
  // Declared before Add so the listener can capture it by reference; it gets its value when Add
  // returns, before the first delivery. The snapshot holds a copy of the function, so removing the
  // entry does not destroy the one running.
  std::function<void()> removeSelf;
  removeSelf = l.Add([&] {
    got.push_back("self");
    removeSelf();
  });
  l.Add([&] {
    got.push_back("adder");
    // Once "self" has left, Len is 1, so a listener is added but not called in this delivery. The
    // second delivery adds another, which again has to wait.
    if (l.Len() < 3) l.Add([&] { got.push_back("added"); });
  });
  Fire(l);
  EXPECT_EQ(got, (std::vector<std::string>{"self", "adder"}));
  got.clear();
  Fire(l);
  EXPECT_EQ(got, (std::vector<std::string>{"adder", "added"}));
}

TEST(ListenersTest, OnceListenerLeavesWithTheFirstSnapshot) {
  Listeners<void()> l;
  int calls = 0;
  l.Add([&] { ++calls; }, true);
  auto first = l.Snapshot();
  auto second = l.Snapshot();  // an overlapping delivery does not see it again
  EXPECT_EQ(first.size(), 1u);
  EXPECT_TRUE(second.empty());
  for (auto& f : first) f();
  EXPECT_EQ(calls, 1);
}

TEST(ListenersTest, PreventedEventStillReachesEveryListener) {
  Listeners<void(QuitEvent&)> l;
  bool secondSaw = false;
  l.Add([](QuitEvent& e) { e.PreventDefault(); });
  l.Add([&](QuitEvent& e) { secondSaw = e.DefaultPrevented(); });
  QuitEvent ev;
  Fire(l, ev);
  EXPECT_TRUE(secondSaw);
  EXPECT_TRUE(ev.DefaultPrevented());
}

TEST(ListenersTest, AddAndRemoveFromManyThreads) {
  Listeners<void()> l;
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) {
    ts.emplace_back([&] {
      for (int j = 0; j < 500; ++j) {
        auto r = l.Add([] {});
        // Even values of j remove their listener again, so 250 of 500 stay per thread, 2000 in
        // total.
        if (j % 2 == 0) r();
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(l.Len(), 8u * 250u);
}

}  // namespace
}  // namespace vexo::events
