/*
 * Runs Watch over a fake driver and checks the order of commands, their replies, the notices and
 * the shutdown. The test and FakeDriver share a FakeState: the test puts notices or an error in,
 * and reads back which commands ran. Received collects what the callback gets on the driver thread
 * and lets the test wait for a number of notices.
 */
#include "vexo/internal/watchdriver/watchdriver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vexo::watchdriver {
namespace {

using platform::FileWatchNotice;
using platform::FileWatchTarget;

// A driver that waits for Wake or for notices the test pushes, and records what it ran.
struct FakeState {
  // Guards all the fields below, which the test and the driver thread both touch.
  std::mutex mu;
  std::condition_variable cv;
  // Stays set until a Wait consumes it, so a Wake that comes before the Wait is not lost.
  bool woken = false;
  std::deque<FileWatchNotice> pending;
  std::optional<base::Error> waitErr;
  std::vector<std::string> ran;
  bool closed = false;
};

class FakeDriver final : public Driver {
 public:
  explicit FakeDriver(std::shared_ptr<FakeState> s) : s_(std::move(s)) {}
  base::Result<> Add(const FileWatchTarget& t) override {
    std::lock_guard lock(s_->mu);
    s_->ran.push_back(fmt::format("add {}", t.ID));
    if (t.Path == "bad") return base::Fail(base::NewError("no such folder"));
    return {};
  }
  void Close() override {
    std::lock_guard lock(s_->mu);
    s_->closed = true;
  }
  void Remove(uint64_t id) override {
    std::lock_guard lock(s_->mu);
    s_->ran.push_back(fmt::format("remove {}", id));
  }
  base::Result<> Wait(std::vector<FileWatchNotice>& out) override {
    std::unique_lock lock(s_->mu);
    s_->cv.wait(lock, [&] { return s_->woken || !s_->pending.empty() || s_->waitErr; });
    // Several Wakes may collapse into one return; that is enough, since Watch takes its whole
    // queue each round.
    s_->woken = false;
    // Filled before the error is looked at, so notices pushed together with an error still come
    // out.
    out.assign(s_->pending.begin(), s_->pending.end());
    s_->pending.clear();
    if (s_->waitErr) return base::Fail(*s_->waitErr);
    return {};
  }
  void Wake() override {
    {
      std::lock_guard lock(s_->mu);
      s_->woken = true;
    }
    s_->cv.notify_all();
  }

 private:
  std::shared_ptr<FakeState> s_;
};

struct Received {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<FileWatchNotice> notices;
  // The callback keeps a pointer to this object, so it must outlive the watch. The tests declare
  // it first, and the watch is then destroyed, and its thread joined, before it.
  Notify fn() {
    return [this](const FileWatchNotice& n) {
      {
        std::lock_guard lock(mu);
        notices.push_back(n);
      }
      cv.notify_all();
    };
  }
  // Gives up after 20 seconds, so a missing notice fails the test instead of hanging it.
  bool waitFor(size_t count) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return notices.size() >= count; });
  }
};

TEST(Watch, AddIsAnsweredWithoutAnyNotice) {
  auto s = std::make_shared<FakeState>();
  Received got;
  auto w = New(std::make_unique<FakeDriver>(s), got.fn());
  // Nothing is pending in the fake, so this returns only because Wake ends the blocked Wait.
  EXPECT_TRUE(w->Add({.ID = 1, .Path = "dir"}));
  auto err = w->Add({.ID = 2, .Path = "bad"});
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message(), "no such folder");
  w->Remove(1);
  // Add blocks until it is answered and commands run in queue order, so its return proves that the
  // removal ran.
  EXPECT_TRUE(w->Add({.ID = 3, .Path = "dir"}));  // runs after the queued removal
  w->Close();
  std::lock_guard lock(s->mu);
  EXPECT_EQ(s->ran, (std::vector<std::string>{"add 1", "add 2", "remove 1", "add 3"}));
  EXPECT_TRUE(s->closed);
}

TEST(Watch, AfterCloseAddFailsAndRemoveDoesNothing) {
  auto s = std::make_shared<FakeState>();
  Received got;
  auto w = New(std::make_unique<FakeDriver>(s), got.fn());
  w->Close();
  w->Close();  // a second Close returns too
  auto err = w->Add({.ID = 1});
  ASSERT_FALSE(err);
  EXPECT_TRUE(base::Is(err.error(), ErrClosed()));
  w->Remove(1);
  std::lock_guard lock(s->mu);
  EXPECT_TRUE(s->ran.empty());
}

TEST(Watch, CloseWhileAddsWaitNeverHangs) {
  // Repeated because the threads interleave differently: an Add may be answered, queued and then
  // dropped, or refused at once. It must return in each case.
  for (int round = 0; round < 50; ++round) {
    auto s = std::make_shared<FakeState>();
    Received got;
    auto w = New(std::make_unique<FakeDriver>(s), got.fn());
    std::vector<std::thread> adders;
    std::atomic<int> answered = 0;
    for (int i = 0; i < 4; ++i) {
      adders.emplace_back([&, i] {
        auto r = w->Add({.ID = uint64_t(i + 1)});
        // The fake fails only the path "bad", so ErrClosed is the one error allowed here.
        if (r || base::Is(r.error(), ErrClosed())) ++answered;
      });
    }
    w->Close();
    for (auto& t : adders) t.join();
    EXPECT_EQ(answered, 4);
  }
}

TEST(Watch, NoticesArriveInOrderAndAWaitErrorEndsTheWatchWithOneNotice) {
  auto s = std::make_shared<FakeState>();
  Received got;
  auto w = New(std::make_unique<FakeDriver>(s), got.fn());
  {
    std::lock_guard lock(s->mu);
    s->pending.push_back({.Target = 1, .Kind = 2, .Name = "a"});
    s->pending.push_back({.Target = 1, .Kind = 3, .Name = "b"});
  }
  // Signals the fake directly, without Wake, so the pending notices alone must end the Wait.
  s->cv.notify_all();
  ASSERT_TRUE(got.waitFor(2));
  {
    std::lock_guard lock(s->mu);
    s->pending.push_back({.Target = 2, .Kind = 1, .Name = "c"});
    // Set under the same lock as the notice "c", so one Wait returns both. The fourth notice
    // awaited below is the one run makes from this error.
    s->waitErr = base::NewError("port failed");
  }
  s->cv.notify_all();
  ASSERT_TRUE(got.waitFor(4));
  w->Close();  // returns: the thread has ended
  std::lock_guard lock(got.mu);
  ASSERT_EQ(got.notices.size(), 4u);
  EXPECT_EQ(got.notices[0].Name, "a");
  EXPECT_EQ(got.notices[1].Name, "b");
  EXPECT_EQ(got.notices[2].Name, "c");
  const auto& last = got.notices[3];
  // run sets only Err in its last notice; Target and Kind keep their zero defaults.
  EXPECT_EQ(last.Target, 0u);
  EXPECT_EQ(last.Kind, 0);
  ASSERT_TRUE(last.Err);
  EXPECT_EQ(last.Err->Message(), "port failed");
  EXPECT_TRUE(base::Is(w->Add({.ID = 9}).error(), ErrClosed()));
}

}  // namespace
}  // namespace vexo::watchdriver
