// What the inline pass costs in memory per input byte, against cmark building its tree of the
// same text: a paragraph of one line (a Markdown file of one line imported as one card) at
// three sizes, and the hostile shapes (vexo/ui/markdown/parser/hostile.h) at 10^5. The goal of
// ours: working memory (the peak held beyond the document before the pass, less the inline
// list it keeps) within 32 bytes per input byte, and time linear in the input (ms_per_MB the
// same at every size). Both sides' allocations are counted: ours by this program's operator
// new, cmark's by its allocator hook.
#include <benchmark/benchmark.h>
#include <cmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/reparse_check.h"
#include "vexo/ui/markdown/parser/hostile.h"

namespace md = vexo::ui::markdown::parser;
using vexo::base::alloctest::live;
using vexo::base::alloctest::peak;

namespace {

// cmark's blocks through the same counter, each with its size in front for realloc.
void* cmarkCalloc(size_t n, size_t size) {
  void* p = vexo::base::alloctest::allocate(n * size);
  if (p == nullptr) std::abort();
  std::memset(p, 0, n * size);
  return p;
}
void cmarkFree(void* p) {
  if (p == nullptr) return;
  char* b = static_cast<char*>(p) - vexo::base::alloctest::header;
  live.fetch_sub(*reinterpret_cast<size_t*>(b));
  std::free(b);
}
void* cmarkRealloc(void* p, size_t n) {
  void* q = vexo::base::alloctest::allocate(n);
  if (q == nullptr) std::abort();
  if (p != nullptr) {
    const size_t old = *reinterpret_cast<size_t*>(static_cast<char*>(p) - vexo::base::alloctest::header);
    std::memcpy(q, p, std::min(old, n));
    cmarkFree(p);
  }
  return q;
}
cmark_mem countedMem{cmarkCalloc, cmarkRealloc, cmarkFree};

std::string oneLine(size_t bytes) {
  std::string s;
  s.reserve(bytes + 64);
  while (s.size() < bytes) s += "word *emph* `code` [link](http://x) **strong** _u_ ";
  return s;
}

struct cost {
  double working = 0, kept = 0, ms = 0;
};

// The inline pass over every block of a document already split into blocks.
cost ours(const std::string& text, md::Extensions ext) {
  auto d = md::Document::New(ext);
  d->Set(text);
  const size_t before = live.load();
  peak = before;
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(md::check::ForceInlines(*d));
  cost c;
  c.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double n = static_cast<double>(text.size());
  c.kept = static_cast<double>(live.load() - before) / n;
  c.working = static_cast<double>(peak.load() - before) / n - c.kept;
  return c;
}

// cmark's whole parse (it has no separate inline pass) to its tree, which it keeps.
cost theirs(const std::string& text) {
  const size_t before = live.load();
  peak = before;
  const auto start = std::chrono::steady_clock::now();
  cmark_parser* p = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, &countedMem);
  cmark_parser_feed(p, text.data(), text.size());
  cmark_node* root = cmark_parser_finish(p);
  cmark_parser_free(p);
  cost c;
  c.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double n = static_cast<double>(text.size());
  c.kept = static_cast<double>(live.load() - before) / n;
  c.working = static_cast<double>(peak.load() - before) / n - c.kept;
  cmark_node_free(root);
  return c;
}

void report(benchmark::State& state, const cost& a, const cost& b, size_t bytes) {
  const double mb = static_cast<double>(bytes) / 1e6;
  state.counters["working_B_per_B"] = a.working;
  state.counters["kept_B_per_B"] = a.kept;
  state.counters["ms_per_MB"] = a.ms / mb;
  state.counters["cmark_peak_B_per_B"] = b.working + b.kept;
  state.counters["cmark_ms_per_MB"] = b.ms / mb;
}

// A paragraph of one line: 10^5, 10^6 and 10^7 bytes (the last below the size past which a
// block is shown as plain text).
void oneLineParagraph(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  const std::string text = oneLine(bytes);
  for (auto _ : state) report(state, ours(text, md::ExtAutolinks), theirs(text), text.size());
}
BENCHMARK(oneLineParagraph)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The hostile shapes at 10^5.
void hostileMemory(benchmark::State& state) {
  const md::HostileCase& c = md::hostileCases()[static_cast<size_t>(state.range(0))];
  const std::string text = c.make(100000);
  for (auto _ : state) report(state, ours(text, c.ext), theirs(text), text.size());
  state.SetLabel(std::string(c.name));
}
void hostileArgs(benchmark::internal::Benchmark* b) {
  for (int64_t i = 0; i < static_cast<int64_t>(md::hostileCases().size()); i++) b->Arg(i);
}
BENCHMARK(hostileMemory)->Apply(hostileArgs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
