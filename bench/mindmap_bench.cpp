// Mind maps: reading, laying out and writing the outline text of a 5,000-topic map against
// md4c parsing the same bytes as a Markdown list (goal: reading at most 2× md4c), and the
// per-frame refresh of a canvas of 200 unchanged maps against laying them all out again (goal:
// under 1 %). Both sides are checked once to see the same lines; the layouts are measured by a
// fixed text measurer, cheaper than shaping, so the refresh ratio errs against us.
#include <benchmark/benchmark.h>
#include <md4c.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "internal/mindmap/canvas.h"
#include "internal/mindmap/layout.h"
#include "internal/mindmap/topic.h"

namespace {

using namespace plenith::mindmap;

const char* const words[] = {"plan",   "budget", "review", "draft",  "ship",    "research",
                             "users",  "ideas",  "risks",  "notes",  "meeting", "design",
                             "launch", "build",  "test",   "market", "goals",   "summary"};

// A map of the shapes people make: a handful of first-level branches, three to five levels,
// short texts, some colours, icons, folds, pictures and summaries.
std::string mapText(int topics, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](uint32_t n) { return rng() % n; };
  auto phrase = [&] {
    std::string s = words[pick(18)];
    for (uint32_t k = pick(5); k > 0; --k) s += std::string(" ") + words[pick(18)];
    return s;
  };
  std::string out = "- " + phrase() + "\n";
  int depth = 0, made = 1, children = 0;
  while (made < topics) {
    int next = depth == 0 ? 1 : std::max(1, std::min(5, depth + int(pick(3)) - 1));
    if (next == 1 && pick(topics / 8 + 1) != 0 && depth > 0) next = std::max(2, depth);
    depth = next;
    out.append(size_t(2 * depth), ' ');
    out += "- " + phrase();
    if (pick(9) == 0) out += " ![](asset:a:000000000000000" + std::to_string(pick(9)) + ")";
    if (pick(7) == 0) out += " <!-- icon:star -->";
    if (depth == 1) out += " <!-- color:" + std::to_string(1 + pick(7)) + " -->";
    if (depth == 1 && pick(2) == 0) out += " <!-- left -->";
    out += '\n';
    ++made;
    if (++children % 40 == 0 && depth >= 2 && made < topics) {
      out.append(size_t(2 * depth), ' ');
      out += "- " + phrase() + " <!-- summary:0-1 -->\n";
      ++made;
    }
  }
  out.pop_back();
  return out;
}

Size fixedMeasure(const Topic& t, int64_t depth) {
  return {24 + 7.0 * double(std::min<size_t>(t.Text.size(), 34)),
          depth == 0 ? 36.0 : depth == 1 ? 30.0 : 22.0};
}

int md4cItems(const std::string& text) {
  int items = 0;
  MD_PARSER p{};
  p.enter_block = [](MD_BLOCKTYPE type, void*, void* user) {
    if (type == MD_BLOCK_LI) ++*static_cast<int*>(user);
    return 0;
  };
  p.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
  p.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  p.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  p.text = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
  md_parse(text.data(), MD_SIZE(text.size()), &p, &items);
  return items;
}

int64_t topicsIn(const Topic& root) {
  int64_t n = 1;
  std::vector<const Topic*> pending{&root};
  while (!pending.empty()) {
    const Topic* t = pending.back();
    pending.pop_back();
    n += int64_t(t->Children.size() + t->Summaries.size());
    for (const auto& c : t->Children) pending.push_back(c.get());
    for (const auto& s : t->Summaries) pending.push_back(s.Topic.get());
  }
  return n;
}

const std::string& bigMap() {
  static const std::string text = [] {
    std::string t = mapText(5000, 1);
    int lines = 1 + int(std::count(t.begin(), t.end(), '\n'));
    int items = md4cItems(t);
    int64_t topics = topicsIn(*Parse(t));
    if (items != lines || topics != lines) {
      std::fprintf(stderr, "mindmap_bench: md4c sees %d items, the reader %lld topics, of %d lines\n",
                   items, static_cast<long long>(topics), lines);
      std::abort();
    }
    return t;
  }();
  return text;
}

