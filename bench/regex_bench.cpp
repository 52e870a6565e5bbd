// Match counts of the regex engine over real C source (the system's headers, about 16 MB,
// VEXO_REGEX_BENCH_MB to change it), against RE2 and PCRE2 with its JIT in the same run. Each
// side finds every leftmost-first match from the end of the one before, with the whole match's
// span only, or with every group for the patterns that have groups. Before timing, the run
// checks once that all three count the same matches. Two patterns that drive backtracking
// engines to exponential time run over 1 MB of their worst case. Goal: within 2× RE2 on every
// pattern without groups, 4× with them, however long the matches.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/regex_peers.h"
#include "vexo/internal/regex/regex.h"

namespace {

using namespace vexo;

const std::string& source() {
  static const std::string text = [] {
    const char* mb = std::getenv("VEXO_REGEX_BENCH_MB");
    size_t want = static_cast<size_t>(mb ? std::atoi(mb) : 16) << 20;
    std::string out;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator("/usr/include")) {
      if (e.is_regular_file() && e.path().extension() == ".h") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      if (out.size() >= want) break;
      std::ifstream in(f);
      std::stringstream ss;
      ss << in.rdbuf();
      out += ss.str();
    }
    return out;
  }();
  return text;
}

struct pattern {
  const char* name;
  std::string text;
  bool groups;
};

std::vector<pattern> patterns() {
  std::string words;
  for (const char* w : {"static", "inline", "const", "struct", "typedef", "extern", "unsigned", "return",
                        "define", "include", "ifdef", "endif", "sizeof", "union", "enum", "void",
                        "char", "long", "while", "switch"}) {
    words += words.empty() ? "" : "|";
    words += w;
  }
  return {{"literal", "sizeof", false},
          {"fold_literal", "(?i)sizeof", false},
          {"class_run", "[A-Z_][A-Z0-9_]{6,}", false},
          {"words20", words, false},
          {"call", "\\b\\w+\\(", false},
          {"groups", "(\\w+)\\s*=\\s*(\\d+)", true},
          // Matches longer than a DFA's probe for their start used to take the VM.
          {"dot65", ".{65}", false},
          {"ascii100", "[[:ascii:]]{100}", false},
          {"long_lines", ".{120,}", false},
          {"ab_tail", "[ab]*a[ab]{20}", false},
          {"assign_words", "(\\w+)\\s*=\\s*(\\w+)", true}};
}

int64_t countOurs(const regex::Regexp& re, const std::string& s, bool groups) {
  int64_t n = 0, at = 0;
  for (;;) {
    int64_t start, end;
    if (groups) {
      auto m = re.Find(s, at);
      if (!m) break;
      start = m->Groups[0].Start, end = m->Groups[0].End;
    } else {
      auto m = re.FindSpan(s, at);
      if (!m) break;
      start = m->Start, end = m->End;
    }
    ++n;
    at = end > start ? end : end + 1;
    if (at > static_cast<int64_t>(s.size())) break;
  }
  return n;
}

using benchpeers::countRE2;
using benchpeers::pcre;

void checkCounts() {
  const std::string& s = source();
  for (const auto& p : patterns()) {
    auto ours = regex::Compile(p.text);
    RE2 re2(p.text);
    pcre pc(p.text);
    int64_t a = countOurs(*ours, s, p.groups), b = countRE2(re2, s, p.groups), c = pc.count(s);
    if (a != b || a != c) {
      std::fprintf(stderr, "%s: counts differ: ours %lld, RE2 %lld, PCRE2 %lld\n", p.name, static_cast<long long>(a),
                   static_cast<long long>(b), static_cast<long long>(c));
      std::abort();
    }
  }
}

void BM_Ours(benchmark::State& state, pattern p) {
  const std::string& s = source();
  auto re = regex::Compile(p.text);
  for (auto _ : state) benchmark::DoNotOptimize(countOurs(*re, s, p.groups));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

void BM_RE2(benchmark::State& state, pattern p) {
  const std::string& s = source();
  RE2 re(p.text);
  for (auto _ : state) benchmark::DoNotOptimize(countRE2(re, s, p.groups));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

void BM_PCRE2JIT(benchmark::State& state, pattern p) {
  const std::string& s = source();
  pcre pc(p.text);
  for (auto _ : state) benchmark::DoNotOptimize(pc.count(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

// The worst cases of backtracking: linear here, 1 MB and no match.
void BM_OursPathological(benchmark::State& state, std::string p, char fill) {
  std::string s(1 << 20, fill);
  auto re = regex::Compile(p);
  for (auto _ : state) benchmark::DoNotOptimize(re->Matches(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

}  // namespace

int main(int argc, char** argv) {
  checkCounts();
  for (const auto& p : patterns()) {
    benchmark::RegisterBenchmark((std::string("ours/") + p.name).c_str(), BM_Ours, p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("re2/") + p.name).c_str(), BM_RE2, p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("pcre2jit/") + p.name).c_str(), BM_PCRE2JIT, p)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("ours/(a*)*b", BM_OursPathological, std::string("(a*)*b"), 'a')->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours/(x+x+)+y", BM_OursPathological, std::string("(x+x+)+y"), 'x')->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
