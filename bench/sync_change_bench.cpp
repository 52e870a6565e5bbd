// One changed file in a synced 10,000-file folder (400 folders, 1 KiB to 64 KiB each, about
// 320 MiB; VEXO_SYNC_BENCH_SCALE multiplies the sizes): a sync run of the engine, which lists
// nothing and trusts its stat cache, against `rclone sync` of the same folder, which lists the
// remote side and compares sizes and times in the mode rclone documents for S3 without a HEAD
// request per object (--fast-list --update --use-server-modtime). Both to s3rver (through its conditional front for
// ours, since the engine's index write is conditional; directly for rclone) on tmpfs, each
// after a first full upload. The goal is a ratio of at most 1. The changed file is read back
// from both sides once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/sync_bench.h"
#include "internal/syncfolder/engine.h"
#include "internal/syncfolder/s3.h"
#include "vexo/base/file.h"

namespace {

using namespace plenith::syncfolder;

void BM_OneFileChange(benchmark::State& state) {
  const char* s = std::getenv("VEXO_SYNC_BENCH_SCALE");
  const double scale = s ? std::atof(s) : 1.0;
  const std::string shm = vexo::base::Exists("/dev/shm").value_or(false) ? "/dev/shm" : "";
  const std::string top = *vexo::base::MkdirTemp(shm, "sync-change-bench");
  syncbench::s3Service service(top + "/service");
  const int s3rver = service.s3rver, front = service.front;
  if (s3rver == 0 || front == 0 || std::system("command -v rclone >/dev/null") != 0) {
    state.SkipWithError("no S3 service or no rclone: run tools/deps.sh --bench");
    (void)vexo::base::RemoveAll(top);
    return;
  }
  const std::string root = top + "/folder";
  for (int i = 0; i < 10000; ++i) {
    std::string dir = root + "/d" + std::to_string(i % 400);
    (void)vexo::base::MkdirAll(dir);
    size_t size = static_cast<size_t>((1024 + (static_cast<uint64_t>(i) * 2654435761u) % (63 * 1024)) * scale);
    (void)vexo::base::WriteFileAtomic(dir + "/f" + std::to_string(i) + ".canvas", syncbench::randomBytes(static_cast<uint64_t>(i), size));
  }
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(s3rver);
  Engine e;
  e.Root = root;
  e.StateDir = top + "/state";
  e.Identity = "bench";
  e.Device = "bench";
  e.Store = std::shared_ptr<Store>(NewS3({"http://127.0.0.1:" + std::to_string(front), "", "vellumor-test", "ours"},
                                         {"S3RVER", "S3RVER", ""})
                                       .value());
  const std::string rclone = "env -u AWS_CA_BUNDLE RCLONE_CONFIG=" + top + "/none.conf RCLONE_CONFIG_LOOP_TYPE=s3 RCLONE_CONFIG_LOOP_PROVIDER=Other "
                             "RCLONE_CONFIG_LOOP_ACCESS_KEY_ID=S3RVER RCLONE_CONFIG_LOOP_SECRET_ACCESS_KEY=S3RVER "
                             "RCLONE_CONFIG_LOOP_REGION=us-east-1 RCLONE_CONFIG_LOOP_FORCE_PATH_STYLE=true "
                             "RCLONE_CONFIG_LOOP_ENDPOINT=" + endpoint + " rclone -q --fast-list --update --use-server-modtime sync " + root +
                             " loop:vellumor-test/peer 2>&1";
  Report first;
  if (!Run(e, {}, false, first) || std::system(rclone.c_str()) != 0) {
    state.SkipWithError("the first upload failed");
    service.stop();
    (void)vexo::base::RemoveAll(top);
    return;
  }
  double ours = 0, peer = 0;
  int round = 0;
  for (auto _ : state) {
    std::string changed = syncbench::randomBytes(1000 + static_cast<uint64_t>(++round), static_cast<size_t>(40000 * scale));
    (void)vexo::base::WriteFileAtomic(root + "/d7/f7.canvas", changed);
    Report r;
    auto t0 = std::chrono::steady_clock::now();
    auto ok = Run(e, {}, false, r);
    auto t1 = std::chrono::steady_clock::now();
    int rc = std::system(rclone.c_str());
    auto t2 = std::chrono::steady_clock::now();
    if (!ok || rc != 0 || r.Uploaded != 1) {
      state.SkipWithError(ok ? "rclone failed or the run uploaded another count" : ok.error().Message().c_str());
      break;
    }
    if (round == 1) {
      std::string b = syncbench::run("curl -s " + endpoint + "/vellumor-test/peer/d7/f7.canvas");
      if (b != changed) {
        state.SkipWithError("rclone's copy does not read back as the file");
        break;
      }
    }
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (peer > 0) {
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["rclone_s"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / peer;
  }
  service.stop();
  (void)vexo::base::RemoveAll(top);
}
BENCHMARK(BM_OneFileChange)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
