// Lists (bullets by depth, numbers, task boxes) and footnotes (numbers in the order of their
// definitions, the section after the document's blocks).
#include <algorithm>
#include <array>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/markdown/internal.h"
#include "vexo/ui/painter.h"

namespace vexo::ui::markdown::detail {

// Turns list and footnote blocks into rows of a marker beside a body. A list fixes one marker
// width for all its items, and each body goes back through the general block walk, so inner lists
// come through here again. Footnotes depend on the notes map: numberNotes must fill it before
// noteNumber or footnotes read it.
int64_t viewState::countChildren(int64_t i) const {
  int64_t n = 0;
  for (int64_t k : doc->Children(i)) {
    (void)k;
    ++n;
  }
  return n;
}

Element viewState::list(Context& c, int64_t i, const spanStyle& base, int depth) {
  const md::Block& l = doc->Block(i);
  int listDepth = 0;
  // Counts the lists around this one, not itself: 0 at the top, 1 inside a list item, with other
  // containers adding nothing. The walk ends at the root, block 0.
  for (int64_t p = l.Parent; p > 0; p = doc->Block(p).Parent) listDepth += doc->Block(p).Kind == md::KindList;
  float w = th.em(th.ListIndent);
  if (l.Ordered) {
    // The last number sizes the column for all items: a list from 8 with five items measures 12
    // and its marker. The max keeps an empty list at its own number.
    const int64_t widest = l.Number + std::max<int64_t>(countChildren(i) - 1, 0);
    Span s{.Text = std::to_string(widest) + char(l.Marker), .Font = th.Font, .Size = th.FontSize};
    w = std::max(w, measure(c, th, {s}) + th.em(0.5f));
  }
  const int64_t listIndex = i;
  Element e = Column(c).Role(RoleList);
  e.Children([&] {
    int64_t number = doc->Block(listIndex).Number;
    bool first = true;
    for (int64_t it : doc->Children(listIndex)) {
      const md::Block& list = doc->Block(listIndex);
      const md::Block& item = doc->Block(it);
      Element row = Row(c).AlignItems(AlignStart).Role(RoleListItem);
      if (!first) row.Margin(th.em(list.Tight ? th.ItemSpacing : th.BlockSpacing), 0, 0, 0);
      const bool tight = list.Tight;
      row.Children([&] {
        marker(c, list, item, number, listDepth, w);
        Element body = Column(c).Grow(1).Shrink(1).MinWidth(0);
        body.Children([&] { nested(c, it, tight, base, depth); });
      });
      // Numbers run on from the list's start, whatever the source wrote on later items, and task
      // items use one up too.
      ++number;
      first = false;
    }
  });
  return e;
}

Element viewState::marker(Context& c, const md::Block& list, const md::Block& item, int64_t number,
                          int depth, float w) {
  Element cell = Row(c).Width(w).Shrink(0).Unselectable();
  if (fade) {
    if (float a = fade(item.Start); a < 1) cell.Opacity(a);
  }
  cell.Children([&] {
    if (item.Task != md::TaskNone) {
      const float s = th.em(0.95f);
      const bool checked = item.Task == md::TaskChecked;
      // The top margin centres the box on the first line, less one pixel and never negative: with
      // FontSize 16, LineHeight 1.5, s 15 and px(1) equal to 1, it is (28.8 - 15) / 2 - 1 = 5.9.
      Element box = Box(c)
                        .Size(s, s)
                        .Radius(std::max(th.px(3), s / 5))
                        .Margin(std::max(0.0f, (1.2f * th.LineHeight * th.FontSize - s) / 2 - th.px(1)), 0, 0, 0)
                        .Role(RoleCheckbox)
                        .Checked(checked);
      if (checked) {
        // The tick's points are fractions of the box, so it scales along; the closure captures
        // nothing and so depends on no local when it paints.
        box.Background(th.Checkbox).DrawOver([](Painter& p, Rect r) {
          const std::array<Point, 3> pts{Point{r.X + 0.25f * r.W, r.Y + 0.52f * r.H},
                                         Point{r.X + 0.43f * r.W, r.Y + 0.7f * r.H},
                                         Point{r.X + 0.76f * r.W, r.Y + 0.32f * r.H}};
          p.StrokePolyline(pts, std::max(r.W / 9, 1.5f), ui::Color{.R = 255, .G = 255, .B = 255, .A = 255});
        });
      } else {
        box.Border(th.px(1.5f), th.Muted);
      }
    } else if (list.Ordered) {
      // Right-aligned digits of equal width line up from item to item, and the 0.4 em left free
      // keeps them off the text.
      Text(c, std::to_string(number) + char(list.Marker))
          .TextColor(th.Muted)
          .Width(w - th.em(0.4f))
          .TextAlign(AlignEnd)
          .FontFeatures("tnum");
    } else {
      static constexpr std::array<std::string_view, 3> bullets{"\u2022", "\u25E6", "\u25AA"};
      // Depths 0, 1 and 2 have their own bullets; deeper lists repeat the last.
      Text(c, bullets[size_t(std::min(depth, 2))])
          .TextColor(th.Muted)
          .Width(w - th.em(0.5f))
          .TextAlign(AlignCenter);
    }
  });
  return cell;
}

void viewState::numberNotes() {
  notes.clear();
  int next = 1;
  for (int64_t i = 1; i < doc->Len(); ++i) {
    const md::Block& b = doc->Block(i);
    if (b.Kind != md::KindFootnoteDefinition) continue;
    // A repeated label keeps its first number and uses none up: definitions a, b, a, c give a 1, b
    // 2 and c 3.
    auto [it, added] = notes.try_emplace(md::NormalizeLabel(b.Label()), next);
    if (added) ++next;
  }
}

int viewState::noteNumber(std::string_view label) const {
  auto it = notes.find(md::NormalizeLabel(label));
  // 0 means no definition, as numbers start at 1.
  return it == notes.end() ? 0 : it->second;
}

void viewState::footnotes(Context& c) {
  if (notes.empty()) return;
  rule(c, th.em(1.2f), th.em(0.6f));
  spanStyle st;
  st.color = th.Muted;
  st.size = th.em(0.875f);
  for (int64_t i = 1; i < doc->Len(); ++i) {
    const md::Block& b = doc->Block(i);
    if (b.Kind != md::KindFootnoteDefinition) continue;
    Element row = Row(c).AlignItems(AlignStart).Margin(th.em(0.25f), 0, 0, 0);
    if (i == scrollTo) {
      row.ScrollIntoView();
      // Cleared so that one request scrolls once and later frames leave the position alone.
      scrollTo = -1;
    }
    const int num = noteNumber(b.Label());
    row.Children([&] {
      Text(c, std::to_string(num) + ".")
          .TextColor(th.Muted)
          .FontSize(th.em(0.875f))
          .Width(th.em(1.6f))
          .Shrink(0)
          .Unselectable();
      Element body = Column(c).Grow(1).Shrink(1).MinWidth(0).TextColor(th.Muted);
      body.Children([&] { blocks(c, i, false, st, 1); });
    });
  }
}

}  // namespace vexo::ui::markdown::detail
