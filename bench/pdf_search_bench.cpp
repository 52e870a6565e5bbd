// Collecting the hits of one keystroke over the search index of a real PDF (source2e.pdf, 1221
// pages, read with the engine and lower-cased once) against memmem over the same lower-cased
// page texts, giving the same hits (page, rune offset, length, at most 2000). Each row types
// one query a letter at a time, as a user does, and collects the hits of every prefix. Goal:
// at most 1.5 × memmem. The index's memory against its text's size is reported too (goal: at
// most 2 ×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/cards/search.h"
#include "internal/pdftext/search.h"
#include "vexo/base/file.h"
#include "vexo/base/utf8.h"

namespace {

using namespace plenith;

constexpr const char* kPDF = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";

struct corpus {
  cards::pdfText index;
  std::shared_ptr<doc::Node> card;
  int64_t textBytes = 0, indexBytes = 0;
};

const corpus& source() {
  static const corpus c = [] {
    corpus out;
    auto data = vexo::base::ReadFile(kPDF);
    if (!data) {
      std::fprintf(stderr, "pdf_search_bench: %s\n", data.error().Message().c_str());
      std::exit(1);
    }
    auto pages = pdftext::ReadPages(std::make_shared<const std::string>(std::move(*data)), 0,
                                    1 << 20, nullptr);
    if (!pages) {
      std::fprintf(stderr, "pdf_search_bench: %s\n", pages.error().Message().c_str());
      std::exit(1);
    }
    out.index.open = true;
    for (auto& p : *pages) {
      out.textBytes += int64_t(p.value_or("").size());
      if (p) p = pdftext::searchText(std::string_view(*p));
      out.indexBytes += int64_t(sizeof(std::optional<std::string>)) +
                        (p && p->capacity() > 15 ? int64_t(p->capacity()) + 1 : 0);
      out.index.pages.push_back(std::move(p));
    }
    out.card = std::make_shared<doc::Node>();
    out.card->ID = doc::NewID();
    out.card->Kind = doc::Kind::PDF;
    out.card->Set().AssetID = doc::NewAssetID();
    return out;
  }();
  return c;
}

std::vector<cards::hit> ours(const corpus& c, std::string_view q) {
  std::vector<cards::hit> out;
  cards::findInPDF(out, *c.card, {c.card}, q, [&](const doc::ID&) { return &c.index; });
  return out;
}

// The peer: memmem over each page, the rune offset counted from the last hit.
std::vector<cards::hit> peer(const corpus& c, std::string_view q) {
  std::vector<cards::hit> out;
  const int64_t qn = vexo::base::RuneCount(q);
  for (size_t j = 0; j < c.index.pages.size(); ++j) {
    if (!c.index.pages[j]) continue;
    const std::string& t = *c.index.pages[j];
    const char* base = t.data();
    const char* from = base;
    const char* counted = base;
    int64_t chars = 0;
    const char* end = base + t.size();
    while (from <= end) {
      const void* at = memmem(from, size_t(end - from), q.data(), q.size());
      if (at == nullptr) break;
      const char* p = static_cast<const char*>(at);
      chars += vexo::base::RuneCount(std::string_view(counted, size_t(p - counted)));
      counted = p;
      out.push_back({c.card->ID, int64_t(j), chars, qn});
      if (out.size() >= cards::kPDFHitCap) return out;
      from = p + q.size();
    }
  }
  return out;
}

const char* const kQueries[] = {"package", "\\newcommand", "hyphenation", "zzzz"};

template <bool Ours>
void typing(benchmark::State& state) {
  const corpus& c = source();
  const std::string query = kQueries[state.range(0)];
  static bool checked = false;
  if (!checked) {
    checked = true;
    for (const char* q : kQueries) {
      for (size_t n = 1; n <= std::strlen(q); ++n) {
        const std::string prefix(q, n);
        if (ours(c, prefix) != peer(c, prefix)) {
          std::fprintf(stderr, "pdf_search_bench: hits differ for %s\n", prefix.c_str());
          std::exit(1);
        }
      }
    }
  }
  int64_t hits = 0;
  for (auto _ : state) {
    for (size_t n = 1; n <= query.size(); ++n) {
      const std::string_view prefix(query.data(), n);
      auto h = Ours ? ours(c, prefix) : peer(c, prefix);
      hits += int64_t(h.size());
      benchmark::DoNotOptimize(h.data());
    }
  }
  state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
  state.counters["index/text"] = double(c.indexBytes) / double(std::max<int64_t>(c.textBytes, 1));
  state.SetLabel(query);
}

void BM_FindInPDF(benchmark::State& s) { typing<true>(s); }
void BM_Memmem(benchmark::State& s) { typing<false>(s); }
BENCHMARK(BM_FindInPDF)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memmem)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
