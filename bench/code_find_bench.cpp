// The code editor's find over typescript.js (5.5.4) repeated to 100 MB, as the editor on screen
// is measured (`tools/diff-oracle/make-expectations.py --fetch build/typescript` unpacks it,
// VEXO_TYPESCRIPT_DIR elsewhere). Rows:
// - counts of a literal, a case-insensitive literal, a whole word and a regular expression:
//   what a new query costs the finder, its scan over the Buffer's rope without its
//   100,000-match cap, against `rg --count-matches` on the same text written to a file (goal
//   ≤ 1.5×);
// - the regular expression's count in process: the finder's (BM_FindCount/regex) against RE2
//   and PCRE2 with its JIT over the flat text, each given the pattern the finder compiles
//   (goal ≤ 2× RE2);
// - one keystroke with the find bar open on about 55,000 live matches: insert, catch up, search
//   again to a complete list (goal ≤ 16 ms at p99), for a plain query, a regular expression
//   that cannot hold a line break (its changed lines are searched again) and one that can
//   (searched from just before the edit until the list agrees with the old one); and the
//   worst case of the last, a keystroke after which no match agrees: the frame's share and
//   the frames it is spread over; and one quote left unpaired, after which every match to the
//   end of the text changes (goal: the frames' search time about that of a fresh search);
// - selectAllMatches of the whole word `node` in typescript.js 5.4.5 (23,837 matches; goal
//   ≤ 50 ms);
// - QScintilla's find (bench/qsci_peer.h) of the first match after the caret and of the next,
//   against the editor's Find (a new query: the first match after the caret selected at once,
//   its list built in the frames after) and its step to the next, each query from an eighth
//   into the text (further in, the editor's list stops at its cap before the caret); the
//   editor's rows also give the time and frames the list then takes to be whole (list_ms,
//   list_frames), outside the row's time.
// Every count is checked equal to its peers' once before timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/qsci_peer.h"
#include "bench/regex_peers.h"
#include "bench/typescript_text.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/state.h"

namespace {

using namespace vexo::editor;
using vexo::editor::editor;

std::string readTs(const char* version) { return benchtext::readTypescript(version); }

const std::string& big() {
  static const std::string text = [] {
    std::string one = readTs("5.5.4"), out;
    if (one.empty()) return out;
    while (out.size() < (100u << 20)) out += one;
    return out;
  }();
  return text;
}

// The text as a file for rg, written once.
const std::string& bigFile() {
  static const std::string path = [] {
    std::string p = std::string(VEXO_BINARY_DIR) + "/code_find_bench.js";
    std::ofstream(p, std::ios::binary) << big();
    return p;
  }();
  return path;
}

struct query {
  const char* name;
  std::string text;
  findOptions opts;
  const char* rgFlags;
};

std::vector<query> queries() {
  return {{"literal", "return", {.caseSens = true}, "-F"},
          {"fold_literal", "Return", {}, "-F -i"},
          {"whole_word", "node", {.caseSens = true, .wholeWord = true}, "-F -w"},
          {"regex", "this\\.\\w+\\(", {.caseSens = true, .regex = true}, ""}};
}

// An editor over the text with the query set, the find bar closed.
struct finding {
  State s;
  finding(const std::string& text, const query& q) {
    s.Buffer = NewBuffer(text);
    s.Selection();  // binds the editor to the Buffer
    editor& ed = s.controller();
    ed.find.query = q.text;
    ed.find.caseSens = q.opts.caseSens;
    ed.find.wholeWord = q.opts.wholeWord;
    ed.find.regex = q.opts.regex;
  }
  // What a new query costs the finder, without its cap on the list.
  int64_t count() {
    editor& ed = s.controller();
    int64_t n = 0;
    ed.find.scan(ed, ed.view.text, 0, ed.view.text.Len(), [&](findRange, const std::vector<int64_t>&) {
      n++;
      return true;
    });
    return n;
  }
};

int64_t countRg(const query& q) {
  std::string cmd = std::string("rg --no-config --count-matches ") + q.rgFlags + " -e '" + q.text + "' " + bigFile();
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long long n = -1;
  if (std::fscanf(p, "%lld", &n) != 1) n = -1;
  pclose(p);
  return n;
}

// The pattern the finder compiles for a case-sensitive regular-expression query.
std::string finderPattern(const query& q) { return "(?m)" + q.text; }

int64_t countRE2(const RE2& re, const std::string& s) { return benchpeers::countRE2(re, s, false); }

// RE2's (?m) is PCRE2's MULTILINE; the rest of the finder's pattern reads the same.
struct pcreJit : benchpeers::pcre {
  explicit pcreJit(const std::string& p) : pcre(p.substr(4), PCRE2_UTF | PCRE2_MULTILINE) {}
};

bool haveText(benchmark::State& state) {
  if (!big().empty()) return true;
  state.SkipWithError("no typescript.js: run tools/diff-oracle/make-expectations.py --fetch build/typescript");
  return false;
}

// Our count equals rg's, checked once per query.
bool sameAsRg(benchmark::State& state, const query& q, int64_t ours) {
  int64_t theirs = countRg(q);
  if (theirs == ours) return true;
  state.SkipWithError(("counts differ: ours " + std::to_string(ours) + ", rg " + std::to_string(theirs)).c_str());
  return false;
}

// Whether the list an editor kept equals what a fresh search of its text finds.
bool sameAsFresh(editor& ed, finding& f, const query& q) {
  finding fresh(f.s.Buffer->String(), q);
  editor& fe = fresh.s.controller();
  fe.find.open = true;
  fe.find.search(fe);
  return fe.find.matches == ed.find.matches;
}

void BM_FindCount(benchmark::State& state, query q) {
  if (!haveText(state)) return;
  finding f(big(), q);
  int64_t n = f.count();
  if (!sameAsRg(state, q, n)) return;
  for (auto _ : state) benchmark::DoNotOptimize(f.count());
  state.counters["matches"] = static_cast<double>(n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big().size()));
}

