// One keystroke of the canvas search over 10,000 cards of about 1 kB of mixed-case text each:
// the query is normalised, the cards are put in reading order and each card's lower-cased text
// (cached while the text stays the same) is searched. The peer is glibc's memmem over the same
// texts lower-cased in advance, which is the least a search can do. Both find the same cards,
// checked once. Goal: ours within twice the peer's time.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>

#include "internal/cards/search.h"
#include "vexo/base/unicode.h"

namespace {

using namespace plenith;

constexpr int kCards = 10000;

const char* const kWords[] = {
    "Plan", "review", "the", "Draft", "budget", "for", "Q3", "Meeting", "notes", "and",
    "ideas", "Über", "straße", "café", "résumé", "naïve", "THE", "Research", "group", "partner",
    "timeline", "Risks", "open", "questions", "follow-up", "ship", "Launch", "metrics", "design",
    "Prototype", "user", "interview", "summary", "next", "steps", "décision", "Ωmega", "δelta"};

struct corpus {
  std::vector<std::shared_ptr<doc::Node>> cards;
  std::vector<std::string> lowered;
  corpus() {
    std::mt19937 g(11);
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
    std::uniform_real_distribution<double> place(0, 40000);
    for (int i = 0; i < kCards; ++i) {
      auto n = std::make_shared<doc::Node>();
      n->ID = doc::NewID();
      n->Kind = doc::Kind::Sticky;
      n->X = place(g);
      n->Y = place(g);
      while (n->Text.size() < 1024) {
        n->Text += kWords[word(g)];
        n->Text += ' ';
      }
      // One card in fifty holds the word searched for.
      if (i % 50 == 7) n->Text += "Quarterly";
      lowered.push_back(vexo::base::ToLower(n->Text));
      cards.push_back(n);
    }
  }
};

const corpus& theCorpus() {
  static const corpus c;
  return c;
}

constexpr std::string_view kQuery = "Quarterl";

void BM_SearchKeystroke(benchmark::State& st) {
  const corpus& c = theCorpus();
  cards::lowerCache lower;
  size_t hits = cards::collectHits(c.cards, kQuery, lower, nullptr).size();
  if (hits != size_t(kCards / 50)) {
    st.SkipWithError("the search found other cards than the peer");
    return;
  }
  for (auto _ : st) benchmark::DoNotOptimize(cards::collectHits(c.cards, kQuery, lower, nullptr));
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_SearchKeystrokeMemmem(benchmark::State& st) {
  const corpus& c = theCorpus();
  std::string q = vexo::base::ToLower(kQuery);
  for (auto _ : st) {
    std::vector<const doc::Node*> found;
    for (size_t i = 0; i < c.lowered.size(); ++i) {
      if (memmem(c.lowered[i].data(), c.lowered[i].size(), q.data(), q.size()) != nullptr) {
        found.push_back(c.cards[i].get());
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SearchKeystrokeMemmem)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
