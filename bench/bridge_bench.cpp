// The page bridge's call path: decoding 100,000 call messages, finding the method, reading its
// arguments and writing the reply, against RapidJSON's DOM parse of the same bytes. The goal is
// BM_BridgeDispatch at most 1.5 times BM_RapidJSONDOMStrict, the parse that checks what the
// bridge's reader checks (UTF-8, correctly rounded numbers); BM_RapidJSONDOM, RapidJSON's
// defaults, is shown beside it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "vexo/window/internal_service.h"
#include "vexo/window/service.h"

namespace {

struct Card {
  std::string ID;
  std::string Title;
  double X = 0, Y = 0;
  std::vector<std::string> Tags;
};
inline auto JsonFields(vexo::tsgen::Tag<Card>) {
  using vexo::tsgen::Field;
  return vexo::tsgen::Fields<Card>("Card", Field<&Card::ID>("ID", "id"), Field<&Card::Title>("Title", "title"),
                                   Field<&Card::X>("X", "x"), Field<&Card::Y>("Y", "y"),
                                   Field<&Card::Tags>("Tags", "tags,omitempty"));
}

struct Board {
  int64_t Move(std::string id, double x, double y) { return static_cast<int64_t>(id.size() + x + y); }
  bool Save(Card c) { return !c.ID.empty(); }
  std::vector<int64_t> Select(vexo::window::Variadic<int64_t> ids) { return ids.Values; }
  std::string Rename(std::string id, std::string title) { return id + title; }
};

// Calls as a canvas page makes them: mostly moves, some saves of whole cards, selections and
// renames with text from several scripts.
const std::vector<std::string>& messages() {
  static const std::vector<std::string> list = [] {
    std::mt19937 rng(7);
    std::vector<std::string> out;
    const char* words[] = {"plan", "Überblick", "日本語のメモ", "idea \\\"quoted\\\"", "notes\\n2"};
    for (int i = 0; i < 100000; ++i) {
      std::string head = R"({"t":"call","id":)" + std::to_string(i + 1) + R"(,"k":"lq3k2v0r1m8x","m":)";
      int kind = static_cast<int>(rng() % 10);
      std::string id = "\"c" + std::to_string(rng() % 5000) + "\"";
      if (kind < 6) {
        out.push_back(head + R"("board.Move","a":[)" + id + "," + std::to_string(rng() % 4000) + "." +
                      std::to_string(rng() % 100) + "," + std::to_string(rng() % 3000) + "]}");
      } else if (kind < 8) {
        out.push_back(head + R"("board.Save","a":[{"id":)" + id + R"(,"title":")" + words[rng() % 5] +
                      R"(","x":12.5,"y":-40,"tags":["a","b"]}]})");
      } else if (kind < 9) {
        std::string ids;
        for (int j = 0, n = 1 + static_cast<int>(rng() % 20); j < n; ++j) ids += (j ? "," : "") + std::to_string(rng());
        out.push_back(head + R"("board.Select","a":[)" + ids + "]}");
      } else {
        out.push_back(head + R"("board.Rename","a":[)" + id + R"(,")" + words[rng() % 5] + R"("]})");
      }
    }
    return out;
  }();
  return list;
}

void bindBoard() {
  static bool bound = [] {
    auto b = std::make_shared<Board>();
    using vexo::window::Method;
    auto r = vexo::window::Bind("board", b, Method("Move", &Board::Move), Method("Save", &Board::Save),
                                Method("Select", &Board::Select), Method("Rename", &Board::Rename));
    return r.has_value();
  }();
  (void)bound;
}

void BM_BridgeDispatch(benchmark::State& state) {
  bindBoard();
  const auto& list = messages();
  size_t bytes = 0;
  for (const auto& m : list) bytes += m.size();
  size_t replied = 0;
  // The reply is written into a buffer that lives on, as into the page's batch.
  std::string reply;
  for (auto _ : state) {
    replied = 0;
    for (const auto& text : list) {
      namespace d = vexo::window::detail;
      auto c = d::decodeCall(text);
      if (!c) {
        state.SkipWithError(c.error().Message().c_str());
        return;
      }
      const d::method* m = d::lookupMethod(c->m);
      d::callEnv env;
      auto r = m->fn(env, c->a);
      reply.clear();
      auto rest = d::appendReplyHead(reply, c->id, c->k, r);
      reply += rest.value;
      reply += rest.tail;
      replied += r.has_value();
      benchmark::DoNotOptimize(reply);
    }
  }
  if (replied != list.size()) state.SkipWithError("a call failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BridgeDispatch)->Unit(benchmark::kMillisecond);

template <unsigned Flags>
void parseAll(benchmark::State& state) {
  const auto& list = messages();
  size_t bytes = 0;
  for (const auto& m : list) bytes += m.size();
  for (auto _ : state) {
    for (const auto& text : list) {
      rapidjson::Document d;
      d.Parse<Flags>(text.data(), text.size());
      if (d.HasParseError()) {
        state.SkipWithError("rapidjson parse error");
        return;
      }
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The peer held to what the bridge's reader must do with the same bytes: refuse invalid UTF-8
// and round every number correctly.
void BM_RapidJSONDOMStrict(benchmark::State& state) {
  parseAll<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag>(state);
}
BENCHMARK(BM_RapidJSONDOMStrict)->Unit(benchmark::kMillisecond);

// RapidJSON's defaults, which check neither: for reference.
void BM_RapidJSONDOM(benchmark::State& state) { parseAll<rapidjson::kParseDefaultFlags>(state); }
BENCHMARK(BM_RapidJSONDOM)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
