#include "vexo/watch/show_test.h"
#include "vexo/watch/watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "vexo/base/file.h"
#include "vexo/internal/watchdriver/watchdriver.h"
#include "vexo/loop/loop.h"
#include "vexo/watch/internal.h"

namespace vexo::watch {
namespace {

using namespace std::chrono_literals;

base::CancelScope soon() { return base::CancelScope(base::Deadline::After(base::SystemClock(), 30s)); }

void put(const std::string& p, std::string_view bytes) {
  FILE* f = std::fopen(p.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

using testing::show;

class Watching : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = base::MkdirTemp("", "watch").value(); }
  void TearDown() override {
    for (auto& w : watchers_) w->Close();
    for (auto& w : watchers_) w->WaitDone();
    (void)base::RemoveAll(dir_);
  }
  std::shared_ptr<FileWatcher> watch(const std::string& p, FileWatchOptions o = {}) {
    if (o.Debounce == 0ns) o.Debounce = 10ms;
    auto w = WatchFiles(base::CancelScope(), p, o);
    EXPECT_TRUE(w) << w.error().Message();
    if (!w) return nullptr;
    watchers_.push_back(*w);
    return *w;
  }
  std::string path(std::string_view n) const { return base::JoinPath(dir_, n); }

  std::string dir_;
  std::vector<std::shared_ptr<FileWatcher>> watchers_;
};

TEST_F(Watching, RefusesBadRequests) {
  FileWatchOptions negative;
  negative.MaxEntries = -1;
  struct {
    std::string path;
    FileWatchOptions opts;
    std::string want;
  } cases[] = {
      {"", {}, "vexo: empty watch path"},
      {dir_, negative, "vexo: negative watch limit"},
  };
  for (const auto& c : cases) {
    auto w = WatchFiles(base::CancelScope(), c.path, c.opts);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().Message(), c.want);
  }
  auto missing = WatchFiles(base::CancelScope(), path("nowhere"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist)) << missing.error().Message();

  SetNewFileWatch([](auto) -> base::Result<std::shared_ptr<platform::FileWatch>> {
    return base::Fail(base::NewError("no watches here"));
  });
  auto refused = WatchFiles(base::CancelScope(), dir_);
  SetNewFileWatch(nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "vexo: watch: no watches here");

  base::CancelScope ended;
  ended.Cancel();
  EXPECT_FALSE(WatchFiles(ended, dir_));
}

TEST_F(Watching, NormalisesOptions) {
  struct {
    std::chrono::nanoseconds debounce, maxDelay;
    int64_t maxEntries;
    std::chrono::nanoseconds wantDebounce, wantMaxDelay;
    int64_t wantEntries;
  } cases[] = {
      {-1ns, 0ns, 0, 0ns, 500ms, 8192},
      {300ms, 100ms, 7, 300ms, 300ms, 7},
      {20ms, 0ns, 0, 20ms, 500ms, 8192},
  };
  for (const auto& c : cases) {
    FileWatchOptions o;
    o.Debounce = c.debounce;
    o.MaxDelay = c.maxDelay;
    o.MaxEntries = c.maxEntries;
    auto w = watch(dir_, o);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Options().Debounce, c.wantDebounce);
    EXPECT_EQ(w->Options().MaxDelay, c.wantMaxDelay);
    EXPECT_EQ(w->Options().MaxEntries, c.wantEntries);
  }
  // Defaults of zero values, before any window is armed.
  auto w = WatchFiles(base::CancelScope(), dir_).value();
  EXPECT_EQ(w->Options().Debounce, 50ms);
  w->Close();
}

TEST_F(Watching, AFileSavedThroughATemporaryIsOneWriteAndItsRemovalNamesIt) {
  put(path("doc.txt"), "one");
  auto w = watch(path("doc.txt"));
  ASSERT_TRUE(w);
  put(path("other.txt"), "not watched");
  ASSERT_TRUE(base::WriteFileAtomic(path("doc.txt"), "two"));
  auto evs = w->Next(soon());
  ASSERT_TRUE(evs) << evs.error().Message();
  EXPECT_EQ(show(*evs), R"({"op":"write","path":".","isDir":false})");

  auto id = base::IdentityOf(path("doc.txt")).value();
  ASSERT_TRUE(base::Remove(path("doc.txt")));
  auto gone = w->NextBatch(soon());
  ASSERT_TRUE(gone) << gone.error().Message();
  EXPECT_EQ(show(gone->Events), R"({"op":"remove","path":".","isDir":false})");
  ASSERT_TRUE(gone->Gone.ok);
  EXPECT_EQ(gone->Gone.id.volume, id.Volume);
  EXPECT_EQ(gone->Gone.id.index, id.Index);
}

