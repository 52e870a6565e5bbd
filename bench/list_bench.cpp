// A virtualised list scrolled and jumped to random rows, one whole frame per step, against Dear
// ImGui's ImGuiListClipper in the same run. Both lists are 600 high with rows of ImGui's text
// line height, and ImGui is asked to build the two rows of overscan on each side that ours
// builds, so both build the same rows; the run checks once, before timing, that ours builds no
// fewer rows over the same frames (the counter "rows/frame" gives each side's). The row count is an argument: the cost per frame should not
// depend on it. tools/frame-callgrind.py counts a frame's instructions by phase, steadier than
// time. Each ImGui row is one text item; the Text benchmarks build the same, a text of the
// row's height, and the others a row box holding the text, one element more a row.
// The Paired benchmarks run both lists in turn in one run and give the ratio of their CPU
// times (counter "ratio"), the time figure to read on a busy machine.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/median.h"
#include "bench/thread_cpu.h"

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/list.h"
#include "vexo/ui/row_heights.h"

namespace {

using namespace vexo::ui;

const char* labels[] = {"alpha", "beta", "gamma", "delta"};

// Frames of the same moves over which both sides' rows are counted before timing, after as
// many more.
constexpr int kChecked = 200;

float heightOf(int i) { return float(16 + (uint32_t(i) * 7919u) % 24); }

// ImGui's text line height with its item spacing, the pitch of its rows.
float imguiRowHeight();

struct listView {
  ListState s;
  int n = 0;
  bool boxed = true;
  float rowH = imguiRowHeight();
  int64_t built = 0;
  void operator()(Context& c) {
    List(c, &s, n, [&](int i) {
      ++built;
      if (boxed) Row(c).Height(rowH).Children([&] { Text(c, labels[i % 4]); });
      else Text(c, labels[i % 4]).Height(rowH);
    }).Fill();
  }
};

detail::state* listState(Tester& t) {
  for (auto& [id, st] : t.runtime().states) {
    if (st->list != nullptr) return st;
  }
  return nullptr;
}

struct imguiList;
bool sameRows(benchmark::State& st, int64_t ours, bool jump);

// Our list and its moves: wheel-like scrolling, 37 units down a frame and back to the top near
// the end, or a jump to a random row every frame.
struct ourList {
  listView v;
  Tester t;
  detail::state* ls = nullptr;
  bool jump = false;
  uint64_t x = 88172645463325252ull;

  ourList(int rows, bool boxed, bool jumps) : t([this](Context& c) { v(c); }, 800, 600) {
    v.n = rows;
    v.boxed = boxed;
    jump = jumps;
    t.Host().draw = false;
    t.settle();
    ls = listState(t);
  }
  void step() {
    if (jump) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v.s.ScrollTo(int(x % uint64_t(v.n)), AlignStart);
    } else {
      ls->scrollY += 37;
      if (ls->scrollY > ls->contentH - 700) ls->scrollY = 0;
    }
    t.Frame();
  }
};

void moves(benchmark::State& st, bool boxed, bool jump) {
  ourList o(int(st.range(0)), boxed, jump);
  for (int i = 0; i < kChecked; ++i) o.step();
  o.v.built = 0;
  for (int i = 0; i < kChecked; ++i) o.step();
  if (!sameRows(st, o.v.built, jump)) return;
  for (auto _ : st) o.step();
}
void BM_ListScroll(benchmark::State& st) { moves(st, true, false); }
void BM_ListScrollText(benchmark::State& st) { moves(st, false, false); }
void BM_ListJump(benchmark::State& st) { moves(st, true, true); }
void BM_ListJumpText(benchmark::State& st) { moves(st, false, true); }
BENCHMARK(BM_ListScroll)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScrollText)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListJump)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListJumpText)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The height table alone, as a jump uses it: 24 rows measured at a random place, then the row
// at an offset below it. Neither the rows measured before nor the row count should show. The
// second argument is the KiB of other memory touched between jumps, as a frame's own work
// does: what the table reads then comes from far caches, a cost a warm loop hides.
void BM_RowHeightsJump(benchmark::State& st) {
  int n = int(st.range(0));
  detail::listHeights h;
  h.resize(n);
  std::vector<char> other(size_t(st.range(1)) * 1024);
  uint64_t x = 88172645463325252ull;
  for (auto _ : st) {
    for (size_t i = 0; i < other.size(); i += 64) ++other[i];
    benchmark::DoNotOptimize(other.data());
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    int r = int(x % uint64_t(n));
    for (int i = r; i < std::min(r + 24, n); ++i) h.set(i, heightOf(i));
    benchmark::DoNotOptimize(h.rowAt(h.top(r, 0) + 300, 0));
  }
}
BENCHMARK(BM_RowHeightsJump)
    ->ArgsProduct({{1000, 1'000'000}, {0, 1024}})
    ->Unit(benchmark::kMicrosecond);

