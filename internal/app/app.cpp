// The App record and its per-frame view.
#include "internal/app/app.h"

#include <unordered_set>

#include "vexo/ui/api.h"

namespace plenith::app {

App::App(std::weak_ptr<Host> h, std::shared_ptr<doc::Canvas> canvas)
    : ed(editor::New(canvas ? std::move(canvas) : std::make_shared<doc::Canvas>(doc::New()))),
      host(std::move(h)) {
  if (!host.expired()) {
    ed->OnChange = [weak = host](std::shared_ptr<const doc::Canvas> c) {
      if (auto h = weak.lock(); h && c) h->Changed(*c);
    };
  }
}

std::shared_ptr<App> New(std::weak_ptr<Host> host, std::shared_ptr<doc::Canvas> canvas) {
  return std::make_shared<App>(std::move(host), std::move(canvas));
}

void App::View(vexo::ui::Context& c) {
  if (closed.load()) return;
  services = c.Services();
  // Two builds on, the frame that dropped the ended edit's elements has been committed.
  if (md.retired && ++md.retiredBuilds > 2) md.retired.reset();
  finishCanvasZoom(c);
  pruneInkShapes();
  sync(c);
  syncPDFCanvasCamera();
  frames.shown.clear();
  excerpts.now = vexo::base::MonoClock::time_point(
      std::chrono::duration_cast<vexo::base::MonoClock::duration>(c.Now()));
  excerpts.shown.clear();
  if (pdfExcerpts) syncExcerptIndex();
  // A frame deleted or undone away closes its view; the camera from before comes back.
  if (frameFullOpen() && !frameFullBounds().first) closeFrameFull();
  syncConnections();
  copies.reset();
  if (!Preview) palette.begin(c);
  if (!palette.takingFocus()) shortcuts(c);
  zoomOpening(c);
  c.Key("root");
  vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Bottom(0).Bind(root).Children([&] {
    // A frame open on a PDF canvas shows over that canvas instead of the reader.
    const bool reader = pdfFullOpen() && !(frameFullOpen() && pdfCanvasActive());
    if (!Preview && (mdOpen() || notebookOpen() || reader)) {
      zoomBehind(c);
      zoomed(c, [&] { (void)fullView(c); });
      return;
    }
    if (!Preview && frameFullOpen() && (!pdfFullOpen() || pdfCanvasActive()) &&
        frameFullView(c)) {
      connectionUI(c);
      excerptUI(c);
      return;
    }
    canvas(c);
    topicPicturePreview(c);
    if (Preview) return;
    toolbar(c);
    titleBar(c);
    inkPanel(c);
    pdfPanel(c);
    textBar(c);
    connectionUI(c);
    excerptUI(c);
    topicHandwritingEditor(c);
  });
  if (!Preview) palette.view(c, palette.open ? paletteCommands() : std::vector<chrome::paletteCommand>{});
}

void App::sync(vexo::ui::Context& c) {
  // The view size: the window's, else the last layout's.
  auto [w, h] = c.Size();
  if (w > 0 && h > 0) {
    ed->VW = w;
    ed->VH = h;
  } else if (vexo::ui::Rect r = root.Bounds(c); r.W > 0) {
    ed->VW = r.W;
    ed->VH = r.H;
  } else if (vexo::ui::Rect r = handle.Bounds(c); r.W > 0) {
    ed->VW = r.W;
    ed->VH = r.H;
  }
  // A brand-new canvas starts with its origin 80 units in from the top-left corner.
  if (!placed && ed->VW > 0) {
    doc::Camera cam = ed->Cam();
    if (cam.X == 0 && cam.Y == 0 && ed->Nodes().empty()) ed->SetCam({80, 80, 1});
    placed = true;
  }
  updateFitInsets(c);
  measure(c);
  themes(c);
  maps.plusOn = maps.barOn = maps.hoverOn = false;
  pdf.barsOn.clear();
  syncPDFs();
  layMaps(std::string(c.Locale()));
}

void App::measure(vexo::ui::Context& c) {
  double previous = laidAt;
  laidAt = ed->Cam().Z;
  if (previous <= 0) return;
  bool reading = pdfReadingView();
  size_t built = 0;
  size_t i = 0;  // the card's place in the space's node list, where its slot is
  for (const auto& n : ed->Doc->Nodes) {
    if (!n || n->Space() != ed->Space) continue;
    // The slot the card's last drawing left at its place, else its handle by ID.
    const vexo::ui::Handle* h = nullptr;
    if (i < cardSlots.size() && cardSlots[i].handle && cardSlots[i].id == n->ID) {
      h = cardSlots[i].handle;
    } else if (auto it = handles.find(n->ID); it != handles.end()) {
      h = &it->second;
    }
    ++i;
    if (!h) continue;
    if (!reading) measureBlock(c, *n, *h, previous);
    ++built;
  }
  if (built < handles.size()) pruneBlockHandles();
}

void App::measureBlock(vexo::ui::Context& c, doc::Node& n, const vexo::ui::Handle& h,
                       double zoom) {
  // Diagrams, mind maps and notebooks are sized by their own subsystems.
  const doc::Kind& k = n.Kind;
  if (k == doc::Kind::Diagram && md.id != n.ID) n.Height = cards::diagramHeight(diagrams, n);
  if (k == doc::Kind::PDF || k == doc::Kind::Picture) {
    n.Height = pictureHeight(n);
    return;
  }
  if (k == doc::Kind::Diagram || k == doc::Kind::MindMap || k == doc::Kind::Notebook) return;
  auto st = cardStates.find(n.ID);
  if (n.IsFixedCard() && cards::storedHeight(n) > 0) {
    cards::cardState* s = st == cardStates.end() ? nullptr : &st->second;
    vexo::ui::Rect r = s ? s->content.Bounds(c) : vexo::ui::Rect{};
    if (cards::measureCard(*ed, n, s, r, zoom, frame.base)) c.AnimationFrame();
    return;
  }
  // A card without a stored height has nothing to fit: a fit asked of it ends.
  if (st != cardStates.end()) st->second.fit = st->second.fitReady = false;
  bool editing = ed->Editing == n.ID;
  if (editing && k == doc::Kind::Markdown) return;
  bool legible = cards::readableAt(n, zoom, frame.base);
  if (!editing && n.Height > 0 && !legible) return;
  vexo::ui::Rect r = h.Bounds(c);
  if (r.H > 0) n.Height = r.H / zoom;
}

void App::pruneBlockHandles() {
  std::unordered_set<doc::ID> here;
  for (const auto& n : ed->Doc->Nodes) {
    if (n && n->Space() == ed->Space) here.insert(n->ID);
  }
  auto gone = [&](const auto& entry) { return !here.contains(entry.first); };
  cardSlots.clear();
  std::erase_if(handles, gone);
  std::erase_if(cardStates, gone);
  std::erase_if(diagrams, gone);
  std::erase_if(sources, gone);
  std::erase_if(codes, gone);
  std::erase_if(frames.expand, gone);
  std::erase_if(docs, gone);
  std::erase_if(mdOpts, [&](const auto& e) {
    return e.first.starts_with("canvas:") && !here.contains(doc::ID(e.first.substr(7)));
  });
  skeletons.prune([&](const doc::ID& id) { return here.contains(id); });
  pictures.prune([&](const doc::ID& id) { return ed->Doc->Asset(id) != nullptr; });
}

void App::themes(vexo::ui::Context& c) {
  cards::buildThemes(frame, ed->Cam().Z, c.Theme());
}

void App::draw(tool t) {
  if (pdfReadingView()) return;
  currentTool = t;
  inkMenu = true;
  ed->SelectNone();
}

void App::stopDrawing() {
  currentTool = toolSelect;
  inkMenu = false;
}

}  // namespace plenith::app
