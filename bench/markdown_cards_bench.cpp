// Panning over 300 long Markdown cards against the same canvas of plain text cards: the
// CommonMark spec's text (the commonmark-spec npm package, test-only) cut into cards of about
// 3 kB at blank lines. Each frame moves the camera and lets 16 ms pass, as a drag does, and the
// App builds, lays out and paints the window through the software renderer. Goal: the
// Markdown frame within 1.5 times the text frame. The Markdown run also counts the progressive
// pass's units, which no frame may exceed ("units max" stays at most 12). Both draw the
// window's chrome too: a cover preview would render every card whole.
//
// A selected card of the whole spec (205 kB) is never limited: its frames at rest, and while a
// wheel scrolls it, show what budget that card leaves. Goal: a frame at rest within 4 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "internal/app/app.h"
#include "internal/cards/mdpreview.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;
using namespace std::chrono_literals;

constexpr int kCards = 300, kCols = 30;
constexpr double kCardW = 360, kCardH = 480, kGap = 40;
constexpr int kW = 1920, kH = 1080;

const std::string& specText() {
  static const std::string text = [] {
    std::ifstream in(VEXO_SOURCE_DIR "/tools/commonmark-examples/node_modules/commonmark-spec/spec.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

// Card i: from a blank line near a point that moves through the spec, to the first blank line
// after 3,000 bytes.
std::string cardText(int i) {
  const std::string& t = specText();
  size_t from = t.find("\n\n", (size_t(i) * 2039) % (t.size() - 4000));
  from = from == std::string::npos ? 0 : from + 2;
  size_t to = t.find("\n\n", from + 3000);
  return t.substr(from, (to == std::string::npos ? t.size() : to) - from);
}

std::shared_ptr<doc::Canvas> cardsOf(const doc::Kind& kind, bool empty) {
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Camera = {0, 0, 1};
  for (int i = 0; i < kCards; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::ID(fmt::format("card{:04}", i));
    n->Kind = kind;
    n->X = (i % kCols) * (kCardW + kGap);
    n->Y = (i / kCols) * (kCardH + kGap);
    n->W = kCardW;
    n->H = kCardH;
    n->Text = empty ? std::string() : cardText(i);
    c->Nodes.push_back(n);
  }
  return c;
}

struct panned {
  std::shared_ptr<app::App> a;
  std::unique_ptr<vexo::ui::Tester> t;
  int64_t k = 0;
  int64_t most = 0;  // the most progressive units one frame used

  panned(const doc::Kind& kind, bool empty) : a(app::New({}, cardsOf(kind, empty))) {
    t = vexo::ui::NewTester([a = a](vexo::ui::Context& c) { a->View(c); }, kW, kH);
    vexo::raster::setMaxWorkers(t->Host().img, 1);
    t->Frame();
  }
  // Pans 37 units to the left and down a little, across the whole canvas and back to its start.
  void frame() {
    ++k;
    double span = kCols * (kCardW + kGap) - kW, x = std::fmod(double(k) * 37, span);
    a->Editor().SetCam({-x, -std::fmod(double(k) * 5, 10 * (kCardH + kGap) - kH), 1});
    t->Advance(16ms);
    t->Frame();
    most = std::max(most, cards::kPreviewUnits - a->mdPreview.left);
  }
};

void run(benchmark::State& st, const doc::Kind& kind, bool empty = false) {
  if (specText().empty()) {
    st.SkipWithError("run tools/commonmark-examples/run.sh first for spec.txt");
    return;
  }
  panned p(kind, empty);
  for (int i = 0; i < 60; ++i) p.frame();  // past the first screens' start-up
  p.most = 0;
  for (auto _ : st) p.frame();
  st.counters["units max"] = double(p.most);
}

void BM_PanMarkdownCards(benchmark::State& st) { run(st, doc::Kind::Markdown); }
void BM_PanTextCards(benchmark::State& st) { run(st, doc::Kind::Text); }
// What the Markdown cards' boxes cost without their text (fill, border and shadow, which
// text cards do not have): the rest of the Markdown frame is its text.
void BM_PanEmptyMarkdownCards(benchmark::State& st) { run(st, doc::Kind::Markdown, true); }
// One selected card of the whole spec, 600 × 900, in a window of 1920 × 1080.
struct selectedCard {
  std::shared_ptr<app::App> a;
  std::unique_ptr<vexo::ui::Tester> t;

  selectedCard() {
    auto c = std::make_shared<doc::Canvas>(doc::New());
    c->Camera = {0, 0, 1};
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::ID("spec");
    n->Kind = doc::Kind::Markdown;
    n->X = 100;
    n->Y = 50;
    n->W = 600;
    n->H = 900;
    n->Text = specText();
    c->Nodes.push_back(n);
    a = app::New({}, c);
    t = vexo::ui::NewTester([a = a](vexo::ui::Context& c) { a->View(c); }, kW, kH);
    vexo::raster::setMaxWorkers(t->Host().img, 1);
    a->Editor().Select({n->ID});
    for (int i = 0; i < 4; ++i) frame();
  }
  void frame() {
    t->Advance(16ms);
    t->Host().requested = true;
    t->Frame();
  }
};

void BM_SelectedSpecCard(benchmark::State& st) {
  if (specText().empty()) {
    st.SkipWithError("run tools/commonmark-examples/run.sh first for spec.txt");
    return;
  }
  selectedCard s;
  for (auto _ : st) s.frame();
}

// The card's scroll offset steps down by 40 a frame, back to the top at the end.
void BM_SelectedSpecCardWheel(benchmark::State& st) {
  if (specText().empty()) {
    st.SkipWithError("run tools/commonmark-examples/run.sh first for spec.txt");
    return;
  }
  selectedCard s;
  cards::cardState& cs = s.a->cardStates[doc::ID("spec")];
  for (auto _ : st) {
    cs.scroll.Y = cs.scroll.Y >= cs.scroll.MaxY ? 0 : cs.scroll.Y + 40;
    s.frame();
  }
}

BENCHMARK(BM_SelectedSpecCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectedSpecCardWheel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanMarkdownCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanTextCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanEmptyMarkdownCards)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
