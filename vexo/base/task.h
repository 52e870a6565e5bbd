// Background work on bounded pools: the process-wide pool behind Go, TaskPool instances for
// subsystems that need their own, WaitGroup to wait for a batch, and GoThen for "compute this
// in the background and hand me the result". Results come back through callbacks that run on
// the worker; code that needs the UI thread posts from there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexo::base {

class TaskPool {
 public:
  // workers >= 1 threads and room for queueCapacity >= 1 waiting tasks.
  TaskPool(int workers, size_t queueCapacity);
  // Shuts down: queued tasks still run.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues fn to run on a worker. When the queue is full, a caller from outside the pool waits
  // for room, while a task of this pool runs fn itself at once: a task that starts tasks can
  // never deadlock its pool. Returns false, and fn never runs, once Shutdown has begun (also
  // for callers that were waiting for room).
  bool Go(std::function<void()> fn);

  // Like Go, but never waits or runs fn inline: false when the queue is full or the pool is
  // shut down.
  bool TryGo(std::function<void()> fn);

  // Refuses further work, lets the workers finish every queued task and joins them. Calling it
  // again does nothing; calling it from one of the pool's own tasks is a programming error.
  void Shutdown();

  int Workers() const { return static_cast<int>(threads_.size()); }
  size_t Capacity() const { return capacity_; }

 private:
  bool enqueue(std::function<void()>& fn, bool wait);
  void work();

  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::mutex joinMu_;
  std::vector<std::thread> threads_;
};

// The process-wide pool: one worker per hardware thread, at least 2 and at most 16, with room
// for 1024 waiting tasks. It is never shut down.
TaskPool& DefaultPool();

// DefaultPool().Go(fn).
bool Go(std::function<void()> fn);

// Runs work() on pool and then done(result) (done() for a void work) on the same worker.
// False when the pool refused; then neither runs. Both must be copyable.
template <typename Work, typename Done>
bool GoThen(TaskPool& pool, Work work, Done done) {
  return pool.Go([work = std::move(work), done = std::move(done)]() mutable {
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
      work();
      done();
    } else {
      done(work());
    }
  });
}

// GoThen on the process-wide pool.
template <typename Work, typename Done>
bool GoThen(Work work, Done done) {
  return GoThen(DefaultPool(), std::move(work), std::move(done));
}

// Counts outstanding work: Add before starting it, Done when it ends, Wait for zero.
class WaitGroup {
 public:
  // n may be negative; the count going below zero is a programming error.
  void Add(int n = 1);
  void Done() { Add(-1); }
  void Wait();
  // Waits for zero or for stop; true when the count reached zero.
  bool Wait(std::stop_token stop);
  // Waits for zero at most d; true when the count reached zero.
  bool WaitFor(std::chrono::nanoseconds d);

 private:
  std::mutex mu_;
  std::condition_variable_any zero_;
  int64_t count_ = 0;
};

}  // namespace vexo::base
