// Doc is an SVG file compiled once and drawn any number of times into RGBA images of any
// size, each time in a colour that the caller gives for "currentColor". Docs never change
// after Parse, so any number of threads may draw them at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "vexo/base/error.h"
#include "vexo/internal/scene/color.h"
#include "vexo/internal/scene/image.h"
#include "vexo/internal/scene/rect.h"

namespace vexo::svg {

namespace detail {
struct docData;
}

// A destination of premultiplied R, G, B, A bytes: pixel (x, y) starts at
// (y - Rect.MinY) * Stride + (x - Rect.MinX) * 4 of Pix.
struct Target {
  uint8_t* Pix = nullptr;
  int64_t Stride = 0;
  scene::IRect Rect;
};

// A draw that would take too long: a hostile or runaway document. The destination is left
// as it was.
inline const base::Error& ErrTooMuchWork = base::NewSentinel("svg: drawing takes too much work");

// The whole of a scene image as a destination.
Target TargetOf(scene::RGBAImage& img);

class Doc {
 public:
  Doc() = default;
  // Intrinsic width and height in pixels, never negative.
  std::pair<double, double> Size() const;
  // Whether drawings in different colours differ.
  bool UsesCurrentColor() const;
  // Draws the whole document into dst's rectangle, fitted by the view box and
  // preserveAspectRatio, or stretched to fill it. Blends over what dst holds. Fails only with
  // ErrTooMuchWork.
  base::Result<void> Draw(const Target& dst, scene::Color color, bool stretch) const;
  // Draws the document fitted into a w x h box turned by degrees (clockwise on screen) about
  // its centre, which lies on the centre of dst.
  base::Result<void> DrawRotated(const Target& dst, scene::Color color, double w, double h, double degrees) const;
  // Draws the part of a w x h drawing (fitted or stretched as Draw does) whose top left lies
  // at (x, y) of it, into dst: a window onto a drawing too large to hold whole.
  base::Result<void> DrawPart(const Target& dst, scene::Color color, bool stretch, double w, double h,
                              double x, double y) const;

 private:
  friend base::Result<Doc> Parse(std::string_view data);
  std::shared_ptr<const detail::docData> d_;
};

// Reads and compiles an SVG file. Errors begin "svg: ".
base::Result<Doc> Parse(std::string_view data);

}  // namespace vexo::svg
