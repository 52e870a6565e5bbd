// The file watcher against inotifywait (inotify-tools), the floor: how fast a change to one of
// 10,000 files in a folder becomes an event, and how many changes per second are noticed.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "vexo/base/file.h"
#include "vexo/watch/watch.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kBurst = 1000;

// Filled on first use and then kept, so creating the files is over before a watcher on the folder
// starts and causes no events.
const std::string& folder() {
  static const std::string dir = [] {
    auto d = vexo::base::MkdirTemp("", "watch-bench").value();
    for (int i = 0; i < kFiles; ++i) {
      (void)vexo::base::WriteFileAtomic(vexo::base::JoinPath(d, "f" + std::to_string(i)), "x");
    }
    return d;
  }();
  return dir;
}

// The byte stays in the stdio buffer until fclose, so a touch reaches the kernel as a single
// one-byte write.
void touch(int i) {
  auto p = vexo::base::JoinPath(folder(), "f" + std::to_string(i));
  if (FILE* f = std::fopen(p.c_str(), "ab")) {
    std::fputc('y', f);
    std::fclose(f);
  }
}

// Each call starts a new 60 second deadline, so a lost event ends in an error instead of a hang.
vexo::base::CancelScope soon() {
  return vexo::base::CancelScope(
      vexo::base::Deadline::After(vexo::base::SystemClock(), std::chrono::seconds(60)));
}

std::shared_ptr<vexo::watch::FileWatcher> watcher() {
  vexo::watch::FileWatchOptions o;
  o.Debounce = std::chrono::nanoseconds(-1);  // no quiet time: the engine's own latency
  o.MaxEntries = 4 * kFiles;
  return vexo::watch::WatchFiles(vexo::base::CancelScope(), folder(), o).value();
}

void BM_WatcherLatency(benchmark::State& state) {
  auto w = watcher();
  // The same seed as in BM_InotifywaitLatency, so both sides touch the same sequence of files.
  std::mt19937 rng(1);
  for (auto _ : state) {
    touch(int(rng() % kFiles));
    // One change is outstanding at a time, so an iteration spans the append and the wait for its
    // event.
    auto evs = w->Next(soon());
    if (!evs) state.SkipWithError(evs.error().Message().c_str());
  }
  w->Close();
  w->WaitDone();
}
// Real time is needed because a thread blocked in a wait uses almost no CPU time, and the latency
// would vanish from the result.
BENCHMARK(BM_WatcherLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WatcherThroughput(benchmark::State& state) {
  auto w = watcher();
  for (auto _ : state) {
    // The step is 10,000 / 1,000 = 10, touching files 0, 10, ... 9,990. They are all different, so
    // changes to one file cannot merge and leave the count short.
    for (int i = 0; i < kBurst; ++i) touch(i * (kFiles / kBurst));
    size_t seen = 0;
    // One call may deliver several events, so they are counted by batch size until the burst is
    // complete.
    while (seen < size_t(kBurst)) {
      auto evs = w->Next(soon());
      if (!evs) {
        state.SkipWithError(evs.error().Message().c_str());
        break;
      }
      seen += evs->size();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
  w->Close();
  w->WaitDone();
}
BENCHMARK(BM_WatcherThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// inotifywait in monitor mode, one line per change; ended by its process id.
struct Inotifywait {
  pid_t pid = -1;
  FILE* out = nullptr;
  Inotifywait() {
    int fds[2];
    // An early return leaves pid at -1 and out null, which the destructor and line() both accept.
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    // Standard error goes into the same pipe because inotifywait prints its "Watches established"
    // message there.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::string dir = folder();
    const char* argv[] = {"inotifywait", "-m", "-e", "modify", "--format", "%f", dir.c_str(),
                          nullptr};
    if (posix_spawnp(&pid, "inotifywait", &fa, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write end, or reads would never see end of file after the child
    // exits.
    close(fds[1]);
    out = fdopen(fds[0], "r");
    char line[512];
    // Waits until the watches are in place, since changes made earlier would go unreported. End of
    // file also leaves the loop, as when the program could not be started.
    while (out && std::fgets(line, sizeof line, out)) {
      if (std::string(line).find("Watches established") != std::string::npos) break;
    }
  }
  ~Inotifywait() {
    // The guard matters: kill with -1 would signal every process the user may signal. waitpid then
    // collects the child so that no zombie remains.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out) std::fclose(out);
  }
  // Blocks until a full line arrives; false means end of file or no pipe. The line's text is not
  // checked.
  bool line() {
    char buf[512];
    return out && std::fgets(buf, sizeof buf, out) != nullptr;
  }
};

void BM_InotifywaitLatency(benchmark::State& state) {
  Inotifywait peer;
  std::mt19937 rng(1);
  for (auto _ : state) {
    touch(int(rng() % kFiles));
    if (!peer.line()) state.SkipWithError("inotifywait ended");
  }
}
BENCHMARK(BM_InotifywaitLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_InotifywaitThroughput(benchmark::State& state) {
  Inotifywait peer;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) touch(i * (kFiles / kBurst));
    // Exactly one line is read per touched file, so nothing from this burst is left in the pipe
    // for the next.
    for (int i = 0; i < kBurst; ++i) {
      if (!peer.line()) {
        state.SkipWithError("inotifywait ended");
        break;
      }
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
BENCHMARK(BM_InotifywaitThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
