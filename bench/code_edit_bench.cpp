// The code editor's editing path without a window: one keystroke through insert, apply and
// sync at 1, 9 and 100 MB (goal p99 ≤ 2 ms), typing, Backspace and undo with 23,837 carets
// and 0 or 1,024 selection-history entries (goal ≤ 16 ms a keystroke), and the line
// commands over 9 MB. The text is generated code of typescript.js's line lengths. The
// many-carets keystrokes are set beside @codemirror/state's on the same text and carets
// (fewer of them: see kPeerCarets).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "node_peer.h"
#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/state.h"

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

void BM_MultiCursor(benchmark::State& state) {
  State s;
  s.Buffer = NewBuffer(code(9u << 20));
  std::vector<Selection> carets = nodeSelections(s.Buffer->String(), state.range(1));
  s.SetSelections(carets);
  editor& ed = s.controller();
  for (int i = 0; i < state.range(0); i++) {
    ed.run(i % 2 ? CmdMoveRight : CmdMoveLeft);
  }
  std::vector<double> ns;
  std::array<double, 3> sum{};
  for (auto _ : state) {
    for (Command c : {CmdNone, CmdBackspace, CmdUndo}) {
      auto t0 = std::chrono::steady_clock::now();
      if (c == CmdNone) {
        ed.insert("y");
      } else {
        ed.run(c);
      }
      ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
      sum[c == CmdNone ? 0 : c == CmdBackspace ? 1 : 2] += ns.back();
    }
  }
  std::sort(ns.begin(), ns.end());
  double n = static_cast<double>(state.iterations()) * 1e6;
  state.counters["carets"] = static_cast<double>(carets.size());
  state.counters["type_ms"] = sum[0] / n;
  state.counters["bksp_ms"] = sum[1] / n;
  state.counters["undo_ms"] = sum[2] / n;
  state.counters["max_ms"] = ns.back() / 1e6;
}
// History entries, carets; the last row is the size the peer is run at.
BENCHMARK(BM_MultiCursor)
    ->Args({0, kCarets})
    ->Args({1024, kCarets})
    ->Args({0, kPeerCarets})
    ->Iterations(10)->Unit(benchmark::kMillisecond);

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

void BM_LineCommand(benchmark::State& state) {
  Command c = static_cast<Command>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    State s;
    s.Buffer = NewBuffer(code(9u << 20));
    s.Buffer->SetLanguage(LanguageNamed("javascript"));
    s.Select(0, s.Buffer->Len());
    if (c == CmdMoveLinesDown) s.Select(0, s.Buffer->Len() - 100);
    state.ResumeTiming();
    s.controller().run(c);
  }
  state.SetLabel(std::string(String(c)));
}
BENCHMARK(BM_LineCommand)
    ->Arg(CmdMoveLinesDown)
    ->Arg(CmdToggleComment)
    ->Arg(CmdSortLines)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
