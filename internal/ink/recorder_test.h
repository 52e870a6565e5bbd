// A painter that records what the ink painters draw, for the painting tests.
#pragma once

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "vexo/ui/color.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/path.h"

namespace plenith::ink::testing {

struct recorder {
  enum kind { fill, strokePath, polyline, image };
  struct op {
    kind k;
    std::vector<vexo::ui::pathCmd> cmds;
    std::vector<vexo::base::Point> pts;
    float width = 0;
    vexo::ui::Color color;
    std::shared_ptr<vexo::scene::Image> img;  // image: the bitmap, its source and target
    vexo::ui::Rect src, dst;
  };
  std::vector<op> ops;
  vexo::ui::Rect visible{0, 0, 1000, 1000};
  float scale = 1;

  vexo::ui::Rect Visible() const { return visible; }
  float Scale() const { return scale; }
  void ImageRegion(const std::shared_ptr<vexo::scene::Image>& img, vexo::ui::Rect src,
                   vexo::ui::Rect dst, const vexo::ui::ImageOptions& o) {
    ops.push_back({image, {}, {}, 0, o.Tint, img, src, dst});
  }

  void FillPath(const vexo::ui::Path& p, vexo::ui::Color c) { ops.push_back({fill, p.cmds, {}, 0, c}); }
  void StrokePath(const vexo::ui::Path& p, float w, vexo::ui::Color c) {
    ops.push_back({strokePath, p.cmds, {}, w, c});
  }
  void StrokePolyline(std::span<const vexo::base::Point> pts, float w, vexo::ui::Color c) {
    ops.push_back({polyline, {}, {pts.begin(), pts.end()}, w, c});
  }

  // Whether every number of a path and every width handed to the painter is finite. Polyline
  // points may not be: the painter breaks the line at such a point.
  bool finite() const {
    for (const op& o : ops) {
      if (!std::isfinite(o.width)) return false;
      for (const auto& c : o.cmds) {
        for (float v : c.pts) {
          if (!std::isfinite(v)) return false;
        }
      }
    }
    return true;
  }
};

}  // namespace plenith::ink::testing
