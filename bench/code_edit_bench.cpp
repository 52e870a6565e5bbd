// The code editor's editing path without a window: one keystroke through insert, apply and
// sync at 1, 9 and 100 MB (goal p99 ≤ 2 ms), typing, Backspace and undo with 23,837 carets
// (every word "node" of typescript.js 5.4.5, and as many in 9 MB of generated code) and 0 or
// 1,024 selection-history entries (goal ≤ 16 ms a keystroke), the line commands over the
// generated code and over typescript.js, and sorting a million lines. The generated text has
// typescript.js's line lengths. The many-carets keystrokes are set beside
// @codemirror/state's on the same text and carets (fewer of them: see kPeerCarets).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/thread_cpu.h"
#include "bench/typescript_text.h"
#include "node_peer.h"
#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/edit_internal.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/state.h"
#include "vexo/base/clock.h"

namespace {

using namespace vexo::editor;

const std::string& code(size_t bytes) {
  static std::string unit = [] {
    std::mt19937 rng(7);
    const char* parts[] = {"    const node = ", "visit(node.left, ", "context);\n", "  if (x) {\n",
                           "  }\n", "// comment node\n", "return node;\n", "\n"};
    std::string s;
    while (s.size() < (1u << 20)) s += parts[rng() % 8];
    return s;
  }();
  static std::string out;
  out.clear();
  while (out.size() < bytes) out += unit;
  return out;
}

void BM_Keystroke(benchmark::State& state) {
  State s;
  s.Buffer = NewBuffer(code(static_cast<size_t>(state.range(0)) << 20));
  s.Select(s.Buffer->Len() / 2, s.Buffer->Len() / 2);
  editor& ed = s.controller();
  std::vector<double> ns;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ed.insert("x");
    ed.sync();
    ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ns.begin(), ns.end());
  state.counters["p99_ms"] = ns[ns.size() * 99 / 100] / 1e6;
}
BENCHMARK(BM_Keystroke)->Arg(1)->Arg(9)->Arg(100)->Iterations(2000)->Unit(benchmark::kMicrosecond);

constexpr int64_t kCarets = 23'837;
// The peer's update is quadratic in the carets (0.5 s a keystroke at 2,000, about 80 s at
// 23,837): it is run at this many, beside the editor's row of the same size.
constexpr int64_t kPeerCarets = 2'000;

// Every "node" of the text as a selection, up to want of them (the peer picks the same).
std::vector<Selection> nodeSelections(const std::string& text, int64_t want) {
  std::vector<Selection> carets;
  for (size_t at = text.find("node"); at != std::string::npos && std::ssize(carets) < want;
       at = text.find("node", at + 4)) {
    carets.push_back({static_cast<int64_t>(at), static_cast<int64_t>(at + 4)});
  }
  return carets;
}

// Every whole word "node" of typescript.js 5.4.5, as selecting all its matches gives them:
// 23,837 of them.
std::vector<Selection> nodeWords(const std::string& text) {
  auto word = [&](size_t i) {
    char c = text[i];
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  };
  std::vector<Selection> carets;
  for (size_t at = text.find("node"); at != std::string::npos; at = text.find("node", at + 4)) {
    if ((at > 0 && word(at - 1)) || (at + 4 < text.size() && word(at + 4))) continue;
    carets.push_back({static_cast<int64_t>(at), static_cast<int64_t>(at + 4)});
  }
  return carets;
}

// Skips the row when the typescript.js text was not fetched.
bool haveTypescript(benchmark::State& state, const std::string& text) {
  if (text.empty())
    state.SkipWithError("typescript.js missing: tools/diff-oracle/make-expectations.py --fetch build/typescript");
  return !text.empty();
}

