// A text area scrolling through its text: the per-frame cost (layout of the visible window)
// at 1,000 and at 100,000 paragraphs. Goal: the same cost per frame whatever the length,
// since only the paragraphs near the window are shaped and heights are found in a tree.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "vexo/internal/text/testutil_test.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/text_area.h"

namespace {

using namespace vexo;

struct area {
  text::fakeSystem ts = text::newFakeSystem();
  ui::detail::editor ed;

  explicit area(int paragraphs) {
    std::string s;
    for (int i = 0; i < paragraphs; i++) {
      s += i ? "\n" : "";
      // Paragraphs of one to four lines at the width below.
      s += std::string(20 + (i * 37) % 100, 'a' + i % 26);
    }
    ed.sys = ts.sys.get();
    ed.multiline = true;
    ed.area = std::make_unique<ui::detail::textArea>();
    ed.setText(s);
    ed.move(0, false);
  }
  double frame(double scroll) {
    return ed.area->layout(ed, text::params(""), 300, 600, 0, 0, scroll).scroll;
  }
};

// Each frame scrolls one wheel notch further, as a user reading down the text does.
void BM_TextAreaScrollFrame(benchmark::State& state) {
  area a(static_cast<int>(state.range(0)));
  double scroll = a.frame(0);
  for (auto _ : state) {
    scroll = a.frame(scroll + 48);
    if (scroll + 48 >= a.ed.area->hs.top(a.ed.buf.paraCount()) - 600) {
      state.PauseTiming();
      scroll = a.frame(0);
      state.ResumeTiming();
    }
  }
  state.counters["laid"] = static_cast<double>(a.ed.area->laid);
}
BENCHMARK(BM_TextAreaScrollFrame)->Arg(1000)->Arg(100000);

// A jump far into text never shaped (a scroll-bar drag): the window is shaped fresh.
void BM_TextAreaJumpFrame(benchmark::State& state) {
  area a(static_cast<int>(state.range(0)));
  a.frame(0);
  uint64_t k = 1;
  for (auto _ : state) {
    k = k * 6364136223846793005ull + 1;
    double total = a.ed.area->hs.top(a.ed.buf.paraCount());
    benchmark::DoNotOptimize(a.frame(static_cast<double>(k >> 11) / double(1ull << 53) * total));
  }
}
BENCHMARK(BM_TextAreaJumpFrame)->Arg(1000)->Arg(100000);

// Typing a character at the caret deep inside the text, or taking it back, then the frame.
void BM_TextAreaTypeFrame(benchmark::State& state) {
  area a(static_cast<int>(state.range(0)));
  a.ed.move(a.ed.buf.start(a.ed.buf.paraCount() / 2), false);
  a.frame(0);
  double scroll = a.ed.area->lastScroll;
  bool typed = false;
  for (auto _ : state) {
    if (typed) {
      a.ed.deleteRange(a.ed.sel.caret - 1, a.ed.sel.caret);
    } else {
      a.ed.insert("x");
    }
    typed = !typed;
    scroll = a.frame(scroll);
  }
}
BENCHMARK(BM_TextAreaTypeFrame)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
