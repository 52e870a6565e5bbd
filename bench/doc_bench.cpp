// Reading canvases against RapidJSON's parse of the same bytes, in the same run:
// - Generated/<MB>: canvases of 1, 10 and 110 MB from tools/gen-canvas.py (many records of
//   every kind and embedded assets of 8 to 400 KB), from memory and from a file. RapidJSON
//   runs in each of its modes: a DOM parse of the borrowed text, an in-place parse of a copy
//   (the copy timed), each with its default number parsing and with kParseFullPrecisionFlag,
//   which rounds numbers exactly as our reader does; from a file, the file read into one
//   buffer and parsed in place. Before timing, both sides must find the same number of nodes,
//   assets, marks and connections, and every row runs once untimed (the first use of 110 MB
//   of heap is page faults). Goals: at most 1.5x RapidJSON's best same-precision mode
//   from memory and 1.2x from a file, on every size.
// - The older rows read one realistic canvas (thousands of cards, ink strokes, notebook
//   sheets, marks and connections, plus 50 MB of embedded assets) the same two ways.
//
// The counter "peak/B" is the most memory held at once while reading, per input byte, counted
// by this program's allocator; BM_Peak reports it for realistic and hostile shapes, and "kept/B"
// what the document read holds afterwards (nothing for a refused one).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <new>
#include <random>
#include <string>

#include "internal/doc/file.h"

namespace {

std::atomic<size_t> live{0}, peak{0};
constexpr size_t kHeader = 16;

// glibc moves its threshold for giving large blocks back to the system with what the program
// freed before, so the peer's timing depended on how the input was made: fixed thresholds keep
// both sides' blocks in the heap whatever ran first.
const bool fixedMallocThresholds = [] {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  return true;
}();

}  // namespace

