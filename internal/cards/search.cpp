// Canvas search: see search.h.
#include "internal/cards/search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <unordered_set>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace plenith::cards {

namespace {

using nodes = std::vector<std::shared_ptr<doc::Node>>;

size_t runeCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(size_t(std::max(1, vexo::base::DecodeRune(s).size)));
    ++n;
  }
  return n;
}

// A query found in many page texts, the shift table built once per keystroke: for queries of
// 3 to 256 bytes a table of shifts by the hash of the byte pair that ends the window (pairs are
// rarer than bytes, so the window moves further), for shorter ones memchr on the first byte,
// for longer ones Horspool's table of single bytes.
class needle {
 public:
  explicit needle(std::string_view q) : q_(q) {
    const size_t m = q.size();
    if (m >= 3 && m <= 256) {
      const auto* n = reinterpret_cast<const unsigned char*>(q.data());
      const size_t m1 = m - 1;
      for (size_t i = 1; i < m1; ++i) pairs_[hash2(n + i)] = uint8_t(i);
      shift1_ = m1 - pairs_[hash2(n + m1)];
      pairs_[hash2(n + m1)] = uint8_t(m1);
    } else if (m > 256) {
      skip_.fill(m);
      for (size_t i = 0; i + 1 < m; ++i) skip_[static_cast<unsigned char>(q[i])] = m - 1 - i;
    }
  }
  size_t find(std::string_view t, size_t from) const {
    const size_t m = q_.size();
    if (m == 0 || t.size() < m || from > t.size() - m) return std::string_view::npos;
    const char* base = t.data();
    if (m < 3) {
      for (const char* p = base + from; p <= base + t.size() - m; ++p) {
        p = static_cast<const char*>(std::memchr(p, q_[0], size_t(base + t.size() - m + 1 - p)));
        if (p == nullptr) break;
        if (m == 1 || p[1] == q_[1]) return size_t(p - base);
      }
      return std::string_view::npos;
    }
    if (m <= 256) {
      // hs runs over the window's last byte; the pair ending there decides the shift, and with
      // the first m - 1 bytes equal the pair's hash makes the last one equal too.
      const auto* hs = reinterpret_cast<const unsigned char*>(base) + from;
      const auto* last = reinterpret_cast<const unsigned char*>(base) + t.size() - 1;
      const size_t m1 = m - 1;
      for (;;) {
        size_t at = 0;
        do {
          hs += m1;
          if (hs > last) return std::string_view::npos;
          at = pairs_[hash2(hs)];
        } while (at == 0);
        hs -= at;
        if (at < m1) continue;
        if (std::memcmp(hs, q_.data(), m1) == 0) {
          return size_t(reinterpret_cast<const char*>(hs) - base);
        }
        hs += shift1_;
      }
    }
    const unsigned char last = static_cast<unsigned char>(q_[m - 1]);
    for (size_t i = from; i + m <= t.size();) {
      const unsigned char c = static_cast<unsigned char>(base[i + m - 1]);
      if (c == last && std::memcmp(base + i, q_.data(), m - 1) == 0) return i;
      i += skip_[c];
    }
    return std::string_view::npos;
  }

 private:
  // The byte at p and the one before it.
  static uint8_t hash2(const unsigned char* p) { return uint8_t(size_t(p[0]) - (size_t(p[-1]) << 3)); }
  std::string_view q_;
  std::array<uint8_t, 256> pairs_{};
  size_t shift1_ = 0;
  std::array<size_t, 256> skip_{};
};

// Tops more than 24 apart read top to bottom, else left to right.
bool readsBefore(const doc::Node& a, const doc::Node& b) {
  if (std::abs(a.Y - b.Y) > 24) return a.Y < b.Y;
  return a.X < b.X;
}

}  // namespace

nodes readingOrder(nodes cards) {
  std::erase(cards, nullptr);
  // A bottom-up merge sort: it asks nothing of the comparison but an answer, so a chain of
  // bands (where the comparison is not transitive) gets some order of every card instead of
  // the undefined behaviour of the standard sorts; a tie keeps the earlier card first.
  size_t n = cards.size();
  nodes merged(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        merged[k++] = std::move(readsBefore(*cards[j], *cards[i]) ? cards[j++] : cards[i++]);
      }
      while (i < mid) merged[k++] = std::move(cards[i++]);
      while (j < hi) merged[k++] = std::move(cards[j++]);
    }
    cards.swap(merged);
  }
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
  entry& e = entries_[&n];
  if (e.text != n.Text || (e.lower.empty() && !n.Text.empty())) {
    e.text = n.Text;
    e.lower = vexo::base::ToLower(n.Text);
  }
  return e.lower;
}

void lowerCache::keepOnly(const nodes& cards) {
  std::unordered_set<const doc::Node*> here;
  for (const auto& n : cards) here.insert(n.get());
  std::erase_if(entries_, [&](const auto& e) { return !here.contains(e.first); });
}

void findInPDF(std::vector<hit>& out, const doc::Node& card, const nodes& cards,
               std::string_view q, const pdfTextSource& pdfs) {
  const pdfText* d = pdfs ? pdfs(card.AssetID()) : nullptr;
  if (d == nullptr || !d->open || q.empty()) return;
  std::unordered_map<int64_t, doc::ID> shownBy;
  for (const auto& c : cards) {
    if (c && c->Kind == doc::Kind::PDF && c->AssetID() == card.AssetID()) {
      shownBy.emplace(c->Page(), c->ID);
    }
  }
  size_t taken = 0;
  const needle find(q);
  for (size_t j = 0; j < d->pages.size(); ++j) {
    if (!d->pages[j]) continue;
    auto by = shownBy.find(int64_t(j));
    const doc::ID& id = by == shownBy.end() ? card.ID : by->second;
    std::string_view text = *d->pages[j];
    size_t from = 0, chars = 0, counted = 0;
    int64_t qn = int64_t(runeCount(q));
    while (true) {
      size_t at = find.find(text, from);
      if (at == std::string_view::npos) break;
      chars += size_t(vexo::base::RuneCount(text.substr(counted, at - counted)));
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
  // Only matching cards and PDFs take part in the order, so that a keystroke sorts its hits and
  // not the canvas.
  nodes candidates;
  for (const auto& n : cards) {
    if (!n) continue;
    if (n->Kind == doc::Kind::PDF ||
        (!n->Text.empty() && lower.of(*n).find(q) != std::string::npos)) {
      candidates.push_back(n);
    }
  }
  nodes sorted = readingOrder(std::move(candidates));
  std::unordered_set<doc::ID> searched;
  for (const auto& n : sorted) {
    if (n->Kind != doc::Kind::PDF) {
      out.push_back({n->ID});
    } else if (searched.insert(n->AssetID()).second) {
      findInPDF(out, *n, sorted, q, pdfs);
    }
  }
  return out;
}

}  // namespace plenith::cards
