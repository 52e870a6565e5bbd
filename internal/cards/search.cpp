// Canvas search: see search.h.
#include "internal/cards/search.h"

#include <cmath>
#include <unordered_set>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace plenith::cards {

namespace {

using nodes = std::vector<std::shared_ptr<doc::Node>>;

bool readsBefore(const doc::Node& a, const doc::Node& b) {
  if (std::abs(a.Y - b.Y) > 24) return a.Y < b.Y;
  return a.X < b.X;
}

// Stable: an element of the right run goes first only when it reads before the left one.
void mergeSort(nodes& v, nodes& tmp, size_t lo, size_t hi) {
  if (hi - lo < 2) return;
  size_t mid = lo + (hi - lo) / 2;
  mergeSort(v, tmp, lo, mid);
  mergeSort(v, tmp, mid, hi);
  size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi) tmp[k++] = readsBefore(*v[j], *v[i]) ? v[j++] : v[i++];
  while (i < mid) tmp[k++] = v[i++];
  while (j < hi) tmp[k++] = v[j++];
  for (k = lo; k < hi; ++k) v[k] = std::move(tmp[k]);
}

size_t runeCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(size_t(std::max(1, vexo::base::DecodeRune(s).size)));
    ++n;
  }
  return n;
}

}  // namespace

nodes readingOrder(nodes cards) {
  std::erase(cards, nullptr);
  nodes tmp(cards.size());
  mergeSort(cards, tmp, 0, cards.size());
  return cards;
}

std::string searchQuery(std::string_view q) {
  using vexo::base::DecodeLastRune;
  using vexo::base::DecodeRune;
  while (!q.empty()) {
    auto r = DecodeRune(q);
    if (!vexo::base::IsSpace(r.rune)) break;
    q.remove_prefix(size_t(r.size));
  }
  while (!q.empty()) {
    auto r = DecodeLastRune(q);
    if (!vexo::base::IsSpace(r.rune)) break;
    q.remove_suffix(size_t(r.size));
  }
  return vexo::base::ToLower(q);
}

const std::string& lowerCache::of(const doc::Node& n) {
  entry& e = entries_[n.ID];
  if (e.text != n.Text || (e.lower.empty() && !n.Text.empty())) {
    e.text = n.Text;
    e.lower = vexo::base::ToLower(n.Text);
  }
  return e.lower;
}

void lowerCache::prune(const std::function<bool(const doc::ID&)>& keep) {
  std::erase_if(entries_, [&](const auto& e) { return !keep(e.first); });
}

void findInPDF(std::vector<hit>& out, const doc::Node& card, const nodes& cards,
               std::string_view q, const pdfTextSource& pdfs) {
  const pdfText* d = pdfs ? pdfs(card.AssetID) : nullptr;
  if (d == nullptr || !d->open || q.empty()) return;
  std::unordered_map<int64_t, doc::ID> shownBy;
  for (const auto& c : cards) {
    if (c && c->Kind == doc::Kind::PDF && c->AssetID == card.AssetID) {
      shownBy.emplace(c->Page, c->ID);
    }
  }
  size_t taken = 0;
  for (size_t j = 0; j < d->pages.size(); ++j) {
    if (!d->pages[j]) continue;
    auto by = shownBy.find(int64_t(j));
    const doc::ID& id = by == shownBy.end() ? card.ID : by->second;
    std::string_view text = *d->pages[j];
    size_t from = 0, chars = 0, counted = 0;
    int64_t qn = int64_t(runeCount(q));
    while (true) {
      size_t at = text.find(q, from);
      if (at == std::string_view::npos) break;
      chars += runeCount(text.substr(counted, at - counted));
      counted = at;
      out.push_back({id, int64_t(j), int64_t(chars), qn});
      if (++taken >= kPDFHitCap) return;
      from = at + q.size();
    }
  }
}

std::vector<hit> collectHits(const nodes& cards, std::string_view query, lowerCache& lower,
                             const pdfTextSource& pdfs) {
  std::vector<hit> out;
  std::string q = searchQuery(query);
  if (q.empty()) return out;
  nodes sorted = readingOrder(cards);
  std::unordered_set<doc::ID> searched;
  for (const auto& n : sorted) {
    if (n->Kind == doc::Kind::PDF) {
      if (searched.insert(n->AssetID).second) findInPDF(out, *n, sorted, q, pdfs);
      continue;
    }
    if (!n->Text.empty() && lower.of(*n).find(q) != std::string::npos) out.push_back({n->ID});
  }
  return out;
}

}  // namespace plenith::cards
