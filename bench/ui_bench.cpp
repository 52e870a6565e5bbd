// A 10,000-element view rebuilt every frame against Dear ImGui building an equivalent window
// offscreen (2,500 rows of a label and a labelled button), in the same run. Reports the
// allocations per frame as a counter.
#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace {

std::atomic<int64_t> allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vexo::ui;

constexpr int rows = 2500;  // four elements each: row, label, button and its label

const char* labels[] = {"alpha", "beta", "gamma", "delta"};

void view(Context& c) {
  for (int i = 0; i < rows; ++i) {
    Row(c).Children([&] {
      Text(c, labels[i % 4]);
      Button(c, "Open");
    });
  }
}

void countAllocations(benchmark::State& st, int64_t before) {
  st.counters["allocs/frame"] = benchmark::Counter(
      double(allocations.load() - before) / double(st.iterations()));
}

// The whole frame: build, stand-in layout and commit, and painting into the scene (the scene
// is kept, not rasterised, as ImGui's draw lists are not).
void BM_VexoFrame(benchmark::State& st) {
  Tester t(view, 800, 600);
  t.Host().draw = false;
  t.settle();
  t.settle();
  int64_t before = allocations.load();
  for (auto _ : st) t.Frame();
  countAllocations(st, before);
}
BENCHMARK(BM_VexoFrame)->Unit(benchmark::kMillisecond);

// The build alone: ids, state lookups and the arena of one pass.
void BM_VexoBuild(benchmark::State& st) {
  Tester t(view, 800, 600);
  t.Host().draw = false;
  t.settle();
  detail::engine& e = t.runtime();
  int64_t before = allocations.load();
  for (auto _ : st) {
    ++e.frame;
    e.inFrame = true;
    e.c.reset(Time{}, 800, 600);
    view(*e.pub);
    e.endPass();
    e.c.finish();
    e.inFrame = false;
  }
  countAllocations(st, before);
}
BENCHMARK(BM_VexoBuild)->Unit(benchmark::kMillisecond);

void BM_ImGuiFrame(benchmark::State& st) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1600, 7000);  // large enough that no row is clipped away
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels;
  int w, h;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  // Ten windows of 250 rows: one draw list holds at most 65,536 vertices.
  auto frame = [] {
    ImGui::NewFrame();
    for (int wi = 0; wi < 10; ++wi) {
      ImGui::SetNextWindowPos(ImVec2(float(wi) * 80, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 7000));
      ImGui::PushID(wi);
      ImGui::Begin(fmt::format("view {}", wi).c_str(), nullptr, ImGuiWindowFlags_NoDecoration);
      for (int i = wi * rows / 10; i < (wi + 1) * rows / 10; ++i) {
        ImGui::PushID(i);
        ImGui::TextUnformatted(labels[i % 4]);
        ImGui::SameLine();
        ImGui::Button("Open");
        ImGui::PopID();
      }
      ImGui::End();
      ImGui::PopID();
    }
    ImGui::Render();
  };
  frame();
  frame();
  int64_t before = allocations.load();
  for (auto _ : st) frame();
  countAllocations(st, before);
  ImGui::DestroyContext();
}
BENCHMARK(BM_ImGuiFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
