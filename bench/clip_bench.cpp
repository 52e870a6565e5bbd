// Copying and pasting 200 cards with a 20 MB picture through the card format, against the same
// JSON handled by the peers: copying against RapidJSON writing the clip's text, pasting
// against simdjson parsing it plus decoding the picture's Base64, as a paste's check does.
// The goal is at most 1.5 times the peer in both directions. The peers do less than we do
// (no records to walk, no document to change), so the ratios can only flatter them.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "internal/app/app.h"
#include "internal/doc/file.h"
#include "vexo/base/base64.h"

namespace doc = plenith::doc;

namespace {

constexpr size_t kCards = 200;
constexpr size_t kPicture = 20 << 20;

// Cards of the shapes people make: notes, Markdown, labels and code with text of varied
// length, one picture with its asset, and ink strokes.
std::shared_ptr<doc::Canvas> source() {
  std::mt19937_64 rng(7);
  auto c = std::make_shared<doc::Canvas>(doc::New());
  const doc::Kind* kinds[] = {&doc::Kind::Sticky, &doc::Kind::Markdown, &doc::Kind::Text,
                              &doc::Kind::Code, &doc::Kind::Ink};
  std::string words = "plan the garden, water the beans; call Ada about the roof. ";
  for (size_t i = 0; i < kCards; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = i == 0 ? doc::Kind::Picture : *kinds[rng() % 5];
    n->X = double(rng() % 4000) + 0.5;
    n->Y = double(rng() % 3000) + 0.25;
    n->W = 200 + double(rng() % 200);
    if (n->Kind == doc::Kind::Ink) {
      std::vector<float> pts;
      for (int k = 0; k < 120; ++k) {
        pts.push_back(float(k) * 1.7f);
        pts.push_back(float(rng() % 1000) / 7.0f);
      }
      n->Set().Points = doc::List<float>(std::move(pts));
      n->Set().Width = 2.5;
      doc::FitInk(*n);
    } else if (n->Kind == doc::Kind::Picture) {
      n->Set().AssetID = doc::NewAssetID();
    } else {
      for (size_t k = 0, m = 1 + rng() % 8; k < m; ++k) n->Text += words;
      n->H = n->Kind == doc::Kind::Text ? 0 : 120;
    }
    c->Nodes.push_back(n);
  }
  // Picture bytes do not compress: random ones stand for them.
  std::string bytes(kPicture, '\0');
  for (char& b : bytes) b = char(rng());
  auto a = std::make_shared<doc::Asset>();
  a->ID = c->Nodes[0]->AssetID();
  a->Mime = "image/png";
  a->W = 4000;
  a->H = 3000;
  a->Src = "data:image/png;base64," + vexo::base::Base64Encode(bytes);
  c->Assets[a->ID] = a;
  return c;
}

std::shared_ptr<plenith::app::App> window(std::shared_ptr<doc::Canvas> c) {
  auto a = plenith::app::New({}, std::move(c));
  a->Editor().VW = 1280;
  a->Editor().VH = 820;
  return a;
}

// The clip of every card of the source, as a copy writes it.
const std::string& clipText() {
  static const std::string text = [] {
    doc::Clip clip;
    auto c = source();
    clip.Nodes = c->Nodes;
    for (const auto& [id, a] : c->Assets) clip.Assets.push_back(a);
    return doc::WriteClip(clip).value();
  }();
  return text;
}

std::string rapidWrite(const rapidjson::Document& d) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  d.Accept(w);
  return {out.GetString(), out.GetSize()};
}

void BM_Copy(benchmark::State& state) {
  auto a = window(source());
  a->Editor().SelectAll();
  for (auto _ : state) benchmark::DoNotOptimize(a->Copy());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(clipText().size()));
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

// RapidJSON writes the same text from a tree it is handed ready-made: the same values, its
// numbers now and then one digit longer, as Grisu2 gives them.
void BM_RapidJSONWrite(benchmark::State& state) {
  rapidjson::Document d, back;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(clipText().data(), clipText().size());
  std::string peer = rapidWrite(d);
  back.Parse<rapidjson::kParseFullPrecisionFlag>(peer.data(), peer.size());
  if (d.HasParseError() || back != d || peer.size() > clipText().size() * 1001 / 1000) {
    std::fprintf(stderr, "clip_bench: RapidJSON writes another clip\n");
    std::abort();
  }
  for (auto _ : state) benchmark::DoNotOptimize(rapidWrite(d));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(clipText().size()));
}
BENCHMARK(BM_RapidJSONWrite)->Unit(benchmark::kMillisecond);

void BM_Paste(benchmark::State& state) {
  const std::string& text = clipText();
  for (auto _ : state) {
    state.PauseTiming();
    auto a = window(nullptr);
    state.ResumeTiming();
    if (!a->pasteBlocks(text)) state.SkipWithError("the clip was refused");
    benchmark::DoNotOptimize(a->Editor().Doc->Nodes.size());
    state.PauseTiming();
    if (a->Editor().Doc->Nodes.size() != kCards) state.SkipWithError("cards missing");
    a.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond);

// simdjson's DOM parse of the same text, and the Base64 decode of every asset's bytes.
void BM_SimdjsonParseAndBase64(benchmark::State& state) {
  const std::string& text = clipText();
  simdjson::dom::parser parser;
  simdjson::padded_string padded(text);
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("simdjson refused the clip");
    size_t nodes = 0;
    for (simdjson::dom::element n : root["nodes"].get_array()) nodes += n.is_object();
    for (simdjson::dom::element a : root["assets"].get_array()) {
      std::string_view src = a["src"].get_string().value();
      benchmark::DoNotOptimize(vexo::base::Base64Decode(src.substr(src.find(',') + 1)));
    }
    if (nodes != kCards) state.SkipWithError("cards missing");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SimdjsonParseAndBase64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
