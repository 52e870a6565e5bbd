// Reading a 60 MB canvas-like document (one large base64 string and 2,000 small records):
// the base JSON reader against RapidJSON's in-situ DOM parse of the same bytes. The goal is
// BM_VexoParseOwned at most 1.5 times BM_RapidJSONInsituDOM. BM_VexoParse reads a borrowed text
// and so must copy it once; BM_CopyDocument shows what that copy alone costs here.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"

namespace {

const std::string& document() {
  static const std::string doc = [] {
    vexo::base::json::Writer w({.indent = "  "});
    w.BeginObject();
    w.Key("version");
    w.Int(8);
    w.Key("camera");
    w.BeginObject();
    w.Key("X");
    w.Float64(-120.5);
    w.Key("Y");
    w.Float64(33.25);
    w.Key("Z");
    w.Float64(1);
    w.EndObject();
    w.Key("nodes");
    w.BeginArray();
    for (int i = 0; i < 2000; i++) {
      w.BeginObject();
      w.Key("id");
      w.String("node" + std::to_string(i));
      w.Key("kind");
      w.String(i % 2 ? "sticky" : "markdown");
      w.Key("x");
      w.Float64(i * 1.25);
      w.Key("y");
      w.Float64(i * -0.75);
      w.Key("w");
      w.Float64(240);
      w.Key("h");
      w.Float64(200);
      w.Key("text");
      w.String("A short note with some text, number " + std::to_string(i) + " — ünïcode");
      w.Key("color");
      w.String("yellow");
      w.EndObject();
    }
    w.EndArray();
    w.Key("assets");
    w.BeginObject();
    w.Key("a1");
    w.BeginObject();
    w.Key("id");
    w.String("a1");
    w.Key("mime");
    w.String("application/pdf");
    w.Key("src");
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string src = "data:application/pdf;base64,";
    uint32_t x = 12345;
    while (src.size() < 60'000'000) {
      x = x * 1664525u + 1013904223u;
      src.push_back(alphabet[x >> 26]);
    }
    w.String(src);
    w.EndObject();
    w.EndObject();
    w.EndObject();
    return *w.Finish();
  }();
  return doc;
}

void BM_VexoParse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = vexo::base::json::Parse(doc);
    if (!v) state.SkipWithError(v.error().Message().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_VexoParse)->Unit(benchmark::kMillisecond);

// Both readers below get the same treatment: a fresh buffer holding the document, as when it
// has just been read from a file, is parsed in place; filling the buffer and releasing the
// result (which for the base reader owns the buffer) are not timed.
void BM_VexoParseOwned(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    state.PauseTiming();
    std::string buf = doc;
    state.ResumeTiming();
    auto v = vexo::base::json::ParseOwned(std::move(buf));
    if (!v) state.SkipWithError(v.error().Message().c_str());
    benchmark::DoNotOptimize(v);
    state.PauseTiming();
    v = vexo::base::Result<vexo::base::json::Value>();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_VexoParseOwned)->Unit(benchmark::kMillisecond);

void BM_RapidJSONInsituDOM(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    state.PauseTiming();
    std::string buf = doc;
    auto d = std::make_unique<rapidjson::Document>();
    state.ResumeTiming();
    d->ParseInsitu(buf.data());
    if (d->HasParseError()) state.SkipWithError("rapidjson parse error");
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    d.reset();
    buf = std::string();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_RapidJSONInsituDOM)->Unit(benchmark::kMillisecond);

// For scale: what one fresh copy of the document costs on this machine (allocation and first
// touch of its pages included), which Parse of a borrowed text cannot avoid.
void BM_CopyDocument(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    std::string buf = doc;
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_CopyDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