TEST_F(Watching, WithoutRecursionOnlyTheRootIsRead) {
  ASSERT_TRUE(base::MkdirAll(path("old")));
  put(path("old/inner"), "x");
  auto w = watch(dir_);
  ASSERT_TRUE(w);
  ASSERT_TRUE(base::MkdirAll(path("d")));
  put(path("d/x"), "x");
  ASSERT_TRUE(base::Rename(path("old"), path("new")));
  std::string got;
  auto deadline = soon();
  while (got.find("\"new\"") == std::string::npos || got.find("\"d\"") == std::string::npos) {
    auto evs = w->Next(deadline);
    ASSERT_TRUE(evs) << evs.error().Message() << " after " << got;
    got += show(*evs);
  }
  EXPECT_EQ(got.find("d/x"), std::string::npos) << got;
  EXPECT_EQ(got.find("inner"), std::string::npos) << got;
  EXPECT_NE(got.find(R"({"op":"rename","path":"new","oldPath":"old","isDir":true})"),
            std::string::npos)
      << got;
}

TEST_F(Watching, IgnoredFoldersAreNeitherEnteredNorReported) {
  FileWatchOptions o;
  o.Recursive = true;
  o.Ignore = [](std::string_view p, bool) { return p == "skip" || p == "junk.tmp"; };
  ASSERT_TRUE(base::MkdirAll(path("skip")));
  auto w = watch(dir_, o);
  ASSERT_TRUE(w);
  put(path("skip/x"), "x");
  put(path("junk.tmp"), "x");
  put(path("keep"), "x");
  std::string got;
  auto deadline = soon();
  while (got.find("keep") == std::string::npos) {
    auto evs = w->Next(deadline);
    ASSERT_TRUE(evs) << evs.error().Message();
    got += show(*evs);
  }
  EXPECT_EQ(got, R"({"op":"create","path":"keep","isDir":false})");
}

TEST_F(Watching, WaitsEndByCloseOrByTheirOwnContext) {
  auto w = watch(dir_);
  ASSERT_TRUE(w);
  base::CancelScope mine;
  std::thread canceller([&] { mine.Cancel(); });
  auto cancelled = w->Next(mine);
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(base::Is(cancelled.error(), base::ErrCanceled));
  put(path("after"), "x");  // the watcher goes on
  auto evs = w->Next(soon());
  ASSERT_TRUE(evs) << evs.error().Message();
  EXPECT_EQ(show(*evs), R"({"op":"create","path":"after","isDir":false})");

  std::thread closer([&] { w->Close(); });
  auto closed = w->Next(soon());
  closer.join();
  ASSERT_FALSE(closed);
  EXPECT_TRUE(base::Is(closed.error(), ErrEOF()));
  w->WaitDone();
  EXPECT_TRUE(w->Done());
  EXPECT_FALSE(w->Err());
  EXPECT_TRUE(base::Is(w->Next(soon()).error(), ErrEOF()));
}

// A native watch whose registration of one folder finds it already gone: the folder is
// removed just before the system is asked to watch it.
class vanishingWatch final : public platform::FileWatch {
 public:
  vanishingWatch(std::shared_ptr<platform::FileWatch> real, std::string folder)
      : real_(std::move(real)), folder_(std::move(folder)) {}
  base::Result<> Add(const platform::FileWatchTarget& t) override {
    if (t.Path == folder_) {
      ++vanished;
      EXPECT_TRUE(base::RemoveAll(folder_));
    }
    return real_->Add(t);
  }
  void Close() override { real_->Close(); }
  void Remove(uint64_t id) override { real_->Remove(id); }
  int vanished = 0;

 private:
  std::shared_ptr<platform::FileWatch> real_;
  std::string folder_;
};

