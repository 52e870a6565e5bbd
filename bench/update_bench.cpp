// The updater's two heavy steps against the tools people would use instead, in the same run:
// a binary patch of one library (two TLS builds of libcurl 7.88.1) against bspatch, and the
// extraction of a 200 MB release archive against tar xzf. Both sides read the same inputs
// from disk and write their output to disk; the peers' times include starting their process.
// The patch is checked against bspatch's bytes and the extracted tree against tar's once.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vexo/base/file.h"
#include "vexo/internal/update/delta.h"
#include "vexo/internal/update/install.h"

namespace {

// The first library is the base that both patchers read, the second the result they must
// reproduce. Both have to be installed at these paths.
constexpr const char* kOld = "/usr/lib/x86_64-linux-gnu/libcurl-gnutls.so.4";
constexpr const char* kNew = "/usr/lib/x86_64-linux-gnu/libcurl.so.4";

// Returns the shell's status, 0 for success. The redirection is appended to the text, so it covers
// one simple command; in a list of commands only the last would be silenced.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

const std::string& workDir() {
  static const std::string dir = vexo::base::MkdirTemp(vexo::base::TempDir(), "update-bench-").value();
  return dir;
}

// Opening with "wb" empties the file, so repeated runs write the full output again. Buffered bytes
// reach the file at the latest in the destructor, so the object must be gone before the output is
// read back.
struct fileWriter final : vexo::base::Writer {
  explicit fileWriter(const std::string& path) : f(std::fopen(path.c_str(), "wb")) {}
  ~fileWriter() override { std::fclose(f); }
  vexo::base::Result<> Write(std::string_view d) override {
    if (std::fwrite(d.data(), 1, d.size(), f) != d.size()) return vexo::base::Fail(vexo::base::NewError("write"));
    return {};
  }
  std::FILE* f;
};

struct patchInputs {
  std::string bsdiffPatch, ours;
  int64_t newSize = 0;
};

// Both sides apply the same delta: bsdiff computes it and the script converts that result to the
// updater's format. This happens once, outside the timed loops, and a failure ends the program
// since there would be nothing to measure.
const patchInputs& patches() {
  static const patchInputs p = [] {
    patchInputs in;
    in.bsdiffPatch = workDir() + "/curl.bsdiff";
    in.ours = workDir() + "/curl.patch";
    if (run(fmt::format("bsdiff {} {} {}", kOld, kNew, in.bsdiffPatch)) != 0 ||
        run(fmt::format("python3 {}/tools/update-release.py patch {} {}", VEXO_SOURCE_DIR, in.bsdiffPatch, in.ours)) != 0) {
      std::fprintf(stderr, "update_bench: bsdiff or tools/update-release.py failed\n");
      std::exit(1);
    }
    // Patch is told the size of its output by the caller, so it is taken from the real new file.
    in.newSize = static_cast<int64_t>(vexo::base::ReadFile(kNew).value().size());
    return in;
  }();
  return p;
}

void BM_Patch_ours(benchmark::State& state) {
  const patchInputs& in = patches();
  std::string out = workDir() + "/curl.ours";
  for (auto _ : state) {
    // Reading both inputs belongs inside the loop, because bspatch also reads them from disk on
    // every run.
    std::string old = vexo::base::ReadFile(kOld).value();
    std::string patch = vexo::base::ReadFile(in.ours).value();
    vexo::base::StringReader oldReader(old), patchReader(patch);
    // Destroyed at the end of each iteration, which puts the final flush and close into the
    // measured time.
    fileWriter w(out);
    auto r = vexo::update::Patch(w, in.newSize, oldReader, static_cast<int64_t>(old.size()), patchReader,
                                 static_cast<int64_t>(patch.size()));
    if (!r) state.SkipWithError(r.error().Message().c_str());
  }
  // The library may call this function several times while it settles on an iteration count; the
  // static runs the comparison only once. It has to follow the loop, which writes the file being
  // compared.
  static bool checked = [&] {
    // Makes the peer's output here, so the check does not depend on BM_Patch_bspatch having run.
    run(fmt::format("bspatch {} {}/curl.peer {}", kOld, workDir(), in.bsdiffPatch));
    return vexo::base::ReadFile(out).value() == vexo::base::ReadFile(workDir() + "/curl.peer").value();
  }();
  if (!checked) state.SkipWithError("the patch differs from bspatch's output");
  state.SetBytesProcessed(state.iterations() * in.newSize);
}

void BM_Patch_bspatch(benchmark::State& state) {
  const patchInputs& in = patches();
  std::string cmd = fmt::format("bspatch {} {}/curl.peer {}", kOld, workDir(), in.bsdiffPatch);
  for (auto _ : state) {
    if (run(cmd) != 0) state.SkipWithError("bspatch failed");
  }
  state.SetBytesProcessed(state.iterations() * in.newSize);
}

// A release of 200 MB: program files of mixed compressibility in a few folders.
const std::string& releaseArchive() {
  static const std::string archive = [] {
    std::string tree = workDir() + "/tree";
    (void)vexo::base::MkdirAll(tree + "/lib/plugins");
    (void)vexo::base::MkdirAll(tree + "/resources/locales");
    (void)vexo::base::WriteFileAtomic(tree + "/.vexo-version", "1.1\n");
    std::string lib = vexo::base::ReadFile(kNew).value();
    // The generator below only shifts and XORs, so a zero state would stay zero for ever. The
    // fixed start gives the same bytes in every run.
    uint32_t x = 2463534242u;
    int64_t total = 0;
    // The size is tested before each file, so the total passes 200 MiB by up to one file. Three
    // files in a row add at least 4, 1 and 2 MiB.
    for (int i = 0; total < (int64_t{200} << 20); ++i) {
      std::string data;
      if (i % 3 == 0) {  // binaries
        while (data.size() < (4u << 20)) data += lib;
        // Flips one bit at an offset that moves with i (byte 0 for file 0, byte 3 for file 3), so
        // no two of these files are identical.
        data[i % data.size()] ^= 1;
      } else if (i % 3 == 1) {  // text and tables
        // The product scatters the values while the lines stay similar and compress well: k = 1
        // gives 919, k = 2 gives 838.
        for (int k = 0; data.size() < (1u << 20); ++k) data += fmt::format("key.{}.{} = value {}\n", i, k, k * 7919 % 1000);
      } else {  // compressed assets
        // Filled with pseudo-random bytes, which gzip can hardly shrink, like data that is already
        // compressed.
        data.resize(2u << 20);
        for (char& c : data) {
          x ^= x << 13;
          x ^= x >> 17;
          x ^= x << 5;
          c = static_cast<char>(x);
        }
      }
      const char* folder = i % 3 == 0 ? "lib/plugins" : i % 3 == 1 ? "resources/locales" : "resources";
      (void)vexo::base::WriteFileAtomic(fmt::format("{}/{}/file{}", tree, folder, i), data);
      total += static_cast<int64_t>(data.size());
    }
    std::string out = workDir() + "/release.tar.gz";
    // With -C the names are stored relative to the tree, so both extractors create the same layout
    // under their own folder.
    if (run(fmt::format("tar --format=ustar -czf {} -C {} .vexo-version lib resources", out, tree)) != 0) std::exit(1);
    (void)vexo::base::RemoveAll(tree);
    return out;
  }();
  return archive;
}

void BM_Extract_ours(benchmark::State& state) {
  const std::string& archive = releaseArchive();
  std::string dest = workDir() + "/ours";
  for (auto _ : state) {
    // Deleting the previous run's tree is left out of the time; each iteration extracts into a
    // fresh place.
    state.PauseTiming();
    (void)vexo::base::RemoveAll(dest);
    state.ResumeTiming();
    auto root = std::fopen(archive.c_str(), "rb");
    struct fileReader final : vexo::base::Reader {
      std::FILE* f;
      vexo::base::Result<size_t> Read(std::span<char> buf) override { return std::fread(buf.data(), 1, buf.size(), f); }
    } r;
    r.f = root;
    auto x = vexo::update::ExtractArchive(r, dest, vexo::update::kMaxExtract);
    std::fclose(root);
    if (!x) state.SkipWithError(x.error().Message().c_str());
  }
}

void BM_Extract_tar(benchmark::State& state) {
  const std::string& archive = releaseArchive();
  std::string dest = workDir() + "/peer";
  for (auto _ : state) {
    // Besides the removal, the folder is made again here, since tar's -C needs an existing one.
    state.PauseTiming();
    (void)vexo::base::RemoveAll(dest);
    (void)vexo::base::MkdirAll(dest);
    state.ResumeTiming();
    if (run(fmt::format("tar xzf {} -C {}", archive, dest)) != 0) state.SkipWithError("tar failed");
  }
  // Compares with the tree left by the last iteration of BM_Extract_ours, so that benchmark must
  // have run earlier in the same process. diff returns 0 only when the trees are equal.
  static bool same = run(fmt::format("diff -r {}/ours {}/peer", workDir(), workDir())) == 0;
  if (!same) state.SkipWithError("the extracted trees differ");
}

BENCHMARK(BM_Patch_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Patch_bspatch)->Unit(benchmark::kMillisecond);
// Three fixed iterations keep the run short, as the untimed deletion of a large tree would
// otherwise be repeated as often as the library chose. Registration order also puts this before
// the tar run that needs its output.
BENCHMARK(BM_Extract_ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Extract_tar)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