void* operator new(size_t n) {
  size_t now = live.fetch_add(n, std::memory_order_relaxed) + n;
  for (size_t p = peak.load(std::memory_order_relaxed);
       now > p && !peak.compare_exchange_weak(p, now, std::memory_order_relaxed);) {
  }
  auto* b = static_cast<char*>(std::malloc(n + kHeader));
  if (b == nullptr) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(b) = n;
  return b + kHeader;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* b = static_cast<char*>(p) - kHeader;
  live.fetch_sub(*reinterpret_cast<size_t*>(b), std::memory_order_relaxed);
  std::free(b);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using namespace plenith::doc;

std::string realisticFile() {
  std::mt19937_64 rng(1);
  Canvas c = New();
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<ID> pdfs;
  // 50 assets of 1 MB of base64 each, half of them PDFs.
  for (int i = 0; i < 50; ++i) {
    auto a = std::make_shared<Asset>();
    a->ID = NewAssetID();
    a->Mime = i % 2 == 0 ? "application/pdf" : "image/png";
    a->W = 800;
    a->H = 600;
    std::string src = "data:" + a->Mime + ";base64,";
    for (int k = 0; k < (1 << 20); ++k) src.push_back(alphabet[rng() % 64]);
    a->Src = std::move(src);
    if (i % 2 == 0) {
      a->Pages = {{612, 792}, {612, 792}, {595.5, 842.25}};
      pdfs.push_back(a->ID);
    }
    c.Assets[a->ID] = std::move(a);
  }
  std::uniform_real_distribution<double> pos(-50000, 50000);
  auto strokePoints = [&](int n) {
    std::vector<float> pts;
    for (int k = 0; k < n; ++k) pts.push_back(static_cast<float>(pos(rng) / 1000));
    return List<float>(std::move(pts));
  };
  const Kind kinds[] = {Kind::Text, Kind::Sticky, Kind::Markdown, Kind::Code, Kind::Ink,
                        Kind::PDF,  Kind::Notebook};
  std::vector<ID> cards;
  for (int i = 0; i < 10000; ++i) {
    auto n = std::make_shared<Node>();
    n->ID = NewID();
    n->Kind = kinds[i % 7];
    n->X = pos(rng);
    n->Y = pos(rng);
    if (n->Kind == Kind::Ink) {
      n->Set().Points = strokePoints(64);
      n->Set().Pen = PenKind::Pencil;
      n->Set().Width = 2.5;
    } else if (n->Kind == Kind::PDF) {
      n->Set().AssetID = pdfs[static_cast<size_t>(i) % pdfs.size()];
      n->Set().Page = 1;
    } else if (n->Kind == Kind::Notebook) {
      std::vector<std::shared_ptr<const Sheet>> sheets;
      for (int s = 0; s < 3; ++s) {
        auto sh = std::make_shared<Sheet>();
        sh->Ruling = "lined";
        std::vector<std::shared_ptr<const Stroke>> ink;
        for (int k = 0; k < 4; ++k) {
          auto st = std::make_shared<Stroke>();
          st->ID = NewStrokeID();
          st->Width = 2;
          st->Points = strokePoints(40);
          ink.push_back(std::move(st));
        }
        sh->Ink = List<std::shared_ptr<const Stroke>>(std::move(ink));
        sheets.push_back(std::move(sh));
      }
      n->Set().Sheets = List<std::shared_ptr<const Sheet>>(std::move(sheets));
    } else {
      n->Text = "Card number " + std::to_string(i) + " with a little text in it, and \"quotes\".";
      cards.push_back(n->ID);
    }
    c.Add(std::move(n));
  }
  for (int i = 0; i < 3000; ++i) {
    auto m = std::make_shared<Mark>();
    m->ID = NewMarkID();
    m->Asset = pdfs[static_cast<size_t>(i) % pdfs.size()];
    m->Page = i % 3;
    m->Kind = i % 2 ? MarkKind::Ink : MarkKind::Highlight;
    m->Color = "yellow";
    if (i % 2) {
      m->Set().Points = strokePoints(30);
    } else {
      m->Rects = {PageRect{10, 20, 300, 14}, PageRect{10, 36, 280, 14}};
      m->Set().Text = "highlighted words";
    }
    c.Marks.push_back(std::move(m));
  }
  for (size_t i = 0; i + 1 < cards.size() && i < 4000; ++i) {
    auto e = std::make_shared<Connection>();
    e->ID = NewConnectionID();
    e->From.Node = cards[i];
    e->To.Node = cards[i + 1];
    e->Arrows = ArrowsEnd;
    e->Label = i % 5 == 0 ? "next" : "";
    c.Connections.push_back(std::move(e));
  }
  auto w = Write(c);
  if (!w) abort();
  return *w;
}

const std::string& largeFile() {
  static const std::string bytes = realisticFile();
  return bytes;
}

const std::filesystem::path& largeFilePath() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "doc_bench.vellumor";
    std::ofstream(p, std::ios::binary) << largeFile();
    return p;
  }();
  return path;
}

// Peak memory of one call, per input byte.
template <typename F>
double peakPerByte(size_t bytes, F&& f) {
  size_t before = live.load();
  peak = before;
  f();
  return static_cast<double>(peak.load() - before) / static_cast<double>(bytes);
}

