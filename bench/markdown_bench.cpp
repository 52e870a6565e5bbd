// The Markdown parser against cmark and md4c (CommonMark, no extension bits) and against
// cmark-gfm and md4c's GitHub dialect (tables, task lists, strikethrough, autolinks), on the
// CommonMark spec text repeated to about 10 MB and on a fixed list of Markdown documents that
// Debian packages of tools/deps.sh ship, each parsed as a document of its own. Each side parses
// and renders HTML from the same bytes; ours is also timed parsing alone with every inline list
// forced. Peak memory of our parse is reported as a counter. Both sides' agreement on the spec
// is checked by the examples test (ours against the spec); on the Debian documents the rows
// count once, before timing, the documents whose HTML equals the peer's.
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
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/reparse_check.h"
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

// README and guide pages of packages that tools/deps.sh installs; ".gz" ones are read unpacked.
constexpr const char* kDebianDocs[] = {
    "/usr/share/doc/libbenchmark-dev/benchmark/user_guide.md.gz",
    "/usr/share/doc/libbenchmark-dev/benchmark/tools.md.gz",
    "/usr/share/doc/libbenchmark-dev/benchmark/AssemblyTests.md.gz",
    "/usr/share/doc/libbenchmark-dev/benchmark/reducing_variance.md",
    "/usr/share/doc/libbenchmark-dev/benchmark/platform_specific_build_instructions.md",
    "/usr/share/doc/libbenchmark-dev/benchmark/perf_counters.md",
    "/usr/share/doc/libbenchmark-dev/benchmark/python_bindings.md",
    "/usr/share/doc/libbenchmark-dev/benchmark/releasing.md",
    "/usr/share/doc/libbenchmark-dev/benchmark/random_interleaving.md",
    "/usr/share/doc/libbenchmark-dev/README.md.gz",
    "/usr/src/googletest/googletest/README.md",
    "/usr/src/googletest/googlemock/README.md",
    "/usr/share/doc/googletest/README.md.gz",
    "/usr/share/doc/libwebp-dev/doc/tools.md.gz",
    "/usr/share/doc/libwebp-dev/doc/api.md.gz",
    "/usr/share/doc/libwebp-dev/doc/building.md.gz",
    "/usr/share/doc/libwebp-dev/README.md",
    "/usr/share/doc/libwebp-dev/CONTRIBUTING.md",
    "/usr/share/doc/librsvg2-dev/CONTRIBUTING.md.gz",
    "/usr/share/doc/librsvg2-dev/COMPILING.md.gz",
    "/usr/share/doc/librsvg2-dev/README.md.gz",
    "/usr/share/doc/librsvg2-dev/code-of-conduct.md",
    "/usr/share/doc/fonts-noto-core/FAQ.md.gz",
    "/usr/share/doc/fonts-noto-core/FAQ-KR.md.gz",
    "/usr/share/doc/fonts-noto-core/NEWS.md.gz",
    "/usr/share/doc/fonts-dejavu-core/README.md",
    "/usr/share/doc/libgumbo-dev/README.md.gz",
    "/usr/share/doc/rapidjson-dev/readme.md.gz",
    "/usr/share/doc/git/README.md",
    "/usr/share/doc/ccache/README.md",
    "/usr/share/doc/libimgui-dev/examples/example_emscripten_opengl3/README.md",
    "/usr/share/doc/libimgui-dev/examples/example_emscripten_wgpu/README.md",
    "/usr/share/doc/libimgui-dev/examples/example_allegro5/README.md",
    "/usr/share/doc/libimgui-dev/examples/example_sdl_opengl3/README.md",
};

