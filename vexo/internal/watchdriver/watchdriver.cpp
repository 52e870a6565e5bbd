/*
 * Runs a driver on one thread and lets other threads hand it work through a queue. Add and Remove
 * append a command under mu_ and wake the driver; run takes the whole queue, executes it, then
 * blocks in Wait and passes the notices on. closed_ refuses new commands, while done_ says the
 * loop has ended and frees callers blocked in Add or Close.
 */
#include "vexo/internal/watchdriver/watchdriver.h"

#include <utility>

namespace vexo::watchdriver {

const base::Error& ErrClosed() {
  static const base::Error& e = base::NewSentinel("file watch closed");
  return e;
}

const base::Error& ErrOverflow() {
  static const base::Error& e = base::NewSentinel("file watch queue overflow");
  return e;
}

Watch::Watch(std::unique_ptr<Driver> driver, Notify notify)
    : driver_(std::move(driver)), notify_(std::move(notify)) {}

Watch::~Watch() { Close(); }

std::shared_ptr<Watch> New(std::unique_ptr<Driver> driver, Notify notify) {
  std::shared_ptr<Watch> w(new Watch(std::move(driver), std::move(notify)));
  // The thread holds a raw pointer: a shared one would keep the Watch alive and its destructor,
  // which ends the thread, would not run.
  w->thread_ = std::thread([raw = w.get()] { raw->run(); });
  return w;
}

bool Watch::send(Command c) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    queue_.push_back(std::move(c));
  }
  // The command is queued before the wake, so the round that follows finds it.
  driver_->Wake();
  return true;
}

base::Result<> Watch::Add(const platform::FileWatchTarget& target) {
  auto reply = std::make_shared<Reply>();
  if (!send(Command{target, reply})) return base::Fail(ErrClosed());
  std::unique_lock lock(mu_);
  // done_ covers a command still queued when run stops, which gets no reply.
  cv_.wait(lock, [&] { return reply->has_value() || done_; });
  if (reply->has_value()) return std::move(**reply);
  return base::Fail(ErrClosed());
}

void Watch::Remove(uint64_t id) { send(Command{id, nullptr}); }

void Watch::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  driver_->Wake();
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return done_; });
  lock.unlock();
  // The thread has ended; joining here rather than in run keeps Close callable many times.
  std::lock_guard join(joinMu_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Watch::run() {
  while (true) {
    std::vector<Command> cmds;
    {
      std::lock_guard lock(mu_);
      if (closed_) break;
      // Swapping lets the commands run without mu_, so callers can go on queueing.
      cmds.swap(queue_);
    }
    for (auto& c : cmds) {
      if (auto* t = std::get_if<platform::FileWatchTarget>(&c.op)) {
        auto r = driver_->Add(*t);
        {
          std::lock_guard lock(mu_);
          *c.reply = std::move(r);
        }
        cv_.notify_all();
      } else {
        driver_->Remove(std::get<uint64_t>(c.op));
      }
    }
    std::vector<platform::FileWatchNotice> notices;
    auto got = driver_->Wait(notices);
    for (const auto& n : notices) notify_(n);
    if (!got) {
      {
        std::lock_guard lock(mu_);
        // Set before the last notice goes out, so an Add made from then on is refused.
        closed_ = true;
      }
      platform::FileWatchNotice last;
      last.Err = std::move(got.error());
      notify_(last);
      break;
    }
  }
  // Closed before done_ is set, so the driver is already closed when Close returns.
  driver_->Close();
  {
    std::lock_guard lock(mu_);
    done_ = true;
  }
  cv_.notify_all();
}

}  // namespace vexo::watchdriver
