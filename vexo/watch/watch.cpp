// The file watcher's loop, the hand-over of batches and the registry of running watchers.
//
// Sections: errors and JSON; registry; WatchFiles; notices; loop; hand-over.
#include "vexo/watch/watch.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "vexo/base/file.h"
#include "vexo/base/json_writer.h"
#include "vexo/internal/watchdriver/watchdriver.h"
#include "vexo/loop/loop.h"
#include "vexo/watch/internal.h"

namespace vexo::watch {

// ---- errors and JSON ----

const base::Error& ErrEOF() {
  // One sentinel for the whole process. NextBatch() returns it when a watcher ended without an
  // error.
  static const base::Error& e = base::NewSentinel("EOF");
  return e;
}

// The keys come in a fixed order, and oldPath is left out when empty, so equal events give equal
// text.
std::string WriteFileEvent(const FileEvent& e) {
  base::json::Writer w;
  w.BeginObject();
  w.Key("op");
  w.String(e.Op.str());
  w.Key("path");
  w.String(e.Path);
  if (!e.OldPath.empty()) {
    w.Key("oldPath");
    w.String(e.OldPath);
  }
  w.Key("isDir");
  w.Bool(e.IsDir);
  w.EndObject();
  return w.Finish().value();
}

// ---- registry ----

namespace {

// Notices kept in the first queue. Past it, ordinary ones go to the spill list and errors wait.
constexpr size_t kRawRoom = 4096;

// Holds no reference: a watcher ends with its owner's last reference, never on its own loop.
struct Registry {
  std::mutex mu;
  std::condition_variable allEnded;
  std::set<FileWatcher*> running;
  bool stopped = false;
  NewFileWatchFunc factory;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// Only watchers started afterwards use the new factory; WatchFiles() copies it under the same
// lock.
void SetNewFileWatch(NewFileWatchFunc fn) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.factory = std::move(fn);
}

// Ends the running watchers and waits for their loops. It must not be called on such a loop, which
// would wait for itself. The flag is set under the lock WatchFiles() registers with, so no new
// watcher slips in after the list is taken.
void StopFileWatches() {
  auto& r = registry();
  std::vector<std::shared_ptr<FileWatcher>> all;
  {
    std::lock_guard lock(r.mu);
    r.stopped = true;
    // A watcher whose owner is dropping it is being closed by its destructor already.
    for (auto* w : r.running) {
      if (auto held = w->weak_from_this().lock()) all.push_back(std::move(held));
    }
  }
  for (auto& w : all) w->Close();
  std::unique_lock lock(r.mu);
  // The wait gives up r.mu while it sleeps; finish() needs it to take a watcher out.
  r.allEnded.wait(lock, [&] { return r.running.empty(); });
}

namespace detail {
void resetFileWatchesForTest() {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.stopped = false;
}
}  // namespace detail

// ---- WatchFiles ----

namespace {

// Makes the path absolute and resolves its links, which requires that it exists. Two common
// failures are mapped to sentinels so that callers can test for them.
base::Result<std::string> resolve(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::u8path(path), ec);
  if (!ec) p = fs::canonical(p, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) {
      return base::Fail(base::Wrap(base::ErrNotExist, "lstat {}", path));
    }
    if (ec == std::errc::permission_denied) {
      return base::Fail(base::Wrap(base::ErrPermission, "lstat {}", path));
    }
    return base::Fail(base::Errorf("lstat {}: {}", path, ec.message()));
  }
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace

FileWatcher::FileWatcher(base::CancelScope ctx, std::string root, FileWatchOptions opts)
    : clock_(opts.Clock ? opts.Clock : &base::SystemClock()),
      ctx_(std::move(ctx)),
      root_(std::move(root)),
      opts_(std::move(opts)) {}

FileWatcher::~FileWatcher() {
  // No thread exists if WatchFiles() gave up before starting one. Otherwise the loop uses this
  // object through a raw pointer and has to end first.
  if (!thread_.joinable()) return;
  Close();
  thread_.join();
}

base::Result<std::shared_ptr<FileWatcher>> WatchFiles(const base::CancelScope& ctx,
                                                      const std::string& path,
                                                      FileWatchOptions opts) {
  if (path.empty()) return base::Fail(base::NewError("vexo: empty watch path"));
  if (opts.MaxEntries < 0) return base::Fail(base::NewError("vexo: negative watch limit"));
  using namespace std::chrono_literals;
  // Zero asks for the default and a negative value for no debounce, so the zero test must come
  // first. The window can't be shorter than the debounce: with Debounce at 1 s and MaxDelay unset,
  // MaxDelay becomes 500 ms and is then raised to 1 s.
  if (opts.Debounce == 0ns) opts.Debounce = 50ms;
  if (opts.Debounce < 0ns) opts.Debounce = 0ns;
  if (opts.MaxDelay == 0ns) opts.MaxDelay = 500ms;
  if (opts.MaxDelay < opts.Debounce) opts.MaxDelay = opts.Debounce;
  if (opts.MaxEntries == 0) opts.MaxEntries = 8192;
  TRY(ctx.Err());
  std::string root = TRY(resolve(path));

  std::shared_ptr<FileWatcher> w(new FileWatcher(ctx.Child(), root, std::move(opts)));
  auto& r = registry();
  NewFileWatchFunc factory;
  {
    std::lock_guard lock(r.mu);
    // The check and the registration share one lock, so StopFileWatches() either sees this watcher
    // or turns it away.
    if (r.stopped) {
      w->ctx_.Cancel();
      return base::Fail(loop::ErrStopped);
    }
    r.running.insert(w.get());
    factory = r.factory;
  }
  // A raw pointer, since a shared one would let the watcher keep itself alive through its own
  // callback.
  auto notify = [raw = w.get()](const platform::FileWatchNotice& n) { raw->notice(n); };
  auto native = factory ? factory(notify) : watchdriver::NewNative(notify);
  if (!native) {
    {
      std::lock_guard lock(r.mu);
      r.running.erase(w.get());
    }
    w->ctx_.Cancel();
    return base::Fail(base::Wrap(native.error(), "vexo: watch"));
  }
  w->native_ = *native;
  w->engine_ = w->opts_.HintsOnly ? detail::newHints(*w) : detail::newScan(*w);

  auto started = std::make_shared<std::promise<base::Result<>>>();
  auto result = started->get_future();
  w->thread_ = std::thread([self = w.get(), started] { self->run(started); });
  // Waits until the first walk is over. Changes made after WatchFiles() returns are thus compared
  // with a complete image.
  auto s = result.get();
  if (!s) return base::Fail(s.error());
  return w;
}

// ---- notices ----

void FileWatcher::notice(const platform::FileWatchNotice& n) {
  if (ctx_.Cancelled()) return;
  // A native overflow is queued like a normal notice and does not wait for room.
  bool overflowErr = n.Err && base::Is(*n.Err, watchdriver::ErrOverflow());
  std::unique_lock lock(loopMu_);
  if (n.Err && !overflowErr) {
    // Errors are never dropped or spilled: wait for room.
    if (!base::Wait(loopCv_, lock, ctx_, [&] { return raw_.size() < kRawRoom; })) return;
    raw_.push_back(n);
    loopCv_.notify_all();
    return;
  }
  if (raw_.size() < kRawRoom) {
    raw_.push_back(n);
    loopCv_.notify_all();
    return;
  }
  {
    std::lock_guard spill(spillMu_);
    // The spill list is limited too. By default 4096 queued and 8192 spilled notices fit while the
    // loop is busy; the next one empties the spill list and asks for a full look instead.
    if (int64_t(spill_.size()) < opts_.MaxEntries) {
      spill_.push_back(n);
      spilled_ = true;
    } else {
      spill_.clear();
      overflow_ = true;
    }
  }
  loopCv_.notify_all();
}

std::vector<platform::FileWatchNotice> FileWatcher::unspill() {
  std::lock_guard lock(spillMu_);
  return std::exchange(spill_, {});
}

// ---- loop ----

void FileWatcher::arm() {
  auto now = clock_->Now();
  if (!armed_) windowStart_ = now;
  auto delay = windowStart_ + opts_.MaxDelay - now;
  if (opts_.Debounce < delay) delay = opts_.Debounce;
  uint64_t gen;
  {
    std::lock_guard lock(loopMu_);
    // A callback of the former timer may already be running. It finds another number and leaves
    // fired_ alone.
    gen = ++timerGen_;
    fired_ = false;
  }
  timer_.Stop();
  armed_ = true;
  timer_ = clock_->AfterFunc(delay, [this, gen] {
    {
      std::lock_guard lock(loopMu_);
      if (gen != timerGen_) return;
      fired_ = true;
    }
    loopCv_.notify_all();
  });
}

void FileWatcher::run(std::shared_ptr<std::promise<base::Result<>>> started) {
  std::optional<base::Error> final;
  bool keepBatch = false;
  // The order matters: the timer is silenced first, then stop() answers the readers and cancels
  // the scope, which frees a notice() waiting for room. Only then are the engine and the native
  // watcher closed, and finish() reports the end last.
  auto end = [&] {
    timer_.Stop();
    {
      std::lock_guard lock(loopMu_);
      ++timerGen_;
    }
    stop(final, !keepBatch);
    engine_->close();
    native_->Close();
    finish();
  };

  auto first = engine_->start();
  if (!first) {
    final = first.error();
    end();
    started->set_value(base::Fail(first.error()));
    return;
  }
  // Handed over before the promise is set, so that the first events are there when WatchFiles()
  // returns.
  emit(std::move(*first), {});
  started->set_value({});

  // Flush: the engine's update; false when the loop must end.
  auto flush = [&]() -> bool {
    heldBack_ = false;
    auto events = engine_->update();
    if (events) {
      emit(std::move(*events), engine_->removedFile());
      return true;
    }
    // A cancelled update is a normal end: final stays empty and readers get ErrEOF.
    if (ctx_.Cancelled()) return false;
    // So is the loss of the root. Its removal is emitted as a last batch, which stays readable
    // after the stop.
    if (engine_->gone()) {
      emit(engine_->goneEvents(), {});
      keepBatch = true;
      return false;
    }
    final = events.error();
    return false;
  };

  while (true) {
    std::deque<platform::FileWatchNotice> notices;
    bool taken = false, fired = false, spilled = false, overflow = false;
    {
      std::unique_lock lock(loopMu_);
      auto ready = base::Wait(loopCv_, lock, ctx_, [&] {
        return !raw_.empty() || taken_ || fired_ || spilled_ || overflow_;
      });
      if (!ready) break;
      // Notices first: a flush never separates notices that arrived together.
      notices.swap(raw_);
      if (notices.empty()) {
        taken = std::exchange(taken_, false);
        fired = std::exchange(fired_, false);
      }
      spilled = std::exchange(spilled_, false);
      overflow = std::exchange(overflow_, false);
      loopCv_.notify_all();  // room in raw_
    }
    bool stopLoop = false;
    for (const auto& n : notices) {
      if (auto m = engine_->mark(n); !m) {
        final = m.error();
        stopLoop = true;
        break;
      }
    }
    if (stopLoop) break;
    if (spilled) {
      for (const auto& n : unspill()) {
        if (auto m = engine_->mark(n); !m) {
          final = m.error();
          stopLoop = true;
          break;
        }
      }
      if (stopLoop) break;
    }
    if (overflow) engine_->lookAll();
    // A notice that left no mark, such as one about an ignored folder, does not start the timer.
    if ((!notices.empty() || spilled) && engine_->pending()) arm();
    if (overflow) arm();
    if (fired) {
      armed_ = false;
      // With a batch still unread, the flush waits for the reader. Changes go on gathering as
      // marks and are compared once, instead of piling up as events.
      if (waiting()) {
        heldBack_ = true;
      } else if (!flush()) {
        break;
      }
    }
    // The reader has taken the batch that held a flush back. If the timer is running again, it
    // will do the flush itself.
    if (taken && heldBack_ && !armed_) {
      if (!flush()) break;
    }
  }
  end();
}

void FileWatcher::finish() {
  // Done before the registry lets go, so that whoever the quit wakes sees it done.
  {
    std::lock_guard lock(doneMu_);
    done_ = true;
  }
  doneCv_.notify_all();
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.running.erase(this);
  if (r.running.empty()) r.allEnded.notify_all();
}

// ---- hand-over ----

void FileWatcher::emit(std::vector<FileEvent> events, FileWatchGone gone) {
  if (events.empty()) return;
  std::shared_ptr<Waiter> to;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    if (!waiters_.empty()) {
      to = waiters_.front();
      waiters_.pop_front();
    } else {
      batch_.insert(batch_.end(), std::make_move_iterator(events.begin()),
                    std::make_move_iterator(events.end()));
      // An empty value does not overwrite the identity stored with earlier, still unread events.
      if (gone.ok) gone_ = gone;
      return;
    }
  }
  {
    std::lock_guard lock(to->mu);
    to->reply = Batch{std::move(events), gone};
  }
  to->cv.notify_all();
}

bool FileWatcher::waiting() {
  std::lock_guard lock(mu_);
  return !batch_.empty();
}

// Called with mu_ held, so loopMu_ is always the inner lock of the two; code holding loopMu_ must
// not take mu_.
void FileWatcher::take() {
  {
    std::lock_guard lock(loopMu_);
    taken_ = true;
  }
  loopCv_.notify_all();
}

base::Result<FileWatcher::Batch> FileWatcher::NextBatch(const base::CancelScope& ctx) {
  TRY(ctx.Err());
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(mu_);
    // Looked at before stopped_, so a batch kept at the end is still read before the error or
    // ErrEOF.
    if (!batch_.empty()) {
      Batch b{std::exchange(batch_, {}), std::exchange(gone_, {})};
      take();
      return b;
    }
    if (stopped_) {
      if (err_) return base::Fail(*err_);
      return base::Fail(ErrEOF());
    }
    waiters_.push_back(waiter);
  }
  std::unique_lock wl(waiter->mu);
  auto ok = base::Wait(waiter->cv, wl, ctx, [&] { return waiter->reply.has_value(); });
  if (!ok) {
    wl.unlock();
    {
      std::lock_guard lock(mu_);
      auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
      // Still queued means nobody has promised a reply, and leaving is harmless. Otherwise a batch
      // is already assigned to this reader, and returning now would lose it.
      if (it != waiters_.end()) {
        waiters_.erase(it);
        return base::Fail(ok.error());
      }
    }
    // A reply is on its way: it was given to us before the wait ended.
    wl.lock();
    waiter->cv.wait(wl, [&] { return waiter->reply.has_value(); });
  }
  return std::move(*waiter->reply);
}

