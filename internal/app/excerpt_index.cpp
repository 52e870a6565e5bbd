// The excerpt index: the canvas's excerpt cards by PDF page and by PDF, checked every frame
// by identity and rebuilt only when a card, its source record or its text changed; the saved
// excerpts painted on every page that shows them; the hit tests and following of excerpts
// under a page point; and showing an excerpt card wherever it lives.
#include <algorithm>
#include <array>

#include "internal/app/app.h"
#include "internal/cards/excerpts.h"
#include "internal/ink/color.h"

namespace plenith::app {

// Keeps lookups from PDF pages and PDF assets to the excerpt cards made from them, and answers
// painting, hit tests and clicks from these. syncExcerptIndex compares the document with the
// stamps of the last build and refills the maps when they differ; excerptsOn and
// paintSavedExcerpts call it themselves only when the index is dirty or was never built. A click
// goes through followExcerptAt, which opens a single hit with viewExcerpt or stores several as
// choices.
void App::syncExcerptIndex() {
  pdfview::excerptIndex& x = excerpts.index;
  bool changed = x.dirty || x.version == 0;
  size_t i = 0;
  for (const auto& n : ed->Doc->Nodes) {
    if (!n || !n->Source()) continue;
    if (!changed) {
      changed = i >= x.stamp.size() || x.stamp[i].node != n ||
                x.stamp[i].source != n->Source() || x.stamp[i].text != n->Text;
    }
    ++i;
  }
  // The count catches cards removed from the end: with three stamps and two matching cards left, i
  // is 2 and the index is rebuilt.
  if (!changed && i == x.stamp.size()) return;
  x.dirty = false;
  ++x.version;
  x.stamp.clear();
  x.pages.clear();
  x.paints.clear();
  x.assets.clear();
  for (const auto& n : ed->Doc->Nodes) {
    if (!n || !n->Source()) continue;
    const std::shared_ptr<const doc::PDFSource>& src = n->Source();
    // The stamp is taken before the page check, because i counts cards with a missing asset or
    // page too; leaving them out would force a rebuild at each call. It shares ownership of the
    // node and source, so their addresses cannot be reused while they are compared.
    x.stamp.push_back({n, src, n->Text});
    const doc::Asset* a = ed->Doc->Asset(src->Asset);
    if (a == nullptr || src->Page < 0 || src->Page >= int64_t(a->Pages.size())) continue;
    x.pages[{src->Asset, src->Page}].push_back(n);
    const vexo::ui::Color c = ink::highlightColor(src->Color);
    // Both colours are stored for each rectangle, but only image excerpts get the outline when
    // painted.
    const vexo::ui::Color fill = c.Alpha(src->Image ? 0.07f : 0.17f), outline = c.Alpha(0.65f);
    std::vector<pdfview::excerptRect>& rects = x.paints[{src->Asset, src->Page}];
    for (const doc::PageRect& r : src->Rects) rects.push_back({r, fill, outline, src->Image});
    x.assets[src->Asset].push_back(n);
  }
  for (auto& [_, list] : x.assets) {
    // A stable sort leaves cards that compare equal in document order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return cards::excerptBefore(*a->Source(), *b->Source());
    });
  }
}

const std::vector<std::shared_ptr<const doc::Node>>& App::excerptsOn(const doc::Node& pdfCard) {
  static const std::vector<std::shared_ptr<const doc::Node>> none;
  if (excerpts.index.dirty || excerpts.index.version == 0) syncExcerptIndex();
  auto it = excerpts.index.pages.find({pdfCard.AssetID(), pdfCard.Page()});
  // The reference points into the index, so it holds only until the next rebuild clears the maps.
  return it == excerpts.index.pages.end() ? none : it->second;
}

std::vector<doc::ID> App::excerptsAt(const doc::Node& pdfCard, double px, double py) {
  std::vector<doc::ID> ids;
  for (const auto& n : excerptsOn(pdfCard)) {
    if (cards::sourceContains(*n->Source(), px, py) &&
        std::find(ids.begin(), ids.end(), n->ID) == ids.end()) {
      ids.push_back(n->ID);
    }
  }
  return ids;
}

bool App::hasExcerptAt(const doc::Node& pdfCard, double px, double py) {
  // followExcerptAt starts with the same test, so a hit reported here is also one it will follow.
  if (!pdfExcerpts || pdfReadingView()) return false;
  for (const auto& n : excerptsOn(pdfCard)) {
    if (cards::sourceContains(*n->Source(), px, py)) return true;
  }
  return false;
}

bool App::followExcerptAt(const doc::Node& pdfCard, double px, double py, double sx, double sy) {
  if (!pdfExcerpts || pdfReadingView()) return false;
  std::vector<doc::ID> ids = excerptsAt(pdfCard, px, py);
  if (ids.empty()) return false;
  pdf.sel = {};
  if (ids.size() == 1) {
    viewExcerpt(ids[0]);
  } else {
    excerpts.choices = std::move(ids);
    excerpts.choiceAt = {sx, sy};
  }
  return true;
}

bool App::primaryPDFOpen() const {
  return !pdf.full.id.empty() && pdf.full.id == ed->Doc->Primary.Node;
}

bool App::canViewExcerpt(const doc::Node* card) {
  if (card == nullptr) return false;
  // A card with an empty space cannot be viewed while the primary PDF is open in full view.
  return !(primaryPDFOpen() && card->Space().empty());
}

