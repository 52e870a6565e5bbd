// Chunking and hashing a tree into a chunk store on tmpfs: every file of a folder cut by the
// engine's chunker (FastCDC, 64 KiB to 1 MiB around 256 KiB, SHA-256 of each chunk and of each
// file) with each new chunk written to a chunk cache without a size limit, against `casync make`
// of the same folder with the same chunk sizes and SHA-256 (its chunk store, zstd, its default
// and fastest compression; casync cannot store chunks uncompressed). The goal is a ratio of at
// most 1. `casync digest` of the folder (one SHA-256 over its serialisation, no chunking, no
// store) is timed too as the floor (digest_ratio). The tree: 40 folders of files from 4 KiB to
// 8 MiB, half text that compresses and half bytes that do not; VEXO_CHUNK_BENCH_MIB sets its
// size (default 1024). Both sides store about the same number of chunks, checked once.
//
// Chunks reused after edits (BM_ChunkReuse): a 1 GiB file (VEXO_CHUNK_REUSE_MIB) is chunked, then
// each edit below is made to a copy of it; the bytes of the edited file's chunks not already
// held count as new. `restic` backs up the same two files into a fresh repository without
// compression and reports its new data. The goal is new bytes within 10 % of restic's (a
// ratio of at most 1.1); restic cuts larger chunks (512 KiB to 8 MiB), so ours should be below.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>

#include "internal/syncfolder/chunkcache.h"
#include "internal/syncfolder/chunker.h"
#include "vexo/base/file.h"

