// The full reader's page overview: opening it, the pages its search query leaves, and the cells
// with their PDF thumbnails, over the shared panel of internal/chrome.
#include <algorithm>
#include <chrono>

#include "internal/app/app.h"
#include "internal/chrome/overview.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Rect;

// The panel's flag counts only while the full reader is open, so a flag left set after the reader
// closes reads as closed.
bool App::pageOverviewOpen() const { return pdfFullOpen() && pdf.full.overview.overview; }

// Opens the panel at the reader's current page with the list the search query leaves; without a
// full reader node it does nothing.
void App::openPDFOverview() {
  doc::Node* n = pdfFullNode();
  if (n == nullptr) return;
  chrome::pageOverviewState& ov = pdf.full.overview;
  chrome::openPageOverview(ov, pdfCurrent(n), pdfOverviewPages(*n));
  ov.overviewGrid.Selected = nullptr;
}

// Returns zero-based page indices in ascending order: with an empty query a 3-page PDF gives 0, 1,
// 2. A missing asset counts as zero pages and gives an empty list.
std::vector<int64_t> App::pdfOverviewPages(const doc::Node& card) {
  const doc::Asset* a = ed->Doc->Asset(card.AssetID());
  const int64_t n = a ? int64_t(a->Pages.size()) : 0;
  const std::string q = cards::searchQuery(pdf.full.search.query);
  std::vector<int64_t> all;
  if (q.empty()) {
    all.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i) all[size_t(i)] = i;
    return all;
  }
  std::shared_ptr<pdfDoc> d = pdfOf(card.AssetID());
  pdfOverviewMatches& m = pdf.full.overviewMatches;
  // The panel asks on every build, so the matches are kept until the query, the count of indexed
  // pages, the page count or the document's gen changes. Indexing runs in batches: when indexed
  // goes from 32 to 64, the list is built again and picks up the new pages.
  if (m.query == q && m.read == d->indexed && m.count == n && m.source == d->gen) return m.pages;
  m = {.query = q, .read = d->indexed, .count = n, .pages = {}, .source = d->gen};
  const auto& texts = d->searchText.pages;
  for (int64_t i = 0; i < std::min(n, int64_t(texts.size())); ++i) {
    // A page without a value is not read yet or unreadable, and is left out. The match is a plain
    // substring test, so q must be in the same lower-cased form as the index.
    if (texts[size_t(i)] && texts[size_t(i)]->find(q) != std::string::npos) m.pages.push_back(i);
  }
  return m.pages;
}

void App::pdfOverview(Context& c, const vexo::ui::Theme& t, const doc::Node& card) {
  chrome::pageOverviewState& ov = pdf.full.overview;
  if (!ov.overview) return;
  std::shared_ptr<pdfDoc> d = pdfOf(card.AssetID());
  // All cells share one height-to-width ratio, that of the tallest page, held between 1.3 and 2: a
  // 600 by 1500 page gives 2.5 and counts as 2. Pages without a width are skipped, which avoids
  // dividing by zero.
  double aspect = 1.3;
  if (const doc::Asset* a = ed->Doc->Asset(card.AssetID())) {
    for (const doc::PageSize& s : a->Pages) {
      if (s.W > 0) aspect = std::max(aspect, std::min(s.H / s.W, 2.0));
    }
  }
  chrome::pageOverview(
      c, t, ov,
      {.label = "PDF page overview",
       .pages = pdfOverviewPages(card),
       .aspect = aspect,
       .jump =
           [this](int64_t page) {
             showPDFPage(page);
             searchState& s = pdf.full.search;
             // The first hit on the page becomes the current one: with hits on pages 2, 5, 5 and
             // 9, a jump to 5 sets at to 1. A page without hits leaves it alone.
             auto it = std::find_if(s.hits.begin(), s.hits.end(),
                                    [&](const cards::hit& h) { return h.page == page; });
             if (it != s.hits.end()) s.at = size_t(it - s.hits.begin());
           },
       .cell = [&, d](int64_t page) { return pdfOverviewPage(c, t, card, d, page); },
       .viewWidth = ed->VW,
       .still = Still});
}

bool App::pdfOverviewPage(Context& c, const vexo::ui::Theme& t, const doc::Node& card,
                          const std::shared_ptr<pdfDoc>& d, int64_t page) {
  // A copy of the card, without its ID so that no reading selection or hit paints on it.
  auto thumb = std::make_shared<doc::Node>(card);
  thumb->ID = doc::ID();
  thumb->Set().Page = page;
  c.Key("thumb:" + std::to_string(page));
  vexo::pdf::Size sz = d && d->doc ? d->pageSize(page) : vexo::pdf::Size{};
  return chrome::overviewThumb(
      c, t,
      {.page = page,
       .selected = page == pdf.full.overview.overviewPage,
       .current = page == pdfCurrent(&card),
       .pageW = sz.W,
       .pageH = sz.H,
       .paint = [this, thumb, d](vexo::ui::Painter& p, Rect at, bool hovered) {
         p.Shadow(at, 3, 0, 2, hovered ? 18 : 10, 0, vexo::ui::RGBA(0, 0, 0, 36));
         p.Fill(at, vexo::ui::RGBA(255, 255, 255, 255), 3);
         paintPDF(p, *thumb, *d, at.X, at.Y, at.W, at.H);
         p.Stroke(at, vexo::ui::RGBA(0, 0, 0, 20), 3, 1);
       }});
}

// While the overview is open the reader takes no keys but Ctrl+F, which goes to its search;
// the panel's own keys stay free for it.
bool App::overviewKeys(Context& c) {
  if (c.Shortcut(kPrimary, vexo::platform::KeyLetter('F'))) focusSearch();
  return true;
}

}  // namespace plenith::app
