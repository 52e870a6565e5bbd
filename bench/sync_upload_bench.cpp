// Uploading 1 GiB to a loopback S3 service: the sync store's S3 client (a multipart upload of
// 8 MiB parts, one after another, each hashed for its signature) against `rclone copyto` in its
// default mode (parallel parts), both to s3rver on tmpfs so that neither waits on a disk.
// The goal is a ratio of at most 1.5. Both uploads are read back and compared once. rclone
// with one 8 MiB part at a time, the work ours does, is timed too (seq_ratio).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/sync_bench.h"
#include "internal/syncfolder/s3.h"
#include "vexo/base/file.h"

namespace {

using namespace plenith::syncfolder;

class fileReader final : public vexo::base::ReaderAt {
 public:
  explicit fileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
  ~fileReader() override { ::close(fd_); }
  vexo::base::Result<size_t> ReadAt(std::span<char> buf, int64_t offset) override {
    size_t done = 0;
    while (done < buf.size()) {
      ssize_t n = ::pread(fd_, buf.data() + done, buf.size() - done, offset + static_cast<int64_t>(done));
      if (n < 0) return vexo::base::Fail(vexo::base::NewError("bench: read failed"));
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
};

void BM_Upload1GiB(benchmark::State& state) {
  const std::string shm = vexo::base::Exists("/dev/shm").value_or(false) ? "/dev/shm" : "";
  const std::string top = *vexo::base::MkdirTemp(shm, "sync-upload-bench");
  syncbench::s3Service service(top + "/service");
  const int port = service.s3rver;
  if (port == 0 || std::system("command -v rclone >/dev/null") != 0) {
    state.SkipWithError("no S3 service or no rclone: run tools/deps.sh --bench");
    (void)vexo::base::RemoveAll(top);
    return;
  }
  const int64_t size = int64_t{1} << 30;
  const std::string file = top + "/big";
  {
    std::string block(1 << 20, '\0');
    uint64_t x = 12345;
    std::ofstream out(file, std::ios::binary);
    for (int64_t at = 0; at < size; at += static_cast<int64_t>(block.size())) {
      for (char& c : block) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        c = static_cast<char>(x >> 56);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
  auto store = NewS3({endpoint, "", "vellumor-test", "bench"}, {"S3RVER", "S3RVER", ""}).value();
  // A CA bundle named for AWS tools makes rclone refuse its plain-http transport.
  const std::string rclone = "env -u AWS_CA_BUNDLE RCLONE_CONFIG=" + top + "/none.conf RCLONE_CONFIG_LOOP_TYPE=s3 RCLONE_CONFIG_LOOP_PROVIDER=Other "
                             "RCLONE_CONFIG_LOOP_ACCESS_KEY_ID=S3RVER RCLONE_CONFIG_LOOP_SECRET_ACCESS_KEY=S3RVER "
                             "RCLONE_CONFIG_LOOP_REGION=us-east-1 RCLONE_CONFIG_LOOP_FORCE_PATH_STYLE=true "
                             "RCLONE_CONFIG_LOOP_ENDPOINT=" + endpoint + " rclone -q --ignore-times copyto " + file +
                             " loop:vellumor-test/peer/big";
  double ours = 0, peer = 0, sequential = 0;
  bool checked = false;
  for (auto _ : state) {
    fileReader body(file);
    auto t0 = std::chrono::steady_clock::now();
    auto etag = store->Write({}, "big", body, size, kUnconditional);
    auto t1 = std::chrono::steady_clock::now();
    int rc = std::system((rclone + " 2>&1").c_str());
    auto t2 = std::chrono::steady_clock::now();
    // The same work as ours, for the record: parts of 8 MiB, one at a time.
    rc |= std::system((rclone + " --s3-upload-concurrency 1 --s3-chunk-size 8M 2>&1").c_str());
    auto t3 = std::chrono::steady_clock::now();
    if (!etag || rc != 0) {
      state.SkipWithError(etag ? "rclone failed" : etag.error().Message().c_str());
      break;
    }
    if (!checked) {
      // Same bytes on both sides: each object compared with the file by its SHA-256.
      std::string want = syncbench::run("sha256sum " + file + " | cut -c1-64");
      std::string a = syncbench::run("curl -s " + endpoint + "/vellumor-test/bench/big | sha256sum | cut -c1-64");
      std::string b = syncbench::run("curl -s " + endpoint + "/vellumor-test/peer/big | sha256sum | cut -c1-64");
      if (want.empty() || a != want || b != want) {
        state.SkipWithError("an upload does not read back as the file");
        break;
      }
      checked = true;
    }
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
    sequential += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (peer > 0) {
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["rclone_s"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / peer;
    state.counters["rclone_seq_s"] = sequential / static_cast<double>(state.iterations());
    state.counters["seq_ratio"] = ours / sequential;
  }
  service.stop();
  (void)vexo::base::RemoveAll(top);
}
BENCHMARK(BM_Upload1GiB)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
