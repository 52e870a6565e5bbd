// Capture of one pen stroke: the minimum step between kept samples, a pressure synthesised from
// the drawing speed, and a jitter filter that straightens the small wobble of slow, zoomed-out
// writing. Pen input has no pressure of its own. The same capture serves the canvas, notebook
// pages, PDF pages and the mind-map handwriting pad; all on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/doc/types.h"
#include "internal/ink/live.h"
#include "vexo/base/clock.h"
#include "vexo/base/geometry.h"

namespace plenith::ink {

using inkTime = vexo::base::Clock::Time;

// The jitter filter: each sample is re-fitted across its neighbours as they arrive.
struct inkInputFilter {
  static constexpr int kRing = 17;  // the widest window: 8 + 1 + 8 samples

  double scale = 0;  // screen pixels per list unit; 0: off
  int radius = 0;    // samples on each side: 5 or 8
  vexo::base::PointD bounds;  // X above 0: filtered positions stay in 0..X, 0..Y
  std::array<inkPoint, kRing> raw{};

  void start(double s);
  // Records sample i as it arrived and re-fits the up to radius samples before it in points.
  void add(std::span<float> points, int64_t i, float x, float y);
  // The fitted position of sample j over the window lo..hi, in list units.
  vexo::base::PointD fit(int64_t j, int64_t lo, int64_t hi) const;
};

// The capture state of the one stroke being drawn; replaced as a whole by beginInk.
struct inkCapture {
  doc::PenKind pen;
  std::vector<float> pressure;  // one per captured sample, 0.05..1; storage kept
  inkPoint last;                // the last captured sample as it arrived
  inkTime at{};
  double force = 0.65;
  double distance = 0;  // screen pixels
  inkInputFilter filter;
};

// The minimum step between kept samples in list units: 0.5 / zoom with the filter on, else
// 1.5 / zoom.
double inkPointStep(const inkCapture& c, double zoom);

// Appends (x, y) unless the list has a sample and the new one equals the last exactly or lies
// closer to it than step. A sample that is not finite is never appended.
void appendInkPoint(std::vector<float>& points, float x, float y, double step);

// Starts a capture for a list holding the first sample or samples (or none): resets the live
// shape, starts the filter when 0 < scale ≤ 1 and captures the list.
void beginInk(inkCapture& c, liveInkShape& live, std::vector<float>& points, double scale,
              const doc::PenKind& pen, inkTime now);
// Captures the samples of the list not yet captured; the filter may move earlier samples in
// place. now is the time of the pointer event being handled.
void captureInk(inkCapture& c, std::vector<float>& points, double scale, inkTime now);
// The pen kind and the pressure list to store with the finished stroke. The capture's pen and
// pressure are taken only when the capture belongs to these points (same count, same last
// sample); only the pencil stores pressure.
std::pair<doc::PenKind, std::optional<std::vector<float>>> capturedInk(
    const inkCapture& c, std::span<const float> points, const doc::PenKind& defaultPen);

// A copy of the points; one sample gets a second 0.01 to its right, so that a dot has a length.
std::vector<float> finishedInkPoints(std::span<const float> points);

}  // namespace plenith::ink
