// A virtualised list scrolled and jumped to random rows, one whole frame per step, against Dear
// ImGui's ImGuiListClipper in the same run. Our rows vary in height (16 to 39); ImGui's clipper
// needs one fixed height. The row count is an argument: the cost per frame should not depend
// on it. tools/frame-callgrind.py counts a frame's instructions by phase, steadier than time.
// Each ImGui row is one text item; the Text benchmarks build the same, a text of the row's
// height, and the others a row box holding the text, one element more a row.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/internal.h"
#include "vexo/ui/list.h"
#include "vexo/ui/row_heights.h"

namespace {

using namespace vexo::ui;

const char* labels[] = {"alpha", "beta", "gamma", "delta"};

float heightOf(int i) { return float(16 + (uint32_t(i) * 7919u) % 24); }

struct listView {
  ListState s;
  int n = 0;
  bool boxed = true;
  void operator()(Context& c) {
    List(c, &s, n, [&](int i) {
      if (boxed) Row(c).Height(heightOf(i)).Children([&] { Text(c, labels[i % 4]); });
      else Text(c, labels[i % 4]).Height(heightOf(i));
    }).Fill();
  }
};

detail::state* listState(Tester& t) {
  for (auto& [id, st] : t.runtime().states) {
    if (st->list != nullptr) return st;
  }
  return nullptr;
}

// Wheel-like scrolling: 37 units down per frame, back to the top near the end.
void scroll(benchmark::State& st, bool boxed) {
  listView v;
  v.n = int(st.range(0));
  v.boxed = boxed;
  Tester t([&](Context& c) { v(c); }, 800, 600);
  t.Host().draw = false;
  t.settle();
  detail::state* ls = listState(t);
  for (auto _ : st) {
    ls->scrollY += 37;
    if (ls->scrollY > ls->contentH - 700) ls->scrollY = 0;
    t.Frame();
  }
}
void BM_ListScroll(benchmark::State& st) { scroll(st, true); }
void BM_ListScrollText(benchmark::State& st) { scroll(st, false); }
BENCHMARK(BM_ListScroll)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScrollText)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// A jump to a random row every frame.
void jump(benchmark::State& st, bool boxed) {
  listView v;
  v.n = int(st.range(0));
  v.boxed = boxed;
  Tester t([&](Context& c) { v(c); }, 800, 600);
  t.Host().draw = false;
  t.settle();
  uint64_t x = 88172645463325252ull;
  for (auto _ : st) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v.s.ScrollTo(int(x % uint64_t(v.n)), AlignStart);
    t.Frame();
  }
}
void BM_ListJump(benchmark::State& st) { jump(st, true); }
void BM_ListJumpText(benchmark::State& st) { jump(st, false); }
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

// ImGui: the same window, rows of one fixed height through the clipper.
struct imguiList {
  int n;
  float scroll = 0;
  bool jump = false;
  uint64_t x = 88172645463325252ull;

  explicit imguiList(int rows) : n(rows) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~imguiList() { ImGui::DestroyContext(); }
  void frame() {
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
    ImGui::SetScrollY(scroll);
    ImGuiListClipper clip;
    clip.Begin(n, rowH);
    while (clip.Step()) {
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
        ImGui::TextUnformatted(labels[i % 4]);
      }
    }
    ImGui::End();
    ImGui::Render();
  }
};

void imgui(benchmark::State& st, bool jump) {
  imguiList g(int(st.range(0)));
  g.jump = jump;
  g.frame();
  g.frame();
  for (auto _ : st) g.frame();
}
void BM_ImGuiListScroll(benchmark::State& st) { imgui(st, false); }
void BM_ImGuiListJump(benchmark::State& st) { imgui(st, true); }
BENCHMARK(BM_ImGuiListScroll)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImGuiListJump)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