void BM_FindCountRg(benchmark::State& state, query q) {
  if (!haveText(state)) return;
  bigFile();
  finding f(big(), q);
  if (!sameAsRg(state, q, f.count())) return;
  for (auto _ : state) benchmark::DoNotOptimize(countRg(q));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big().size()));
}

// A peer counting the regular expression's matches in the flat text, checked once against the
// finder's count.
void regexPeer(benchmark::State& state, const std::function<int64_t(const std::string&)>& count) {
  if (!haveText(state)) return;
  finding f(big(), queries()[3]);
  if (count(big()) != f.count()) {
    state.SkipWithError("the peer counts differently");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(count(big()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(big().size()));
}

void BM_FindRegexRE2(benchmark::State& state) {
  RE2 re(finderPattern(queries()[3]));
  regexPeer(state, [&](const std::string& s) { return countRE2(re, s); });
}

void BM_FindRegexPCRE2JIT(benchmark::State& state) {
  pcreJit re(finderPattern(queries()[3]));
  regexPeer(state, [&](const std::string& s) { return re.count(s); });
}

// Arg 0: the plain query "this"; 1: the same as a regular expression; 2: "this\s" and 3:
// "this\W", which can hold a line break (about 2,000 and 50,000 matches). Arg 1: carets.
void BM_FindKeystroke(benchmark::State& state) {
  if (!haveText(state)) return;
  bool re = state.range(0) >= 1;
  const char* texts[] = {"this", "this", "this\\s", "this\\W"};
  query q{"this", texts[state.range(0)], {.caseSens = true, .regex = re}, ""};
  finding f(big(), q);
  editor& ed = f.s.controller();
  ed.find.open = true;
  ed.find.search(ed);
  f.s.Select(f.s.Buffer->Len() / 2, f.s.Buffer->Len() / 2);
  if (int64_t carets = state.range(1); carets > 1) {
    // Carets at line starts spread over the text.
    const vexo::rope::Text& t = ed.view.text;
    std::vector<sel> list;
    for (int64_t k = 1; k <= carets; k++) {
      int64_t at = t.LineStart(t.LineOf(t.Len() / (carets + 1) * k));
      list.push_back({at, at, -1, ed.nextID++});
    }
    ed.setSels(std::move(list), revealKeep);
  }
  // The list kept across a keystroke equals a fresh search's.
  ed.insert("this ");
  ed.sync();
  ed.find.search(ed);
  size_t kept = ed.find.matches.size();
  if (!sameAsFresh(ed, f, q)) {
    state.SkipWithError("the kept matches differ from a fresh search");
    return;
  }
  std::vector<double> ns;
  int typed = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ed.insert(++typed % 8 == 0 ? "\n" : "x");  // a line break now and then
    ed.sync();
    ed.find.search(ed);
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
  }
  // Still equal to a fresh search after every keystroke.
  if (!sameAsFresh(ed, f, q)) {
    state.SkipWithError("the kept matches differ from a fresh search after the keystrokes");
    return;
  }
  std::sort(ns.begin(), ns.end());
  state.counters["matches"] = static_cast<double>(kept);
  state.counters["p50_ms"] = ns[ns.size() / 2] / 1e6;
  state.counters["p99_ms"] = ns[ns.size() * 99 / 100] / 1e6;
}

// The worst keystroke for a list across lines: a quote typed in the middle of the file pairs
// every later quote anew, so no match past it is one of the old list's. The frame that takes
// the keystroke searches for its 4 ms and the painter goes on in the next frames; counters:
// that frame's time (first_ms), the frames until the list is complete, and (Time) all of it.
void BM_FindKeystrokeSpread(benchmark::State& state) {
  if (!haveText(state)) return;
  query q{"quoted", "'[^']*'", {.caseSens = true, .regex = true}, ""};
  finding f(big(), q);
  editor& ed = f.s.controller();
  ed.find.open = true;
  ed.find.search(ed);
  f.s.Select(f.s.Buffer->Len() / 2, f.s.Buffer->Len() / 2);
  std::vector<double> first;
  int64_t frames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ed.insert("'");
    ed.sync();
    ed.find.search(ed, finder::kFrameBudgetNs);
    first.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    frames = 1;
    while (!ed.find.advance(ed, finder::kFrameBudgetNs)) frames++;
  }
  if (!sameAsFresh(ed, f, q)) {
    state.SkipWithError("the list differs from a fresh search");
    return;
  }
  // What the keystroke cost when every edit rebuilt the list: one scan of the whole text.
  auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(f.count());
  double scan = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::sort(first.begin(), first.end());
  state.counters["matches"] = static_cast<double>(ed.find.matches.size());
  state.counters["first_ms"] = first[first.size() / 2];
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["rebuild_ms"] = scan;
}

