// Page marks as the export tests build them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/doc/canvas.h"

namespace plenith::cards::testing {

// Each call draws a new mark ID, so two marks with equal rectangles still differ by ID. The mark
// is filled while mutable and handed out as const.
inline std::shared_ptr<const doc::Mark> highlightMark(std::vector<doc::PageRect> rects,
                                                      std::string color = "yellow") {
  auto m = std::make_shared<doc::Mark>();
  m->ID = doc::NewMarkID();
  m->Kind = doc::MarkKind::Highlight;
  m->Color = std::move(color);
  m->Rects = doc::List<doc::PageRect>(std::move(rects));
  return m;
}

inline std::shared_ptr<const doc::Mark> inkMark(std::vector<float> pts, double width,
                                                doc::PenKind pen = doc::PenKind::Plain,
                                                std::string color = "red",
                                                std::vector<float> pressure = {}) {
  auto m = std::make_shared<doc::Mark>();
  m->ID = doc::NewMarkID();
  m->Kind = doc::MarkKind::Ink;
  m->Color = std::move(color);
  // Bound by reference so that the assignments below land in the mark; a plain auto would fill a
  // copy. Without a pressure argument the pressure list is empty, whatever the number of points.
  auto& x = m->Set();
  x.Points = doc::List<float>(std::move(pts));
  x.Width = width;
  x.Pen = pen;
  x.Pressure = doc::List<float>(std::move(pressure));
  return m;
}

}  // namespace plenith::cards::testing