// A folder removed between its listing and its watch is a race that the next listing settles,
// not the end of the watch.
TEST_F(Watching, AFolderThatVanishesBeforeItsWatchDoesNotEndTheWatch) {
  if (watchdriver::Traits().subtreeTargets) GTEST_SKIP() << "one watch covers the whole tree";
  ASSERT_TRUE(base::MkdirAll(path("sub/deeper")));
  std::shared_ptr<vanishingWatch> fake;
  SetNewFileWatch([&](auto notify) -> base::Result<std::shared_ptr<platform::FileWatch>> {
    fake = std::make_shared<vanishingWatch>(TRY(watchdriver::NewNative(notify)), path("sub"));
    return fake;
  });
  auto w = watch(dir_, {.Recursive = true});
  SetNewFileWatch(nullptr);
  ASSERT_TRUE(w);
  ASSERT_EQ(fake->vanished, 1);
  put(path("after.txt"), "x");
  auto evs = w->Next(soon());
  ASSERT_TRUE(evs) << evs.error().Message();
  EXPECT_NE(show(*evs).find(R"("path":"after.txt")"), std::string::npos) << show(*evs);
  EXPECT_FALSE(w->Done());
}

// A native watch that passes everything to the real one and keeps what the test needs to
// hand in notices of its own: the callback and the targets.
class tappedWatch final : public platform::FileWatch {
 public:
  explicit tappedWatch(std::shared_ptr<platform::FileWatch> real) : real_(std::move(real)) {}
  base::Result<> Add(const platform::FileWatchTarget& t) override {
    {
      std::lock_guard lock(mu_);
      ids_[t.Path] = t.ID;
    }
    return real_->Add(t);
  }
  void Close() override { real_->Close(); }
  void Remove(uint64_t id) override { real_->Remove(id); }
  uint64_t idOf(const std::string& path) {
    std::lock_guard lock(mu_);
    return ids_[path];
  }
  std::function<void(const platform::FileWatchNotice&)> notify;

 private:
  std::shared_ptr<platform::FileWatch> real_;
  std::mutex mu_;
  std::map<std::string, uint64_t> ids_;
};

// A trap in the tree: once, right after a look of the kind armed at a relative path (its
// status, or the listing of the folder), the tree is changed.
struct trap {
  enum class At { Nothing, Status, Listing };
  void arm(At at, std::string name, std::function<void()> change) {
    std::lock_guard lock(mu_);
    at_ = at, name_ = std::move(name), change_ = std::move(change);
  }
  void spring(At at, const std::string& name) {
    std::lock_guard lock(mu_);
    if (at != at_ || name != name_) return;
    at_ = At::Nothing;
    change_();
    ++sprung_;
  }
  int sprung() {
    std::lock_guard lock(mu_);
    return sprung_;
  }

 private:
  std::mutex mu_;
  int sprung_ = 0;
  At at_ = At::Nothing;
  std::string name_;
  std::function<void()> change_;
};

// A watch root, or a folder below it, whose looks go past a trap.
class trappedRooted final : public detail::Rooted {
 public:
  trappedRooted(std::unique_ptr<detail::Rooted> real, std::string rel, std::shared_ptr<trap> t)
      : real_(std::move(real)), rel_(std::move(rel)), trap_(std::move(t)) {}
  base::Result<std::unique_ptr<detail::Rooted>> OpenDir(std::string_view rel) const override {
    auto d = TRY(real_->OpenDir(rel));
    return std::unique_ptr<detail::Rooted>(new trappedRooted(std::move(d), below(rel), trap_));
  }
  base::Result<detail::FileStat> Lstat(std::string_view rel) const override {
    auto s = real_->Lstat(rel);
    trap_->spring(trap::At::Status, below(rel));
    return s;
  }
  base::Result<std::unique_ptr<detail::Lister>> List() const override {
    trap_->spring(trap::At::Listing, rel_);
    return real_->List();
  }

 private:
  // The relative path of rel below this folder, "/"-separated.
  std::string below(std::string_view rel) const {
    std::string r(rel);
    std::replace(r.begin(), r.end(), '\\', '/');
    return detail::slashJoin(rel_, r);
  }
  std::unique_ptr<detail::Rooted> real_;
  std::string rel_;
  std::shared_ptr<trap> trap_;
};

// Starts a watch of root with the real native watch tapped and every look past a trap.
struct trapped {
  std::shared_ptr<FileWatcher> start(const std::function<std::shared_ptr<FileWatcher>()>& make) {
    SetNewFileWatch([this](auto n) -> base::Result<std::shared_ptr<platform::FileWatch>> {
      tap = std::make_shared<tappedWatch>(TRY(watchdriver::NewNative(n)));
      tap->notify = n;
      return tap;
    });
    detail::setRootWrapperForTest([t = snare](std::unique_ptr<detail::Rooted> r) {
      return std::unique_ptr<detail::Rooted>(new trappedRooted(std::move(r), ".", t));
    });
    auto w = make();
    SetNewFileWatch(nullptr);
    detail::setRootWrapperForTest(nullptr);
    return w;
  }
  std::shared_ptr<tappedWatch> tap;
  std::shared_ptr<trap> snare = std::make_shared<trap>();
};

