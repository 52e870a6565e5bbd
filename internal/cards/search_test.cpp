// Canvas search hits: reading order, one hit per card, PDF pages against a fake page-text
// source, and the cap per PDF.
#include "internal/cards/search.h"

#include <gtest/gtest.h>

#include <map>

namespace plenith::cards {
namespace {

using nodes = std::vector<std::shared_ptr<doc::Node>>;

std::shared_ptr<doc::Node> at(double x, double y, std::string text = {},
                              doc::Kind kind = doc::Kind::Sticky) {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = std::move(kind);
  n->X = x;
  n->Y = y;
  n->W = 100;
  n->H = 100;
  n->Text = std::move(text);
  return n;
}

std::vector<doc::ID> ids(const nodes& v) {
  std::vector<doc::ID> out;
  for (const auto& n : v) out.push_back(n->ID);
  return out;
}

// Tops more than 24 apart read top to bottom, else left to right; equal places keep the
// stacking order. Where the comparison orders the cards consistently the result follows it
// pair by pair, even when one card's band reaches into the next (a band cut at its first card
// would put a before c before b). A chain of overlapping bands, where the comparison is not
// transitive (and std::sort's requirement of a strict weak order fails), still gives one
// order, the same every time, holding every card once.
TEST(SearchOrderTest, ReadingOrder) {
  auto a = at(300, 0), b = at(0, 20), c = at(100, 100), d = at(100, 100), e = at(0, 200);
  EXPECT_EQ(ids(readingOrder({e, d, a, c, b})), ids({b, a, d, c, e}));
  auto top = at(100, 0), right = at(200, 20), lower = at(150, 30);
  EXPECT_EQ(ids(readingOrder({right, lower, top})), ids({top, lower, right}));
  EXPECT_EQ(ids(readingOrder({lower, top, right})), ids({top, lower, right}));

  // Each card 20 below and 10 left of the one before: neighbours share a band, cards two
  // apart do not.
  nodes chain;
  for (int i = 0; i < 40; ++i) chain.push_back(at(400 - 10.0 * i, 20.0 * i));
  nodes shuffled = chain;
  std::swap(shuffled[3], shuffled[31]);
  std::swap(shuffled[0], shuffled[17]);
  auto once = readingOrder(shuffled);
  EXPECT_EQ(ids(readingOrder(shuffled)), ids(once));
  ASSERT_EQ(once.size(), chain.size());
  std::map<doc::ID, int> seen;
  for (const auto& n : once) ++seen[n->ID];
  for (const auto& n : chain) EXPECT_EQ(seen[n->ID], 1);
}

// Case is ignored on both sides; a card matching often gives one hit; blank queries find
// nothing.
TEST(SearchHitsTest, Cards) {
  auto a = at(0, 0, "Plan the ÉTÉ trip: été, été");
  auto b = at(200, 0, "nothing here");
  auto c = at(0, 200, "ÉtÉ again");
  lowerCache lower;
  auto hits = collectHits({c, b, a}, "  été ", lower, nullptr);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], (hit{a->ID}));
  EXPECT_EQ(hits[1], (hit{c->ID}));
  EXPECT_TRUE(collectHits({a}, " \t ", lower, nullptr).empty());
  a->Text = "changed";
  EXPECT_TRUE(collectHits({a}, "été", lower, nullptr).empty());
}

// A PDF is searched once whatever the number of its cards; a page shown by a card goes to the
// first such card in reading order, other pages to the first card of the asset; offsets count
// characters; occurrences do not overlap; pages not extracted yet and PDFs still opening give
// nothing.
TEST(SearchHitsTest, PDFPages) {
  doc::ID asset = doc::NewID();
  auto first = at(0, 0, "", doc::Kind::PDF);
  auto page2 = at(500, 0, "", doc::Kind::PDF);
  auto page2again = at(0, 500, "", doc::Kind::PDF);
  for (auto* n : {&first, &page2, &page2again}) (*n)->Set().AssetID = asset;
  page2->Set().Page = 2;
  page2again->Set().Page = 2;
  pdfText text{.open = true,
               .pages = {std::string("aaaa"), std::nullopt, std::string("éaa aa"),
                         std::string("x")}};
  int asked = 0;
  pdfTextSource source = [&](const doc::ID& id) -> const pdfText* {
    ++asked;
    return id == asset ? &text : nullptr;
  };
  lowerCache lower;
  auto hits = collectHits({page2again, page2, first}, "AA", lower, source);
  EXPECT_EQ(asked, 1);
  std::vector<hit> want = {{first->ID, 0, 0, 2}, {first->ID, 0, 2, 2}, {page2->ID, 2, 1, 2},
                           {page2->ID, 2, 4, 2}};
  EXPECT_EQ(hits, want);
  text.open = false;
  EXPECT_TRUE(collectHits({first}, "aa", lower, source).empty());
}

// Page texts over a two-letter alphabet and queries of every length class (memchr for 1 and
// 2 bytes, pair shifts up to 256, single-byte shifts beyond): the hits of a plain find, each
// occurrence after the end of the one before.
TEST(SearchHitsTest, PDFFindsWhatAPlainFindFinds) {
  auto card = at(0, 0, "", doc::Kind::PDF);
  card->Set().AssetID = doc::NewID();
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  pdfText text{.open = true};
  for (int p = 0; p < 40; ++p) {
    std::string t(size_t(next() % 900), 'a');
    for (char& ch : t) ch = next() % 4 == 0 ? 'b' : 'a';
    text.pages.push_back(t);
  }
  text.pages.push_back(std::string(600, 'a'));
  pdfTextSource source = [&](const doc::ID&) { return &text; };
  for (size_t m : {1, 2, 3, 4, 7, 16, 255, 256, 257, 300}) {
    for (int k = 0; k < 3; ++k) {
      std::string q(m, 'a');
      if (k > 0) q[size_t(next() % m)] = 'b';
      std::vector<hit> got, want;
      findInPDF(got, *card, {card}, q, source);
      for (size_t j = 0; j < text.pages.size() && want.size() < kPDFHitCap; ++j) {
        const std::string& t = *text.pages[j];
        for (size_t at = t.find(q); at != std::string::npos && want.size() < kPDFHitCap;
             at = t.find(q, at + m)) {
          want.push_back({card->ID, int64_t(j), int64_t(at), int64_t(m)});
        }
      }
      EXPECT_EQ(got, want) << m << " " << q.substr(0, 20);
    }
  }
}

// A PDF with more than 2,000 occurrences yields exactly 2,000, those of its earliest pages.
TEST(SearchHitsTest, PDFCap) {
  auto card = at(0, 0, "", doc::Kind::PDF);
  card->Set().AssetID = doc::NewID();
  pdfText text{.open = true};
  for (int p = 0; p < 5; ++p) text.pages.push_back(std::string(1000, 'z'));
  lowerCache lower;
  auto hits = collectHits({card}, "z", lower, [&](const doc::ID&) { return &text; });
  ASSERT_EQ(hits.size(), kPDFHitCap);
  EXPECT_EQ(hits.back(), (hit{card->ID, 1, 999, 1}));
}

}  // namespace
}  // namespace plenith::cards
