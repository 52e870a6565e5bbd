// Canvas search: the hits of a query among the cards of a space in reading order, and in the
// text of the PDFs they show; lower-casing by the Unicode simple mapping.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/doc/canvas.h"

namespace plenith::cards {

// One search result: a card's text (page -1), or one occurrence on a PDF page (at and n in
// characters of the page's search text).
struct hit {
  doc::ID id;
  int64_t page = -1;
  int64_t at = 0;
  int64_t n = 0;
  friend bool operator==(const hit&, const hit&) = default;
};

// At most this many hits come from one PDF.
inline constexpr size_t kPDFHitCap = 2000;

// The cards sorted stably into reading order: tops more than 24 apart top to bottom, else left
// to right, equal places in stacking order. That comparison is not transitive where cards form
// a chain of overlapping 24-unit bands; such cards still come out once each, in an order that
// depends only on the input.
std::vector<std::shared_ptr<doc::Node>> readingOrder(std::vector<std::shared_ptr<doc::Node>> cards);

// Lower-cased card texts by card record, kept while the record's text stays the same (a
// record gone and another at its address compares its text like any other).
class lowerCache {
 public:
  const std::string& of(const doc::Node& n);
  // Forgets every record but those of cards.
  void keepOnly(const std::vector<std::shared_ptr<doc::Node>>& cards);
  size_t size() const { return entries_.size(); }

 private:
  struct entry {
    std::string text, lower;
  };
  std::unordered_map<const doc::Node*, entry> entries_;
};

// What the PDF worker knows of one PDF: whether it is open, and per page its lower-cased search
// text once extracted.
struct pdfText {
  bool open = false;
  std::vector<std::optional<std::string>> pages;
};
// The text of a PDF asset (starting to open it and to extract its pages when needed); none
// while nothing is known.
using pdfTextSource = std::function<const pdfText*(const doc::ID& asset)>;

// The hits of a PDF shown by card: pages shown by one of cards go to the first such card,
// others to card; at most kPDFHitCap, those of the earliest pages.
void findInPDF(std::vector<hit>& out, const doc::Node& card,
               const std::vector<std::shared_ptr<doc::Node>>& cards, std::string_view q,
               const pdfTextSource& pdfs);

// The hits of a query among the cards, in reading order: one per card whose text holds it, and
// the occurrences in each PDF asset (searched once, at its first card). q is trimmed and
// lower-cased here.
std::vector<hit> collectHits(const std::vector<std::shared_ptr<doc::Node>>& cards,
                             std::string_view query, lowerCache& lower, const pdfTextSource& pdfs);

// The query as matching takes it: trimmed of white space and lower-cased.
std::string searchQuery(std::string_view query);

}  // namespace plenith::cards
