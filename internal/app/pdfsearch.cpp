// PDF search: the per-document index of lower-cased page texts, grown in batches on the PDF
// worker's low-priority list while a search covers the PDF; the full reader's search bar; and
// scrolling the reader to a hit.
//
// Index: the index · the bar · revealing a hit.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/cards/pictures.h"
#include "internal/chrome/chrome.h"
#include "internal/locale/locale.h"
#include "internal/pdftext/search.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::ui::Context;
using vexo::ui::Element;

namespace {

constexpr int64_t kIndexBatch = 32;

// What one batch hands back: the pages' search texts (none for a page without text), or a
// failure that leaves count pages unread.
struct indexBatch {
  std::vector<std::optional<std::string>> texts;
  bool failed = false;
  int64_t count = 0;
};

// The lowest page neither searched nor found unreadable; -1 when there is none.
int64_t nextUnsearched(const pdfDoc& d) {
  const auto& pages = d.searchText.pages;
  for (size_t j = 0; j < pages.size(); ++j) {
    if (!pages[j] && !(j < d.unreadable.size() && d.unreadable[j])) return int64_t(j);
  }
  return -1;
}

}  // namespace

// ---- the index ----

const cards::pdfText* App::pdfSearchIndex(const doc::ID& asset) {
  if (!ed->Doc->Asset(asset)) return nullptr;
  std::shared_ptr<pdfDoc> d = pdfOf(asset);
  indexPDF(asset, d);
  return &d->searchText;
}

void App::indexPDF(const doc::ID& asset, const std::shared_ptr<pdfDoc>& d) {
  while (!closed.load() && d->doc && !d->indexing && searchesPDF(asset)) {
    const doc::Asset* a = ed->Doc->Asset(asset);
    const int64_t start = nextUnsearched(*d);
    if (a == nullptr || start < 0) return;
    const int64_t n = int64_t(d->searchText.pages.size());
    d->indexing = true;
    auto holder = std::make_shared<std::shared_ptr<const std::string>>(d->searchData);
    // The data URL is copied only when the decoded bytes have to be made again.
    std::optional<std::string> src;
    if (!*holder) src = a->Src;
    pdfRun({.later = true,
            .work = [this, asset, d, holder, src = std::move(src), start,
                     n]() -> std::function<void()> {
              if (!*holder && src) {
                if (auto bytes = cards::decodeDataURL(*src)) {
                  *holder = std::make_shared<const std::string>(std::move(*bytes));
                }
              }
              indexBatch b;
              auto read = pdftext::ReadPages(*holder, start, kIndexBatch,
                                             [this] { return closed.load(); });
              if (!read) {
                b.failed = true;
                b.count = std::min(kIndexBatch, n - start);
              } else {
                b.texts = std::move(*read);
                for (auto& t : b.texts) {
                  if (t) t = pdftext::searchText(std::string_view(*t));
                }
              }
              return [this, asset, d, holder, start, b = std::move(b)]() mutable {
                if (!holds(asset, d)) return;
                d->indexing = false;
                auto& pages = d->searchText.pages;
                auto unread = [&](int64_t page) {
                  if (page >= int64_t(pages.size()) || pages[size_t(page)] ||
                      d->unreadable[size_t(page)]) {
                    return;
                  }
                  d->unreadable[size_t(page)] = 1;
                  d->failed++;
                };
                if (b.failed) {
                  for (int64_t k = 0; k < b.count; ++k) unread(start + k);
                }
                for (size_t k = 0; k < b.texts.size(); ++k) {
                  const int64_t page = start + int64_t(k);
                  if (page >= int64_t(pages.size())) break;
                  if (!b.texts[k]) {
                    unread(page);
                  } else if (!pages[size_t(page)]) {
                    pages[size_t(page)] = std::move(*b.texts[k]);
                    d->indexed++;
                  }
                }
                const bool still = searchesPDF(asset);
                const bool more = nextUnsearched(*d) >= 0;
                d->searchData = more && still ? *holder : nullptr;
                if (host.lock() && still) findAgain();
              };
            }});
    // With a host the result queues the next batch through the search; without one the
    // batch has run by now.
    if (host.lock()) return;
  }
}

bool App::pdfSearchIncomplete() {
  const doc::Node* n = pdfFullNode();
  if (n == nullptr || !pdf.docs) return false;
  auto it = pdf.docs->find(n->AssetID());
  return it != pdf.docs->end() && it->second->failed > 0;
}

// ---- the bar ----

void App::closePDFSearch(Context& c) {
  searchState& s = pdf.full.search;
  s.query.clear();
  s.hits.clear();
  s.at = 0;
  s.open = false;
  s.field.CancelFocus(c);
  handle.Focus(c);
  c.Invalidate();
}

void App::pdfSearchBar(Context& c, float h) {
  searchState& s = pdf.full.search;
  if (!s.open) return;
  const bool within = s.field.FocusWithin(c);
  if (within && c.Shortcut(0, Key::Escape)) {
    closePDFSearch(c);
    return;
  }
  const vexo::ui::Theme& t = c.Theme();
  c.Key("pdf-title-search");
  Element row = vexo::ui::Row(c).Grow(1).MinWidth(0).MaxWidth(320).Height(h).Gap(2).AlignItems(
      vexo::ui::AlignCenter);
  chrome::glass(row, t);
  row.Border(1, within ? t.Accent.Alpha(0.7f) : t.Border)
      .Padding(0, 2)
      .Radius(h / 2)
      .Label(locale::tr(c, "PDF search"));
  bool closing = false;
  row.Children([&] {
    searchContent(c, t, h, 1);
    chrome::barButton(c, t, "pdf-search-close", "x", locale::tr(c, "Close PDF Search"), false,
                      [&] { closing = true; });
  });
  if (closing) {
    closePDFSearch(c);
    return;
  }
  searchKeys(c);
}

// ---- revealing a hit ----

void App::revealPDFHit(const doc::ID& id, int64_t page, int64_t at, int64_t) {
  doc::Node* n = pdfNode(id);
  if (n == nullptr) return;
  if (n->Page() != page) n->Set().Page = page;
  pdf.sel = {};
  showPDFPage(page);
  const pdfview::Sheets& s = pdfSheets(n);
  chrome::SheetCam& cam = pdf.full.view.cam;
  auto [text, links] = textOf(*n);
  if (!text || at < 0 || at >= int64_t(text->Boxes.size()) || page < 0 ||
      page >= int64_t(s.boxes.size()) || !(cam.k > 0)) {
    return;
  }
  const vexo::base::RectD& b = text->Boxes[size_t(at)];
  const vexo::base::RectD& p = s.boxes[size_t(page)];
  const double k = cam.k, VW = ed->VW, VH = ed->VH, top = pdf.full.view.top;
  cam.y = b.Y + p.Y - (VH - top) / (2 * k);
  const double left = (b.X + p.X - cam.x) * k, right = (b.X + b.W + p.X - cam.x) * k;
  if (left < 20 || right > VW - 20) cam.x = b.X + p.X - VW / (2 * k);
  cam.clamp(VW, VH, top, s.w, s.h);
}

}  // namespace plenith::app