// One quote typed in the middle and left unpaired: every match past it changes, so the list is
// searched again to the end of the text over frames. Counters: the frames, the time the search
// took in them (search_ms, against fresh_ms, one search of the whole text anew; goal: about
// equal) and the slowest frame (goal ≤ 16 ms).
void BM_FindUnpairedQuote(benchmark::State& state) {
  if (!haveText(state)) return;
  query q{"quoted", "'[^']*'", {.caseSens = true, .regex = true}, ""};
  double searchMs = 0, worst = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    finding f(big(), q);
    editor& ed = f.s.controller();
    ed.find.open = true;
    ed.find.search(ed);
    f.s.Select(f.s.Buffer->Len() / 2, f.s.Buffer->Len() / 2);
    state.ResumeTiming();
    auto frame = [&](auto&& fn) {
      auto t0 = std::chrono::steady_clock::now();
      bool done = fn();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      searchMs += ms, worst = std::max(worst, ms), frames++;
      return done;
    };
    frame([&] {
      ed.insert("'");
      ed.sync();
      ed.find.search(ed, finder::kFrameBudgetNs);
      return ed.find.gaps.empty();
    });
    while (!frame([&] { return ed.find.advance(ed, finder::kFrameBudgetNs); })) {
      if (frames > 100000) {
        state.SkipWithError("the list never completed");
        return;
      }
    }
    state.PauseTiming();
    if (!sameAsFresh(ed, f, q)) {
      state.SkipWithError("the list differs from a fresh search");
      return;
    }
    state.ResumeTiming();
  }
  finding fresh(big(), q);
  editor& fe = fresh.s.controller();
  fe.find.open = true;
  auto t0 = std::chrono::steady_clock::now();
  fe.find.search(fe);
  double freshMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  double n = static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(frames) / n;
  state.counters["search_ms"] = searchMs / n;
  state.counters["fresh_ms"] = freshMs;
  state.counters["worst_frame_ms"] = worst;
}

