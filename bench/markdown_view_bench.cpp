// A frame of the Markdown view over the CommonMark spec (205 kB, about 2,000 blocks) and over
// 1 MB of it: unchanged, after an append and after an edit in the middle. The floor it is
// compared with is md4c parsing and rendering the same text to HTML, which does no layout.
#include <benchmark/benchmark.h>
#include <md4c-html.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "vexo/ui/api.h"
#include "vexo/ui/markdown/view.h"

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

enum change { unchanged, append, edit };

void viewFrame(benchmark::State& state, int64_t kb, change what) {
  std::string source = sized(kb);
  auto t = ui::NewTester([&](ui::Context& c) { ui::markdown::View(c, source); }, 900, 700);
  t->Host().draw = false;
  t->Frame();
  const size_t middle = source.size() / 2;
  int64_t n = 0;
  for (auto _ : state) {
    if (what == append) source += 'x';
    if (what == edit) source[middle] = n++ % 2 ? 'a' : 'b';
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
BENCHMARK_CAPTURE(viewFrame, spec_unchanged, 205, unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_append, 205, append)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, spec_edit, 205, edit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(md4cHTML, mb, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_unchanged, 1000, unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_append, 1000, append)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewFrame, mb_edit, 1000, edit)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
