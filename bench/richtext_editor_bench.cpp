// The rich-text editor element on the headless host (scenes kept, not rasterised) and the fake
// text engine: one keystroke in a 10,000-paragraph document (the replacement, one paragraph
// laid out again, the frame's paint; goal p99 ≤ 2 ms), and the same plain text typed into
// the toolkit's own text area in the same run (goal: no slower than 1.5 × it); scrolling
// 10,000 and 100,000 paragraphs page by page (goal: the same cost per page whatever the length).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/richtext/view.h"
#include "vexo/ui/text_field.h"

namespace {

using namespace vexo;
using namespace vexo::ui;
using clk = std::chrono::steady_clock;

std::string paragraphs(int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    s += i ? "\n" : "";
    s += std::string(20 + (i * 37) % 100, char('a' + i % 26));
  }
  return s;
}

void percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_RichTextKeystroke(benchmark::State& state) {
  auto doc = richtext::NewDocument(richtext::NewText(paragraphs(int(state.range(0)))));
  doc->SetSelection(0, 0);
  richtext::detail::view* v = nullptr;
  richtext::EditorOptions o;
  auto t = NewTester(
      [&](Context& c) {
        Element e = richtext::EditorBase(c, doc.get(), o).Fill().AutoFocus();
        v = richtext::detail::viewOf(e);
      },
      600, 800, TesterOptions{.Text = &text::fakeText()});
  t->Host().draw = false;
  t->Frame();
  std::vector<double> us;
  for (auto _ : state) {
    auto start = clk::now();
    v->insert("a");
    v->typed("a");
    t->Host().requested = true;
    t->Frame();
    us.push_back(std::chrono::duration<double, std::micro>(clk::now() - start).count());
  }
  percentiles(state, us);
  state.counters["laid"] = double(v->laid);
}
BENCHMARK(BM_RichTextKeystroke)->Arg(10000)->Iterations(3000);

// The peer: the same keystrokes as text events into a text area over the same plain text.
void BM_TextAreaKeystroke(benchmark::State& state) {
  std::string value = paragraphs(int(state.range(0)));
  auto t = NewTester([&](Context& c) { TextAreaBase(c, value).Fill().AutoFocus(); }, 600, 800,
                     TesterOptions{.Text = &text::fakeText()});
  t->Host().draw = false;
  t->Frame();
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::Text;
  ev.Text = "a";
  std::vector<double> us;
  for (auto _ : state) {
    auto start = clk::now();
    t->Send(ev);
    t->Host().requested = true;
    t->Frame();
    us.push_back(std::chrono::duration<double, std::micro>(clk::now() - start).count());
  }
  percentiles(state, us);
}
BENCHMARK(BM_TextAreaKeystroke)->Arg(10000)->Iterations(3000);

// A page down per iteration: layout of the viewport only, as painting asks for it.
void BM_RichTextScrollPage(benchmark::State& state) {
  const int n = int(state.range(0));
  auto doc = richtext::NewDocument(richtext::NewText(paragraphs(n)));
  doc->SetSelection(0, 0);
  auto v = std::make_shared<richtext::detail::view>();
  richtext::detail::bindView(v, doc.get());
  v->opts.Font.Size = 14;
  v->sys = &text::fakeText();
  v->setLook(LightTheme(), false);
  v->sync();
  v->layout(600, 800);
  for (auto _ : state) {
    double next = v->scroll + 800;
    if (next + 800 >= v->hs.top(v->count())) next = 0;
    v->setScroll(next);
    v->layout(600, 800);
  }
  state.counters["laid"] = double(v->laid);
}
// Fresh pages only: 300 pages stay inside the shorter text, so neither run revisits layouts.
BENCHMARK(BM_RichTextScrollPage)->Arg(10000)->Arg(100000)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
