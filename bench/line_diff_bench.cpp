// The line diff against git's histogram diff and GNU diff, run as processes in the same run, on
// real pairs: lib.dom.d.ts, tsc.js and typescript.js of typescript 5.4.5 and 5.5.4, unpacked by
// `tools/diff-oracle/make-expectations.py --fetch build/typescript` (VEXO_TYPESCRIPT_DIR
// elsewhere). Our side splits the texts into lines and diffs them; the peers also read the files
// and write their hunks (to /dev/null), and start a process: the Startup rows time each tool on
// two one-line files, to subtract before taking a ratio (about 60 ms for git here).
// Goal: never slower than git. Hunks equal to git's are checked once for the first two pairs (on
// typescript.js git's fallback differs; see the package's tests).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/diff/diff.h"

namespace {

std::string dir() {
  const char* d = std::getenv("VEXO_TYPESCRIPT_DIR");
  return d ? d : VEXO_SOURCE_DIR "/build/typescript";
}

std::string path(const char* version, const char* file) {
  return dir() + "/" + version + "/lib/" + file;
}

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct pair {
  std::string a, b;
};

const pair& texts(const char* file) {
  static std::map<std::string, pair> cache;
  auto it = cache.find(file);
  if (it == cache.end()) {
    it = cache.emplace(file, pair{readFile(path("5.4.5", file)), readFile(path("5.5.4", file))})
             .first;
  }
  return it->second;
}

// git's hunks in the package's numbering.
std::vector<vexo::diff::Hunk> gitHunks(const char* file) {
  std::string cmd = "git diff --no-index --histogram -U0 --no-color " + path("5.4.5", file) + " " +
                    path("5.5.4", file);
  std::vector<vexo::diff::Hunk> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // "@@ -start[,count] +start[,count] @@": a missing count is 1; a count of 0 names the line
  // before the change.
  auto side = [](const char*& c) {
    long start = std::strtol(c + 1, const_cast<char**>(&c), 10), count = 1;
    if (*c == ',') count = std::strtol(c + 1, const_cast<char**>(&c), 10);
    ++c;  // the space
    int64_t first = count == 0 ? start : start - 1;
    return std::pair<int64_t, int64_t>{first, first + count};
  };
  while (std::fgets(buf, sizeof buf, p)) {
    if (std::string_view(buf).substr(0, 3) != "@@ ") continue;
    const char* c = buf + 3;
    auto [a0, a1] = side(c);
    auto [b0, b1] = side(c);
    out.push_back({a0, a1, b0, b1});
  }
  pclose(p);
  return out;
}

void BM_Lines(benchmark::State& state, const char* file, bool check) {
  const pair& t = texts(file);
  if (t.a.empty() || t.b.empty()) {
    state.SkipWithError("no typescript pairs: run tools/diff-oracle/make-expectations.py --fetch build/typescript");
    return;
  }
  if (check) {
    auto la = vexo::diff::SplitLines(t.a), lb = vexo::diff::SplitLines(t.b);
    if (vexo::diff::Lines(la, lb) != gitHunks(file)) {
      state.SkipWithError("hunks differ from git's");
      return;
    }
  }
  size_t hunks = 0;
  for (auto _ : state) {
    auto la = vexo::diff::SplitLines(t.a), lb = vexo::diff::SplitLines(t.b);
    hunks = vexo::diff::Lines(la, lb).size();
  }
  state.counters["hunks"] = static_cast<double>(hunks);
}

void BM_Process(benchmark::State& state, const char* tool, const char* file) {
  std::string a = "/tmp/vexo-line-diff-bench-a.txt", b = "/tmp/vexo-line-diff-bench-b.txt";
  if (file == nullptr) {
    std::ofstream(a) << "a\n";
    std::ofstream(b) << "b\n";
  } else if (texts(file).a.empty()) {
    state.SkipWithError("no typescript pairs");
    return;
  } else {
    a = path("5.4.5", file), b = path("5.5.4", file);
  }
  std::string cmd = std::string(tool) + " " + a + " " + b + " >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
}

const char* kGit = "git diff --no-index --histogram -U0 --no-color";
const char* kGNU = "diff";

}  // namespace

BENCHMARK_CAPTURE(BM_Process, StartupGit, kGit, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, StartupGNU, kGNU, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lines, LibDom, "lib.dom.d.ts", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, LibDomGit, kGit, "lib.dom.d.ts")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, LibDomGNU, kGNU, "lib.dom.d.ts")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lines, Tsc, "tsc.js", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, TscGit, kGit, "tsc.js")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, TscGNU, kGNU, "tsc.js")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lines, TypeScript, "typescript.js", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, TypeScriptGit, kGit, "typescript.js")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, TypeScriptGNU, kGNU, "typescript.js")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
