// Pen artwork: the six vector drawings of the pen trays (ballpoint, fountain pen, marker,
// pencil, eraser, highlighter), their placement in a tray button for each tray edge, a
// process-wide cache of the drawings scaled and rotated to a size, and their painting with the
// parts that carry ink in the pen's colour.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/doc/types.h"
#include "vexo/ui/color.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/path.h"

namespace plenith::ink {

// Tool numbers of the drawings.
inline constexpr int artBallpoint = 0, artFountain = 1, artMarker = 2, artPencil = 3,
                     artEraser = 4, artHighlighter = 5;

// A paint of a part: a colour, or the pen's colour (current).
struct penArtPaint {
  vexo::ui::Color color;
  bool current = false;
  // The colour with its alpha multiplied by opacity.
  vexo::ui::Color resolve(vexo::ui::Color pen, float opacity) const;
};

// One command of an outline: M, L, Q (control, end), C (two controls, end) or Z.
struct penArtCommand {
  char op = 'Z';
  std::array<vexo::ui::Point, 3> p{};
};

struct penArtGradient {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // drawing units, from offset 0 to offset 1
  std::vector<vexo::ui::GradientStop> stops;
};

struct penArtShape {
  std::vector<penArtCommand> commands;
  penArtPaint fill, stroke;
  float fillOpacity = 1, strokeOpacity = 1;
  float strokeWidth = 1;
  vexo::ui::LineCap cap = vexo::ui::ButtCap;
  vexo::ui::LineJoin join = vexo::ui::MiterJoin;
  const penArtGradient* gradient = nullptr;  // fills the part instead of fill when set
};

// A drawing: its box in drawing units (upright, tip at the top, y down) and its parts in
// painting order.
struct penArtDrawing {
  std::string_view name;
  float minX = 0, minY = 0, width = 0, height = 0;
  std::vector<penArtShape> parts;
};

// The six drawings by tool number, and the widths of their barrels in drawing units.
const std::array<penArtDrawing, 6>& penArts();
inline constexpr std::array<float, 6> penArtBodies{66, 84, 68, 32, 32, 68};

// The drawing of a pen kind: "fountain" 1, "marker" 2, "pencil" 3, anything else 0.
int penArtIndex(const doc::PenKind& pen);

struct penArtKey {
  int tool = 0, direction = 0;
  float width = 0, height = 0;
  bool operator==(const penArtKey&) const = default;
};
struct penArtKeyHash {
  size_t operator()(const penArtKey& k) const noexcept;
};

// One part's path in painter units, its gradient (parts with one) and stroke width.
struct penArtPath {
  vexo::ui::Path path;
  vexo::ui::LinearGradient gradient;
  float strokeWidth = 0;
};

// A drawing scaled and rotated to a size.
struct penArtGeometry {
  std::vector<penArtPath> paths;
  // Fills and strokes the paths of drawing d, the ink parts in pen.
  void paint(vexo::ui::Painter& p, const penArtDrawing& d, vexo::ui::Color pen) const;
};

// The drawing of tool turned for direction (0 tip up, 2 tip down, 1 tip right, -1 tip left;
// other values as 0) and scaled to width by height painter units.
std::shared_ptr<const penArtGeometry> buildPenArt(int tool, int direction, float width,
                                                  float height);

// At most kCap geometries, the least recently asked for evicted; every lookup holds the mutex.
// Any thread.
class penArtCache {
 public:
  static constexpr size_t kCap = 64;
  std::shared_ptr<const penArtGeometry> lookup(const penArtKey& k);
  size_t size() const;
  bool contains(const penArtKey& k) const;
  // Forgets every geometry (a cold cache, for benchmarks).
  void clear();

 private:
  struct entry {
    std::shared_ptr<const penArtGeometry> geometry;
    uint64_t used = 0;
  };
  mutable std::mutex mu_;
  std::unordered_map<penArtKey, entry, penArtKeyHash> entries_;
  uint64_t uses_ = 0;
};

// The cache of the process, shared by all windows.
penArtCache& penArtShared();
// The geometry from the process's cache.
std::shared_ptr<const penArtGeometry> penArtPaths(int tool, int direction, float width,
                                                  float height);

// The toolkit's linear gradient for stops running from (x1, y1) to (x2, y2) over a shape
// whose bounds are (x, y, w, h), all in painter units.
vexo::ui::LinearGradient penArtLinearGradient(const std::vector<vexo::ui::GradientStop>& stops,
                                              float x, float y, float w, float h, float x1,
                                              float y1, float x2, float y2);

// Where a pen stands in a tray button: the clip, the drawing's rectangle, and whether anything
// shows. scale: device pixels per unit.
struct trayPenPlace {
  bool shown = false;
  int direction = 0;
  vexo::ui::Rect clip, drawing;
};
trayPenPlace placeTrayPen(int tool, int direction, float x, float y, float w, float h,
                          float extension, float scale);

// Paints tool sticking out of the tray edge into the button (x, y, w, h) by extension.
void paintTrayPen(vexo::ui::Painter& p, int tool, int direction, float x, float y, float w,
                  float h, float extension, vexo::ui::Color colour);

}  // namespace plenith::ink