namespace {

using namespace plenith::syncfolder;
namespace fs = std::filesystem;

uint64_t next(uint64_t& x) {
  x = x * 6364136223846793005u + 1442695040888963407u;
  return x >> 33;
}

// Text from a small vocabulary, as notes and canvases hold, or bytes as pictures and PDFs do.
std::string content(uint64_t seed, size_t size, bool text) {
  static const char* words[] = {"canvas", "note", "the", "card", "of", "ink", "and", "page", "a", "{\"x\": ",
                                "\"y\": ", "123.5,", "\n", "link", "zoom", "review", "draft", "to", "in", "PDF"};
  std::string out;
  out.reserve(size + 16);
  uint64_t x = seed;
  if (text) {
    while (out.size() < size) {
      out += words[next(x) % 20];
      out += ' ';
    }
    out.resize(size);
  } else {
    out.resize(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(next(x));
  }
  return out;
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int64_t countFiles(const std::string& dir) {
  int64_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    n += it->is_regular_file();
  }
  return n;
}

// Chunks every file under root into the cache; returns the number of distinct chunks.
int64_t chunkTree(const std::string& root, chunkCache& cache) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  int64_t stored = 0;
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    auto walked = walkChunks(
        {},
        [&](std::span<std::byte> buf) -> vexo::base::Result<size_t> {
          in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
          return static_cast<size_t>(in.gcount());
        },
        [&](const std::string& d, int64_t, std::span<const std::byte> b) -> vexo::base::Result<> {
          if (cache.holds(d)) return {};
          ++stored;
          return cache.put(d, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        });
    if (!walked) std::abort();
  }
  return stored;
}

void BM_ChunkTree(benchmark::State& state) {
  if (std::system("command -v casync >/dev/null") != 0) {
    state.SkipWithError("no casync: run tools/deps.sh --bench");
    return;
  }
  const char* m = std::getenv("VEXO_CHUNK_BENCH_MIB");
  const int64_t total = static_cast<int64_t>(m ? std::atof(m) : 1024.0) << 20;
  const std::string shm = vexo::base::Exists("/dev/shm").value_or(false) ? "/dev/shm" : "";
  const std::string top = *vexo::base::MkdirTemp(shm, "sync-chunk-bench");
  const std::string root = top + "/tree";
  uint64_t x = 7;
  int64_t bytes = 0;
  for (int i = 0; bytes < total; ++i) {
    // Log-uniform sizes from 4 KiB to 8 MiB.
    double e = 12.0 + 11.0 * static_cast<double>(next(x) % 10000) / 10000.0;
    size_t size = std::min<size_t>(static_cast<size_t>(std::exp2(e)), static_cast<size_t>(total - bytes) + 1);
    std::string dir = root + "/d" + std::to_string(i % 40);
    (void)vexo::base::MkdirAll(dir);
    (void)vexo::base::WriteFileAtomic(dir + "/f" + std::to_string(i) + (i % 2 ? ".canvas" : ".pdf"),
                                      content(static_cast<uint64_t>(i), size, i % 2 == 1));
    bytes += static_cast<int64_t>(size);
  }
  const std::string casync = "casync --digest=sha256 --chunk-size=65536:262144:1048576 --compression=zstd ";
  double ours = 0, peer = 0, floor = 0, lo = 1e9, hi = 0;
  int round = 0;
  for (auto _ : state) {
    (void)vexo::base::RemoveAll(top + "/ours");
    (void)vexo::base::RemoveAll(top + "/peer");
    (void)vexo::base::MkdirAll(top + "/peer");
    auto t0 = std::chrono::steady_clock::now();
    chunkCache cache(top + "/ours", int64_t{1} << 50);
    if (!cache.init()) std::abort();
    int64_t stored = chunkTree(root, cache);
    double a = seconds(t0);
    t0 = std::chrono::steady_clock::now();
    int rc = std::system((casync + "make " + top + "/peer/tree.caidx --store=" + top + "/peer/store " + root + " >/dev/null").c_str());
    double b = seconds(t0);
    t0 = std::chrono::steady_clock::now();
    int rd = std::system((casync + "digest " + root + " >/dev/null").c_str());
    double c = seconds(t0);
    if (rc != 0 || rd != 0) {
      state.SkipWithError("casync failed");
      break;
    }
    if (round++ == 0) {
      // Same chunk sizes, another rolling hash and casync chunks the serialised stream across
      // file ends: the stores hold counts of one order, not equal ones.
      int64_t theirs = countFiles(top + "/peer/store");
      state.counters["chunks_ours"] = static_cast<double>(stored);
      state.counters["chunks_casync"] = static_cast<double>(theirs);
      if (stored == 0 || theirs == 0 || stored > 3 * theirs || theirs > 3 * stored) std::abort();
    }
    ours += a, peer += b, floor += c;
    lo = std::min(lo, a / b), hi = std::max(hi, a / b);
    state.SetIterationTime(a);
  }
  if (peer > 0) {
    state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["casync_s"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / peer;
    state.counters["ratio_min"] = lo;
    state.counters["ratio_max"] = hi;
    state.counters["digest_ratio"] = ours / floor;
  }
  (void)vexo::base::RemoveAll(top);
}
BENCHMARK(BM_ChunkTree)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// The file's bytes: runs of text and of bytes that do not compress, as a large canvas with
// pictures holds.
std::string bigFile(int64_t size) {
  std::string out;
  out.reserve(static_cast<size_t>(size));
  for (uint64_t i = 0; static_cast<int64_t>(out.size()) < size; ++i) {
    out += content(i + 1000, size_t{1} << 20, i % 3 == 0);
  }
  out.resize(static_cast<size_t>(size));
  return out;
}

struct edit {
  const char* name;
  std::function<void(std::string&)> apply;
};

// Bytes of data's chunks missing from held, each chunk counted once; adds them to held.
int64_t newBytes(std::string_view data, std::set<std::string>& held) {
  size_t at = 0;
  int64_t added = 0;
  auto walked = walkChunks(
      {},
      [&](std::span<std::byte> buf) -> vexo::base::Result<size_t> {
        size_t n = std::min(buf.size(), data.size() - at);
        std::memcpy(buf.data(), data.data() + at, n);
        at += n;
        return n;
      },
      [&](const std::string& d, int64_t size, std::span<const std::byte>) -> vexo::base::Result<> {
        if (held.insert(d).second) added += size;
        return {};
      });
  if (!walked) std::abort();
  return added;
}

// restic's "data_added" for a backup of path, from its JSON summary.
int64_t resticAdded(const std::string& repo, const std::string& path) {
  std::string cmd = "RESTIC_PASSWORD=bench restic -q -r " + repo + " backup --json " + path + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) std::abort();
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (pclose(p) != 0) return -1;
  size_t k = out.rfind("\"data_added\":");
  return k == std::string::npos ? -1 : std::atoll(out.c_str() + k + 13);
}

void BM_ChunkReuse(benchmark::State& state) {
  if (std::system("command -v restic >/dev/null") != 0) {
    state.SkipWithError("no restic: run tools/deps.sh --bench");
    return;
  }
  const char* m = std::getenv("VEXO_CHUNK_REUSE_MIB");
  const int64_t size = static_cast<int64_t>(m ? std::atof(m) : 1024.0) << 20;
  const std::string shm = vexo::base::Exists("/dev/shm").value_or(false) ? "/dev/shm" : "";
  const std::string top = *vexo::base::MkdirTemp(shm, "sync-reuse-bench");
  const std::string original = bigFile(size);
  // Edits spread over the file, as saving a document after a session's work leaves them.
  auto spots = [&](int n) {
    std::vector<size_t> at;
    for (int i = 1; i <= n; ++i) at.push_back(static_cast<size_t>(size / (n + 1) * i));
    return at;
  };
  const std::vector<edit> edits = {
      {"insert", [&](std::string& f) { for (size_t a : spots(10)) f.insert(a, 100, 'x'); }},
      {"overwrite", [&](std::string& f) { for (size_t a : spots(10)) f.replace(a, 4096, 4096, 'y'); }},
      {"delete", [&](std::string& f) { for (size_t a : spots(10)) f.erase(a, 1000); }},
      {"append", [&](std::string& f) { f += content(99, size_t{1} << 20, true); }},
      {"prepend", [&](std::string& f) { f.insert(0, content(98, 5000, true)); }},
  };
  double oursAll = 0, theirsAll = 0, worst = 0;
  for (auto _ : state) {
    for (const edit& e : edits) {
      std::string edited = original;
      e.apply(edited);
      std::set<std::string> held;
      (void)newBytes(original, held);
      int64_t ours = newBytes(edited, held);
      const std::string dir = top + "/" + e.name, repo = dir + "/repo";
      (void)vexo::base::MkdirAll(dir + "/a");
      (void)vexo::base::WriteFileAtomic(dir + "/a/file.bin", original);
      std::string init = "RESTIC_PASSWORD=bench restic -q -r " + repo + " init --repository-version 1 >/dev/null 2>&1";
      // The same path name both times, so that restic compares the versions as one file.
      if (std::system(init.c_str()) != 0 || resticAdded(repo, dir + "/a/file.bin") < 0) {
        state.SkipWithError("restic failed");
        break;
      }
      (void)vexo::base::RemoveAll(dir + "/a/file.bin");
      (void)vexo::base::WriteFileAtomic(dir + "/a/file.bin", edited);
      int64_t theirs = resticAdded(repo, dir + "/a/file.bin");
      if (theirs <= 0) {
        state.SkipWithError("restic reported no data");
        break;
      }
      state.counters[std::string(e.name) + "_ours_KiB"] = static_cast<double>(ours) / 1024;
      state.counters[std::string(e.name) + "_restic_KiB"] = static_cast<double>(theirs) / 1024;
      oursAll += static_cast<double>(ours), theirsAll += static_cast<double>(theirs);
      worst = std::max(worst, static_cast<double>(ours) / static_cast<double>(theirs));
      (void)vexo::base::RemoveAll(dir);
    }
  }
  if (theirsAll > 0) {
    state.counters["ratio"] = oursAll / theirsAll;
    state.counters["ratio_worst_edit"] = worst;
  }
  (void)vexo::base::RemoveAll(top);
}
BENCHMARK(BM_ChunkReuse)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
