#include "vexo/base/task.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "vexo/base/error.h"

namespace vexo::base {
namespace {

// The pool whose worker this thread is, if any.
thread_local const TaskPool* currentPool = nullptr;

void runTask(std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    fatal(fmt::format("base: a task threw an exception: {}", e.what()));
  } catch (...) {
    fatal("base: a task threw an exception");
  }
}

}  // namespace

TaskPool::TaskPool(int workers, size_t queueCapacity) : capacity_(queueCapacity) {
  if (workers < 1 || queueCapacity < 1) {
    fatal(fmt::format("base: TaskPool of {} workers and {} queued tasks", workers, queueCapacity));
  }
  threads_.reserve(static_cast<size_t>(workers));
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() { Shutdown(); }

bool TaskPool::Go(std::function<void()> fn) {
  if (!fn) fatal("base: Go with an empty function");
  return enqueue(fn, true);
}

bool TaskPool::TryGo(std::function<void()> fn) {
  if (!fn) fatal("base: Go with an empty function");
  return enqueue(fn, false);
}

bool TaskPool::enqueue(std::function<void()>& fn, bool wait) {
  std::unique_lock lock(mu_);
  if (stopping_) return false;
  if (queue_.size() >= capacity_) {
    if (!wait) return false;
    if (currentPool == this) {
      lock.unlock();
      runTask(fn);
      return true;
    }
    notFull_.wait(lock, [&] { return stopping_ || queue_.size() < capacity_; });
    if (stopping_) return false;
  }
  queue_.push_back(std::move(fn));
  lock.unlock();
  notEmpty_.notify_one();
  return true;
}

void TaskPool::work() {
  currentPool = this;
  for (;;) {
    std::unique_lock lock(mu_);
    notEmpty_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // shut down and drained
    std::function<void()> fn = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    notFull_.notify_one();
    runTask(fn);
  }
}

void TaskPool::Shutdown() {
  if (currentPool == this) fatal("base: TaskPool shut down from one of its own tasks");
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  notEmpty_.notify_all();
  notFull_.notify_all();
  std::lock_guard join(joinMu_);
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

TaskPool& DefaultPool() {
  // Never destroyed: tasks may still run while the process exits.
  static auto* pool = [] {
    auto* p = new TaskPool(
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 16), 1024);
    // Every worker is running before the first task is queued: a thread still starting while
    // the process exits (a first Go just before the end) hangs the leak checker's exit scan.
    // A WaitGroup, not std::latch: the cross build's latch waits through the library's
    // atomic-wait pool, which can miss a wake-up on Windows and hang here for good.
    auto started = std::make_shared<WaitGroup>();
    started->Add(p->Workers());
    for (int i = 0; i < p->Workers(); ++i) {
      p->Go([started] {
        started->Done();
        started->Wait();
      });
    }
    started->Wait();
    return p;
  }();
  return *pool;
}

bool Go(std::function<void()> fn) { return DefaultPool().Go(std::move(fn)); }

void WaitGroup::Add(int n) {
  std::lock_guard lock(mu_);
  count_ += n;
  if (count_ < 0) fatal("base: WaitGroup count below zero");
  if (count_ == 0) zero_.notify_all();
}

void WaitGroup::Wait() {
  std::unique_lock lock(mu_);
  zero_.wait(lock, [&] { return count_ == 0; });
}

bool WaitGroup::Wait(std::stop_token stop) {
  std::unique_lock lock(mu_);
  return zero_.wait(lock, stop, [&] { return count_ == 0; });
}

bool WaitGroup::WaitFor(std::chrono::nanoseconds d) {
  std::unique_lock lock(mu_);
  return zero_.wait_for(lock, d, [&] { return count_ == 0; });
}

}  // namespace vexo::base