// History entries, carets, and the text: generated (0) or typescript.js 5.4.5 (1).
void BM_MultiCursor(benchmark::State& state) {
  static const std::string ts = benchtext::readTypescript("5.4.5");
  bool real = state.range(2) == 1;
  if (real && !haveTypescript(state, ts)) return;
  State s;
  s.Buffer = NewBuffer(real ? ts : code(9u << 20));
  std::vector<Selection> carets = real ? nodeWords(ts) : nodeSelections(s.Buffer->String(), state.range(1));
  s.SetSelections(carets);
  editor& ed = s.controller();
  for (int i = 0; i < state.range(0); i++) {
    ed.run(i % 2 ? CmdMoveRight : CmdMoveLeft);
  }
  // Wall time, and, since the machine is shared, the thread's own CPU time and its page
  // faults: fresh memory of that size costs a fault every 4 KB.
  auto cpuNs = [] { return threadCPUSeconds() * 1e9; };
  auto faults = [] {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_minflt + u.ru_majflt);
  };
  std::vector<double> ns;
  std::array<double, 3> sum{}, cpu{}, flt{};
  for (auto _ : state) {
    for (Command c : {CmdNone, CmdBackspace, CmdUndo}) {
      size_t k = c == CmdNone ? 0 : c == CmdBackspace ? 1 : 2;
      double c0 = cpuNs(), f0 = faults();
      auto t0 = std::chrono::steady_clock::now();
      if (c == CmdNone) {
        ed.insert("y");
      } else {
        ed.run(c);
      }
      ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
      sum[k] += ns.back();
      cpu[k] += cpuNs() - c0;
      flt[k] += faults() - f0;
    }
  }
  std::sort(ns.begin(), ns.end());
  double its = static_cast<double>(state.iterations()), n = its * 1e6;
  state.counters["carets"] = static_cast<double>(carets.size());
  state.counters["max_ms"] = ns.back() / 1e6;
  const char* names[] = {"type", "bksp", "undo"};
  for (size_t k = 0; k < 3; k++) {
    state.counters[std::string(names[k]) + "_ms"] = sum[k] / n;
    state.counters[std::string(names[k]) + "_cpu_ms"] = cpu[k] / n;
    state.counters[std::string(names[k]) + "_faults"] = flt[k] / its;
  }
}
// The last row is the size the peer is run at.
BENCHMARK(BM_MultiCursor)
    ->Args({0, kCarets, 1})
    ->Args({1024, kCarets, 1})
    ->Args({0, kCarets, 0})
    ->Args({1024, kCarets, 0})
    ->Args({0, kPeerCarets, 0})
    ->Iterations(10)->Unit(benchmark::kMillisecond);