// A file whose watch was lost (as when another name of it moves away) is looked at again, and
// leaves between that look and its new watch: it is reported removed and the watch goes on,
// whether its folder or the file itself is watched.
TEST_F(Watching, AFileThatLeavesBetweenItsStatusAndItsWatchIsReportedRemoved) {
  if (!watchdriver::Traits().fileTargets) GTEST_SKIP() << "files get no watch of their own here";
  struct Case {
    std::string watched, rel, removed, created;
  };
  const Case cases[] = {
      {"w/f", ".", R"({"op":"remove","path":".","isDir":false})",
       R"({"op":"create","path":".","isDir":false})"},
      {"w", "f", R"({"op":"remove","path":"f","isDir":false})",
       R"({"op":"create","path":"f","isDir":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.watched);
    ASSERT_TRUE(base::MkdirAll(path("w")));
    put(path("w/f"), "x");
    trapped tr;
    auto w = tr.start([&] { return watch(path(c.watched)); });
    ASSERT_TRUE(w);
    uint64_t f = tr.tap->idOf(detail::osJoin(w->Root(), c.rel));
    ASSERT_NE(f, 0u);
    tr.snare->arm(trap::At::Status, "f",
                  [&] { EXPECT_TRUE(base::Rename(path("w/f"), path("away"))); });
    tr.tap->notify({.Target = f, .Kind = 6});
    auto evs = w->Next(soon());
    ASSERT_TRUE(evs) << evs.error().Message();
    EXPECT_EQ(show(*evs), c.removed);
    EXPECT_EQ(tr.snare->sprung(), 1);
    put(path("w/f"), "x");
    evs = w->Next(soon());
    ASSERT_TRUE(evs) << evs.error().Message();
    EXPECT_EQ(show(*evs), c.created);
    w->Close();
    ASSERT_TRUE(base::RemoveAll(path("w")));
    ASSERT_TRUE(base::RemoveAll(path("away")));
  }
}

// A folder that arrives and leaves again between its opening and its listing is not there: the
// watch goes on, and what it reports up to a file made after the folder left ends with the
// folder absent.
TEST_F(Watching, AFolderThatLeavesBeforeItsListingIsNotThere) {
  ASSERT_TRUE(base::MkdirAll(path("w")));
  ASSERT_TRUE(base::MkdirAll(path("stage/sub")));
  put(path("stage/sub/x"), "x");
  trapped tr;
  auto w = tr.start([&] { return watch(path("w"), {.Recursive = true}); });
  ASSERT_TRUE(w);
  tr.snare->arm(trap::At::Listing, "sub", [&] {
    EXPECT_TRUE(base::Rename(path("w/sub"), path("away")));
    put(path("w/after"), "x");
  });
  ASSERT_TRUE(base::Rename(path("stage/sub"), path("w/sub")));
  std::set<std::string> there;
  for (bool after = false; !after;) {
    auto evs = w->Next(soon());
    ASSERT_TRUE(evs) << evs.error().Message();
    for (const auto& e : *evs) {
      if (e.Op == FileOp::Create) there.insert(e.Path);
      if (e.Op == FileOp::Remove) {
        std::erase_if(there, [&](const std::string& p) {
          return p == e.Path || p.starts_with(e.Path + "/");
        });
      }
      if (e.Path == "after") after = true;
    }
  }
  EXPECT_EQ(tr.snare->sprung(), 1);
  there.erase("after");
  EXPECT_TRUE(there.empty()) << *there.begin();
  EXPECT_FALSE(w->Done());
}

// A native watch that only records its targets; the test hands in the notices itself.
class recordingWatch final : public platform::FileWatch {
 public:
  base::Result<> Add(const platform::FileWatchTarget& t) override {
    std::lock_guard lock(mu);
    targets.push_back(t);
    return {};
  }
  void Close() override {}
  void Remove(uint64_t) override {}
  std::mutex mu;
  std::vector<platform::FileWatchTarget> targets;
};

// A watcher whose native side only records its targets: the test hands in the notices through
// notify, for the root's own target (its parent's watch notices the root's removal).
struct byHand {
  std::shared_ptr<FileWatcher> start(const std::function<std::shared_ptr<FileWatcher>()>& make) {
    SetNewFileWatch([this](auto n) -> base::Result<std::shared_ptr<platform::FileWatch>> {
      notify = n;
      return fake;
    });
    auto w = make();
    SetNewFileWatch(nullptr);
    if (!w) return nullptr;
    for (const auto& t : fake->targets)
      if (t.Path == w->Root()) root = t.ID;
    return w;
  }
  std::shared_ptr<recordingWatch> fake = std::make_shared<recordingWatch>();
  std::function<void(const platform::FileWatchNotice&)> notify;
  std::optional<uint64_t> root;
};

// The system clock behind a gate: while the gate is shut, Now blocks, which holds the watcher's
// loop still at its next arming so that notices pile up behind it.
class gateClock final : public base::Clock {
 public:
  Time Now() const override {
    std::unique_lock lock(mu_);
    if (shut_) {
      ++held_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return !shut_; });
    }
    return base::SystemClock().Now();
  }
  std::chrono::system_clock::time_point WallNow() const override {
    return base::SystemClock().WallNow();
  }
  base::Timer AfterFunc(Duration d, std::function<void()> fn) override {
    return base::SystemClock().AfterFunc(d, std::move(fn));
  }
  void shut() {
    std::lock_guard lock(mu_);
    shut_ = true;
  }
  // Waits until a caller is held at the gate.
  void awaitHeld() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return held_ > 0; });
  }
  void open() {
    std::lock_guard lock(mu_);
    shut_ = false;
    cv_.notify_all();
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool shut_ = false;
  mutable int held_ = 0;
};

