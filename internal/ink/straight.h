// Hold-to-straighten: the clean shape a held stroke may become (inkGeometry), the hold state of
// the pen gesture (inkHold), and shape recognition with its fits. Positions are canvas units of
// the current space; tolerances written max(k ÷ zoom, …) are at least k screen pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/geometry.h"

namespace plenith::ink {

using inkVec = vexo::base::PointD;

double inkDistance(inkVec a, inkVec b);
double inkDotProduct(inkVec a, inkVec b);
inline inkVec inkPerpendicular(inkVec v) { return {-v.Y, v.X}; }
// v in the axes (axis, its perpendicular), and back.
inkVec inkInAxes(inkVec v, inkVec axis);
inkVec inkFromAxes(inkVec axis, inkVec local);
// v over its length; (1, 0) for a length of 0.
inkVec inkUnit(inkVec v);

using inkGeometryKind = uint8_t;
inline constexpr inkGeometryKind inkShapeNone = 0, inkShapeLine = 1, inkShapeArrow = 2,
                                  inkShapeCircle = 3, inkShapeEllipse = 4,
                                  inkShapeTriangle = 5, inkShapeRectangle = 6, inkShapeStar = 7;

// A recognised shape, held while one gesture lasts.
struct inkGeometry {
  inkGeometryKind kind = inkShapeNone;
  inkVec start, end;         // a line's ends; an arrow's tail and tip
  double arrowLength = 0;    // how far behind the tip the barbs end, along the shaft
  double arrowWidth = 0;     // the barbs' distance from the shaft
  inkVec center, axis, half;  // a local point (x, y) lies at center + axis·x + perp(axis)·y
  std::array<inkVec, 3> triangle{};  // corners in box units, each in [−1, 1]
  double starInner = 0;  // inner corners of a ten-corner star over the tip radius; 0: pentagram

  // The handle a pointer at p grabs: each component −1, 0 or +1.
  inkVec resizeHandle(inkVec p) const;
  // The shape reshaped by the pointer's move from anchor to p; no extent shrinks below
  // minimum unless it was smaller as recognised.
  inkGeometry adjusted(inkVec anchor, inkVec p, inkVec handle, double minimum) const;
  // The closed outline of a triangle, rectangle or star.
  std::vector<inkVec> corners() const;
  std::vector<inkVec> starCorners() const;
  // The shape as ink points, x, y pairs: 65 points round a circle or ellipse, else the
  // corners with every inner one doubled.
  std::vector<float> inkPoints() const;
};

// Corner i of a unit star: ten corners alternating tips and inner corners (tips on the odd
// corners when oddTips), or for inner ≤ 0 the five tips of a pentagram in drawing order.
inkVec inkStarPoint(int i, bool oddTips, double inner);

// The hold state of one pen gesture on the canvas.
struct inkHold {
  vexo::base::Clock::Time deadline{};  // zero: not armed
  inkVec still;                        // view pixels
  inkGeometry shape;                   // as recognised; adjusting leaves it
  inkVec anchor, handle, last;
  double minimum = 0;
  std::vector<float> points;    // present: the shape is shown instead of the stroke
  std::vector<float> pressure;  // one per point, or empty
  bool restoredRaw = false;     // Escape brought the freehand stroke back

  static constexpr std::chrono::milliseconds kDelay{500};
  static constexpr double kStill = 4;  // pixels

  // Re-arms the timer once the pointer has left its still point by more than 4 pixels.
  void move(vexo::base::Clock::Time now, double x, double y);
  // Reshapes the shown shape for the pointer at p; false when p is the last position.
  bool adjust(inkVec p);
  // Takes a recognised shape: the pointer at anchor, pressure as the committed points carry
  // it (pass a value below 0 for none).
  void show(const inkGeometry& g, inkVec anchor, double zoom, float meanPressure);
};

// Recognition: the shape a stroke was meant to be, kind 0 for none.
inkGeometry recognizeInkGeometry(std::span<const float> points, double zoom);

// The pieces of recognition, for the fits and their tests.
struct inkSampling {
  std::vector<inkVec> samples;  // 97: the first point, 95 equally spaced, the last
  double length = 0;
};
inkSampling sampleInkGeometry(std::span<const float> points);
struct inkAxesBox {
  double minAlong = 0, minAcross = 0, extentAlong = 0, extentAcross = 0;
};
inkAxesBox inkGeometryBox(std::span<const inkVec> points, inkVec axis);
std::vector<inkVec> inkGeometryVertices(std::span<const inkVec> points, double tolerance);
std::vector<inkVec> closedInkVertices(std::span<const inkVec> path, double tolerance);
bool inkPathMatchesEdges(std::span<const inkVec> samples, std::span<const inkVec> polyline,
                         double tolerance);
bool inkLineMovesForward(std::span<const inkVec> samples, double tolerance);
inkGeometry fitInkArrow(std::span<const inkVec> samples, double diagonal, double zoom);
inkGeometry arrowFromCorners(inkVec p0, inkVec p1, inkVec p2, inkVec p3, inkVec p4,
                             double zoom);
inkGeometry fitInkPolygon(std::span<const inkVec> samples, std::span<const inkVec> corners,
                          double diagonal, double zoom);
inkGeometry fitInkStar(std::span<const inkVec> samples, std::span<const inkVec> corners,
                       double zoom);
inkGeometry fitRoundedInkRectangle(std::span<const inkVec> samples, double zoom);
inkGeometry fitInkEllipse(std::span<const inkVec> samples, double zoom);
double inkEllipseError(std::span<const inkVec> samples, const inkGeometry& g);

// How many samples recognition has visited on this thread: a measure of its work.
int64_t& inkRecognitionVisits();

}  // namespace plenith::ink
