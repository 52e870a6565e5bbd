// Posting closures to the UI thread: the main loop (over the headless back end, one signal
// per batch) against a plain mutex and condition-variable queue, one million closures each.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/handlers.h"
#include "vexo/loop/loop.h"

namespace {

constexpr int64_t kPosts = 1'000'000;

void BM_MainLoopPost(benchmark::State& state) {
  for (auto _ : state) {
    auto backend = vexo::headless::New({.StepWait = std::chrono::hours(1)});
    vexo::loop::MainLoop loop([&]() -> vexo::platform::Backend& { return *backend; });
    auto handler = std::make_shared<vexo::headless::RecordingAppHandler>();
    handler->OnDispatch = [&] { loop.Drain(); };
    if (!backend->Init(handler, {})) state.SkipWithError("init");
    int64_t ran = 0;
    std::thread producer([&] {
      for (int64_t i = 0; i < kPosts; ++i) loop.Post([&ran] { ++ran; });
    });
    while (ran < kPosts) backend->Step();
    producer.join();
    benchmark::DoNotOptimize(ran);
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_MainLoopPost)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: every post locks, appends and notifies; the consumer takes one closure per lock.
void BM_MutexCondvarQueue(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    int64_t ran = 0;
    std::thread producer([&] {
      for (int64_t i = 0; i < kPosts; ++i) {
        {
          std::lock_guard lock(mu);
          queue.push_back([&ran] { ++ran; });
        }
        cv.notify_one();
      }
    });
    while (ran < kPosts) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return !queue.empty(); });
        fn = std::move(queue.front());
        queue.pop_front();
      }
      fn();
    }
    producer.join();
    benchmark::DoNotOptimize(ran);
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_MutexCondvarQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