void BM_SelectAllNode(benchmark::State& state) {
  std::string text = readTs("5.4.5");
  if (text.empty()) {
    state.SkipWithError("no typescript.js: run tools/diff-oracle/make-expectations.py --fetch build/typescript");
    return;
  }
  query q{"node", "node", {.caseSens = true, .wholeWord = true}, ""};
  size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    finding f(text, q);
    editor& ed = f.s.controller();
    ed.find.open = true;
    state.ResumeTiming();
    ed.find.selectAll(ed);
    n = ed.sels.size();
  }
  state.counters["selections"] = static_cast<double>(n);
}

// Arg: the query's index. Both sides select the same two ranges, checked once.
void BM_FindFirstNext(benchmark::State& state, query q, bool peer) {
  if (!haveText(state)) return;
  int64_t from = static_cast<int64_t>(big().size() / 8);
  std::unique_ptr<benchpeers::qsciPeer> p = benchpeers::qsciPeer::Open(bigFile(), false, 1200, 800);
  if (!p) return state.SkipWithError("no QScintilla, or it failed");
  finding f(big(), q);
  editor& ed = f.s.controller();
  using range = std::pair<int64_t, int64_t>;
  auto first = [&] {
    if (peer) {
      p->GoTo(from);
      return p->FindFirst(q.text, q.opts.regex, q.opts.caseSens, q.opts.wholeWord);
    }
    f.s.Select(from, from);
    f.s.Find(q.text);
    return range{f.s.Selection().Start(), f.s.Selection().End()};
  };
  auto next = [&] {
    if (peer) return p->FindNext();
    ed.find.step(ed, 1);
    return range{f.s.Selection().Start(), f.s.Selection().End()};
  };
  range ours1 = first(), ours2 = next();
  peer = !peer;
  range theirs1 = first(), theirs2 = next();
  peer = !peer;
  if (ours1 != theirs1 || ours2 != theirs2) return state.SkipWithError("the sides select different matches");
  double firstMs = 0, nextMs = 0, listMs = 0, listFrames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    first();
    auto t1 = std::chrono::steady_clock::now();
    next();
    auto t2 = std::chrono::steady_clock::now();
    firstMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    nextMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    if (!peer) {
      // The list the frames after fill behind the selected match, untimed by the row.
      while (!ed.find.advance(ed, finder::kFrameBudgetNs)) listFrames++;
      listMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t2).count();
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_ms"] = firstMs / n;
  state.counters["next_ms"] = nextMs / n;
  if (!peer) {
    state.counters["list_ms"] = listMs / n;
    state.counters["list_frames"] = listFrames / n;
  }
}

void registerAll() {
  for (const query& q : queries()) {
    for (bool peer : {false, true}) {
      std::string name = std::string("BM_FindFirstNext/") + q.name + (peer ? "/qscintilla" : "/editor");
      benchmark::RegisterBenchmark(name.c_str(), BM_FindFirstNext, q, peer)
          ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  for (const query& q : queries()) {
    benchmark::RegisterBenchmark((std::string("BM_FindCount/") + q.name).c_str(), BM_FindCount, q)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_FindCountRg/") + q.name).c_str(), BM_FindCountRg, q)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_FindRegexRE2", BM_FindRegexRE2)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindRegexPCRE2JIT", BM_FindRegexPCRE2JIT)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindKeystroke", BM_FindKeystroke)->Args({0, 1})->Iterations(200)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindKeystroke", BM_FindKeystroke)->Args({1, 1})->Iterations(200)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindKeystroke", BM_FindKeystroke)->Args({2, 1})->Iterations(200)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindKeystroke", BM_FindKeystroke)->Args({3, 1})->Iterations(200)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindKeystroke", BM_FindKeystroke)->Args({0, 100})->Iterations(50)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindKeystroke", BM_FindKeystroke)->Args({3, 100})->Iterations(50)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindKeystrokeSpread", BM_FindKeystrokeSpread)->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FindUnpairedQuote", BM_FindUnpairedQuote)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SelectAllNode", BM_SelectAllNode)->Unit(benchmark::kMillisecond)->Iterations(10);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
