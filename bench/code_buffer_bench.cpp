// The code editor's Buffer on a seeded trace of 20,000 one-character inserts and deletes at
// 1 MB, 9 MB and 100 MB, against libstdc++'s extension rope doing the same edits, and against
// the piece tree of vscode-textbuffer (through Node, tools/piece-tree-peer/trace.mjs, on the
// same trace). The Buffer's numbers include what the piece tree and the rope do not do: a
// version step, a log entry and an undo step per edit. Also a 1 MB paste (the rope too), undo
// of the whole trace and redo of it, and NewBuffer of a 100 MB CRLF text against reading its
// bytes.
// Goals: per edit no slower than the piece tree; NewBuffer within 2× of the read.
// At 100 MB most edits touch a leaf for the first time, and what they make stays while the
// saved text keeps the original: the bytes around an edit stay in the built text and only the
// new bytes and nodes are fresh memory, whose first touch a virtual machine may make costly.
#include <benchmark/benchmark.h>

#include <ext/rope>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "vexo/ui/editor/buffer.h"

namespace {

constexpr int kEdits = 20000;

// Source-like ASCII lines of 20 to 120 bytes, so that byte and UTF-16 offsets (the piece
// tree's) agree.
std::string source(int64_t bytes, const char* eol = "\n") {
  std::mt19937_64 rng(1);
  std::string out;
  out.reserve(static_cast<size_t>(bytes) + 200);
  const char* words[] = {"int ", "x = ", "y + 1; ", "return ", "if (a) ", "{ ", "} ", "foo(bar); "};
  while (static_cast<int64_t>(out.size()) < bytes) {
    size_t len = 20 + rng() % 100, start = out.size();
    while (out.size() - start < len) out += words[rng() % 8];
    out += eol;
  }
  return out;
}

const std::string& text(int64_t mb) {
  static std::map<int64_t, std::string> cache;
  auto it = cache.find(mb);
  if (it == cache.end()) it = cache.emplace(mb, source(mb << 20)).first;
  return it->second;
}

// Inserts of one letter and deletes of one byte at seeded offsets inside the text as it is.
struct op {
  bool insert;
  int64_t at;
};

std::vector<op> trace(int64_t len) {
  std::mt19937_64 rng(7);
  std::vector<op> out;
  for (int i = 0; i < kEdits; ++i) {
    bool insert = rng() % 2 == 0;
    int64_t at = static_cast<int64_t>(rng() % static_cast<uint64_t>(len - 1));
    out.push_back({insert, at});
    len += insert ? 1 : -1;
  }
  return out;
}

void BM_BufferTrace(benchmark::State& state) {
  const std::string& t = text(state.range(0));
  auto ops = trace(static_cast<int64_t>(t.size()));
  for (auto _ : state) {
    state.PauseTiming();
    auto b = vexo::editor::NewBuffer(t);
    state.ResumeTiming();
    for (const op& o : ops) {
      if (o.insert) {
        b->Edit({{o.at, o.at, "x"}});
      } else {
        b->Edit({{o.at, o.at + 1, ""}});
      }
    }
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEdits);
}

void BM_GnuRopeTrace(benchmark::State& state) {
  const std::string& t = text(state.range(0));
  auto ops = trace(static_cast<int64_t>(t.size()));
  for (auto _ : state) {
    state.PauseTiming();
    __gnu_cxx::crope r(t.data(), t.size());
    state.ResumeTiming();
    for (const op& o : ops) {
      if (o.insert) {
        r.insert(static_cast<size_t>(o.at), 'x');
      } else {
        r.erase(static_cast<size_t>(o.at), 1);
      }
    }
    benchmark::DoNotOptimize(r.size());
  }
  state.SetItemsProcessed(state.iterations() * kEdits);
}

// The piece tree's nanoseconds per edit on the same text and trace, from one Node run.
double pieceTreeNs(int64_t mb) {
  static std::map<int64_t, double> cache;
  if (auto it = cache.find(mb); it != cache.end()) return it->second;
  std::string base = "/tmp/vexo-code-buffer-bench-" + std::to_string(::getpid());
  const std::string& t = text(mb);
  if (FILE* f = std::fopen((base + ".txt").c_str(), "wb")) {
    std::fwrite(t.data(), 1, t.size(), f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen((base + ".trace").c_str(), "w")) {
    for (const op& o : trace(static_cast<int64_t>(t.size())))
      std::fprintf(f, "%c %lld\n", o.insert ? 'i' : 'd', static_cast<long long>(o.at));
    std::fclose(f);
  }
  std::string cmd = "cd " VEXO_SOURCE_DIR "/tools/piece-tree-peer && node trace.mjs " + base +
                    ".txt " + base + ".trace 2>/dev/null";
  double ns = -1;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[128] = {};
    if (std::fgets(buf, sizeof buf, p)) ns = std::atof(buf);
    pclose(p);
  }
  std::remove((base + ".txt").c_str());
  std::remove((base + ".trace").c_str());
  cache[mb] = ns;
  return ns;
}

void BM_PieceTreeTrace(benchmark::State& state) {
  double ns = pieceTreeNs(state.range(0));
  if (ns <= 0) {
    state.SkipWithError("node or vscode-textbuffer missing: run `npm ci` in tools/piece-tree-peer");
    return;
  }
  for (auto _ : state) state.SetIterationTime(ns * kEdits / 1e9);
  state.SetItemsProcessed(state.iterations() * kEdits);
}

void BM_BufferPaste(benchmark::State& state) {
  const std::string& t = text(9);
  std::string paste = source(1 << 20);
  auto b = vexo::editor::NewBuffer(t);
  for (auto _ : state) {
    int64_t mid = b->Len() / 2;
    b->Edit({{mid, mid, paste}});
  }
}

void BM_GnuRopePaste(benchmark::State& state) {
  const std::string& t = text(9);
  std::string paste = source(1 << 20);
  __gnu_cxx::crope r(t.data(), t.size());
  for (auto _ : state) {
    size_t mid = r.size() / 2;
    r.insert(mid, paste.c_str(), paste.size());
  }
  benchmark::DoNotOptimize(r.size());
}

void BM_BufferUndoRedoAll(benchmark::State& state) {
  const std::string& t = text(state.range(0));
  auto ops = trace(static_cast<int64_t>(t.size()));
  auto b = vexo::editor::NewBuffer(t);
  for (const op& o : ops) b->Edit({{o.at, o.at + (o.insert ? 0 : 1), o.insert ? "x" : ""}});
  for (auto _ : state) {
    while (b->Undo()) {
    }
    while (b->Redo()) {
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kEdits);
}

// The file is unlinked as soon as it is written and read through its descriptor, so that a run
// that is killed leaves no 100 MB behind in /tmp.
const std::string& crlfPath() {
  static const std::string path = [] {
    char name[] = "/tmp/vexo-code-buffer-crlf-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) return std::string(name);
    ::unlink(name);
    std::string s = source(int64_t{100} << 20, "\r\n");
    for (size_t at = 0; at < s.size();) {
      ssize_t n = ::write(fd, s.data() + at, s.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

std::string readAll(const std::string& p) {
  std::string out;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    out.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    out.resize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
  }
  return out;
}

void BM_ReadBytes(benchmark::State& state) {
  const std::string& p = crlfPath();
  for (auto _ : state) benchmark::DoNotOptimize(readAll(p).size());
}

void BM_NewBufferFromFile(benchmark::State& state) {
  const std::string& p = crlfPath();
  for (auto _ : state) {
    auto b = vexo::editor::NewBuffer(readAll(p));
    benchmark::DoNotOptimize(b->LineCount());
  }
}

}  // namespace

BENCHMARK(BM_BufferTrace)->Arg(1)->Arg(9)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuRopeTrace)->Arg(1)->Arg(9)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PieceTreeTrace)->Arg(1)->Arg(9)->Arg(100)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// Each paste grows the text by 1 MB: a fixed count keeps both sides at the same sizes and the
// memory bounded.
BENCHMARK(BM_BufferPaste)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GnuRopePaste)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BufferUndoRedoAll)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewBufferFromFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
