// The style properties the SVG renderer understands, the computed style of an element, and
// the parsers of property values (paints, colours, lengths, opacities, dash arrays) and of
// the viewport attributes (preserveAspectRatio, viewBox).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/svg/geom.h"

namespace vexo::svg::detail {

struct elem;

struct rgba {
  double r = 0, g = 0, b = 0, a = 0;
  bool operator==(const rgba&) const = default;
};

struct aspect {
  bool none = false;
  double ax = 0.5, ay = 0.5;
  bool slice = false;
};

enum : uint8_t { paintNone = 0, paintColor = 1, paintCurrent = 2, paintRef = 3 };

struct paintSpec {
  uint8_t kind = paintNone;
  rgba color;
  std::string id;
  uint8_t fallback = paintNone;
};

struct style {
  paintSpec fill{paintColor, {0, 0, 0, 1}};
  paintSpec stroke;
  double fillOpacity = 1;
  double strokeOpacity = 1;
  bool fillEvenOdd = false;
  bool clipEvenOdd = false;
  double strokeWidth = 1;
  double miterLimit = 4;
  uint8_t cap = 0;
  uint8_t join = 0;
  std::vector<double> dashes;
  double dashOffset = 0;
  rgba color;
  bool colorSet = false;
  bool visible = true;
  bool strokeFirst = false;
  double opacity = 1;
  bool display = true;
  std::string clipPath;
  std::string mask;
  bool maskAlpha = false;
  paintSpec stopColor{paintColor, {0, 0, 0, 1}};
  double stopOpacity = 1;

  void inherit(std::string_view property, const style& parent);
};

// Whether name is one of the properties that attributes and declarations may set.
bool isProperty(std::string_view name);

style computeStyle(const elem& e, const style& parent, double vw, double vh);

bool parsePaint(std::string_view text, paintSpec& out);
std::string urlID(std::string_view text);
bool parseColor(std::string_view text, rgba& out);
bool parseNumber(std::string_view text, double& out);
double parseOpacity(std::string_view text, double def);
bool parseLength(std::string_view text, double reference, double& out);
std::vector<double> parseDashes(std::string_view text, double reference);
aspect parseAspect(std::string_view text);
bool parseViewBox(std::string_view text, box& out);
matrix viewBoxTransform(bool none, bool slice, const box& view, double ax, double ay, double width,
                        double height);

}  // namespace vexo::svg::detail
