/*
 * Turns pointer positions into scroll offsets and selections. followPointer converts a position in
 * the view to text coordinates and passes it to columnSelect in mode 3, otherwise to
 * extendGesture. Both work from the start saved in gesture and not from the previous result, so a
 * drag can shrink and change direction freely. autoscroll scrolls first and then calls
 * followPointer, which lets the selection reach the text just revealed.
 */
#include <algorithm>
#include <cmath>

#include "vexo/ui/editor/controller.h"

// What painting and input share of the pointer: the scrollbars' geometry, scrolling a group,
// re-deriving a gesture's selection for a pointer position, and scrolling while a drag is
// outside the view.

namespace vexo::editor {

namespace {

constexpr float kStrip = 10;
constexpr float kAutoscrollReach = 300;
// Share of the overshoot scrolled per call: 20 outside the view moves 5, and from 300 on the step
// stays at 75.
constexpr float kAutoscrollShare = 0.25f;

float signOf(float v) { return v < 0 ? -1.0f : 1.0f; }

}  // namespace

// --- Scrollbars ---------------------------------------------------------------------------

float editor::stripWidth() const { return o.fitContent ? 0 : kStrip * view.opticalZoom(); }

// Leaves room for four characters after the longest line; zero when the text and that room fit.
float editor::hScrollMax() const {
  return std::max(0.0f, 4 * view.charWidth + view.maxLine - (r.W - textX));
}

std::pair<bool, bool> editor::scrollbars() {
  bool v = !o.noScrollbar && !o.fitContent && scrollMax() > 0;
  bool h = !wrapOn() && view.maxLine > r.W - textX - stripWidth();
  return {v, h};
}

ui::Scrollbar editor::bar(bool horizontal) {
  ui::Scrollbar b;
  b.Horizontal = horizontal;
  if (horizontal) {
    b.Box = {textX, 0, r.W - textX - stripWidth(), hbarY + kStrip};
    b.View = r.W - textX;
    b.Content = 4 * view.charWidth + view.maxLine;
    b.Offset = scrollX;
  } else {
    b.Box = {0, 0, r.W, viewH};
    b.View = viewH;
    // Content less View has to equal scrollMax, the range in which the offset moves.
    b.Content = static_cast<float>(scrollMax() + viewH);
    b.Offset = static_cast<float>(scrollY);
  }
  return b;
}

void editor::setScrollShared(double y) {
  if (o.sharedScroll) {
    o.sharedScroll->set(y);
  } else {
    setScroll(y);
  }
}

// The clamp covers an editor that scrolls alone; a shared scroll is handed x unchanged.
void editor::setScrollX(float x) {
  if (o.sharedScroll) {
    o.sharedScroll->setX(x);
  } else {
    scrollX = std::clamp(x, 0.0f, hScrollMax());
  }
}

// --- Gestures -----------------------------------------------------------------------------

void editor::extendGesture(int64_t p) {
  const rope::Text& t = view.text;
  // The original word or line stays selected in both directions. With origin 4 to 7, a pointer
  // before 4 anchors at 7 and moves the head left; otherwise the anchor is 4 and the head doesn't
  // drop below 7.
  int64_t lo = gesture.origin.start(), hi = gesture.origin.end();
  sel s = gesture.origin;
  s.goal = -1;
  auto lineEnd = [&](int64_t line) {
    // A line's end here includes its break, so selecting by lines runs to the start of the next
    // one, or to the end of the text on the last line.
    return line + 1 < t.LineCount() ? t.LineStart(line + 1) : t.Len();
  };
  switch (gesture.mode) {
    case 1: {
      auto [ws, we] = wordAt(t, p, wordChars());
      if (p < lo) {
        s.anchor = hi;
        s.head = ws;
      } else {
        s.anchor = lo;
        s.head = std::max(we, hi);
      }
      break;
    }
    case 2: {
      int64_t line = t.LineOf(p);
      if (p < lo) {
        s.anchor = hi;
        s.head = t.LineStart(line);
      } else {
        s.anchor = lo;
        s.head = std::max(lineEnd(line), hi);
      }
      break;
    }
    default:
      s.anchor = gesture.origin.anchor;
      s.head = p;
  }
  std::vector<sel> list;
  if (gesture.add) list = gesture.others;
  list.push_back(s);
  mergeSels(list);
  sels = std::move(list);
  blinkStart = frameNow;
}

// Expects text coordinates, like those of colStart. Builds one selection per visible line between
// the two positions and keeps x as its goal.
void editor::columnSelect(float x, float y) {
  heights& h = view.heights;
  int64_t from = h.lineAt(gesture.colStart.Y), to = h.lineAt(y);
  float left = std::min(gesture.colStart.X, x);
  int64_t step = to >= from ? 1 : -1;
  std::vector<sel> list;
  // Runs up or down, so the exit is the equality test at the bottom, which also lets the line of
  // the pointer take part.
  for (int64_t n = from;; n += step) {
    if (!h.isHidden(n)) {
      lineLayout& l = view.line(n);
      rowLayout& row = l.rows.front();
      int64_t a = l.start + l.fromDisp(view.dispAt(l, row, gesture.colStart.X));
      int64_t b = l.start + l.fromDisp(view.dispAt(l, row, x));
      float end = view.xOf(l, l.rows.back(), l.rows.back().to);
      // Lines ending more than half a character left of the column get no selection, except the
      // one where the drag began.
      if (end >= left - 0.5f * view.charWidth || n == from) list.push_back({a, b, x, nextID++});
    }
    if (n == to) break;
  }
  if (list.empty()) return;
  mergeSels(list);
  sels = std::move(list);
  blinkStart = frameNow;
}

void editor::followPointer(float x, float y) {
  float cx = x - textX + scrollX;
  double cy = y + scrollY;
  if (gesture.mode == 3) {
    columnSelect(cx, static_cast<float>(cy));
  } else {
    extendGesture(offsetAt(cx, cy));
  }
}

bool editor::autoscroll() {
  if (!gesture.active) return false;
  float dy = 0;
  if (pointer.Y < 0) {
    dy = pointer.Y;
  } else if (pointer.Y > viewH) {
    dy = pointer.Y - viewH;
  }
  float was = scrollX;
  if (!wrapOn()) {
    float dx = 0;
    if (pointer.X < textX) {
      dx = pointer.X - textX;
    } else if (pointer.X > r.W - stripWidth()) {
      dx = pointer.X - (r.W - stripWidth());
    }
    if (dx != 0) {
      setScrollX(scrollX + signOf(dx) * std::min(std::abs(dx), kAutoscrollReach) * kAutoscrollShare);
    }
  }
  // Compares the offset and not the distance, so a pointer held beside the view stops causing work
  // once scrollX no longer changes.
  if (dy == 0 && scrollX == was) return false;
  if (dy != 0) {
    setScrollShared(scrollY + signOf(dy) * std::min(std::abs(dy), kAutoscrollReach) * kAutoscrollShare);
  }
  followPointer(pointer.X, pointer.Y);
  return true;
}

}  // namespace vexo::editor