void BM_RapidJSONParse(benchmark::State& state) {
  const std::string& bytes = largeFile();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(bytes.data(), bytes.size());
    if (d.HasParseError()) state.SkipWithError("rapidjson parse error");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Times reading the canvas from memory and records the peak memory per byte of one read.
void timeRead(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    auto c = Read(bytes);
    if (!c) state.SkipWithError(c.error().Message().c_str());
    benchmark::DoNotOptimize(c);
  }
  state.counters["peak/B"] = peakPerByte(bytes.size(), [&] { (void)Read(bytes); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Read(benchmark::State& state) { timeRead(state, largeFile()); }

// RapidJSON's fastest way from a file: the whole file into one buffer, parsed in place. Its
// peak counts that buffer only: RapidJSON's own allocations go to malloc, which is not counted.
void BM_RapidJSONParseFile(benchmark::State& state) {
  const auto& path = largeFilePath();
  auto parse = [&] {
    std::ifstream in(path, std::ios::binary);
    std::string buf(std::filesystem::file_size(path), '\0');
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    auto d = std::make_unique<rapidjson::Document>();
    d->ParseInsitu(buf.data());
    return std::make_pair(std::move(buf), std::move(d));
  };
  for (auto _ : state) {
    auto r = parse();
    if (r.second->HasParseError()) state.SkipWithError("rapidjson parse error");
    benchmark::DoNotOptimize(r);
  }
  state.counters["peak/B"] = peakPerByte(largeFile().size(), [&] { (void)parse(); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeFile().size()));
}

void BM_ReadFile(benchmark::State& state) {
  const auto& path = largeFilePath();
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return Read(in);
  };
  for (auto _ : state) {
    auto c = read();
    if (!c) state.SkipWithError(c.error().Message().c_str());
    benchmark::DoNotOptimize(c);
  }
  state.counters["peak/B"] = peakPerByte(largeFile().size(), [&] { (void)read(); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeFile().size()));
}

// Peak memory per input byte of reading documents of several shapes, valid and hostile, of
// about 8 MB each.
void BM_Peak(benchmark::State& state) {
  auto many = [](std::string_view head, std::string_view item, std::string_view tail) {
    std::string out(head);
    while (out.size() < (size_t{8} << 20)) {
      out += item;
      out += ',';
    }
    return out + std::string(item) + std::string(tail);
  };
  struct Shape {
    const char* name;
    std::string doc;
  };
  static const Shape shapes[] = {
      {"realistic", largeFile()},
      {"empty nodes", many(R"({"version":8,"nodes":[)", "{}", "]}")},
      {"empty connections", many(R"({"version":8,"connections":[)", "{}", "]}")},
      {"connections between missing nodes",
       many(R"({"version":8,"connections":[)", R"({"from":{"node":"a"},"to":{"node":"b"}})", "]}")},
      {"smallest valid nodes", many(R"({"version":8,"nodes":[)", R"({"kind":"pdf"})", "]}")},
      {"written text cards", [] {
         Canvas c = New();
         for (int i = 0; i < 80000; ++i) {
           auto n = std::make_shared<Node>();
           n->ID = NewID();
           n->Kind = Kind::Text;
           c.Add(std::move(n));
         }
         return *Write(c);
       }()},
      // Valid: a mark without "asset" is on the asset whose key is empty.
      {"empty marks on the asset keyed \"\"",
       many(R"({"version":8,"assets":{"":{"src":"x","pages":[{}]}},"marks":[)", "{}", "]}")},
      {"compact text cards", [] {
         std::string out = R"({"version":8,"nodes":[)";
         for (int i = 0; i < 200000; ++i) {
           if (i > 0) out += ',';
           out += R"({"id":")" + std::string(NewID().str()) + R"(","kind":"text"})";
         }
         return out + "]}";
       }()},
      {"compact marks", [] {
         std::string out =
             R"({"version":8,"assets":{"a:1":{"mime":"application/pdf","src":"x","pages":[{"w":612,"h":792}]}},"marks":[)";
         for (int i = 0; i < 200000; ++i) {
           if (i > 0) out += ',';
           out += R"({"id":")" + std::string(NewMarkID().str()) +
                  R"(","asset":"a:1","kind":"highlight","color":"yellow"})";
         }
         return out + "]}";
       }()},
      {"compact highlights without ID",
       [] {
         std::string out =
             R"({"version":8,"assets":{"a:1":{"mime":"application/pdf","src":"x","pages":[{"w":612,"h":792}]}},"marks":[)";
         for (int i = 0; i < 200000; ++i) out += R"({"asset":"a:1","kind":"highlight"},)";
         out.pop_back();
         return out + "]}";
       }()},
      {"connections before the nodes", [] {
         // A written chain of text cards with its connections moved before the nodes.
         std::string nodes, edges;
         std::string prev;
         for (int i = 0; i < 100000; ++i) {
           std::string id(NewID().str());
           if (i > 0) nodes += ',';
           nodes += R"({"id":")" + id + R"(","kind":"text"})";
           if (!prev.empty()) {
             if (!edges.empty()) edges += ',';
             edges += R"({"id":")" + std::string(NewConnectionID().str()) + R"(","from":{"node":")" +
                      prev + R"("},"to":{"node":")" + id + R"("},"arrows":"end"})";
           }
           prev = id;
         }
         return R"({"version":8,"connections":[)" + edges + R"(],"nodes":[)" + nodes + "]}";
       }()},
      {"connections between missing nodes after the nodes",
       many(R"({"version":8,"nodes":[{"id":"a","kind":"text"}],"connections":[)",
            R"({"from":{"node":"a"},"to":{"node":"b"}})", "]}")},
      {"empty marks without an asset", many(R"({"version":8,"marks":[)", "{}", "]}")},
      {"marks on a missing asset", many(R"({"version":8,"assets":{"a:1":{"src":"x","pages":[{}]}},"marks":[)",
                                        R"({"asset":"a:2"})", "]}")},
      {"compact marks before their asset", [] {
         std::string out = R"({"version":8,"marks":[)";
         for (int i = 0; i < 200000; ++i) {
           if (i > 0) out += ',';
           out += R"({"id":")" + std::string(NewMarkID().str()) +
                  R"(","asset":"a:1","kind":"highlight","color":"yellow"})";
         }
         return out + R"(],"assets":{"a:1":{"mime":"application/pdf","src":"x","pages":[{"w":612,"h":792}]}}})";
       }()},
  };
  const Shape& s = shapes[state.range(0)];
  state.SetLabel(s.name);
  double perByte = 0, keptPerByte = 0;
  for (auto _ : state) {
    size_t before = live.load();
    Result<Canvas> c;
    perByte = peakPerByte(s.doc.size(), [&] { c = Read(s.doc); });
    keptPerByte = static_cast<double>(live.load() - before) / static_cast<double>(s.doc.size());
  }
  state.counters["peak/B"] = perByte;
  state.counters["kept/B"] = keptPerByte;
}