// 10,000 carets at line starts spread over 100 MB of generated code, plain (arg 0: 0) or as
// JavaScript (1), whose highlighter keeps each version's text in the change log. Keystrokes,
// each its own undo step (arg 1: 0; the clock moves past the grouping gap between them) or all
// one (1), then each step undone, every one followed by the view's sync as a frame would.
// Goal: a keystroke ≤ 50 ms, an undo step ≤ 100 ms; peak_mb is the process's peak resident
// size.
void BM_ManyCaretsLarge(benchmark::State& state) {
  vexo::base::FakeClock clock;
  State s;
  s.Buffer = NewBuffer(code(100u << 20), clock);
  if (state.range(0)) s.Buffer->SetLanguage(LanguageNamed("javascript"));
  s.Selection();  // binds the editor to the Buffer
  editor& ed = s.controller();
  const vexo::rope::Text& t = ed.view.text;
  std::vector<sel> list;
  for (int64_t k = 1; k <= 10'000; k++) {
    int64_t at = t.LineStart(t.LineOf(t.Len() / 10'001 * k));
    list.push_back({at, at, -1, ed.nextID++});
  }
  ed.setSels(std::move(list), revealKeep);
  constexpr int kKeys = 8;
  std::vector<double> type, undo;
  for (auto _ : state) {
    for (int i = 0; i < kKeys; i++) {
      if (state.range(1) == 0) clock.Advance(std::chrono::seconds(1));
      auto t0 = std::chrono::steady_clock::now();
      ed.insert("y");
      ed.sync();
      type.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    for (int i = 0; i < (state.range(1) == 0 ? kKeys : 1); i++) {
      auto t0 = std::chrono::steady_clock::now();
      ed.run(CmdUndo);
      ed.sync();
      undo.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(type.begin(), type.end());
  std::sort(undo.begin(), undo.end());
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["type_p50_ms"] = type[type.size() / 2];
  state.counters["type_max_ms"] = type.back();
  state.counters["undo_p50_ms"] = undo[undo.size() / 2];
  state.counters["undo_max_ms"] = undo.back();
  state.counters["peak_mb"] = static_cast<double>(u.ru_maxrss) / 1024;
}
BENCHMARK(BM_ManyCaretsLarge)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

// @codemirror/state's milliseconds per keystroke by name, from one run of the Node script on
// the same text; empty when Node or the package is missing.
const std::map<std::string, double>& codeMirror() {
  static const std::map<std::string, double> out = [] {
    std::string path = "/tmp/vexo-code-edit-bench-" + std::to_string(::getpid()) + ".txt";
    const std::string& text = code(9u << 20);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    auto m = vexo::bench::nodePeerNumbers("cd " VEXO_SOURCE_DIR "/tools/codemirror-peer && node bench.mjs " +
                                          path + " " + std::to_string(kPeerCarets) + " 2>/dev/null");
    std::remove(path.c_str());
    return m;
  }();
  return out;
}

// The text's length after typing over the peer's selections and after Backspace, as the
// editor makes them.
std::pair<int64_t, int64_t> editorLengths() {
  State s;
  s.Buffer = NewBuffer(code(9u << 20));
  s.SetSelections(nodeSelections(s.Buffer->String(), kPeerCarets));
  editor& ed = s.controller();
  ed.insert("y");
  int64_t typed = s.Buffer->Len();
  ed.run(CmdBackspace);
  return {typed, s.Buffer->Len()};
}

void BM_CodeMirror(benchmark::State& state, const char* op) {
  auto it = codeMirror().find(op);
  if (it == codeMirror().end()) {
    state.SkipWithError("node or @codemirror/state missing: run `npm ci` in tools/codemirror-peer");
    return;
  }
  static const std::pair<int64_t, int64_t> ours = editorLengths();
  if (codeMirror().at("typed_length") != double(ours.first) ||
      codeMirror().at("bksp_length") != double(ours.second)) {
    state.SkipWithError("the peer's edits differ from the editor's");
    return;
  }
  for (auto _ : state) state.SetIterationTime(it->second / 1e3);
  state.counters["carets"] = codeMirror().at("carets");
}
BENCHMARK_CAPTURE(BM_CodeMirror, Type, "type_ms")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CodeMirror, Backspace, "bksp_ms")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The text of a line-command row: the generated 9 MB, or typescript.js 5.4.5 itself.
const std::string& lineText(int64_t source) {
  static const std::string ts = benchtext::readTypescript("5.4.5");
  return source == 0 ? code(9u << 20) : ts;
}

void BM_LineCommand(benchmark::State& state) {
  Command c = static_cast<Command>(state.range(0));
  const std::string& text = lineText(state.range(1));
  if (!haveTypescript(state, text)) return;
  for (auto _ : state) {
    state.PauseTiming();
    State s;
    s.Buffer = NewBuffer(text);
    s.Buffer->SetLanguage(LanguageNamed("javascript"));
    s.Select(0, s.Buffer->Len());
    if (c == CmdMoveLinesDown) s.Select(0, s.Buffer->Len() - 100);
    state.ResumeTiming();
    s.controller().run(c);
  }
  state.SetLabel(std::string(String(c)) + (state.range(1) == 0 ? " generated 9 MB" : " typescript.js"));
}
BENCHMARK(BM_LineCommand)
    ->ArgsProduct({{CmdMoveLinesDown, CmdToggleComment, CmdSortLines}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A million lines as a user sorts them: typescript.js's lines in a shuffled order, repeated
// until there are a million (about 36 MB, each line five times or so). The whole text is one
// span, as with a single caret. Counts the comparisons (or look-ups) of the line rewrite too,
// which must stay near n log n.
const std::string& millionLines() {
  static const std::string out = [] {
    std::string ts = benchtext::readTypescript("5.4.5");
    std::vector<std::string_view> lines;
    for (std::string_view rest = ts; !rest.empty();) {
      size_t nl = rest.find('\n');
      lines.push_back(rest.substr(0, nl));
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    }
    std::string text;
    if (lines.empty()) return text;
    std::mt19937 rng(11);
    for (int64_t n = 0; n < 1'000'000;) {
      std::shuffle(lines.begin(), lines.end(), rng);
      for (size_t i = 0; i < lines.size() && n < 1'000'000; i++, n++) text.append(lines[i]).append("\n");
    }
    text.pop_back();
    return text;
  }();
  return out;
}

void BM_SortMillionLines(benchmark::State& state) {
  Command c = static_cast<Command>(state.range(0));
  const std::string& text = millionLines();
  if (!haveTypescript(state, text)) return;
  for (auto _ : state) {
    state.PauseTiming();
    State s;
    s.Buffer = NewBuffer(text);
    s.Select(0, 0);
    state.ResumeTiming();
    if (!s.controller().run(c)) state.SkipWithError("the command changed nothing");
  }
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }
  int64_t compared = 0;
  rewriteLines(lines, c, &compared);
  state.counters["lines"] = 1e6;
  state.counters["compared_per_line"] = static_cast<double>(compared) / 1e6;
  state.SetLabel(std::string(String(c)));
}
BENCHMARK(BM_SortMillionLines)
    ->Arg(CmdSortLines)
    ->Arg(CmdSortLinesCaseInsensitive)
    ->Arg(CmdUniqueLines)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
