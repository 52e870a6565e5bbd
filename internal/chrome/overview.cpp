// The page overview panel: backdrop, revealed panel, virtualised grid of cells, the empty
// text, the blurred header with its close button, and the keys.
#include "internal/chrome/overview.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "internal/chrome/chrome.h"
#include "internal/chrome/fullbar.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/motion.h"

namespace plenith::chrome {

using vexo::platform::Key;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Theme;

namespace {

// The least cell width, the gap between columns, and the padding at each side of the grid.
constexpr double kMinCell = 168, kGap = 10, kSide = 16;

}  // namespace

// For a view 800 wide and pages of aspect 1.4, inner is 768, which gives floor(778 / 178) = 4
// columns, a cell width of (768 - 30) / 4 = 184.5 and a height of 16 + 1.4 × 168.5 + 26 = 277.9.
overviewGeometry pageOverviewGeometry(double VW, double aspect) {
  const double inner = std::max(VW - 2 * kSide, 0.0);
  overviewGeometry g;
  // n columns have only n - 1 gaps, so one gap is added to the width before dividing by cell plus
  // gap. A view too narrow for one cell still gets one column.
  g.cols = std::max<int64_t>(1, int64_t(std::floor((inner + kGap) / (kMinCell + kGap))));
  g.cw = (inner - kGap * double(g.cols - 1)) / double(g.cols);
  // aspect is height over width. The 16 is the margin of 8 on either side of the page and the 26
  // the number row, both as overviewThumb draws them; change them together.
  g.ch = 16 + aspect * (g.cw - 16) + 26;
  return g;
}

// Moves stop at the ends instead of wrapping. With 10 pages in 4 columns, Down from index 8 goes
// to 9, the last page, and Up from 2 goes to 0.
int64_t pageOverviewStep(int64_t sel, int64_t n, int64_t cols, Key key) {
  if (n <= 0) return sel;
  cols = std::max<int64_t>(cols, 1);
  switch (key) {
    case Key::Right: return std::min(n - 1, sel + 1);
    case Key::Left: return std::max<int64_t>(0, sel - 1);
    case Key::Down: return std::min(n - 1, sel + cols);
    case Key::Up: return std::max<int64_t>(0, sel - cols);
    default: return sel;
  }
}

// Clearing overviewBuilt makes the next pageOverview call replay the reveal, take the focus and
// scroll to the page. The page is kept by its number, not by its place in the list.
void openPageOverview(pageOverviewState& s, int64_t page, const std::vector<int64_t>& pages) {
  s.overview = true;
  s.overviewBuilt = false;
  s.overviewPage = page;
  (void)pages;  // the panel centres the page's row once it knows its columns
}

namespace {

void header(Context& c, const Theme& t, pageOverviewState& s) {
  c.Key("page-overview-header");
  Element h = vexo::ui::Row(c).Absolute().Top(0).Left(0).Right(0).Height(44);
  // The grid's padding and scrollbar insets in pageOverview are set for this height of 44, so they
  // have to change with it.
  glass(h, t, {.Blur = 12});
  h.Background(t.Background.Alpha(0.65f))
      .Label(locale::tr(c, "Page overview header"))
      .Padding(0, 8, 0, 16)
      .Gap(8)
      .AlignItems(vexo::ui::AlignCenter)
      .Children([&] {
        // An empty box that takes all free width pushes the close button to the end.
        vexo::ui::Box(c).Grow(1);
        c.Key("pdf-pages-close");
        Element b = vexo::ui::ButtonBase(c)
                        .Width(28)
                        .Height(28)
                        .Radius(14)
                        .Justify(vexo::ui::AlignCenter)
                        .AlignItems(vexo::ui::AlignCenter)
                        .Label(locale::tr(c, "Close"))
                        .Tooltip(locale::tr(c, "Close (Esc)"));
        if (b.Hovered()) b.Background(t.Text.Alpha(0.08f));
        b.Children([&] {
          if (auto svg = icon("x")) vexo::ui::Icon(c, svg).FontSize(15).TextColor(t.TextMuted);
        });
        // The rest of the panel is still built in this frame; the next pageOverview call returns
        // at once.
        if (b.Clicked()) s.overview = false;
      });
}

}  // namespace

// Runs once a frame while the overview is open. It finds the selection again in the current list,
// builds the panel, handles the keys and then builds the grid, so a key press already shows in the
// cells of the same frame.
void pageOverview(Context& c, const Theme& t, pageOverviewState& s, const pageOverviewArgs& a) {
  if (!s.overview) return;
  const std::vector<int64_t>& pages = a.pages;
  const int64_t n = int64_t(pages.size());
  // The list may differ from the last frame's, so the index is looked up anew from the stored page
  // number.
  int64_t sel = -1;
  for (int64_t i = 0; i < n; ++i) {
    if (pages[size_t(i)] == s.overviewPage) {
      sel = i;
      break;
    }
  }
  // An empty list stores -1, which also keeps Enter from jumping. If the selected page has dropped
  // out of the list, the first one takes its place.
  if (n == 0) {
    s.overviewPage = -1;
  } else if (sel < 0) {
    sel = 0;
    s.overviewPage = pages[0];
  }
  const overviewGeometry g = pageOverviewGeometry(a.viewWidth, a.aspect);
  auto jumpAndClose = [&](int64_t page) {
    if (a.jump) a.jump(page);
    s.overview = false;
  };
  // The panel starts below the full-screen bar, which stays visible above it.
  const float top = float(fullTop(c));
  vexo::ui::Overlay(c, [&] {
    c.Key("page-overview-backdrop");
    vexo::ui::Box(c)
        .Absolute()
        .Top(top)
        .Bottom(0)
        .Left(0)
        .Right(0)
        .Background(t.Background)
        .Clip()
        .Children([&] {
          c.Key("page-overview-panel");
          Element panel = vexo::ui::Column(c).Absolute().Left(0).Right(0);
          const bool first = !s.overviewBuilt;
          // Puts the value back to 0 so that each opening animates from the start. When still,
          // both this and the animation are skipped and the panel is fully shown at once.
          if (first && !a.still) panel.Jump("overview-reveal", 0);
          const float r =
              a.still ? 1.0f
                      : panel.AnimateTo("overview-reveal", 1,
                                        {.Duration = std::chrono::milliseconds(240),
                                         .Ease = vexo::ui::EaseOut});
          // The panel rises by 14 as it appears, and is 7 low at r 0.5. Top and bottom move by the
          // same amount, so its height, and with it the grid's layout, stays the same.
          const float shift = 14 * (1 - r);
          const float radii[] = {14, 14, 0, 0};
          panel.Top(shift)
              .Bottom(-shift)
              .Opacity(r)
              .Background(t.Background)
              .BorderWidth(1, 0, 0, 0)
              .BorderColor(t.Text.Alpha(0.24f))
              .radius(radii, 4)
              .Clip()
              .Focusable()
              .FocusRing(false)
              .Label(locale::tr(c, a.label));
          // One-time work of an opening. The column count is set before ScrollTo because the grid
          // has not been built yet and the row of an index depends on it. sel is -1 for an empty
          // list, hence the lower bound of 0.
          if (first) {
            panel.Focus();
            s.overviewBuilt = true;
            s.overviewGrid.cols = int(g.cols);
            s.overviewGrid.ScrollTo(int(std::max<int64_t>(sel, 0)), vexo::ui::AlignCenter);
          }
          if (panel.OverlayShortcut(0, Key::Escape)) {
            s.overview = false;
            // Asks for another frame, since this one still shows the panel.
            c.Invalidate();
          }
          if (panel.Shortcut(0, Key::Enter) && s.overviewPage >= 0) jumpAndClose(s.overviewPage);
          // sel is updated inside the loop, so two arrow keys in one frame add up. Past the n == 0
          // test it is a valid index, as the lookup above has set it.
          for (Key k : {Key::Right, Key::Left, Key::Down, Key::Up}) {
            if (!c.Shortcut(0, k) || n == 0) continue;
            sel = pageOverviewStep(sel, n, g.cols, k);
            s.overviewPage = pages[size_t(sel)];
            panel.Focus();
            s.overviewGrid.ScrollIntoView(int(sel));
          }
          panel.Children([&] {
            if (n > 0) {
              // The grid's own gap is the theme's; the least width that still gives g.cols
              // columns of its inner width keeps the column count of the table above.
              const float S = t.Spacing > 0 ? t.Spacing : 4, gap = 2 * S;
              const double inner = std::max(a.viewWidth - 2 * kSide, 1.0);
              // With inner 768, a gap of 8 and 4 columns this gives 776 / 4 - 8 - 0.5 = 185.5:
              // four cells and their gaps take 766 and fit, a fifth does not. The half unit keeps
              // rounding from costing a column, which would put the arrow keys out of step with
              // the rows on screen.
              const float minW =
                  std::max(1.0f, float((inner + gap) / double(g.cols) - gap - 0.5));
              c.Key("overview-pages");
              vexo::ui::GridView(
                  c, &s.overviewGrid, int(n),
                  [&](int i) {
                    const int64_t page = pages[size_t(i)];
                    // The cell callback builds the cell's content and its result decides whether
                    // the page is opened, so it has to run for each cell the grid asks for.
                    if (a.cell && a.cell(page)) jumpAndClose(page);
                  },
                  minW, float(g.ch))
                  .Grow(1)
                  .MinHeight(0)
                  .Padding(54, 16, 12, 16)
                  .ScrollbarInsets(44, 0, 0, 0);
            } else {
              c.Key("overview-empty");
              vexo::ui::Column(c)
                  .Grow(1)
                  .Justify(vexo::ui::AlignCenter)
                  .AlignItems(vexo::ui::AlignCenter)
                  .Children([&] {
                    vexo::ui::Text(c, locale::tr(c, "No matching pages"))
                        .FontSize(chrome::textSize(c, 14))
                        .TextColor(t.TextMuted);
                  });
            }
            // Built after the grid so that it lies over the cells scrolling beneath it.
            header(c, t, s);
          });
        });
  });
}

// Builds one cell and returns whether it was clicked, which is the result pageOverview expects
// from its cell callback.
bool overviewThumb(Context& c, const Theme& t, const overviewThumbArgs& a) {
  Element b = vexo::ui::ButtonBase(c).Grow(1).WidthPercent(100).Column().Label(
      locale::trf(c, "Page %d", a.page + 1));
  const bool hovered = b.Hovered();
  // The lift of 3 on hover is a pose and not a layout offset, and the drawing below still works
  // from its own rectangle.
  b.AnimatePose({.Y = hovered ? -3.0f : 0.0f},
                {.Spring = {.Duration = std::chrono::milliseconds(220)}});
  b.Children([&] {
    vexo::ui::Column(c).Grow(1).WidthPercent(100).Children([&] {
      c.Key("thumb-page");
      // The arguments are captured by copy, so the draw function does not depend on the caller's
      // object still being there when it runs.
      vexo::ui::Box(c).Grow(1).WidthPercent(100).Draw(
          [a, hovered](vexo::ui::Painter& p, vexo::ui::Rect r) {
            // The negated tests also turn away NaN, before the sizes are used as divisors.
            if (!(a.pageW > 0) || !(a.pageH > 0)) return;
            // The page is scaled to fit inside a margin of 8. In a box 184.5 by 251.9 a page of
            // 600 by 840 gets the factor 0.281 from both sides and fills 168.5 by 235.9.
            const double s = std::min((r.W - 16) / a.pageW, (r.H - 16) / a.pageH);
            if (!(s > 0)) return;
            const float w = float(a.pageW * s), h = float(a.pageH * s);
            // Centred across but set against the bottom, so pages of different heights in a row
            // share one lower edge, just above their numbers.
            const vexo::ui::Rect at{r.X + (r.W - w) / 2, r.Y + r.H - 8 - h, w, h};
            if (a.paint) a.paint(p, at, hovered);
            // The ring lies 4 outside the page, within the margin of 8, so it stays inside the
            // cell. A selected page keeps its full ring while hovered.
            const vexo::ui::Rect ring{at.X - 4, at.Y - 4, at.W + 8, at.H + 8};
            if (a.selected) p.Stroke(ring, p.Theme().Accent, 6, 2.5f);
            else if (hovered) p.Stroke(ring, p.Theme().Accent.Alpha(0.35f), 6, 2);
          });
      c.Key("thumb-number");
      vexo::ui::Row(c)
          .Height(26)
          .WidthPercent(100)
          .Justify(vexo::ui::AlignCenter)
          .AlignItems(vexo::ui::AlignCenter)
          .Children([&] {
            Element num = vexo::ui::Text(c, locale::trf(c, "%d", a.page + 1))
                              .FontSize(chrome::textSize(c, 11.5f))
                              .FontWeight(600)
                              .FontFeatures("tnum")
                              .Padding(1, 8)
                              .Radius(9);
            // The filled number marks the current page and the ring the selected one, so the two
            // can be on different cells while the keys move the selection.
            if (a.current) num.Background(t.Accent).TextColor(vexo::ui::RGBA(255, 255, 255, 255));
            else num.TextColor(t.TextMuted);
          });
    });
  });
  return b.Clicked();
}

}  // namespace plenith::chrome
