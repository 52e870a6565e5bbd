#include "internal/ink/card.h"

#include <algorithm>
#include <cmath>

#include "internal/editor/ink.h"
#include "internal/ink/cache.h"
#include "internal/ink/capture.h"
#include "internal/ink/pens.h"

namespace plenith::ink {

std::shared_ptr<doc::Node> inkCardNode(std::span<const float> points, const doc::PenKind& pen,
                                       std::optional<std::vector<float>> pressure,
                                       std::string color, double width) {
  if (sampleCount(points) == 0) return nullptr;
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::Ink;
  n->Set().Color = std::move(color);
  n->Set().Width = width;
  n->Set().Points = doc::List<float>(finishedInkPoints(points));
  n->Set().Pen = pen;
  if (pressure) n->Set().Pressure = doc::List<float>(std::move(*pressure));
  return n;
}

vexo::base::Result<> drawInk(editor::Editor& e, std::span<const float> points,
                             const doc::PenKind& pen, std::optional<std::vector<float>> pressure,
                             std::string color, double width) {
  auto node = inkCardNode(points, pen, std::move(pressure), std::move(color), width);
  if (!node) return {};
  return e.Do([&] { e.AddNode(std::move(node)); });
}

std::string inkColorName(const penColorMap& penColors, std::string_view inkPenPreference) {
  return penColorName(penColors, currentInkPen(inkPenPreference));
}

bool inkCutContains(vexo::base::PointD p, double margin, const doc::InkCut& cut) {
  const double rx = cut.Radius[0], ry = cut.Radius[1];
  if (!(rx > 0) || !(ry > 0)) return false;
  const double k = 1 - margin / std::min(rx, ry);
  if (k < 0) return false;
  return segmentDistance(cut.From[0] / rx, cut.From[1] / ry, cut.To[0] / rx, cut.To[1] / ry,
                         p.X / rx, p.Y / ry) <= k;
}

bool nearInk(const doc::Node& card, editor::Vec origin, editor::Vec point, double tolerance,
             double zoom, const inkBounds* bounds) {
  if (!(zoom > 0)) return false;
  const editor::Vec p{(point.X - origin.X) / zoom, (point.Y - origin.Y) / zoom};
  const double r = 0.5 * std::max(doc::InkExtent(card.Pen(), card.Width()), tolerance / zoom);
  // A point farther than r outside the samples' box is farther than r from every segment: the
  // box first, so that a hit test over many strokes measures the paths of only the near ones.
  // The slack keeps rounding in the path's distances from turning a hit into a miss.
  const inkBounds b = bounds ? *bounds : boundsOfInkPoints(card.Points().Items());
  const double reach = r + 1e-6 * (1 + std::abs(p.X) + std::abs(p.Y));
  if (!(p.X >= double(b.left) - reach && p.X <= double(b.right) + reach &&
        p.Y >= double(b.top) - reach && p.Y <= double(b.bottom) + reach)) {
    return false;
  }
  for (const doc::InkCut& c : card.InkCuts()) {
    if (inkCutContains(p, 0, c)) return false;
  }
  std::vector<float> scratch;
  const std::span<const float> finite = finiteInk(card.Points().Items(), scratch);
  if (finite.size() == card.Points().size()) return editor::NearPath(card.Points().Items(), p, r);
  // A copy without the samples that are not finite or a trailing odd value.
  if (finite.data() != scratch.data()) scratch.assign(finite.begin(), finite.end());
  return editor::NearPath(scratch, p, r);
}

double inkHaloWidth(const doc::Node& card) {
  if (card.Pen() == doc::PenKind::Fountain || card.Pen() == doc::PenKind::Pencil) {
    return doc::InkExtent(card.Pen(), card.Width());
  }
  return card.Width();
}

bool inkPanelVisible(const inkPanelInputs& in) {
  return !in.preview && in.inkMenu && in.penOrEraser && !in.notebookOpen && !in.fullView &&
         (!in.pdfFullScreen || in.pdfOrganizing);
}

}  // namespace plenith::ink