void BM_Md4cParse(benchmark::State& state) {
  const std::string& text = bigMap();
  for (auto _ : state) benchmark::DoNotOptimize(md4cItems(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Md4cParse);

void BM_Parse(benchmark::State& state) {
  const std::string& text = bigMap();
  for (auto _ : state) benchmark::DoNotOptimize(Parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Parse);

void BM_Lay(benchmark::State& state) {
  auto root = Parse(bigMap());
  for (auto _ : state) benchmark::DoNotOptimize(Lay(*root, fixedMeasure));
}
BENCHMARK(BM_Lay);

void BM_Write(benchmark::State& state) {
  auto root = Parse(bigMap());
  for (auto _ : state) benchmark::DoNotOptimize(root->Markdown());
}
BENCHMARK(BM_Write);

// ---- the per-frame refresh of a canvas of maps ----

struct canvasOfMaps {
  std::vector<std::shared_ptr<plenith::doc::Node>> nodes;
  std::unordered_map<plenith::doc::ID, std::shared_ptr<const MapLayout>> layouts;
  MeasureContext m;
  canvasOfMaps() {
    m.Text = [](std::string_view text, double size, int64_t, double) {
      return std::pair<double, double>{0.55 * size * double(std::min<size_t>(text.size(), 40)),
                                       1.3 * size};
    };
    for (int i = 0; i < 200; ++i) {
      auto n = std::make_shared<plenith::doc::Node>();
      n->ID = plenith::doc::ID("n:" + std::to_string(i));
      n->Kind = plenith::doc::Kind::MindMap;
      n->Text = mapText(20 + i % 30, uint32_t(i + 7));
      nodes.push_back(n);
    }
  }
  void refresh() { LayMaps(layouts, nodes, "en", {}, m); }
};

void BM_LayMapsUnchanged(benchmark::State& state) {
  canvasOfMaps c;
  c.refresh();
  for (auto _ : state) c.refresh();
}
BENCHMARK(BM_LayMapsUnchanged);

void BM_LayMapsAll(benchmark::State& state) {
  canvasOfMaps c;
  for (auto _ : state) {
    c.layouts.clear();
    c.refresh();
  }
}
BENCHMARK(BM_LayMapsAll);

// ---- typing into a topic ----

// One character typed into a topic of a 2,000-topic map, as the window does it: the draft
// grows, and the card's tree is read, given the draft and laid out again. Its peer is the
// bare reading and writing of the same text (goal: the keystroke at most 3× the peer, so that
// no pass runs twice); finishing the topic writes the text once, as the peer does.
struct typedMap {
  std::vector<std::shared_ptr<plenith::doc::Node>> nodes;
  std::unordered_map<plenith::doc::ID, std::shared_ptr<const MapLayout>> layouts;
  MeasureContext m;
  Path sel;
  std::string draft;
  typedMap() {
    m.Text = [](std::string_view text, double size, int64_t, double) {
      return std::pair<double, double>{0.55 * size * double(std::min<size_t>(text.size(), 40)),
                                       1.3 * size};
    };
    auto n = std::make_shared<plenith::doc::Node>();
    n->ID = plenith::doc::ID("map");
    n->Kind = plenith::doc::Kind::MindMap;
    n->Text = typedText();
    nodes.push_back(n);
    // A topic deep in the middle of the map.
    Layout l = Lay(*Parse(n->Text), fixedMeasure);
    sel = l.PathAt(int64_t(l.Topics.size() / 2));
    draft = Parse(n->Text)->At(sel)->Text;
  }
  static const std::string& typedText() {
    static const std::string t = mapText(2000, 3);
    return t;
  }
  void key(char ch) {
    if (draft.size() > 200) draft.resize(draft.size() - 150);
    draft += ch;
    LayMaps(layouts, nodes, "en",
            {.active = nodes[0]->ID, .editing = true, .draft = draft, .sel = &sel}, m);
  }
};

void BM_TypeKeystroke(benchmark::State& state) {
  typedMap t;
  t.key('a');
  // Checked once: the typed topic is laid out with the draft.
  if (t.layouts.at(t.nodes[0]->ID)->root->At(t.sel)->Text != t.draft) std::abort();
  for (auto _ : state) t.key('a');
}
BENCHMARK(BM_TypeKeystroke);

void BM_TypeKeystrokePeer(benchmark::State& state) {
  const std::string& text = typedMap::typedText();
  for (auto _ : state) benchmark::DoNotOptimize(Parse(text)->Markdown());
}
BENCHMARK(BM_TypeKeystrokePeer);

}  // namespace

BENCHMARK_MAIN();
