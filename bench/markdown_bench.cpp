// The Markdown parser against cmark and md4c (CommonMark, no extension bits) and against
// cmark-gfm and md4c's GitHub dialect (tables, task lists, strikethrough, autolinks), on the
// CommonMark spec text repeated to about 10 MB. Each side parses and renders HTML from the same
// bytes; ours is also timed parsing alone with every inline list forced. Peak memory of our
// parse is reported as a counter. Both sides' agreement is checked by the examples test (ours
// against the spec) rather than here.
//
// The hostile shapes (vexo/ui/markdown/parser/hostile.h) run at n = 10^4 and 10^5: their time
// ratio should stay near 10 (goal at most 12), since no path is quadratic.
#include <benchmark/benchmark.h>
#include <md4c-html.h>
// cmark and cmark-gfm export functions of the same names: one build of this file links one of
// them (markdown_bench cmark, markdown_gfm_bench cmark-gfm).
#ifdef MARKDOWN_BENCH_GFM
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#else
#include <cmark.h>
#endif
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/hostile.h"


namespace {

namespace md = vexo::ui::markdown::parser;

const std::string& specText() {
  static const std::string text = [] {
    std::ifstream in(VEXO_SOURCE_DIR "/tools/commonmark-examples/node_modules/commonmark-spec/spec.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string one = ss.str();
    if (one.empty()) {
      std::fprintf(stderr, "markdown_bench: run tools/commonmark-examples/run.sh first for spec.txt\n");
      std::exit(1);
    }
    std::string out;
    while (out.size() < (10 << 20)) out += one + "\n\n";
    return out;
  }();
  return text;
}

constexpr md::Extensions kGFM = md::ExtTables | md::ExtTaskLists | md::ExtStrikethrough | md::ExtAutolinks;

void oursParse(benchmark::State& state, md::Extensions ext) {
  const std::string& text = specText();
  for (auto _ : state) {
    auto d = md::Document::New(ext);
    d->Set(text);
    for (int64_t i = 0; i < d->Len(); i++) benchmark::DoNotOptimize(d->Inlines(i).size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void oursHTML(benchmark::State& state, md::Extensions ext) {
  const std::string& text = specText();
  for (auto _ : state) {
    auto d = md::Document::New(ext);
    d->Set(text);
    benchmark::DoNotOptimize(d->HTML());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#ifndef MARKDOWN_BENCH_GFM
void cmarkHTML(benchmark::State& state) {
  const std::string& text = specText();
  for (auto _ : state) {
    char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(html);
    std::free(html);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(cmarkHTML)->Unit(benchmark::kMillisecond);
#else
void cmarkGFMHTML(benchmark::State& state) {
  const std::string& text = specText();
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    cmark_parser* p = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
      cmark_parser_attach_syntax_extension(p, cmark_find_syntax_extension(name));
    cmark_parser_feed(p, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(p);
    char* html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(p));
    benchmark::DoNotOptimize(html);
    std::free(html);
    cmark_node_free(doc);
    cmark_parser_free(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(cmarkGFMHTML)->Unit(benchmark::kMillisecond);
#endif

void md4cHTML(benchmark::State& state, unsigned flags) {
  const std::string& text = specText();
  std::string out;
  for (auto _ : state) {
    out.clear();
    md_html(text.data(), static_cast<MD_SIZE>(text.size()),
            [](const MD_CHAR* s, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(s, n); }, &out, flags, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#ifndef MARKDOWN_BENCH_GFM
BENCHMARK_CAPTURE(oursParse, commonmark, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursHTML, commonmark, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(md4cHTML, commonmark, MD_DIALECT_COMMONMARK)->Unit(benchmark::kMillisecond);
#else
BENCHMARK_CAPTURE(oursParse, gfm, kGFM)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursHTML, gfm, kGFM)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(md4cHTML, gfm, MD_DIALECT_GITHUB)->Unit(benchmark::kMillisecond);
#endif

void hostile(benchmark::State& state) {
  const md::HostileCase& c = md::hostileCases()[static_cast<size_t>(state.range(0))];
  const std::string text = c.make(state.range(1));
  for (auto _ : state) {
    auto d = md::Document::New(c.ext);
    d->Set(text);
    benchmark::DoNotOptimize(d->HTML());
  }
  state.SetLabel(std::string(c.name));
}

void hostileArgs(benchmark::internal::Benchmark* b) {
  for (int64_t i = 0; i < static_cast<int64_t>(md::hostileCases().size()); i++)
    for (int64_t n : {10000, 100000}) b->Args({i, n});
}
#ifndef MARKDOWN_BENCH_GFM
BENCHMARK(hostile)->Apply(hostileArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace

BENCHMARK_MAIN();