void App::viewExcerpt(const doc::ID& id) {
  // The card by value of its pointer: opening and closing views below do not remove it.
  std::shared_ptr<doc::Node> card;
  for (const auto& n : ed->Doc->Nodes) {
    if (n && n->ID == id) {
      card = n;
      break;
    }
  }
  if (!canViewExcerpt(card.get()) || !card->Source()) return;
  // The way back is copied before any view opens or closes, since those calls may alter the
  // excerpt state.
  const bool back = id == excerpts.returnTo;
  const doc::Camera cam = excerpts.returnCam;
  const doc::ID space = card->Space();
  // A card's space is the asset ID of its PDF. The PDF is opened only if its canvas is not already
  // the one in use.
  if (!space.empty() && (!pdfCanvasActive() || ed->Space != space)) {
    doc::Node* pdfCard = nullptr;
    for (const auto& n : ed->Doc->Nodes) {
      if (n && n->Kind == doc::Kind::PDF && n->AssetID() == space) {
        pdfCard = n.get();
        break;
      }
    }
    doc::ID open;
    if (pdfCard != nullptr) {
      open = pdfCard->ID;
    } else {
      // When no card shows this PDF, a reader node kept outside the document takes its place,
      // opened at the excerpt's source page.
      auto r = std::make_shared<doc::Node>();
      r->ID = doc::ID("source:" + std::string(space.str()));
      r->Kind = doc::Kind::PDF;
      r->Set().AssetID = space;
      r->Set().Page = card->Source()->Page;
      excerpts.reader = r;
      open = r->ID;
    }
    openPDFFull(open);
  }
  if (space.empty()) {
    if (pdfCanvasActive()) {
      closePDFFull();
    } else {
      stopReading();
    }
  }
  if (!space.empty() && pdfCanvasActive()) pdfCanvasViewpoint(true);
  stopEditing();
  // The selection waits until the views above have switched to the card's space.
  ed->Select({id});
  // Going back restores the saved camera exactly; otherwise the view moves to show the card.
  if (back) {
    ed->SetCam(cam);
  } else if (!space.empty() && pdfCanvasActive()) {
    revealPDFCanvasExcerpt(*card);
  } else {
    reveal(id, -1, 0, 0);
  }
  syncPDFCanvasCamera();
  // id is a reference and might be returnTo itself, so the state is cleared only after its last
  // use.
  excerpts.returnTo = {};
  excerpts.toast = {};
  excerpts.choices.clear();
  excerpts.side.open = false;
}

void App::paintExcerpt(vexo::ui::Painter& p, const doc::Node& pdfCard, float x, float y, float w,
                       float h) {
  if (!pdfExcerpts) return;
  paintSavedExcerpts(p, pdfCard, x, y, w, h);
  paintExcerptRegion(p, pdfCard, x, y, w, h);
  const std::shared_ptr<const doc::PDFSource> hi = excerpts.highlight;
  // The highlight shows only on the PDF open in full view, on the source's page, and until its end
  // time.
  if (!hi || pdfCard.ID != pdf.full.id || pdfCard.AssetID() != hi->Asset ||
      pdfCard.Page() != hi->Page || !(excerpts.now < excerpts.highlightUntil)) {
    return;
  }
  const doc::Asset* a = ed->Doc->Asset(pdfCard.AssetID());
  if (a == nullptr) return;
  auto [size, ok] = a->PageSize(pdfCard.Page());
  if (!ok) return;
  // Page points to view units by width alone: a 300 point page drawn 600 wide gives 2, so X 72
  // lands 144 from the left edge. Heights use the same factor.
  const float s = float(double(w) / size.W);
  for (const doc::PageRect& r : hi->Rects) {
    // Each edge is clipped to the page's box, and a rectangle wholly outside it ends up with no
    // area and is skipped.
    const float l = std::max(x, x + float(r.X) * s), t = std::max(y, y + float(r.Y) * s);
    const float rr = std::min(x + w, x + float(r.X + r.W) * s);
    const float b = std::min(y + h, y + float(r.Y + r.H) * s);
    if (!(l < rr && t < b)) continue;
    p.Fill({l, t, rr - l, b - t}, vexo::ui::RGBA(255, 198, 32, 107), 2);
  }
}

void App::paintSavedExcerpts(vexo::ui::Painter& p, const doc::Node& pdfCard, float x, float y,
                             float w, float h) {
  // Returning here leaves out the saved excerpts only; paintExcerpt still goes on to the region
  // and the highlight.
  if (Preview || pdfReadingView()) return;
  const doc::Asset* a = ed->Doc->Asset(pdfCard.AssetID());
  if (a == nullptr) return;
  auto [size, ok] = a->PageSize(pdfCard.Page());
  if (!ok) return;
  const float scale = float(double(w) / size.W);
  if (excerpts.index.dirty || excerpts.index.version == 0) syncExcerptIndex();
  auto it = excerpts.index.paints.find({pdfCard.AssetID(), pdfCard.Page()});
  if (it == excerpts.index.paints.end()) return;
  for (const pdfview::excerptRect& e : it->second) {
    const doc::PageRect& r = e.rect;
    const float l = std::max(x, x + float(r.X) * scale);
    const float t = std::max(y, y + float(r.Y) * scale);
    const float rr = std::min(x + w, x + float(r.X) * scale + float(r.W) * scale);
    const float b = std::min(y + h, y + float(r.Y) * scale + float(r.H) * scale);
    // Written so that NaN skips the rectangle.
    if (!(l < rr && t < b)) continue;
    const vexo::ui::Rect box{l, t, rr - l, b - t};
    p.Fill(box, e.fill, 2);
    if (e.image) p.Stroke(box, e.outline, 2, 1);
  }
}

}  // namespace plenith::app
