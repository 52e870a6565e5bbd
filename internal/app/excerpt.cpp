// The excerpt state's operations: resetting and starting the region capture, turning the read
// card's page as a view change, and text excerpts: the selected passage, its quotation card
// and the placement of a new excerpt card.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/cards/excerpts.h"
#include "internal/cards/pdfmarks.h"
#include "vexo/base/log.h"

namespace plenith::app {

// Turns a selected range of PDF text into a quotation card. selectedPassage checks the selection
// and copies its text and line rectangles, extractPassage builds the card, and addExcerpt passes
// it to the PDF canvas or to addInlineExcerpt, which finds a free place and adds card, picture and
// connection in one ed->Do. The short functions before them reset the region capture and change
// the page a card shows.
void App::cancelExcerptRegion() { pdfview::resetRegion(excerpts.region); }

void App::selectExcerptRegion() {
  cancelExcerptRegion();
  pdf.sel = {};
  excerpts.choices.clear();
  pdf.tool = pdfToolCapture;
}

// A view change, not an edit: no undo step; it reaches the file with the next save.
void App::showReadingPage(const doc::ID& id, int64_t page) {
  auto show = [&](doc::Node& n) {
    const doc::Asset* a = ed->Doc->Asset(n.AssetID());
    // A missing asset or a page outside its list leaves the shown page as it was.
    if (a != nullptr && page >= 0 && page < int64_t(a->Pages.size())) n.Set().Page = page;
  };
  if (doc::Node* n = ed->Doc->Node(id)) {
    show(*n);
  } else if (excerpts.reader && excerpts.reader->ID == id) {
    // The reader is a PDF node kept in the excerpt state and not in the document, so the lookup
    // above does not find it.
    show(*excerpts.reader);
  } else {
    ed->ShowPage(id, page);
  }
}

App::selectedSource App::selectedPassage() {
  doc::Node* n = pdfNode(pdf.reading);
  if (n == nullptr || pdf.pressed || pdf.selecting) return {};
  // A selection may run backwards: ends 9 and 4 give lo 4 and hi 9, the characters 4 to 8. Equal
  // ends select nothing.
  const int64_t lo = std::min(pdf.sel.first, pdf.sel.second);
  const int64_t hi = std::max(pdf.sel.first, pdf.sel.second);
  if (lo < 0 || lo >= hi) return {};
  const std::shared_ptr<const vexo::pdf::Text> text = textOf(*n).text;
  // Runes and Boxes are cut with the same range below, so both must reach hi.
  if (!text || int64_t(text->Runes.size()) < hi || int64_t(text->Boxes.size()) < hi) return {};
  doc::PDFSource src;
  src.Text = cards::passageText(
      std::span(text->Runes).subspan(size_t(lo), size_t(hi - lo)));
  std::vector<doc::PageRect> rects =
      cards::lineRects(std::span(text->Boxes).subspan(size_t(lo), size_t(hi - lo)));
  if (src.Text.empty() || rects.empty()) return {};
  src.Asset = n->AssetID();
  src.Page = n->Page();
  src.Rects = doc::List<doc::PageRect>(std::move(rects));
  return {n, std::move(src)};
}

doc::ID App::extractPassage() {
  selectedSource s = selectedPassage();
  if (!s.source) return {};
  s.source->Color = markColor(doc::MarkKind::Highlight);
  auto card = std::make_shared<doc::Node>();
  card->Kind = doc::Kind::Markdown;
  card->W = 360;
  card->H = 240;
  card->Text = cards::quotePassage(s.source->Text);
  // The move empties s.source's record, so the quotation has to be made from its text first.
  card->Set().Source = std::make_shared<const doc::PDFSource>(std::move(*s.source));
  return addExcerpt(s.node->ID, std::move(card), nullptr);
}

doc::ID App::addExcerpt(const doc::ID& from, std::shared_ptr<doc::Node> card,
                        std::shared_ptr<const doc::Asset> picture) {
  if (pdfCanvasActive()) return addPDFCanvasExcerpt(from, std::move(card), std::move(picture));
  return addInlineExcerpt(from, std::move(card), std::move(picture));
}

doc::ID App::addInlineExcerpt(const doc::ID& from, std::shared_ptr<doc::Node> card,
                              std::shared_ptr<const doc::Asset> picture) {
  if (!card || !card->Source()) return {};
  const doc::PDFSource& src = *card->Source();
  // ed->Node answers only for the current space, which is what an anchor must lie in.
  doc::Node* anchor = ed->Node(from);
  // The anchor is sought in order: the given node, the node to return to, then the first PDF card
  // in this space with the same asset.
  if (anchor == nullptr && !excerpts.returnTo.empty()) anchor = ed->Node(excerpts.returnTo);
  if (anchor == nullptr) {
    for (const auto& n : ed->Nodes()) {
      if (n && n->Kind == doc::Kind::PDF && n->AssetID() == src.Asset) {
        anchor = n.get();
        break;
      }
    }
  }
  double w = 360, h = 240;
  if (picture != nullptr) {
    const double pw = double(picture->W), ph = double(picture->H);
    // Half the picture's width, kept within 160 to 480, plus 32 of height: 601 by 200 gives 300.5
    // by 132. A picture of no width gives 160 by 32.
    w = pw > 0 ? std::min(480.0, std::max(160.0, pw / 2)) : 160;
    h = 32 + (pw > 0 ? ph * w / pw : 0);
  }
  double x = 0, y = 0;
  if (anchor != nullptr) {
    const editor::Box b = ed->Box(anchor->ID);
    x = b.Right() + 32;
    y = b.Y;
  } else {
    doc::Camera cam = ed->Cam();
    if (!(cam.Z > 0)) cam.Z = 1;
    // With no anchor the card's corner goes to the middle of the view: width 1000, zoom 2 and
    // camera X 20 give 250 - 20 = 230.
    x = ed->VW / (2 * cam.Z) - cam.X;
    y = ed->VH / (2 * cam.Z) - cam.Y;
  }
  std::vector<editor::Box> boxes;
  for (const auto& n : ed->Nodes()) {
    if (!n || n->Kind == doc::Kind::Frame || n->Kind == doc::Kind::Ink) continue;
    boxes.push_back(ed->BoxForNode(n.get()));
  }
  y = cards::pushDown(x, y, w, h, boxes);
  card->ID = doc::NewID();
  card->X = x;
  card->Y = y;
  // Only the width is stored; h served the placement, and card->H stays as the caller set it.
  card->W = w;
  const doc::ID anchorID = anchor ? anchor->ID : doc::ID{};
  const vexo::base::Result<> done = ed->Do([&] {
    if (picture) {
      ed->Doc->Assets[picture->ID] = picture;
      card->Set().AssetID = picture->ID;
    }
    card->Set().Space = ed->Space;
    ed->AddNode(card);
    if (!anchorID.empty()) {
      auto e = std::make_shared<doc::Connection>();
      e->ID = doc::NewConnectionID();
      e->From = {anchorID, {}};
      e->To = {card->ID, {}};
      e->Arrows = doc::ArrowsEnd;
      e->LabelPosition = 0.5;
      ed->Doc->Connections.push_back(e);
    }
  });
  // On failure the selection, the index and the toast stay untouched and the caller gets an empty
  // ID.
  if (!done) {
    vexo::base::Log("plenith: excerpt: {}", done.error().Message());
    return {};
  }
  pdf.sel = {};
  excerpts.index.dirty = true;
  excerpts.toast = card->ID;
  excerpts.toastUntil = excerpts.now + std::chrono::seconds(5);
  return card->ID;
}

}  // namespace plenith::app
