// Laying out 1 MB of multilingual text (Latin, Arabic, CJK) in paragraphs at a wrapping width,
// cold and from the cache, against the segmenter's pass over the same text as the peer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vexo/base/utf8.h"
#include "vexo/internal/segment/segment.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/internal/text/system.h"

namespace {

using namespace vexo;

const std::string& megabyte() {
  static const std::string text = [] {
    const char* parts[] = {
        "The quick brown fox jumps over the lazy dog, and keeps running across the field. ",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9"
        "\x84\xD9\x85 \xD9\x87\xD8\xB0\xD8\xA7 \xD9\x86\xD8\xB5 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A "
        "\xD9\x82\xD8\xB5\xD9\x8A\xD8\xB1. ",
        "\xE6\x96\x87\xE5\xAD\x97\xE3\x81\xAE\xE3\x83\xAC\xE3\x82\xA4\xE3\x82\xA2\xE3\x82\xA6"
        "\xE3\x83\x88\xE3\x82\x92\xE8\xA8\x88\xE6\xB8\xAC\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99"
        "\xE3\x80\x82\xE4\xB8\xAD\xE6\x96\x87\xE5\x92\x8C\xE6\x97\xA5\xE6\x96\x87\xE3\x80\x82 ",
    };
    std::string s;
    for (int i = 0; s.size() < (1 << 20); i++) {
      s += parts[i % 3];
      if (i % 7 == 6) s += "\n";
    }
    return s;
  }();
  return text;
}

text::Params request() {
  text::Params p;
  p.Text = megabyte();
  p.Style.Size = 14;
  p.Width = 400;
  return p;
}

std::unique_ptr<text::System> newSystem(bool fake) {
  if (fake) return std::make_unique<text::System>([] { return std::make_unique<text::fakeEngine>(); });
  return std::make_unique<text::System>([] { return text::newStubEngine(); });
}

void BM_LayoutColdFake(benchmark::State& state) {
  auto sys = newSystem(true);
  const auto p = request();
  for (auto _ : state) benchmark::DoNotOptimize(sys->Shape(p));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.Text.size()));
}
BENCHMARK(BM_LayoutColdFake)->Unit(benchmark::kMillisecond);

void BM_LayoutColdStub(benchmark::State& state) {
  auto sys = newSystem(false);
  const auto p = request();
  for (auto _ : state) benchmark::DoNotOptimize(sys->Shape(p));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.Text.size()));
}
BENCHMARK(BM_LayoutColdStub)->Unit(benchmark::kMillisecond);

std::vector<text::Params> paragraphs() {
  std::vector<text::Params> paras;
  const std::string& s = megabyte();
  for (size_t start = 0; start < s.size();) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    text::Params p = request();
    p.Text = s.substr(start, end - start);
    paras.push_back(std::move(p));
    start = end + 1;
  }
  return paras;
}

// The same text as one request per paragraph, each laid out afresh.
void BM_LayoutColdParagraphs(benchmark::State& state) {
  auto sys = newSystem(true);
  const auto paras = paragraphs();
  for (auto _ : state)
    for (const auto& p : paras) benchmark::DoNotOptimize(sys->Shape(p));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(megabyte().size()));
}
BENCHMARK(BM_LayoutColdParagraphs)->Unit(benchmark::kMillisecond);

// The same paragraphs, each found in the cache.
void BM_LayoutCachedParagraphs(benchmark::State& state) {
  auto sys = newSystem(true);
  const auto paras = paragraphs();
  const std::string& s = megabyte();
  for (const auto& p : paras) sys->Layout(p);
  for (auto _ : state)
    for (const auto& p : paras) benchmark::DoNotOptimize(sys->Layout(p));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
  state.counters["paragraphs"] = static_cast<double>(paras.size());
}
BENCHMARK(BM_LayoutCachedParagraphs)->Unit(benchmark::kMillisecond);

// Pasted plain text as a card lays it out: one request for the whole text, prose in lines of
// about 80 bytes, one style run a line (the card's text runs); the first frame after a paste
// lays it out cold. Linear in the text's length: compare bytes per second across the sizes.
text::Params pasted(int64_t bytes) {
  static const char* words[] = {"the",   "paste", "of",  "plain", "text", "into", "a",
                                "card",  "lays",  "out", "every", "line", "once", "and",
                                "keeps", "going", "on",  "its",   "own",  "way"};
  text::Params p = request();
  p.Text.clear();
  std::vector<text::Span> spans;
  uint32_t seed = 7;
  int64_t runes = 0, line = 0;
  while (static_cast<int64_t>(p.Text.size()) < bytes) {
    seed = seed * 1103515245u + 12345u;
    const std::string w = words[(seed >> 16) % 20];
    p.Text += w;
    runes += static_cast<int64_t>(w.size());
    line += static_cast<int64_t>(w.size());
    if (line >= 80) {
      p.Text += '\n';
      runes++;
      text::Span sp;
      sp.End = runes;
      sp.Weight = (seed >> 8) % 2 ? 700 : 400;
      spans.push_back(sp);
      line = 0;
    } else {
      p.Text += ' ';
      runes++;
      line++;
    }
  }
  text::Span last;
  last.End = runes;
  spans.push_back(last);
  p.Spans = text::EncodeSpans(spans);
  return p;
}

void BM_LayoutPastedText(benchmark::State& state) {
  auto sys = newSystem(true);
  const auto p = pasted(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sys->Shape(p));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.Text.size()));
}
BENCHMARK(BM_LayoutPastedText)
    ->Arg(100 << 10)
    ->Arg(300 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// The same paste through the stub engine, which shapes as the platform's engines do (a run per
// font and direction): the fake engine above costs about two thirds of its row, so this row
// shows what layout itself costs a paste. With the start after each glyph's cluster found
// beside the last and no span look-up for plain styled runs, 10 MB went from 1.39 s to 1.02 s
// here (the fake engine's row from 2.57 s to 2.21 s; Release, one core).
void BM_LayoutPastedTextStub(benchmark::State& state) {
  auto sys = newSystem(false);
  const auto p = pasted(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sys->Shape(p));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.Text.size()));
}
BENCHMARK(BM_LayoutPastedTextStub)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Peer: finding the line-break opportunities of the same text.
void BM_SegmentLineBreaks(benchmark::State& state) {
  std::vector<char32_t> runes;
  for (auto [r, size] : base::Runes(megabyte())) runes.push_back(r);
  std::vector<segment::Break> out;
  for (auto _ : state) {
    segment::LineBreaks(runes, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(megabyte().size()));
}
BENCHMARK(BM_SegmentLineBreaks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