BENCHMARK(BM_RapidJSONParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONParseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peak)->DenseRange(0, 14)->Iterations(1)->Unit(benchmark::kMillisecond);

// Generated canvases ------------------------------------------------------------------------

// The canvas of mb megabytes, made once by the generator into the temporary folder and
// removed at exit.
const std::filesystem::path& generatedPath(int64_t mb) {
  static struct Made : std::map<int64_t, std::filesystem::path> {
    ~Made() {
      std::error_code ec;
      for (const auto& [size, path] : *this) std::filesystem::remove(path, ec);
    }
  } made;
  auto& p = made[mb];
  if (p.empty()) {
    p = std::filesystem::temp_directory_path() / ("doc_bench_" + std::to_string(mb) + "mb.vellumor");
    const std::string cmd = "python3 '" VEXO_SOURCE_DIR "/tools/gen-canvas.py' " + std::to_string(mb) + " '" +
                            p.string() + "'";
    if (std::system(cmd.c_str()) != 0) p.clear();
  }
  return p;
}

const std::string& generated(int64_t mb) {
  static std::map<int64_t, std::string> bytes;
  auto& b = bytes[mb];
  if (b.empty() && !generatedPath(mb).empty()) {
    std::ifstream in(generatedPath(mb), std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(in), {});
  }
  return b;
}

// Whether RapidJSON and our reader find the same records in the canvas; says why not.
bool sameRecords(benchmark::State& state, const std::string& bytes) {
  if (bytes.empty()) {
    state.SkipWithError("no generated canvas (python3 tools/gen-canvas.py)");
    return false;
  }
  rapidjson::Document d;
  d.Parse(bytes.data(), bytes.size());
  auto c = Read(bytes);
  if (d.HasParseError() || !c) {
    state.SkipWithError(c ? "rapidjson parse error" : c.error().Message().c_str());
    return false;
  }
  auto count = [&](const char* key) -> size_t {
    if (!d.HasMember(key)) return 0;
    const auto& v = d[key];
    return v.IsArray() ? v.Size() : v.IsObject() ? v.MemberCount() : 0;
  };
  const size_t theirs[] = {count("nodes"), count("assets"), count("marks"), count("connections")};
  const size_t ours[] = {c->Nodes.size(), c->Assets.size(), c->Marks.size(), c->Connections.size()};
  if (std::equal(std::begin(ours), std::end(ours), std::begin(theirs))) return true;
  std::string why = "records differ (nodes, assets, marks, connections):";
  for (size_t i = 0; i < 4; i++) why += " " + std::to_string(ours[i]) + "/" + std::to_string(theirs[i]);
  state.SkipWithError(why.c_str());
  return false;
}

