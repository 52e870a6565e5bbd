/*
 * Turns pointer positions into selections on a page's text, and selections into text to copy.
 * pagePoint and sheetPoint first bring a view point into page units; runeAt then finds the caret,
 * from which pressText starts a selection and extendTo moves its head. Carets are rune indices,
 * where i means just before rune i and the rune count means the end. Nothing is kept between
 * calls: the text and the selection are passed in each time.
 */
#include "internal/pdftext/pdftext.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace plenith::pdftext {

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

bool placed(const RectD& b) { return b.W > 0 && b.H > 0; }

// Runes and boxes pair up only as far as both go.
size_t glyphs(const Text& t) { return std::min(t.Runes.size(), t.Boxes.size()); }

bool wordRune(char32_t r) {
  return r == U'_' || vexo::base::IsLetter(r) || vexo::base::IsDigit(r);
}

}  // namespace

// Undoes the camera, then the box's position, then its scale. With page width 612, box X 100 and
// width 306, camera X -100 and zoom 2, x 306 gives (153 + 100 - 100) * 2 = 306. The width ratio
// serves both axes.
std::optional<PointD> pagePoint(vexo::pdf::Size page, RectD box, camera cam, double x, double y) {
  if (!positive(page.W) || !positive(page.H) || !positive(box.W)) return std::nullopt;
  const double z = cam.Z > 0 ? cam.Z : 1;
  const double s = page.W / box.W;
  return PointD{(x / z - cam.X - box.X) * s, (y / z - cam.Y - box.Y) * s};
}

// Here the camera position is added, and Top is taken off before dividing because it is in view
// units. A scale that is not positive gives no point, where pagePoint would use 1.
std::optional<PointD> sheetPoint(vexo::pdf::Size page, RectD sheet, sheetCamera cam, double x,
                                 double y) {
  if (!positive(page.W) || !positive(page.H) || !positive(sheet.W) || !positive(cam.K))
    return std::nullopt;
  const double s = page.W / sheet.W;
  return PointD{(x / cam.K + cam.X - sheet.X) * s, ((y - cam.Top) / cam.K + cam.Y - sheet.Y) * s};
}

int64_t runeAt(const Text& t, double px, double py) {
  const size_t n = glyphs(t);
  int64_t best = -1;
  double bestDist = 0;
  for (size_t i = 0; i < n; i++) {
    const RectD& b = t.Boxes[i];
    if (!placed(b)) continue;
    // Zero while px is within the box's width, otherwise the distance to the nearer edge.
    const double dx = std::max({0.0, b.X - px, px - (b.X + b.W)});
    const double dy = std::max({0.0, b.Y - py, py - (b.Y + b.H)});
    const double d = dx + kVerticalWeight * dy;
    // Written with a negation so that a tie or a NaN distance keeps the earlier glyph.
    if (best >= 0 && !(d < bestDist)) continue;
    if (best < 0 && std::isnan(d)) continue;
    best = static_cast<int64_t>(i);
    bestDist = d;
    // A glyph under the point ends the search. For a box at X 6, 6 wide, px 8 puts the caret
    // before it and px 9 after it.
    if (d == 0) return px < b.X + b.W / 2 ? best : best + 1;
  }
  if (best < 0) return 0;
  const RectD& b = t.Boxes[best];
  return px > b.X + b.W / 2 ? best + 1 : best;
}

// Looks both ways from the caret, so one just after a word still takes that word.
std::pair<int64_t, int64_t> wordAround(std::span<const char32_t> runes, int64_t i) {
  const auto n = static_cast<int64_t>(runes.size());
  i = std::clamp<int64_t>(i, 0, n);
  int64_t start = i, end = i;
  while (start > 0 && wordRune(runes[start - 1])) start--;
  while (end < n && wordRune(runes[end])) end++;
  return {start, end};
}

bool pdfTextNear(const Text& t, double px, double py, double slop) {
  const size_t n = glyphs(t);
  for (size_t i = 0; i < n; i++) {
    const RectD& b = t.Boxes[i];
    if (!placed(b) || vexo::base::IsSpace(t.Runes[i])) continue;
    if (px >= b.X - slop && px <= b.X + b.W + slop && py >= b.Y - slop &&
        py <= b.Y + b.H + slop)
      return true;
  }
  return false;
}

// Overlapping links go to the first in the list. The result points into the caller's span.
const Link* linkAt(std::span<const Link> links, double px, double py) {
  for (const Link& l : links) {
    const RectD& r = l.Rect;
    if (px >= r.X && px <= r.X + r.W && py >= r.Y && py <= r.Y + r.H) return &l;
  }
  return nullptr;
}

press pressText(const Text& t, int64_t clicks, double px, double py, bool words) {
  const int64_t r = runeAt(t, px, py);
  if (clicks >= 2 && words) {
    auto [start, end] = wordAround(t.Runes, r);
    return {{start, end}, false};
  }
  return {{r, r}, true};
}

// Only the head moves, so dragging backwards gives a reversed selection, which copyText puts in
// order.
selection extendTo(const Text& t, selection s, double px, double py) {
  s.Head = runeAt(t, px, py);
  return s;
}

bool isClick(PointD from, PointD at) {
  return std::hypot(at.X - from.X, at.Y - from.Y) <= kClickSlop;
}

selection selectAll(const Text& t) { return {0, static_cast<int64_t>(t.Runes.size())}; }

std::optional<std::string> copyText(const Text& t, selection s) {
  auto [from, to] = s.ordered();
  if (from == to || from < 0 || to > static_cast<int64_t>(t.Runes.size())) return std::nullopt;
  std::string out;
  for (int64_t i = from; i < to; i++) vexo::base::AppendRune(out, t.Runes[i]);
  return out;
}

std::vector<RectD> runeBoxes(const Text& t, int64_t from, int64_t count) {
  std::vector<RectD> out;
  const auto n = static_cast<int64_t>(t.Boxes.size());
  if (count <= 0) return out;
  // Compares without forming from + count, which could overflow: with 5 boxes, from 2 and count
  // INT64_MAX, n - count is negative and end becomes 5.
  const int64_t end = from > n - count ? n : from + count;
  for (int64_t i = std::max<int64_t>(from, 0); i < end; i++)
    if (t.Boxes[i].W > 0) out.push_back(t.Boxes[i]);
  return out;
}

}  // namespace plenith::pdftext