const std::vector<std::string>& debianDocs() {
  static const std::vector<std::string> docs = [] {
    std::vector<std::string> out;
    for (const char* path : kDebianDocs) {
      gzFile f = gzopen(path, "rb");
      if (!f) {
        std::fprintf(stderr, "markdown_bench: %s is missing (tools/deps.sh installs its package)\n", path);
        std::exit(1);
      }
      std::string text;
      char buf[65536];
      for (int n; (n = gzread(f, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
      gzclose(f);
      out.push_back(std::move(text));
    }
    return out;
  }();
  return docs;
}

size_t debianBytes() {
  size_t n = 0;
  for (const std::string& d : debianDocs()) n += d.size();
  return n;
}

constexpr md::Extensions kGFM = md::ExtTables | md::ExtTaskLists | md::ExtStrikethrough | md::ExtAutolinks;

void oursParse(benchmark::State& state, md::Extensions ext) {
  const std::string& text = specText();
  for (auto _ : state) {
    auto d = md::Document::New(ext);
    d->Set(text);
    benchmark::DoNotOptimize(md::check::ForceInlines(*d));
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

// The peer's HTML of text, which the caller frees: cmark, or cmark-gfm with the four extensions.
char* cmarkRender(const std::string& text) {
#ifndef MARKDOWN_BENCH_GFM
  return cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_UNSAFE);
#else
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* p = cmark_parser_new(CMARK_OPT_UNSAFE);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
    cmark_parser_attach_syntax_extension(p, cmark_find_syntax_extension(name));
  cmark_parser_feed(p, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(p);
  char* html = cmark_render_html(doc, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(p));
  cmark_node_free(doc);
  cmark_parser_free(p);
  return html;
#endif
}

void cmarkSpec(benchmark::State& state) {
  const std::string& text = specText();
  for (auto _ : state) {
    char* html = cmarkRender(text);
    benchmark::DoNotOptimize(html);
    std::free(html);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
#ifndef MARKDOWN_BENCH_GFM
BENCHMARK(cmarkSpec)->Name("cmarkHTML")->Unit(benchmark::kMillisecond);
#else
BENCHMARK(cmarkSpec)->Name("cmarkGFMHTML")->Unit(benchmark::kMillisecond);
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

std::string md4cOne(const std::string& text, unsigned flags, unsigned render = 0) {
  std::string out;
  md_html(text.data(), static_cast<MD_SIZE>(text.size()),
          [](const MD_CHAR* s, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(s, n); }, &out, flags, render);
  return out;
}

std::string oursOne(const std::string& text, md::Extensions ext) {
  auto d = md::Document::New(ext);
  d->Set(text);
  return d->HTML();
}

std::string cmarkOne(const std::string& text) {
  char* html = cmarkRender(text);
  std::string out(html);
  std::free(html);
  return out;
}

// The Debian documents one by one, each in a fresh document or parser. "same" counts, once
// before timing, the documents whose HTML equals the peer's: cmark renders raw HTML as we do
// (its unsafe option), md4c is compared in its XHTML form ("<br />") and timed in its default.
template <class F>
void debianRow(benchmark::State& state, F one, const std::function<std::string(const std::string&)>& peer) {
  const auto& docs = debianDocs();
  int64_t same = 0;
  if (peer)
    for (const std::string& d : docs) same += oursOne(d, static_cast<md::Extensions>(state.range(0))) == peer(d);
  for (auto _ : state)
    for (const std::string& d : docs) benchmark::DoNotOptimize(one(d));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * debianBytes()));
  state.counters["docs"] = static_cast<double>(docs.size());
  if (peer) state.counters["same"] = static_cast<double>(same);
}

void oursDebianParse(benchmark::State& state) {
  const auto ext = static_cast<md::Extensions>(state.range(0));
  debianRow(state, [ext](const std::string& text) {
    auto d = md::Document::New(ext);
    d->Set(text);
    return md::check::ForceInlines(*d);
  }, {});
}
void oursDebianHTML(benchmark::State& state) {
  const auto ext = static_cast<md::Extensions>(state.range(0));
  debianRow(state, [ext](const std::string& text) { return oursOne(text, ext); }, {});
}
void md4cDebianHTML(benchmark::State& state) {
  const unsigned flags = state.range(0) ? MD_DIALECT_GITHUB : MD_DIALECT_COMMONMARK;
  debianRow(state, [flags](const std::string& text) { return md4cOne(text, flags); },
            [flags](const std::string& text) { return md4cOne(text, flags, MD_HTML_FLAG_XHTML); });
}
void cmarkDebianHTML(benchmark::State& state) { debianRow(state, cmarkOne, cmarkOne); }

#ifndef MARKDOWN_BENCH_GFM
BENCHMARK(oursDebianParse)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(oursDebianHTML)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(md4cDebianHTML)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(cmarkDebianHTML)->Arg(0)->Unit(benchmark::kMillisecond);
#else
BENCHMARK(oursDebianParse)->Arg(kGFM)->Unit(benchmark::kMillisecond);
BENCHMARK(oursDebianHTML)->Arg(kGFM)->Unit(benchmark::kMillisecond);
BENCHMARK(md4cDebianHTML)->Arg(kGFM)->Unit(benchmark::kMillisecond);
BENCHMARK(cmarkDebianHTML)->Arg(kGFM)->Unit(benchmark::kMillisecond);
#endif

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