void BM_ReadGenerated(benchmark::State& state) {
  const std::string& bytes = generated(state.range(0));
  if (sameRecords(state, bytes)) timeRead(state, bytes);
}

template <unsigned Flags>
bool rapidParse(const std::string& bytes, bool insitu, std::string& copy) {
  rapidjson::Document d;
  if (insitu) {
    copy = bytes;
    d.ParseInsitu<Flags>(copy.data());
  } else {
    d.Parse<Flags>(bytes.data(), bytes.size());
  }
  benchmark::DoNotOptimize(d);
  return !d.HasParseError();
}

// range(1), the mode: 0 the borrowed text, 1 the same with full precision, 2 in place in a
// copy, 3 the same with full precision.
void BM_RapidJSONGenerated(benchmark::State& state) {
  const std::string& bytes = generated(state.range(0));
  if (bytes.empty()) return state.SkipWithError("no generated canvas");
  const int64_t mode = state.range(1);
  std::string copy;
  auto parse = [&] {
    return mode % 2 ? rapidParse<rapidjson::kParseFullPrecisionFlag>(bytes, mode >= 2, copy)
                    : rapidParse<rapidjson::kParseDefaultFlags>(bytes, mode >= 2, copy);
  };
  if (!parse()) return state.SkipWithError("rapidjson parse error");
  for (auto _ : state) parse();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadGeneratedFile(benchmark::State& state) {
  const std::string& bytes = generated(state.range(0));
  if (!sameRecords(state, bytes)) return;
  const auto& path = generatedPath(state.range(0));
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return Read(in);
  };
  (void)read();
  for (auto _ : state) {
    auto c = read();
    if (!c) state.SkipWithError(c.error().Message().c_str());
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The file into one buffer, parsed in place; range(1) 1 for full precision.
void BM_RapidJSONGeneratedFile(benchmark::State& state) {
  const std::string& bytes = generated(state.range(0));
  if (bytes.empty()) return state.SkipWithError("no generated canvas");
  const auto& path = generatedPath(state.range(0));
  auto parse = [&] {
    std::ifstream in(path, std::ios::binary);
    std::string buf(std::filesystem::file_size(path), '\0');
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    rapidjson::Document d;
    if (state.range(1)) {
      d.ParseInsitu<rapidjson::kParseFullPrecisionFlag>(buf.data());
    } else {
      d.ParseInsitu(buf.data());
    }
    benchmark::DoNotOptimize(d);
    return !d.HasParseError();
  };
  if (!parse()) return state.SkipWithError("rapidjson parse error");
  for (auto _ : state) parse();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_ReadGenerated)->ArgName("MB")->Arg(1)->Arg(10)->Arg(110)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONGenerated)
    ->ArgsProduct({{1, 10, 110}, {0, 1, 2, 3}})
    ->ArgNames({"MB", "mode"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGeneratedFile)->ArgName("MB")->Arg(1)->Arg(10)->Arg(110)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONGeneratedFile)
    ->ArgsProduct({{1, 10, 110}, {0, 1}})
    ->ArgNames({"MB", "full"})
    ->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  auto c = Read(largeFile());
  if (!c) abort();
  for (auto _ : state) {
    auto w = Write(*c);
    if (!w) state.SkipWithError(w.error().Message().c_str());
    benchmark::DoNotOptimize(w);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largeFile().size()));
}

void BM_Snapshot(benchmark::State& state) {
  auto c = Read(largeFile());
  if (!c) abort();
  for (auto _ : state) benchmark::DoNotOptimize(c->Snapshot());
}

void BM_EqualAfterSnapshot(benchmark::State& state) {
  auto c = Read(largeFile());
  if (!c) abort();
  Canvas s = c->Snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(Equal(*c, s));
}

// A fresh identifier, as pasting, duplicating and reading ID-less records take them.
void BM_NewID(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(NewID());
}

BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewID)->ThreadRange(1, 4);
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqualAfterSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
