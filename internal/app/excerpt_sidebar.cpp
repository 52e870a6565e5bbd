// The excerpt sidebar's state: opening and closing it, the width it floats in, the filtered
// rows of the PDF being read (recomputed only when the index version or the filter changed),
// the excerpt whose colour and tags its foot edits, and locating an excerpt's passage.
#include "internal/app/app.h"
#include "internal/cards/excerpts.h"
#include "internal/doc/file.h"
#include "internal/locale/locale.h"
#include "vexo/base/log.h"

namespace plenith::app {

// Typed tags are stored when the sidebar closes, not when it opens. The list of overlapping
// excerpts is dismissed both ways.
void App::toggleExcerptSidebar() {
  if (excerpts.side.open) saveExcerptTags();
  excerpts.side.open = !excerpts.side.open;
  excerpts.choices.clear();
}

// Zero while the full reader is closed or the page overview is open, even if the sidebar's flag is
// set. A view of 300 gives 276, one of 1200 gives 320.
double App::excerptSidebarWidth() const {
  if (!excerpts.side.open || pdf.full.id.empty() || pageOverviewOpen()) return 0;
  return std::min(320.0, std::max(0.0, ed->VW - 24));
}

// The sidebar floats over the pages, so they keep the whole width.
double App::pdfViewWidth() const { return ed->VW; }

// Returns a reference into the sidebar's cache, so callers must not keep it across a call with
// another filter or a changed index.
const std::vector<std::shared_ptr<const doc::Node>>& App::filteredExcerpts(
    const doc::ID& asset) {
  pdfview::excerptIndex& x = excerpts.index;
  pdfview::excerptSidebar& side = excerpts.side;
  // The index is synced first because its version is part of the cache key built next.
  if (x.dirty) syncExcerptIndex();
  const pdfview::excerptFilter f{.version = x.version,
                                 .asset = asset,
                                 .query = cards::excerptQuery(side.query),
                                 .color = side.color,
                                 .tag = cards::excerptTagFilter(side.tag)};
  if (side.rows && f == side.filter) return *side.rows;
  side.filter = f;
  // An empty list is stored before the look-up, so a PDF without excerpts is cached as well.
  side.rows.emplace();
  auto it = x.assets.find(asset);
  if (it == x.assets.end()) return *side.rows;
  const std::string image = locale::tr("Image excerpt");
  for (const auto& n : it->second) {
    if (cards::excerptMatches(*n, f.query, f.color, f.tag, cards::excerptTitle(*n, image))) {
      side.rows->push_back(n);
    }
  }
  return *side.rows;
}

// Selecting the same excerpt again keeps what is being typed. For another one, the pending tags
// are saved while selected still names their card.
void App::selectSidebarExcerpt(const doc::ID& id) {
  pdfview::excerptSidebar& side = excerpts.side;
  if (id == side.selected) return;
  saveExcerptTags();
  side.selected = id;
  side.tags.clear();
  side.tagsDirty = false;
  const doc::Node* n = ed->Doc->Node(id);
  if (n != nullptr && n->Source()) side.tags = cards::joinedTags(*n->Source());
}

// Replaces the source record with a changed copy in one undo step. The old record stays intact for
// undo and for other holders, and equal values add no step.
void App::changeExcerptMetadata(const doc::ID& id, const std::string& color,
                                const doc::List<std::string>& tags) {
  doc::Node* n = ed->Doc->Node(id);
  if (n == nullptr || !n->Source()) return;
  const doc::PDFSource& old = *n->Source();
  // An empty colour differs from "yellow" here, so choosing yellow explicitly is stored.
  if (old.Color == color && old.Tags.Items() == tags.Items()) return;
  doc::PDFSource changed = old;
  changed.Color = color;
  changed.Tags = tags;
  auto src = std::make_shared<const doc::PDFSource>(std::move(changed));
  const vexo::base::Result<> done = ed->Do([&] { n->Set().Source = src; });
  if (!done) vexo::base::Log("plenith: excerpt: {}", done.error().Message());
  excerpts.index.dirty = true;
}

// Clears the dirty flag before looking up the card, so tags typed for a deleted card are dropped
// and not retried.
void App::saveExcerptTags() {
  pdfview::excerptSidebar& side = excerpts.side;
  if (!side.tagsDirty) return;
  side.tagsDirty = false;
  const doc::Node* n = ed->Doc->Node(side.selected);
  if (n == nullptr || !n->Source()) return;
  std::vector<std::string> tags = doc::SourceTags(side.tags);
  // No pieces give an absent list.
  changeExcerptMetadata(n->ID, n->Source()->Color,
                        tags.empty() ? doc::List<std::string>() : doc::List<std::string>(tags));
  // Shows the tags as stored, after parsing and removal of duplicates.
  side.tags = cards::joinedTags(*ed->Doc->Node(side.selected)->Source());
}

// Acts only on an excerpt of the PDF being read. The source and the reader's ID are copied first
// because selecting may edit the document to save pending tags.
void App::locateExcerpt(const doc::ID& id) {
  const doc::Node* card = ed->Doc->Node(id);
  if (card == nullptr || !card->Source()) return;
  const doc::Node* read = pdfNode(pdf.reading);
  if (read == nullptr || card->Source()->Asset != read->AssetID()) return;
  const std::shared_ptr<const doc::PDFSource> src = card->Source();
  const doc::ID readID = read->ID;
  selectSidebarExcerpt(id);
  pdf.sel = {};
  showReadingPage(readID, src->Page);
  excerpts.jump = excerpts.highlight = src;
  excerpts.highlightUntil = excerpts.now + std::chrono::seconds(4);
  pdf.full.view.fit.clear();
}

}  // namespace plenith::app
