// The code editor's view on the native engine (DejaVu Sans Mono 13): soft-wrap measuring of
// typescript.js (8.9 MB, from `tools/diff-oracle/make-expectations.py --fetch build/typescript`,
// VEXO_TYPESCRIPT_DIR elsewhere) at 80 and 120 columns, in the regular face and laid out line
// by line with bold keywords, and of a 9 MB single line, in MB/s and frames of 4 ms; GNU fold
// (`fold -s -w 80`, which counts bytes and knows no fonts) on the same file is the floor it is
// compared with. Then the vertical geometry at 2 million lines (top, lineAt, a splice that
// keeps the line count and one that adds a line), sync after one keystroke with 60 visible
// lines at 1 MB and 100 MB with wrap off and on (goal ≤ 1 ms), and binding a State over
// 100 MB (typescript.js repeated) and over a 100 MB single line up to its first frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "vexo/ui/editor/state.h"

namespace {

using namespace vexo;
using namespace vexo::editor;

std::string dir() {
  const char* d = std::getenv("VEXO_TYPESCRIPT_DIR");
  return d ? d : VEXO_SOURCE_DIR "/build/typescript";
}

std::string tsPath() { return dir() + "/5.5.4/lib/typescript.js"; }

const std::string& typescript() {
  static std::string s = [] {
    std::ifstream f(tsPath(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return lf(ss.str());
  }();
  return s;
}

// Words and blanks as in prose, about 9 MB on one line.
const std::string& singleLine() {
  static std::string s = [] {
    std::mt19937 rng(3);
    const char* words[] = {"alpha", "be", "gamma", "x", "delta(", "epsilon);", "zeta.eta"};
    std::string out;
    while (out.size() < (9u << 20)) {
      out += words[rng() % 7];
      out += ' ';
    }
    return out;
  }();
  return s;
}

const std::string& repeated(size_t bytes, const std::string& unit) {
  static std::map<std::pair<size_t, const std::string*>, std::string> cache;
  auto& s = cache[{bytes, &unit}];
  if (s.empty()) {
    s.reserve(bytes + unit.size());
    while (s.size() < bytes) s += unit;
  }
  return s;
}

constexpr float kFontSize = 13;

view viewOver(const std::string& text) {
  view v;
  v.setBuffer(NewBuffer(text));
  v.setStyle(4, 1.5f, 1, ui::Font{.Family = "DejaVu Sans Mono", .Size = kFontSize});
  return v;
}

bool haveTypescript(benchmark::State& state) {
  if (!typescript().empty()) return true;
  state.SkipWithError("no typescript.js: run tools/diff-oracle/make-expectations.py --fetch build/typescript");
  return false;
}

// Measures every row count at 4 ms a frame; reports frames and MB/s.
void measureAll(benchmark::State& state, const std::string& text, int64_t columns) {
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    view v = viewOver(text);
    v.setWrap(true, v.charWidth * static_cast<float>(columns));
    state.ResumeTiming();
    frames = 0;
    while (!v.measureWraps(0, 4'000'000)) frames++;
    frames++;
    benchmark::DoNotOptimize(v.heights.total());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["frames"] = static_cast<double>(frames);
}

void BM_WrapTypescript(benchmark::State& state) {
  if (!haveTypescript(state)) return;
  measureAll(state, typescript(), state.range(0));
}
BENCHMARK(BM_WrapTypescript)->Arg(80)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(3);

// Background measuring only estimates a line this long from its start, so the whole line's
// breaks are found directly: what laying it out to its end costs in wrapping.
void BM_WrapSingleLine(benchmark::State& state) {
  view v = viewOver(singleLine());
  v.setWrap(true, v.charWidth * 80);
  size_t rows = 0;
  for (auto _ : state) rows = v.wrapBreaks(singleLine(), {}).size() + 1;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(singleLine().size()));
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_WrapSingleLine)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every line measured with bold keywords: rows of two faces, walked code point by code point
// (no monospaced shortcut), without shaping.
void BM_WrapTypescriptBold(benchmark::State& state) {
  if (!haveTypescript(state)) return;
  Theme theme = DefaultTheme(ui::LightTheme());
  theme.Tokens[TokenKeyword].Bold = true;
  for (auto _ : state) {
    state.PauseTiming();
    view v = viewOver(typescript());
    v.setTheme(&theme);
    v.setTokens([](int64_t, std::string_view s, std::vector<lineToken>& out) {
      // Every third word a keyword.
      int64_t word = 0;
      for (size_t i = 0; i < s.size();) {
        size_t j = std::min(s.find(' ', i), s.size());
        out.push_back({static_cast<int64_t>(j), word++ % 3 == 0 ? TokenKeyword : TokenText});
        if (j < s.size()) out.push_back({static_cast<int64_t>(j + 1), TokenText});
        i = j + 1;
      }
      return true;
    });
    v.setWrap(true, v.charWidth * static_cast<float>(state.range(0)));
    state.ResumeTiming();
    int64_t rows = 0;
    std::vector<faceRun> runs;
    lineLayout l;
    v.text.EachLine(0, v.lineCount(), [&](int64_t n, int64_t start, std::string_view s) {
      l.n = n;
      l.start = start;
      l.text.assign(s);
      v.tokens(n, l.text, l.toks);
      v.display(l);
      rows += 1 + static_cast<int64_t>(v.wrapBreaks(l.display(), v.facesOf(l, runs)).size());
      return true;
    });
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(typescript().size()));
}
BENCHMARK(BM_WrapTypescriptBold)->Arg(80)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: GNU fold on the same file, as a process writing to /dev/null.
void BM_FoldPeer(benchmark::State& state) {
  if (!haveTypescript(state)) return;
  std::string cmd = "fold -s -w 80 '" + tsPath() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("fold failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(typescript().size()));
}
BENCHMARK(BM_FoldPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- Vertical geometry at 2 million lines ------------------------------------------------

constexpr int64_t kLines = 2'000'000;

heights& bigHeights() {
  static heights h = [] {
    heights out;
    out.lh = 20;
    out.setLines(kLines);
    out.wraps.reset(kLines, true);
    std::mt19937 rng(5);
    for (int64_t l = 0; l < kLines; l++) out.wraps.set(l, 1 + (rng() % 8 == 0 ? rng() % 4 : 0));
    out.setHidden({{1000, 5000}, {900'000, 900'100}});
    out.top(0);
    return out;
  }();
  return h;
}

void BM_HeightsTop(benchmark::State& state) {
  heights& h = bigHeights();
  std::mt19937 rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(h.top(static_cast<int64_t>(rng() % kLines)));
}
BENCHMARK(BM_HeightsTop);

void BM_HeightsLineAt(benchmark::State& state) {
  heights& h = bigHeights();
  double total = h.total();
  std::mt19937 rng(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.lineAt(total * (rng() % 1'000'000) / 1e6));
  }
}
BENCHMARK(BM_HeightsLineAt);

// A keystroke inside a line (the count stays) and Enter (one line more, then one less), each
// followed by the query the next frame makes.
void BM_HeightsSplice(benchmark::State& state) {
  heights& h = bigHeights();
  bool grow = state.range(0) != 0;
  std::mt19937 rng(1);
  int64_t k = 0;
  for (auto _ : state) {
    int64_t at = static_cast<int64_t>(rng() % (kLines - 2));
    if (grow) {
      h.wraps.splice(at, 1, (k++ % 2) ? 1 : 2);
      if (k % 2 == 0) h.wraps.splice(at, 2, 1);
    } else {
      h.wraps.splice(at, 1, 1);
    }
    h.dirty = true;
    benchmark::DoNotOptimize(h.top(at + 1));
  }
}
BENCHMARK(BM_HeightsSplice)->Arg(0)->Arg(1);

// --- Sync after one keystroke, and binding ------------------------------------------------

void BM_SyncKeystroke(benchmark::State& state) {
  size_t mb = static_cast<size_t>(state.range(0));
  bool wrap = state.range(1) != 0;
  if (!haveTypescript(state)) return;
  State s;
  s.Font = ui::Font{.Family = "DejaVu Sans Mono", .Size = kFontSize};
  s.SoftWrap = wrap;
  s.Buffer = NewBuffer(mb == 1 ? typescript().substr(0, 1 << 20) : repeated(mb << 20, typescript()));
  s.Selections();
  auto& ed = s.controller();
  ed.view.setWrap(wrap, ed.view.charWidth * 100);
  ed.viewH = 60 * ed.view.lineHeight;
  ed.setScroll(ed.view.heights.top(5000));
  auto paint = [&] {
    ed.view.measureWraps(ed.anchorLine, 4'000'000);
    ed.restoreScroll();
    auto [first, last] = ed.visibleLines(ed.scrollY, ed.scrollY + ed.viewH);
    for (int64_t n = first; n <= last; n++) ed.view.line(n);
    ed.view.endFrame();
    ed.view.shaped.endFrame();
  };
  // Background measuring done first: each keystroke then measures only the line it touched.
  ed.view.measureWraps(0, int64_t{1} << 40);
  for (int i = 0; i < 3; i++) paint();
  int64_t at = ed.view.text.LineStart(5010) + 4;
  int64_t k = 0;
  for (auto _ : state) {
    s.Buffer->Edit({{at, at, "x"}});
    at++;
    if (++k % 64 == 0) {
      s.Buffer->Edit({{at - 64, at, ""}});
      at -= 64;
    }
    ed.sync();
    paint();
  }
}
BENCHMARK(BM_SyncKeystroke)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMicrosecond);

// An editor bound to b with wrap on at 100 columns and 60 visible rows.
::vexo::editor::editor& wrappedEditor(State& s, std::shared_ptr<Buffer> b) {
  s.Font = ui::Font{.Family = "DejaVu Sans Mono", .Size = kFontSize};
  s.SoftWrap = true;
  s.Buffer = std::move(b);
  s.Selections();
  auto& ed = s.controller();
  ed.view.setWrap(true, ed.view.charWidth * 100);
  ed.viewH = 60 * ed.view.lineHeight;
  return ed;
}

void BM_BindAndFirstFrame(benchmark::State& state) {
  bool single = state.range(0) != 0;
  if (!single && !haveTypescript(state)) return;
  const std::string& text =
      single ? repeated(100u << 20, singleLine()) : repeated(100u << 20, typescript());
  std::shared_ptr<Buffer> b = NewBuffer(text);
  for (auto _ : state) {
    State s;
    auto& ed = wrappedEditor(s, b);
    // The first frame: measuring within its budget, then the visible lines.
    bool done = ed.view.measureWraps(0, 4'000'000);
    auto [first, last] = ed.visibleLines(0, ed.viewH);
    for (int64_t n = first; n <= last; n++) ed.view.line(n);
    state.counters["measured"] = done ? 1 : 0;
    state.counters["laidOut"] = static_cast<double>(ed.view.laidOut);
  }
}
BENCHMARK(BM_BindAndFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A keystroke into the 100 MB single line with wrap on, then its frame: near the line's start
// (arg 0), and 1 MB into it with the view there (arg 1: the layout keeps its rows up to the
// wrap walk's last stop before the edit, at most 16 KB back).
void BM_LongLineKeystroke(benchmark::State& state) {
  std::shared_ptr<Buffer> b = NewBuffer(repeated(100u << 20, singleLine()));
  State s;
  auto& ed = wrappedEditor(s, b);
  int64_t at = state.range(0) ? (1 << 20) : 1000;
  auto paint = [&] {
    ed.view.measureWraps(ed.anchorLine, 4'000'000);
    lineLayout& l = ed.view.line(0);
    size_t row = ed.view.rowFor(l, at);
    ed.view.moreRows(l, static_cast<int64_t>(row) + 60, -1);
    ed.view.endFrame();
    ed.view.shaped.endFrame();
  };
  paint();
  for (auto _ : state) {
    b->Edit({{at, at, "x"}});
    ed.sync();
    paint();
  }
  state.counters["laidOut"] = static_cast<double>(ed.view.laidOut);
}
BENCHMARK(BM_LongLineKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
