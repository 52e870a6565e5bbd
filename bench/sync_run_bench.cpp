// A sync run over an unchanged folder against the first run that uploaded it: 10,000 files in
// 400 folders (sizes from 1 KiB to 64 KiB, about 320 MiB; VEXO_SYNC_BENCH_SCALE multiplies the
// sizes) on tmpfs, to the in-memory store so that only the engine's own work is timed. The
// second run trusts the stat cache (goal: at most 0.05 of the first); the first run of a new
// engine over the same folder and state, as after a restart, has no stat cache and hashes every
// file again (restart_ratio). Both end with the same state as the first, checked once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/sync_bench.h"
#include "internal/syncfolder/engine.h"
#include "vexo/base/file.h"

namespace {

using namespace plenith::syncfolder;

double timed(Engine& e, Report& r) {
  auto t0 = std::chrono::steady_clock::now();
  auto ok = Run(e, {}, false, r);
  if (!ok) std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_UnchangedFolder(benchmark::State& state) {
  const char* s = std::getenv("VEXO_SYNC_BENCH_SCALE");
  const double scale = s ? std::atof(s) : 1.0;
  const std::string shm = vexo::base::Exists("/dev/shm").value_or(false) ? "/dev/shm" : "";
  const std::string top = *vexo::base::MkdirTemp(shm, "sync-run-bench");
  const std::string root = top + "/folder";
  int64_t bytes = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string dir = root + "/d" + std::to_string(i % 400);
    (void)vexo::base::MkdirAll(dir);
    size_t size = static_cast<size_t>((1024 + (static_cast<uint64_t>(i) * 2654435761u) % (63 * 1024)) * scale);
    bytes += static_cast<int64_t>(size);
    (void)vexo::base::WriteFileAtomic(dir + "/f" + std::to_string(i) + ".canvas", syncbench::randomBytes(static_cast<uint64_t>(i), size));
  }
  auto store = std::make_shared<MemoryStore>();
  auto engine = [&] {
    auto e = std::make_unique<Engine>();
    e->Root = root;
    e->StateDir = top + "/state";
    e->Identity = "bench";
    e->Device = "bench";
    e->Store = store;
    return e;
  };
  for (auto _ : state) {
    (void)vexo::base::RemoveAll(top + "/state");
    auto e = engine();
    Report first, second, restart;
    double t1 = timed(*e, first);
    double t2 = timed(*e, second);
    auto fresh = engine();
    double t3 = timed(*fresh, restart);
    if (first.Uploaded != 10400 || second.Uploaded != 0 || restart.Uploaded != 0 || second.Head != first.Head ||
        restart.Head != first.Head) {
      std::abort();
    }
    state.counters["first_s"] = t1;
    state.counters["second_s"] = t2;
    state.counters["restart_s"] = t3;
    state.counters["second_ratio"] = t2 / t1;
    state.counters["restart_ratio"] = t3 / t1;
    state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
  }
  (void)vexo::base::RemoveAll(top);
}
BENCHMARK(BM_UnchangedFolder)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