// Notices beyond the 4,096 the loop holds are spilled and still reported; beyond the entry
// limit the spill is dropped and a full rescan finds every change instead.
TEST_F(Watching, NoticesBeyondTheQueueAreSpilledOrForceARescan) {
#ifdef _WIN32
  GTEST_SKIP() << "the loop is the same everywhere; thousands of files take a minute under Wine";
#endif
  constexpr int kFiles = 4300;
  // Room for every file's stat and write, so that only the spill or its overflow can lose one.
  constexpr int64_t kLimit = 10000;
  for (bool overflow : {false, true}) {
    SCOPED_TRACE(overflow);
    std::string root = path(overflow ? "overflow" : "spill");
    ASSERT_TRUE(base::MkdirAll(root));
    std::set<std::string> want;
    for (int i = 0; i < kFiles; ++i) {
      std::string name = fmt::format("f{:04}", i);
      put(base::JoinPath(root, name), "x");
      want.insert(name);
    }
    gateClock gate;
    byHand hand;
    auto w = hand.start([&] { return watch(root, {.MaxEntries = kLimit, .Clock = &gate}); });
    ASSERT_TRUE(w);
    ASSERT_TRUE(hand.root);
    uint64_t id = *hand.root;
    auto& notify = hand.notify;
    // Each write is known only by its own notice.
    for (const auto& name : want) put(base::JoinPath(root, name), "y");
    auto written = [&](int i) {
      notify({.Target = id, .Kind = 1, .Name = fmt::format("f{:04}", i)});
    };
    gate.shut();
    written(0);
    gate.awaitHeld();
    // The loop is held: 4,096 notices fill its queue, the rest go to the spill.
    for (int i = 1; i < kFiles; ++i) written(i);
    if (overflow) {
      for (int64_t i = 0; i <= kLimit; ++i) written(int(i % kFiles));
    }
    gate.open();
    std::set<std::string> seen;
    while (seen.size() < want.size()) {
      auto evs = w->Next(soon());
      ASSERT_TRUE(evs) << evs.error().Message() << " after " << seen.size();
      for (const auto& e : *evs) {
        EXPECT_EQ(e.Op, FileOp::Write) << WriteFileEvent(e);
        seen.insert(e.Path);
      }
    }
    EXPECT_EQ(seen, want);
  }
}

// A fake clock that tells when the watcher's loop sets its batch timer, and for how long.
class armClock final : public base::Clock {
 public:
  Time Now() const override { return fake.Now(); }
  std::chrono::system_clock::time_point WallNow() const override { return fake.WallNow(); }
  base::Timer AfterFunc(Duration d, std::function<void()> fn) override {
    auto t = fake.AfterFunc(d, std::move(fn));
    {
      std::lock_guard lock(mu_);
      delays_.push_back(d);
    }
    cv_.notify_all();
    return t;
  }
  // The delay of the nth timer (from 1) once the loop has set it; none after 30 s without.
  std::optional<Duration> arm(size_t n) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 30s, [&] { return delays_.size() >= n; })) return std::nullopt;
    return delays_[n - 1];
  }
  base::FakeClock fake;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Duration> delays_;
};

