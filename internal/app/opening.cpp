// Full views grow out of their card: the view starts scaled onto the card's rectangle and
// springs to full size, while the canvas stays drawn behind it for the first 450 ms.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "vexo/ui/api.h"
#include "vexo/ui/transition.h"

namespace plenith::app {

using vexo::ui::Context;

// Matches centres, so the offset assumes scaling about the view's middle. A 300 by 200 card at
// (100, 50) in a 1000 by 700 view gives scale max(0.3, 0.286) = 0.3, X = 250 - 500 = -250 and Y =
// 150 - 350 = -200. The negated tests also turn NaN sizes into the default pose.
vexo::ui::Pose zoomPose(vexo::ui::Rect from, double vw, double vh) {
  if (!(from.W > 0) || !(vw > 0) || !(vh > 0)) return {};
  double scale = std::max({double(from.W) / vw, double(from.H) / vh, 0.05});
  return {.X = float(from.X + from.W / 2 - vw / 2),
          .Y = float(from.Y + from.H / 2 - vh / 2),
          .Scale = float(scale),
          .Rotate = 0,
          .Fade = 0.85f};
}

doc::ID App::zoomTarget() {
  if (Preview || Still || primaryIsOpen()) return {};
  if (notebookOpen()) return nb.open;
  if (mdOpen()) return md.id;
  if (frameFullOpen() || pdf.full.parent) return {};
  return pdf.full.id;
}

// Acts only when the target changes. Assigning the whole struct also resets from and built, so an
// early return below leaves no rectangle and the view opens without growing.
void App::zoomOpening(Context& c) {
  doc::ID target = zoomTarget();
  if (target == zoom.id) return;
  using Time = vexo::base::Clock::Time;
  zoom = {.id = target, .at = Time{std::chrono::duration_cast<Time::duration>(c.Now())}};
  if (target.empty() || frameFullOpen()) return;
  const doc::Node* n = ed->Node(target);
  if (!n || n->Space() != ed->Space) return;
  editor::Box b = ed->BoxForNode(n);
  zoom.from = screenRect(b.X, b.Y, b.W, b.H);
}

void App::zoomBehind(Context& c) {
  if (zoom.id.empty() || !(zoom.from.W > 0) || Preview || !fullHolds()) return;
  auto e = c.Now() - zoom.at.time_since_epoch();
  if (e >= kZoomBackdrop) return;
  // Asks for a frame when the rest of the time is up, 250 ms after a frame at 200 ms, so the
  // canvas goes even if nothing else redraws.
  c.After(kZoomBackdrop - e);
  c.Key("zoom-behind");
  chrome::fillParent(vexo::ui::Box(c)).IgnoreInput().Children([&] { canvas(c); });
}

void App::zoomed(Context& c, vexo::ui::FuncRef children) {
  vexo::ui::Pose pose;
  // Only the first build gets the card's pose. The invalidated next frame passes the default pose,
  // and the spring runs between the two.
  if (!zoom.built && zoom.from.W > 0 && ed->VW > 0 && ed->VH > 0) {
    pose = zoomPose(zoom.from, ed->VW, ed->VH);
    c.Invalidate();
  }
  zoom.built = true;
  c.Key("full:" + std::string(zoom.id.str()));
  chrome::fillParent(vexo::ui::Box(c))
      .AnimatePose(pose, {.Spring = kZoomSpring})
      .Children(children);
}

// True only while the open view's node still exists in the current space with a fitting kind;
// zoomBehind draws nothing otherwise.
bool App::fullHolds() {
  auto here = [&](const doc::ID& id, auto kindOK) {
    const doc::Node* n = ed->Node(id);
    return n && n->Space() == ed->Space && kindOK(n->Kind);
  };
  if (notebookOpen()) {
    return here(nb.open, [](const doc::Kind& k) { return k == doc::Kind::Notebook; });
  }
  if (mdOpen()) {
    return here(md.id, [](const doc::Kind& k) {
      return k == doc::Kind::Markdown || k == doc::Kind::Diagram;
    });
  }
  if (pdfFullOpen()) {
    // A card of this space, or the reader node that an excerpt's source opened.
    const doc::Node* n = ed->Node(pdf.full.id);
    if (n == nullptr && excerpts.reader && excerpts.reader->ID == pdf.full.id) {
      n = excerpts.reader.get();
    }
    return n && n->Kind == doc::Kind::PDF && pdf.reading == n->ID &&
           ed->Doc->Asset(n->AssetID());
  }
  return false;
}

}  // namespace plenith::app
