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

bool App::pageOverviewOpen() const { return pdfFullOpen() && pdf.full.overview.overview; }

void App::openPDFOverview() {
  doc::Node* n = pdfFullNode();
  if (n == nullptr) return;
  chrome::pageOverviewState& ov = pdf.full.overview;
  chrome::openPageOverview(ov, pdfCurrent(n), pdfOverviewPages(*n));
  ov.overviewGrid.Selected = nullptr;
}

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
  if (m.query == q && m.read == d->indexed && m.count == n && m.source == d->gen) return m.pages;
  m = {.query = q, .read = d->indexed, .count = n, .pages = {}, .source = d->gen};
  const auto& texts = d->searchText.pages;
  for (int64_t i = 0; i < std::min(n, int64_t(texts.size())); ++i) {
    if (texts[size_t(i)] && texts[size_t(i)]->find(q) != std::string::npos) m.pages.push_back(i);
  }
  return m.pages;
}

void App::pdfOverview(Context& c, const vexo::ui::Theme& t, const doc::Node& card) {
  chrome::pageOverviewState& ov = pdf.full.overview;
  if (!ov.overview) return;
  std::shared_ptr<pdfDoc> d = pdfOf(card.AssetID());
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
  const bool selected = page == pdf.full.overview.overviewPage;
  const bool current = page == pdfCurrent(&card);
  c.Key("thumb:" + std::to_string(page));
  Element b = vexo::ui::ButtonBase(c).Grow(1).WidthPercent(100).Column().Label(
      locale::trf(c, "Page %d", page + 1));
  const bool hovered = b.Hovered();
  b.AnimatePose({.Y = hovered ? -3.0f : 0.0f},
                {.Spring = {.Duration = std::chrono::milliseconds(220)}});
  b.Children([&] {
    vexo::ui::Column(c).Grow(1).WidthPercent(100).Children([&] {
      c.Key("thumb-page");
      vexo::ui::Box(c).Grow(1).WidthPercent(100).Draw(
          [this, thumb, d, selected, hovered](vexo::ui::Painter& p, Rect r) {
            if (!d || !d->doc) return;
            const vexo::pdf::Size sz = d->pageSize(thumb->Page());
            if (!(sz.W > 0) || !(sz.H > 0)) return;
            const double s = std::min((r.W - 16) / sz.W, (r.H - 16) / sz.H);
            if (!(s > 0)) return;
            const float w = float(sz.W * s), h = float(sz.H * s);
            const Rect at{r.X + (r.W - w) / 2, r.Y + r.H - 8 - h, w, h};
            p.Shadow(at, 3, 0, 2, hovered ? 18 : 10, 0, vexo::ui::RGBA(0, 0, 0, 36));
            p.Fill(at, vexo::ui::RGBA(255, 255, 255, 255), 3);
            paintPDF(p, *thumb, *d, at.X, at.Y, at.W, at.H);
            p.Stroke(at, vexo::ui::RGBA(0, 0, 0, 20), 3, 1);
            const Rect ring{at.X - 4, at.Y - 4, at.W + 8, at.H + 8};
            if (selected) p.Stroke(ring, p.Theme().Accent, 6, 2.5f);
            else if (hovered) p.Stroke(ring, p.Theme().Accent.Alpha(0.35f), 6, 2);
          });
      c.Key("thumb-number");
      vexo::ui::Row(c)
          .Height(26)
          .WidthPercent(100)
          .Justify(vexo::ui::AlignCenter)
          .AlignItems(vexo::ui::AlignCenter)
          .Children([&] {
            Element num = vexo::ui::Text(c, locale::trf(c, "%d", page + 1))
                              .FontSize(11.5f)
                              .FontWeight(600)
                              .FontFeatures("tnum")
                              .Padding(1, 8)
                              .Radius(9);
            if (current) num.Background(t.Accent).TextColor(vexo::ui::RGBA(255, 255, 255, 255));
            else num.TextColor(t.TextMuted);
          });
    });
  });
  return b.Clicked();
}

// While the overview is open the reader takes no keys but Ctrl+F, which goes to its search;
// the panel's own keys stay free for it.
bool App::overviewKeys(Context& c) {
  if (c.Shortcut(kPrimary, vexo::platform::KeyLetter('F'))) focusSearch();
  return true;
}

}  // namespace plenith::app
