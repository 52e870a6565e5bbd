// The Markdown parser against cmark and md4c (CommonMark, no extension bits) and against
// cmark-gfm and md4c's GitHub dialect (tables, task lists, strikethrough, autolinks), on the
// CommonMark spec text repeated to about 10 MB. Each side parses and renders HTML from the same
// bytes; ours is also timed parsing alone with every inline list forced. Peak memory of our
// parse is reported as a counter. Both sides' agreement is checked by the examples test (ours
// against the spec) rather than here.
//
// The hostile shapes (vexo/ui/markdown/parser/hostile.h) run at n = 10^4 and 10^5: their time
// ratio, reported per shape, should stay near 10 (goal at most 12), since no path is quadratic.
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
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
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

#ifndef MARKDOWN_BENCH_GFM
// The best of a few runs after an untimed one, so that both sizes meet a heap already grown:
// a single cold run at 10^5 mostly times first-touch page faults, which the run at 10^4 escapes
// by reusing memory earlier benchmarks faulted in, and its ratio then says nothing about the
// parser.
double hostileMillis(const md::HostileCase& c, const std::string& text) {
  double best = 0;
  for (int run = 0; run < 4; run++) {
    const auto start = std::chrono::steady_clock::now();
    auto d = md::Document::New(c.ext);
    d->Set(text);
    benchmark::DoNotOptimize(d->HTML());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (run == 1 || (run > 1 && ms < best)) best = ms;
  }
  return best;
}

// One row per shape with both sizes as counters and their ratio (goal at most 12). The quotes
// and lists shapes restate every open container on each line, so their text grows about 100x
// from 10^4 to 10^5: read their ratio against bytes_ratio.
//
// glibc maps blocks above 32 MB afresh on every allocation and unmaps them when freed, so even
// warm runs at 10^5 fault in their large arrays each time while those at 10^4 never do; on a
// virtual machine that alone made rows look 100x slower for 10x the input although they execute
// 10x the instructions. These rows run last, so keeping every block on the heap for them leaves
// the other benchmarks as they were.
void hostile(benchmark::State& state) {
  const md::HostileCase& c = md::hostileCases()[static_cast<size_t>(state.range(0))];
  const std::string small = c.make(10000), large = c.make(100000);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (auto _ : state) {
    const double a = hostileMillis(c, small), b = hostileMillis(c, large);
    state.counters["ms_1e4"] = a;
    state.counters["ms_1e5"] = b;
    state.counters["ratio"] = b / a;
    state.counters["bytes_ratio"] = static_cast<double>(large.size()) / static_cast<double>(small.size());
  }
  state.SetLabel(std::string(c.name));
}

void hostileArgs(benchmark::internal::Benchmark* b) {
  for (int64_t i = 0; i < static_cast<int64_t>(md::hostileCases().size()); i++) b->Arg(i);
}
BENCHMARK(hostile)->Apply(hostileArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace

BENCHMARK_MAIN();
