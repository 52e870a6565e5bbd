// A frame of the Markdown view over the CommonMark spec (205 kB, about 2,000 blocks) and over
// 1 MB of it: unchanged, after an append and after an edit in the middle, every block built
// (as a card shows it) and in a reader's scroll container, where only what is shown is built
// (and while a wheel scrolls it), and as a card shown whole holds it: in its scroll container
// with exact heights (every block measured once, then only what the port shows built). The floor it is compared with is md4c parsing and rendering
// the same text to HTML, which does no layout.
#include <benchmark/benchmark.h>
#include <md4c-html.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "vexo/ui/api.h"
#include "vexo/ui/markdown/view.h"
#include "vexo/ui/scroll.h"

namespace {

namespace ui = vexo::ui;

const std::string& spec() {
  static const std::string text = [] {
    std::ifstream in(VEXO_SOURCE_DIR "/tools/commonmark-examples/node_modules/commonmark-spec/spec.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().empty()) {
      std::fprintf(stderr, "markdown_view_bench: run tools/commonmark-examples/run.sh first for spec.txt\n");
      std::exit(1);
    }
    return ss.str();
  }();
  return text;
}

std::string sized(int64_t kb) {
  std::string out;
  while (int64_t(out.size()) < kb * 1000) out += spec() + "\n\n";
  return out;
}

enum change { unchanged, append, edit, scroll };
enum mode { whole, reader, card };

// A reader's view sits in a scroll container whose state it is given and builds only the blocks
// near what the container shows; a card's does too, with exact heights and its port's height;
// whole builds every block.
void viewFrame(benchmark::State& state, int64_t kb, change what, mode m) {
  std::string source = sized(kb);
  ui::ScrollState sc;
  ui::markdown::Options opts;
  const bool viewport = m != whole;
  if (viewport) opts.Scroll = &sc;
  if (m == card) {
    opts.ExactHeights = true;
    opts.PortHeight = 700;
  }
  auto t = ui::NewTester(
      [&](ui::Context& c) {
        if (!viewport) {
          ui::markdown::View(c, source);
          return;
        }
        ui::Scroll(c).Fill().TrackScroll(&sc).Children([&] { ui::markdown::View(c, source, &opts); });
      },
      900, 700);
  t->Host().draw = false;
  for (int i = 0; i < 4; ++i) {
    t->Host().requested = true;
    t->Frame();
  }
  // The document stands taller than the window, though only its top is built.
  if (viewport && sc.MaxY <= 0) {
    state.SkipWithError("the view in its scroll container has nothing to scroll");
    return;
  }
  const size_t middle = source.size() / 2;
  int64_t n = 0;
  for (auto _ : state) {
    if (what == append) source += 'x';
    if (what == edit) source[middle] = n++ % 2 ? 'a' : 'b';
    // A wheel's steps down the document, back to the top at its end.
    if (what == scroll) sc.Y = sc.Y >= sc.MaxY ? 0 : sc.Y + 40;
    t->Host().requested = true;
    t->Frame();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void md4cHTML(benchmark::State& state, int64_t kb) {
  const std::string text = sized(kb);
  std::string out;
  for (auto _ : state) {
    out.clear();
    md_html(text.data(), MD_SIZE(text.size()),
            [](const MD_CHAR* s, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(s, n); }, &out,
            MD_DIALECT_GITHUB, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK_CAPTURE(md4cHTML, spec, 205)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_unchanged, 205, unchanged, whole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_append, 205, append, whole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_edit, 205, edit, whole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_viewport_unchanged, 205, unchanged, reader)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_viewport_append, 205, append, reader)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_viewport_edit, 205, edit, reader)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_viewport_scroll, 205, scroll, reader)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_card_unchanged, 205, unchanged, card)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_card_edit, 205, edit, card)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_card_scroll, 205, scroll, card)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(md4cHTML, mb, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_unchanged, 1000, unchanged, whole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_append, 1000, append, whole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_edit, 1000, edit, whole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_viewport_unchanged, 1000, unchanged, reader)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_viewport_append, 1000, append, reader)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_viewport_edit, 1000, edit, reader)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_viewport_scroll, 1000, scroll, reader)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
