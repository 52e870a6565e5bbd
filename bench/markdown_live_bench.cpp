// The live Markdown parser: streaming a text in small appends against one parse of the whole,
// streaming long open blocks (a fence, a list), and a one-character edit in the middle of a long
// document against a full parse by md4c (parse only, no rendering). Both sides of each ratio
// end with every inline list of the final text parsed once, and the final document is checked
// against a fresh parse before timing.
//
// The text is the CommonMark and GFM examples (committed in vexo/ui/markdown/parser/testdata)
// one after another, to about 1 MB: real Markdown of every shape, not one repeated paragraph.
#include <benchmark/benchmark.h>
#include <md4c.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/ui/markdown/parser/reparse_check.h"

namespace {

namespace md = vexo::ui::markdown::parser;
namespace base = vexo::base;

constexpr md::Extensions kAll = md::ExtTables | md::ExtTaskLists | md::ExtStrikethrough | md::ExtAutolinks |
                                md::ExtFootnotes | md::ExtMath | md::ExtDollarMath;

const std::string& corpus() {
  static const std::string text = [] {
    std::string one;
    for (const char* name : {"commonmark.json", "gfm.json"}) {
      auto file = base::ReadFile(std::string(VEXO_SOURCE_DIR "/vexo/ui/markdown/parser/testdata/") + name);
      auto doc = file ? base::json::Parse(*file) : std::unexpected(file.error());
      if (!doc) {
        std::fprintf(stderr, "markdown_live_bench: %s unreadable\n", name);
        std::exit(1);
      }
      for (const auto& v : doc->Find("examples")->Elements()) one += std::string(*v.Find("markdown")->String()) + "\n";
    }
    std::string out;
    while (out.size() < (1 << 20)) out += one;
    return out;
  }();
  return text;
}

void forceInlines(md::Document& d) { benchmark::DoNotOptimize(md::check::ForceInlines(d)); }

// The last block, or the last cell when it is a table: what a view shows growing.
int64_t lastLeaf(const md::Document& d) {
  const int64_t last = d.Len() - 1;
  int64_t leaf = last;
  if (d.Block(last).Kind == md::KindTable)
    for (const md::TableRow& r : d.Rows(last)) leaf = r.Last - 1;
  return leaf;
}

// Appends text in pieces of 16 to 64 bytes, asking after each for the inlines of the last block
// (or cell) as a view showing the stream would.
void stream(md::Document& d, const std::string& text) {
  uint32_t r = 12345;
  for (size_t at = 0; at < text.size();) {
    r = r * 1103515245 + 12345;
    const size_t n = std::min<size_t>(text.size() - at, 16 + (r >> 16) % 49);
    d.Append(std::string_view(text).substr(at, n));
    at += n;
    benchmark::DoNotOptimize(d.Inlines(lastLeaf(d)).size());
  }
  d.SetStreaming(false);
  forceInlines(d);
}

void checkOnce(md::Document& d) {
  if (const std::string diff = md::check::DiffFromFresh(d); !diff.empty()) {
    std::fprintf(stderr, "markdown_live_bench: differs from a fresh parse\n%s\n", diff.substr(0, 2000).c_str());
    std::exit(1);
  }
}

void fullParse(benchmark::State& state) {
  const std::string& text = corpus();
  for (auto _ : state) {
    auto d = md::Document::New(kAll);
    d->Set(text);
    forceInlines(*d);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(fullParse)->Unit(benchmark::kMillisecond);

void streamAppends(benchmark::State& state) {
  const std::string& text = corpus();
  {
    auto d = md::Document::New(kAll);
    d->SetStreaming(true);
    stream(*d, text);
    checkOnce(*d);
  }
  for (auto _ : state) {
    auto d = md::Document::New(kAll);
    d->SetStreaming(true);
    stream(*d, text);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(streamAppends)->Unit(benchmark::kMillisecond);

std::string longFence(int64_t lines) {
  std::string s = "```go\n";
  for (int64_t i = 0; i < lines; i++) s += "x := f(" + std::to_string(i) + ") // a line of code\n";
  return s + "```\n";
}

std::string longList(int64_t items) {
  std::string s;
  for (int64_t i = 0; i < items; i++) s += "- item " + std::to_string(i) + " with *some* text\n";
  return s;
}

// Time per byte streamed: flat in the length when a piece costs what it adds, growing with it
// when each piece re-parses the whole open block.
void streamBlock(benchmark::State& state, std::string (*make)(int64_t)) {
  const std::string text = make(state.range(0));
  for (auto _ : state) {
    auto d = md::Document::New(kAll);
    d->SetStreaming(true);
    stream(*d, text);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(streamBlock, fence, longFence)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(streamBlock, list, longList)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

// One character typed in the middle and removed again: two edits per iteration.
void editMiddle(benchmark::State& state) {
  const std::string& text = corpus();
  auto d = md::Document::New(kAll);
  d->Set(text);
  forceInlines(*d);
  size_t mid = text.size() / 2;
  while (mid < text.size() && text[mid] != ' ') mid++;
  d->Edit(int64_t(mid), int64_t(mid), "x");
  forceInlines(*d);
  checkOnce(*d);
  d->Edit(int64_t(mid), int64_t(mid) + 1, "");
  for (auto _ : state) {
    d->Edit(int64_t(mid), int64_t(mid), "x");
    forceInlines(*d);
    d->Edit(int64_t(mid), int64_t(mid) + 1, "");
    forceInlines(*d);
  }
  state.counters["edits"] = benchmark::Counter(double(state.iterations() * 2), benchmark::Counter::kIsRate);
}
BENCHMARK(editMiddle)->Unit(benchmark::kMicrosecond);

int md4cNothing(MD_BLOCKTYPE, void*, void*) { return 0; }
int md4cSpan(MD_SPANTYPE, void*, void*) { return 0; }
int md4cText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void md4cParse(benchmark::State& state) {
  const std::string& text = corpus();
  MD_PARSER p{};
  p.flags = MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS;
  p.enter_block = md4cNothing;
  p.leave_block = md4cNothing;
  p.enter_span = md4cSpan;
  p.leave_span = md4cSpan;
  p.text = md4cText;
  for (auto _ : state) benchmark::DoNotOptimize(md_parse(text.data(), MD_SIZE(text.size()), &p, nullptr));
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(md4cParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