// The engine's cost of a frame that builds nothing, for scale.
void BM_EmptyFrame(benchmark::State& st) {
  Tester t([](Context&) {}, 800, 600);
  t.Host().draw = false;
  t.settle();
  for (auto _ : st) t.Frame();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// ImGui: the same window, rows of one fixed height through the clipper, with two rows of
// overscan on each side as ours builds.
struct imguiList {
  int n;
  float scroll = 0;
  bool jump = false;
  uint64_t x = 88172645463325252ull;
  int64_t built = 0;

  explicit imguiList(int rows) : n(rows) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::GetStyle().WindowPadding = ImVec2(0, 0);
  }
  ~imguiList() { ImGui::DestroyContext(); }
  // Out of line, so that tools/frame-callgrind.py can count a frame of it.
  [[gnu::noinline]] void frame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
    float rowH = ImGui::GetTextLineHeightWithSpacing();
    if (jump) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      scroll = float(x % uint64_t(n)) * rowH;
    } else {
      scroll += 37;
      if (scroll > float(n) * rowH - 700) scroll = 0;
    }
    // A scroll set now shows from the next frame on: the rows are those of the scroll shown.
    const float shown = ImGui::GetScrollY();
    ImGui::SetScrollY(scroll);
    ImGuiListClipper clip;
    clip.Begin(n, rowH);
    const int first = int(shown / rowH), last = int((shown + 600) / rowH);
    clip.ForceDisplayRangeByIndices(std::max(0, first - 2), std::min(n, last + 3));
    while (clip.Step()) {
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
        ++built;
        ImGui::TextUnformatted(labels[i % 4]);
      }
    }
    ImGui::End();
    ImGui::Render();
  }
};

float imguiRowHeight() {
  static const float h = [] {
    imguiList g(1);
    g.frame();
    return ImGui::GetTextLineHeightWithSpacing();
  }();
  return h;
}

// Whether ours builds at least as many rows as ImGui over kChecked frames of the same moves,
// after as many to settle, less one row a frame (where a row's edge meets the view's edge
// differs by rounding).
bool sameRows(benchmark::State& st, int64_t ours, bool jump) {
  imguiList g(int(st.range(0)));
  g.jump = jump;
  g.frame();
  g.frame();
  for (int i = 0; i < kChecked; ++i) g.frame();
  g.built = 0;
  for (int i = 0; i < kChecked; ++i) g.frame();
  st.counters["rows/frame"] = double(ours) / kChecked;
  // More rows than ImGui's only make ours slower: timed all the same, and the counters show it.
  if (ours + kChecked >= g.built) return true;
  const std::string why = fmt::format("rows built in {} frames: ours {}, ImGui's {}", kChecked, ours, g.built);
  st.SkipWithError(why.c_str());
  return false;
}

void imgui(benchmark::State& st, bool jump) {
  imguiList g(int(st.range(0)));
  g.jump = jump;
  g.frame();
  g.frame();
  g.built = 0;
  for (auto _ : st) g.frame();
  st.counters["rows/frame"] = double(g.built) / double(st.iterations());
}
void BM_ImGuiListScroll(benchmark::State& st) { imgui(st, false); }
void BM_ImGuiListJump(benchmark::State& st) { imgui(st, true); }
BENCHMARK(BM_ImGuiListScroll)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImGuiListJump)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// Both lists in one run, 50 frames of ours and then 50 of ImGui's each iteration, each slice's
// CPU time taken apart. A shared machine's speed drifts and moves with its neighbours, which two
// benchmarks run one after the other meet differently and neighbouring slices alike: the counter
// "ratio", the median of the iterations' ratios of ours to ImGui's, holds within a few per cent
// where the ratio of two benchmarks' times swung by half. Each side's rows are counted as the
// frames go; ours must build no fewer, less one row a frame.
void paired(benchmark::State& st, bool boxed, bool jump) {
  constexpr int slice = 50;
  ourList o(int(st.range(0)), boxed, jump);
  imguiList g(int(st.range(0)));
  g.jump = jump;
  g.frame();
  g.frame();
  for (int i = 0; i < kChecked; ++i) {
    o.step();
    g.frame();
  }
  o.v.built = 0;
  g.built = 0;
  std::vector<double> ratios;
  for (auto _ : st) {
    const double a = threadCPUSeconds();
    for (int i = 0; i < slice; ++i) o.step();
    const double b = threadCPUSeconds();
    for (int i = 0; i < slice; ++i) g.frame();
    ratios.push_back((b - a) / (threadCPUSeconds() - b));
  }
  const int64_t frames = int64_t(ratios.size()) * slice;
  if (o.v.built + frames < g.built) {
    const std::string why = fmt::format("rows built: ours {}, ImGui's {}", o.v.built, g.built);
    st.SkipWithError(why.c_str());
    return;
  }
  st.counters["ratio"] = vexo::bench::median(ratios);
  st.counters["rows/frame"] = double(o.v.built) / double(frames);
  st.counters["ImGui rows/frame"] = double(g.built) / double(frames);
}
void BM_ListPairedScroll(benchmark::State& st) { paired(st, true, false); }
void BM_ListPairedScrollText(benchmark::State& st) { paired(st, false, false); }
void BM_ListPairedJump(benchmark::State& st) { paired(st, true, true); }
void BM_ListPairedJumpText(benchmark::State& st) { paired(st, false, true); }
BENCHMARK(BM_ListPairedScroll)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListPairedScrollText)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListPairedJump)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListPairedJumpText)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
