// The compiler turns the styled element tree into the render tree that the renderer draws:
// nodes with matrices, group opacity, clips and masks, and shapes with resolved paints.
// Everything that depends on the document alone is settled here, once per parse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo/internal/svg/dom.h"
#include "vexo/internal/svg/geom.h"
#include "vexo/internal/svg/style.h"

namespace vexo::svg::detail {

struct gstop {
  double offset = 0;
  rgba color;
  bool current = false;
  double opacity = 1;
};

struct gradient {
  bool radial = false;
  bool bbox = true;
  matrix m;
  uint8_t spread = 0;  // pad, reflect, repeat
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double cx = 0, cy = 0, r = 0;
  double fx = 0, fy = 0, fr = 0;
  std::vector<gstop> stops;
};

enum : uint8_t { kindNone = 0, kindColor = 1, kindCurrent = 2, kindGradient = 3 };

struct paint {
  uint8_t kind = kindNone;
  rgba color;
  std::shared_ptr<const gradient> grad;
};

struct shape {
  path outline;
  paint fill, stroke;
  double fillOpacity = 1, strokeOpacity = 1;
  bool evenOdd = false;
  double width = 1;
  double miter = 4;
  uint8_t cap = 0, join = 0;
  std::vector<double> dashes;
  double dashOffset = 0;
  bool strokeFirst = false;
};

struct clipDef;
struct maskDef;

struct node {
  matrix m;
  double opacity = 1;
  std::shared_ptr<const clipDef> clip;
  std::shared_ptr<const maskDef> mask;
  std::shared_ptr<const shape> shp;
  std::vector<std::shared_ptr<const node>> kids;
  box bbox;
  bool hasBox = false;
  bool single = false;
  bool flat = false;
  // Shapes that drawing this node rasterises, clips and masks included.
  int64_t cost = 0;
};

struct clipDef {
  bool bbox = false;
  matrix m;
  std::vector<std::shared_ptr<const node>> kids;
  std::shared_ptr<const clipDef> clip;
  int64_t cost = 0;
};

struct maskDef {
  bool units = true;
  bool content = false;
  box region;
  bool alpha = false;
  std::vector<std::shared_ptr<const node>> kids;
  int64_t cost = 0;
};

struct docData {
  std::shared_ptr<const node> root;
  box view;
  aspect par;
  double w = 0, h = 0;
  bool current = false;
  bool tooMuch = false;  // the use expansions ran past kUseBudget
};

// Bounds of the compiler that keep a hostile document's cost small.
inline constexpr int64_t kCompileBudget = 0x20000;
// Nesting of compiled elements, use expansions included: bounds the stack.
inline constexpr int kMaxNesting = 256;
// use elements expanded inside one another.
inline constexpr size_t kMaxUseDepth = 16;
// Clip paths and masks whose definitions are built inside one another.
inline constexpr int kMaxRefDepth = 8;
// Shapes that one draw of a document may rasterise, shared clips and masks counted at every use.
inline constexpr int64_t kMaxCost = 1 << 20;
// Elements compiled inside use expansions, each copy counted: what a few bytes of references
// can multiply. A document may expand kUseBudget of them plus kUsePerElement for each of its
// own elements (a plot places a marker per point); past that the expansion stops and the
// document draws nothing but reports too much work, at every size, instead of compiling and
// drawing copies for seconds.
inline constexpr int64_t kUseBudget = 1 << 13;
inline constexpr int64_t kUsePerElement = 4;

docData compileDoc(const elem& root);

}  // namespace vexo::svg::detail
