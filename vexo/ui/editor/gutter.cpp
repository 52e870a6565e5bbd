/*
 * Paints the gutter line by line and the scrollbars with their overview markers. In the gutter,
 * hidden lines are skipped and the parts are placed from the right edge inwards: chevron, change
 * bar, number. On the vertical track, positions are line tops scaled by the full scroll height,
 * and the thumb is drawn after the markers. Stripes take their phase from the document position,
 * so they move along with the text.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/edit_internal.h"
#include "vexo/ui/path.h"

// The gutter (line numbers, marks, fold chevrons) and the scrollbars with the overview
// markers of the vertical track.

namespace vexo::editor {

namespace {

constexpr size_t kDiagMarkers = 2001, kHunkMarkers = 2001;
constexpr size_t kCaretMarkers = 100;
// Limits how many matches are looked at, before the thinning decides how many are drawn.
constexpr size_t kMatchMarkers = 20'001;

}  // namespace

void editor::paintGutter(ui::Painter& p, const paintFrame& f, float X, float Y, float, float H) {
  if (gutterW <= 0) return;
  p.Clip({X, Y, gutterW, H}, 0, [&] {
    float lh = view.lineHeight, cw = view.charWidth;
    int64_t caret = view.text.LineOf(primary().head);
    bool numbers = numbersOn(), chevrons = o.folding && !o.decor;
    bool overGutter = pointerIn && pointer.X < gutterW;
    std::string digits;
    for (int64_t n = f.first; n <= f.last; n++) {
      lineGeometry g = view.heights.geometry(n);
      if (g.hidden) continue;
      float top = static_cast<float>(g.textTop - scrollY) + Y;
      float hr = static_cast<float>(g.textBottom - g.textTop);
      lineLook look;
      if (o.decor) look = o.decor->lineStyle(n);
      if (look.gutter.A != 0) p.Fill({X, top, gutterW, hr}, look.gutter);
      // A negative number from decor means that the line shows none.
      int64_t num = o.decor ? o.decor->number(n) : n + 1;
      if (numbers && num >= 0) {
        // With the caret on index 7, index 5 shows 2 while the caret's own line keeps 8.
        if (o.lineNumbers == LineNumbersRelative && n != caret) num = std::abs(n - caret);
        digits = std::to_string(num);
        auto l = view.shaped.get(*view.sys, digits, view.style);
        // These deductions must agree with the places of the change bar and chevron below. With X
        // 0, gutterW 60, lh 20 and cw 8, the chevron area starts at 40, the bar covers 37 to 40
        // and the number ends at 30.
        float right = X + gutterW - 4 - 0.5f * cw;
        if (chevrons) right -= 0.8f * lh;
        if (git) right -= 6;
        ui::Color c = f.caretLine(n) && !o.decor ? theme.ActiveLineNumber : theme.LineNumber;
        if (look.number.A != 0) c = look.number;
        view.paintText(p, *l, right - l->Width, top, c);
      }
      if (git) {
        float x = X + gutterW - 4 - 3 - (chevrons ? 0.8f * lh : 0);
        switch (git->status(n)) {
          case 1:
            p.Fill({x, top, 3, hr}, theme.Added);
            break;
          case 2:
            p.Fill({x, top, 3, hr}, theme.Modified);
            break;
          // Deleted lines have no row of their own, so the triangle sits on the boundary above
          // line n, reaching 3 over its top.
          case 3: {
            ui::Path tri;
            tri.MoveTo(x - 1, top - 3).LineTo(x + 5, top).LineTo(x - 1, top + 3).Close();
            p.FillPath(tri, theme.Deleted);
            break;
          }
          default:
            break;
        }
      }
      for (const GutterMark& m : o.gutterMarks) {
        if (m.Line != n) continue;
        float s = 0.45f * lh;
        p.Fill({X + 3, top + (lh - s) / 2, s, s}, m.Color, s / 2);
      }
      if (look.bar.A != 0) paintBar(p, X, top, 4, hr, look);
      if (!chevrons) continue;
      bool folded = startsFold(n);
      // The order matters for cost: foldable reads the text, and it runs only for unfolded lines
      // while the pointer is over the gutter.
      if (!folded && !(overGutter && foldable(n))) continue;
      float cx = X + gutterW - 4 - 0.4f * lh, cy = top + 0.5f * lh;
      float s = 0.16f * lh, half = s / 2;
      ui::Path chev;
      if (folded) {
        chev.MoveTo(cx - half, cy - s).LineTo(cx + half, cy).LineTo(cx - half, cy + s);
      } else {
        chev.MoveTo(cx - s, cy - half).LineTo(cx, cy + half).LineTo(cx + s, cy - half);
      }
      p.StrokePath(chev, 1.5f, n == hoverLine ? theme.ActiveLineNumber : theme.LineNumber);
    }
  });
}

// Calls fn for stripes 2 high with gaps of 2, cut to the box. With y 10, h 6 and phase 5, the
// first stripe would span 9 to 11 and is cut to 10 to 11; the next is 13 to 15.
void barStripes(const std::function<void(float, float, float, float)>& fn, float x, float y, float w,
                float h, double phase) {
  double p = std::fmod(phase, 4.0);
  // fmod keeps the sign of its argument; without this a phase of -1 would start below y and could
  // leave part of the top uncovered.
  if (p < 0) p += 4;
  float bottom = y + h;
  for (float t = y - static_cast<float>(p); t < bottom; t += 4) {
    float top = std::max(t, y), end = std::min(t + 2, bottom);
    if (end > top) fn(x, top, w, end - top);
  }
}

void editor::paintBar(ui::Painter& p, float x, float y, float w, float h, const lineLook& look) {
  if (!look.stripes) {
    p.Fill({x, y, w, h}, look.bar);
    return;
  }
  // The phase is the bar's distance from the top of the document, so stripes on adjoining lines
  // join up and don't crawl while scrolling.
  barStripes([&](float sx, float sy, float sw, float sh) { p.Fill({sx, sy, sw, sh}, look.bar); }, x, y, w, h,
             static_cast<double>(y - r.Y) + scrollY);
}

void editor::paintScrollbars(ui::Painter& p, const paintFrame&, float X, float Y, float W,
                             float H) {
  auto [vertical, horizontal] = scrollbars();
  bool active = pointerIn || scrollbar.active;
  if (vertical) {
    double total = scrollMax() + viewH;
    // Maps a line's top to the track: a line halfway down total lands at Y + H / 2.
    auto at = [&](int64_t line) {
      return Y + static_cast<float>(view.heights.top(line) / total * H);
    };
    float sx = X + W - 10, lh = view.lineHeight;
    float tall = std::max(static_cast<float>(lh / total * H), 2.0f);
    if (find.open) {
      // Dense results: at most one marker per 2 px of the track.
      float last = -10;
      for (size_t i = 0; i < std::min(find.matches.size(), kMatchMarkers); i++) {
        float y = static_cast<float>(view.heights.top(view.text.LineOf(find.matches[i].start)) / total * H);
        // Measured from the last marker drawn, not the last match seen, so a dense run still gets
        // one every 2 px. This counts on matches being in ascending order.
        if (y < last + 2) continue;
        last = y;
        p.Fill({sx + 3, Y + y, 4, tall}, theme.CurrentMatch);
      }
    }
    if (auto [m, old] = hunkModel(); m) {
      const std::vector<diff::Hunk>& hs = m->hunks;
      for (size_t i = 0; i < std::min(hs.size(), kHunkMarkers); i++) {
        const diff::Hunk& h = hs[i];
        ui::Color c = h.A0 == h.A1 ? theme.Added : h.B0 == h.B1 ? theme.Deleted : theme.Modified;
        int64_t from = h.B0, to = h.B1;
        // On the old side, lines are counted by the A range. Pure additions have no lines there
        // and are skipped; the rest show as deletions.
        if (old) {
          if (h.A0 == h.A1) continue;
          c = theme.Deleted;
          from = h.A0;
          to = h.A1;
        } else if (o.decor && h.B0 == h.B1) {
          continue;
        }
        float y0 = at(from);
        // An empty range is widened to one line, and the result to at least 2, so a deletion
        // remains visible.
        float tallH = std::max(at(std::max(to, from + 1)) - y0, 2.0f);
        p.Fill({sx, y0, 3, tallH}, c);
      }
    }
    for (size_t i = 0; i < std::min(diags.size(), kDiagMarkers); i++) {
      const Diagnostic& d = diags[i];
      p.Fill({sx + 7, at(view.text.LineOf(d.Start)), 3, tall}, theme.SeverityColor(d.Severity));
    }
    // Markers up to here show without the pointer; carets and thumbs need it inside or a scrollbar
    // drag. Leaving early loses nothing, as the horizontal bar has the same condition.
    if (!active) return;
    // Above the cap no carets are marked at all, instead of just the first hundred.
    if (sels.size() <= kCaretMarkers) {
      float thin = std::max(static_cast<float>(2 / total * H), 2.0f);
      for (const sel& s : sels) p.Fill({sx, at(view.text.LineOf(s.head)), 10, thin}, theme.Text.Alpha(0.5f));
    }
    // bar works relative to the editor, so its box is shifted to where the editor is painted.
    ui::Scrollbar b = bar(false);
    b.Box.X += X;
    b.Box.Y += Y;
    p.Scrollbar(b, {.Dragging = scrollbar.active && !scrollbar.horizontal});
  }
  if (horizontal && active) {
    ui::Scrollbar b = bar(true);
    b.Box.X += X;
    b.Box.Y += Y;
    p.Scrollbar(b, {.Dragging = scrollbar.active && scrollbar.horizontal});
  }
}

}  // namespace vexo::editor