base::Result<std::vector<FileEvent>> FileWatcher::Next(const base::CancelScope& ctx) {
  auto b = TRY(NextBatch(ctx));
  return std::move(b.Events);
}

// The first call decides the error; later ones can only drop the unread batch. Readers are
// answered outside mu_, and the cancelled scope wakes the loop.
void FileWatcher::stop(std::optional<base::Error> err, bool dropBatch) {
  std::deque<std::shared_ptr<Waiter>> waiters;
  {
    std::lock_guard lock(mu_);
    if (stopped_) {
      if (dropBatch) batch_.clear();
      return;
    }
    stopped_ = true;
    err_ = err;
    if (dropBatch) batch_.clear();
    waiters.swap(waiters_);
  }
  for (auto& w : waiters) {
    {
      std::lock_guard lock(w->mu);
      w->reply = base::Fail(err ? *err : ErrEOF());
    }
    w->cv.notify_all();
  }
  ctx_.Cancel();
}

// Does not wait for the loop to end; WaitDone() does. Unread events are dropped.
void FileWatcher::Close() { stop(std::nullopt, true); }

bool FileWatcher::Done() const {
  std::lock_guard lock(doneMu_);
  return done_;
}

// Must not run on the watcher's own loop, which alone sets done_.
void FileWatcher::WaitDone() const {
  std::unique_lock lock(doneMu_);
  doneCv_.wait(lock, [&] { return done_; });
}

// Empty while the watcher runs and after an end without an error, so it does not tell the two
// apart; Done() does.
std::optional<base::Error> FileWatcher::Err() const {
  std::lock_guard lock(mu_);
  return err_;
}

}  // namespace vexo::watch