// A batch waits for its notices to be quiet for the debounce time, but never longer than the
// maximum delay after the first notice of its window; the next window starts afresh.
TEST_F(Watching, BatchesWaitForQuietUpToTheMaximumDelay) {
  armClock clock;
  byHand hand;
  auto w = hand.start(
      [&] { return watch(dir_, {.Debounce = 50ms, .MaxDelay = 200ms, .Clock = &clock}); });
  ASSERT_TRUE(w);
  ASSERT_TRUE(hand.root);
  uint64_t id = *hand.root;
  auto& notify = hand.notify;
  size_t arms = 0;
  auto written = [&](const std::string& name) -> std::optional<base::Clock::Duration> {
    put(path(name), "x");
    notify({.Target = id, .Kind = 1, .Name = name});
    return clock.arm(++arms);
  };

  // A notice every 40 ms keeps the window open until its 200 ms are up.
  using D = base::Clock::Duration;
  EXPECT_EQ(written("a"), D(50ms));
  for (D wantDelay : {D(50ms), D(50ms), D(50ms), D(40ms)}) {
    clock.fake.Advance(40ms);
    EXPECT_EQ(clock.fake.Pending(), 1u) << "a batch timer fired early";
    EXPECT_EQ(written("a"), wantDelay);
  }
  // At 160 ms: 40 ms are left of the window.
  clock.fake.Advance(39ms);
  EXPECT_EQ(clock.fake.Pending(), 1u);
  clock.fake.Advance(1ms);
  auto evs = w->Next(soon());
  ASSERT_TRUE(evs) << evs.error().Message();
  EXPECT_EQ(show(*evs), R"({"op":"create","path":"a","isDir":false})");

  // Quiet after one notice: the batch comes after the debounce time, not before.
  EXPECT_EQ(written("b"), D(50ms));
  clock.fake.Advance(49ms);
  EXPECT_EQ(clock.fake.Pending(), 1u);
  clock.fake.Advance(1ms);
  evs = w->Next(soon());
  ASSERT_TRUE(evs) << evs.error().Message();
  EXPECT_EQ(show(*evs), R"({"op":"create","path":"b","isDir":false})");
}

TEST_F(Watching, TheRootsRemovalIsReportedThenTheEnd) {
  if (!watchdriver::Traits().lostTargets) GTEST_SKIP() << "a watched folder stays until released here";
  ASSERT_TRUE(base::MkdirAll(path("root")));
  auto w = watch(path("root"));
  ASSERT_TRUE(w);
  ASSERT_TRUE(base::RemoveAll(path("root")));
  std::string got;
  base::Result<std::vector<FileEvent>> evs;
  auto deadline = soon();
  while ((evs = w->Next(deadline))) got += show(*evs);
  EXPECT_EQ(got, R"({"op":"remove","path":".","isDir":true})");
  EXPECT_TRUE(base::Is(evs.error(), ErrEOF())) << evs.error().Message();
  EXPECT_FALSE(w->Err());
}

// The owner's last reference ends the watch: its loop is closed and joined there, and the
// quit has nothing left to wait for.
TEST_F(Watching, DroppingTheLastReferenceEndsTheWatch) {
  auto w = WatchFiles(base::CancelScope(), dir_);
  ASSERT_TRUE(w);
  std::weak_ptr<FileWatcher> weak = *w;
  w = base::Fail(base::NewError("dropped"));
  EXPECT_TRUE(weak.expired());
  StopFileWatches();
  detail::resetFileWatchesForTest();
}

TEST_F(Watching, NothingStartsAfterTheQuitStoppedEveryWatch) {
  auto w = watch(dir_);
  ASSERT_TRUE(w);
  StopFileWatches();
  EXPECT_TRUE(w->Done());
  auto late = WatchFiles(base::CancelScope(), dir_);
  detail::resetFileWatchesForTest();
  ASSERT_FALSE(late);
  EXPECT_TRUE(base::Is(late.error(), loop::ErrStopped));
}

}  // namespace
}  // namespace vexo::watch
