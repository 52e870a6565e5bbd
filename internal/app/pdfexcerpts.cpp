// Excerpts on the PDF canvas: their place in the column right of the pages at the height of
// their passage, moving the main canvas's excerpts of the PDF there, copying cards back to the
// main canvas, scrolling to an excerpt, and the reader's gestures left for a canvas tool.
#include <algorithm>
#include <map>

#include "internal/app/app.h"
#include "vexo/base/log.h"

namespace plenith::app {

namespace {

// Places excerpt cards beside their passage on a PDF's canvas, and moves or copies cards between
// that canvas and the main one. A node's Space tells the two apart: it holds the PDF's asset ID,
// or is empty on the main canvas. Adding and moving both get their position from pdfExcerptBox,
// which uses this strict test, so boxes that only touch do not overlap. Document edits are grouped
// in ed->Do, so each action can be undone as one step, and its errors are logged.
bool overlaps(const editor::Box& a, const editor::Box& b) {
  return a.X < b.Right() && b.X < a.Right() && a.Y < b.Bottom() && b.Y < a.Bottom();
}

void logged(const vexo::base::Result<>& r) {
  if (!r) vexo::base::Log("plenith: {}", r.error().Message());
}

}  // namespace

App::pdfExcerptPlace App::pdfExcerptBox(const doc::PDFSource& src, const doc::Asset* picture,
                                         const std::unordered_set<doc::ID>* ignore) {
  static const pdfview::Sheets none;
  auto it = ed->Doc->Assets.find(src.Asset);
  const pdfview::Sheets& s = it == ed->Doc->Assets.end() ? none : pdf.layout.of(it->second);
  double y = 0;
  // A page outside the document leaves y at 0, and a source without rectangles starts at the top
  // of its page.
  if (src.Page >= 0 && src.Page < int64_t(s.boxes.size())) {
    y = s.boxes[size_t(src.Page)].Y + (src.Rects.size() > 0 ? src.Rects[0].Y : 0);
  }
  double w = 360, h = 240;
  if (picture != nullptr && picture->W > 0 && picture->H > 0) {
    // Half the picture's width, held between 160 and 480: a 1000 by 500 picture gets w = 480 and h
    // = 500 * 480 / 1000 + 32 = 272. The height only serves the search below and is not returned.
    w = std::min(480.0, std::max(160.0, double(picture->W) / 2));
    h = double(picture->H) * w / double(picture->W) + 32;
  }
  const double x = s.w + 48;
  // Each pass moves below the lowest card in the way, then looks again, as the new place may hit
  // another. A card from 100 to 340 sends the candidate to 364. y only grows, so the search ends
  // once nothing overlaps.
  for (;;) {
    double next = y;
    const editor::Box candidate{x, y, w, h};
    for (const auto& n : ed->Doc->Nodes) {
      if (!n || n->Space() != src.Asset || n->Kind == doc::Kind::Ink ||
          n->Kind == doc::Kind::Frame || (ignore && ignore->contains(n->ID))) {
        continue;
      }
      const editor::Box b = ed->BoxForNode(n.get());
      const editor::Box grown{b.X - 12, b.Y - 12, b.W + 24, b.H + 24};
      if (overlaps(candidate, grown)) next = std::max(next, b.Bottom() + 24);
    }
    if (next == y) return {x, y, w};
    y = next;
  }
}

doc::ID App::addPDFCanvasExcerpt(const doc::ID&, std::shared_ptr<doc::Node> node,
                                 std::shared_ptr<const doc::Asset> picture) {
  if (!node || !node->Source()) return {};
  const doc::PDFSource src = *node->Source();
  // Found before the node joins the document, so the node cannot push itself down.
  const pdfExcerptPlace at = pdfExcerptBox(src, picture.get(), nullptr);
  node->ID = doc::NewID();
  node->Set().Space = src.Asset;
  node->X = at.x;
  node->Y = at.y;
  node->W = at.w;
  if (picture) node->H = 0;
  logged(ed->Do([&] {
    if (picture) {
      ed->Doc->Assets[picture->ID] = picture;
      node->Set().AssetID = picture->ID;
    }
    ed->Doc->Add(node);
  }));
  pdf.sel = {};
  return node->ID;
}

void App::movePDFExcerptsFromMain() {
  if (!pdfCanvasActive()) return;
  const doc::ID space = ed->Space;
  logged(ed->Do([&] {
    for (const auto& n : ed->Doc->Nodes) {
      if (!n || !n->Space().empty() || !n->Source() || n->Source()->Asset != space) continue;
      const doc::Asset* picture =
          n->Kind == doc::Kind::Picture ? ed->Doc->Asset(n->AssetID()) : nullptr;
      const std::unordered_set<doc::ID> self{n->ID};
      const pdfExcerptPlace at = pdfExcerptBox(*n->Source(), picture, &self);
      // Set before the next node is placed, so two excerpts of one passage stack instead of
      // landing on each other. The width in at is not applied; a moved card keeps its size.
      n->Set().Space = space;
      n->X = at.x;
      n->Y = at.y;
    }
  }));
  pdfCanvasViewpoint(true);
}

void App::copyPDFSelectionToMain() {
  if (!pdfCanvasActive() || pdf.full.id == ed->Doc->Primary.Node) return;
  const std::vector<doc::ID> ids = ed->WithMembers(ed->Sel);
  if (ids.empty()) return;
  double tx = 0, ty = 0;
  if (const doc::Node* r = pdfNode(pdf.full.id)) {
    tx = r->X + r->W + 48;
    ty = r->Y;
  }
  auto [box, ok] = ed->SelectionBox();
  if (!ok) return;
  const std::unordered_set<doc::ID> copying(ids.begin(), ids.end());
  logged(ed->Do([&] {
    // A copy of the list, because Add below changes the document's nodes during the loop.
    const std::vector<std::shared_ptr<doc::Node>> here = ed->Nodes();
    std::map<doc::ID, doc::ID> copied;
    for (const doc::ID& id : ids) {
      auto it = std::find_if(here.begin(), here.end(),
                             [&](const auto& n) { return n && n->ID == id; });
      if (it == here.end() || copied.contains(id)) continue;
      auto c = std::make_shared<doc::Node>(**it);
      c->ID = doc::NewID();
      c->Set().Space = doc::ID();
      // All copies shift by the same amount, which keeps their layout: with tx = 448 and box.X =
      // 2000, a card at 2050 lands at 498.
      c->X += tx - box.X;
      c->Y += ty - box.Y;
      copied[id] = c->ID;
      ed->Doc->Add(c);
    }
    // Has to follow the loop, since it needs the full map from old to new IDs. A connection with
    // only one end copied is left out.
    for (auto& c : ed->Doc->ConnectionsWithin(copied)) ed->Doc->Connections.push_back(c);
  }));
}

void App::revealPDFCanvasExcerpt(const doc::Node& n) {
  const doc::ID space = ed->Space;
  const std::shared_ptr<const doc::PDFSource>& src = n.Source();
  auto it = ed->Doc->Assets.find(space);
  if (!pdfCanvasActive() || !src || src->Asset != space || it == ed->Doc->Assets.end() ||
      src->Rects.size() == 0) {
    reveal(n.ID, -1, 0, 0);
    return;
  }
  const pdfview::Sheets& s = pdf.layout.of(it->second);
  if (src->Page < 0 || src->Page >= int64_t(s.boxes.size())) {
    reveal(n.ID, -1, 0, 0);
    return;
  }
  const vexo::base::RectD& page = s.boxes[size_t(src->Page)];
  // Starts from the card's box and grows to take in each passage rectangle, whose coordinates are
  // relative to its page.
  editor::Box u = ed->Box(n.ID);
  for (const doc::PageRect& r : src->Rects) {
    const double x0 = std::min(u.X, page.X + r.X), y0 = std::min(u.Y, page.Y + r.Y);
    const double x1 = std::max(u.Right(), page.X + r.X + r.W);
    const double y1 = std::max(u.Bottom(), page.Y + r.Y + r.H);
    u = {x0, y0, x1 - x0, y1 - y0};
  }
  const double VW = ed->VW, VH = ed->VH, top = pdf.full.view.top;
  // Starting at 1 means the view may shrink to fit but never enlarges: 1808 units across a 1000
  // wide view give 904 / 1808 = 0.5.
  double z = 1;
  if (u.W > 0) z = std::min(z, (VW - 96) / u.W);
  if (u.H > 0) z = std::min(z, (VH - top - 96) / u.H);
  ed->SetCam({0, 0, z});
  // The zoom is read back after being set, so the centring uses the value the editor really holds.
  // Adding top centres the union in the area below the reader's top strip.
  const double l = ed->Cam().Z;
  ed->SetCam({VW / (2 * l) - (u.X + u.W / 2), (VH + top) / (2 * l) - (u.Y + u.H / 2), l});
}

// On the PDF canvas the reader stays open and only its text selection and unfinished gestures are
// dropped; elsewhere reading ends.
void App::stopReadingForCanvasTool() {
  if (!pdfCanvasActive()) {
    stopReading();
    return;
  }
  pdf.sel = {};
  pdf.selecting = pdf.pressed = false;
  pdf.stroke.clear();
}

}  // namespace plenith::app
