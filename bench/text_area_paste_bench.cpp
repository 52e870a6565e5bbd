// A long text pasted into a text area: lines of 80 bytes, 10 MB and 100 MB of them, through the
// field's paste command (the clipboard read, line ends, the edit and its undo step), then the
// frame after it, a keystroke with its frame, and the undo of the paste. Goals: the paste under
// 1 s per 10 MB, a keystroke and a frame after it under 16 ms, and at the peak under 4 bytes
// per pasted byte beyond the text itself. The peer is one copy of the same bytes (the least a
// paste can do) in the same run. Allocations are counted by this program's operator new. A
// second row goes through the element bound to the application's string, whose value step
// compares and copies the whole string.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/internal/text/testutil_test.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/text_area.h"
#include "vexo/ui/text_field.h"

namespace {

using namespace vexo;
using base::alloctest::live;
using base::alloctest::peak;
using clk = std::chrono::steady_clock;

double ms(clk::time_point a, clk::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Lines of prose, 79 bytes and a line end each, no two neighbours alike.
std::string lines(size_t bytes) {
  static constexpr std::string_view words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                               "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  std::string s;
  s.reserve(bytes + 80);
  uint64_t k = 1;
  while (s.size() < bytes) {
    std::string line;
    while (line.size() < 79) {
      k = k * 6364136223846793005ull + 1442695040888963407ull;
      line += words[(k >> 33) % std::size(words)];
      line += ' ';
    }
    line.resize(79);
    s += line;
    s += '\n';
  }
  return s;
}

struct area {
  text::fakeSystem ts = text::newFakeSystem();
  ui::detail::editor ed;
  ui::detail::editorEnv env;
  const std::string* clipboard = nullptr;
  double scroll = 0;

  area() {
    ed.sys = ts.sys.get();
    ed.multiline = true;
    ed.area = std::make_unique<ui::detail::textArea>();
    ed.setText("");
    env.readClipboard = [this] { return *clipboard; };
  }
  void send(ui::detail::editEvent ev) {
    ed.queue.push_back(std::move(ev));
    ed.process(env);
  }
  void frame() { scroll = ed.area->layout(ed, text::params(""), 600, 800, 0, 0, scroll).scroll; }
};

void BM_TextAreaPaste(benchmark::State& state) {
  const std::string text = lines(static_cast<size_t>(state.range(0)));
  const double per10MB = 1e7 / static_cast<double>(text.size());
  for (auto _ : state) {
    // The peer: one copy of the pasted bytes.
    auto t0 = clk::now();
    auto copy = std::make_unique_for_overwrite<char[]>(text.size());
    std::memcpy(copy.get(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.get());
    auto t1 = clk::now();
    copy.reset();

    area a;
    a.frame();
    a.clipboard = &text;
    const size_t before = live.load();
    peak = before;
    const auto p0 = clk::now();
    a.send({.kind = ui::detail::editCommand, .text = "paste"});
    const auto p1 = clk::now();
    a.frame();
    const auto p2 = clk::now();
    const double held = static_cast<double>(peak.load() - before);
    a.send({.kind = ui::detail::editText, .text = "x"});
    a.frame();
    const auto p3 = clk::now();
    a.frame();
    const auto p4 = clk::now();
    a.send({.kind = ui::detail::editCommand, .text = "undo"});  // the keystroke
    a.send({.kind = ui::detail::editCommand, .text = "undo"});  // the paste
    a.frame();
    const auto p5 = clk::now();

    state.counters["paste_ms_per_10MB"] = ms(p0, p1) * per10MB;
    state.counters["copy_ms_per_10MB"] = ms(t0, t1) * per10MB;
    state.counters["first_frame_ms"] = ms(p1, p2);
    state.counters["keystroke_ms"] = ms(p2, p3);  // with its frame
    state.counters["frame_ms"] = ms(p3, p4);
    state.counters["undo_ms"] = ms(p4, p5);
    state.counters["peak_B_per_B"] = held / static_cast<double>(text.size()) - 1;  // beyond the text
    if (a.ed.len() != 0) state.SkipWithError("the undo left text");
  }
}
BENCHMARK(BM_TextAreaPaste)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same through a text area element bound to the application's string, in a tester: the
// paste command with its frame, a keystroke with its frame, and a frame with nothing to do.
void BM_TextAreaElementPaste(benchmark::State& state) {
  const std::string text = lines(static_cast<size_t>(state.range(0)));
  const double per10MB = 1e7 / static_cast<double>(text.size());
  auto event = [](platform::SurfaceEventKind k, std::string t) {
    platform::SurfaceEvent ev;
    ev.Kind = k;
    ev.Text = std::move(t);
    return ev;
  };
  for (auto _ : state) {
    std::string value;
    auto t = ui::NewTester([&](ui::Context& c) { ui::TextArea(c, value).AutoFocus().Fill(); }, 600, 800,
                           ui::TesterOptions{.Text = &text::fakeText()});
    t->Frame();
    t->Host().clipboard = text;
    const size_t before = live.load();
    peak = before;
    const auto p0 = clk::now();
    t->Send(event(platform::SurfaceEventKind::EditCommand, "paste"));
    t->Frame();
    const auto p1 = clk::now();
    // The clipboard's own copy is the host's, not the paste's.
    const double held = static_cast<double>(peak.load() - before);
    t->Send(event(platform::SurfaceEventKind::Text, "x"));
    t->Frame();
    const auto p2 = clk::now();
    t->Frame();
    const auto p3 = clk::now();
    state.counters["paste_ms_per_10MB"] = ms(p0, p1) * per10MB;
    state.counters["keystroke_ms"] = ms(p1, p2);
    state.counters["frame_ms"] = ms(p2, p3);
    state.counters["peak_B_per_B"] = held / static_cast<double>(text.size()) - 2;  // beyond the text and the bound string
    if (value.size() != text.size() + 1) state.SkipWithError("the bound string is not the text");
  }
}
BENCHMARK(BM_TextAreaElementPaste)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
