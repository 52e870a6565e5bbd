// Tables: a bordered grid whose column widths come from the natural one-line width of the
// cells, capped per column, inside a sideways scroller. While a table streams in its columns
// only widen. A row shorter than the header ends in one blank filler for the cells it lacks.
#include <algorithm>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/markdown/internal.h"

namespace vexo::ui::markdown::detail {

Element viewState::table(Context& c, int64_t i, const spanStyle& base) {
  const md::Block& t = doc->Block(i);
  tableState& ts = tables[t.Start];
  const size_t n = t.Align().size();
  const float padX = th.TableCellPadding[0] * th.FontSize;
  const float padY = th.TableCellPadding[1] * th.FontSize;
  const float maxCol = th.TableMaxColumn * th.FontSize;
  const bool open = t.Open;
  const std::vector<md::Align> align = t.Align();

  std::vector<float> widths(n, 0);
  if (open) std::copy_n(ts.widths.begin(), std::min(n, ts.widths.size()), widths.begin());
  auto cellStyle = [&](const md::TableRow& row) {
    spanStyle st = base;
    if (row.Header) st.weight = th.StrongWeight;
    return st;
  };
  for (const md::TableRow& r : doc->Rows(i)) {
    const spanStyle st = cellStyle(r);
    size_t col = 0;
    for (int64_t cell = r.First; cell < r.Last; cell++) {
      if (col >= n) break;
      para& p = paraOf(cell, st);
      if (!p.measured) {
        p.width = 0;
        for (const detail::piece& pc : p.pieces) p.width += measure(c, th, pc.spans);
        p.measured = true;
      }
      widths[col] = std::max(widths[col], std::min(p.width, maxCol) + 2 * padX + th.px(1));
      ++col;
    }
  }
  ts.widths = widths;
  // What the columns from each one to the last take: a row's cells that its source lacks are
  // one blank filler, so a wide header over short rows costs a row nothing per missing cell.
  std::vector<float> rest(n + 1, 0);
  for (size_t k = n; k-- > 0;) rest[k] = rest[k + 1] + widths[k];

  Element scroller = ScrollHorizontal(c).AlignSelf(AlignStretch);
  scroller.Children([&] {
    Element grid = Column(c)
                       .Border(th.px(1), th.TableBorder)
                       .Radius(0.3f * th.FontSize)
                       .Clip()
                       .Shrink(0)
                       .Role(RoleTable);
    if (th.TableFill) grid.Grow(1);
    grid.Children([&] {
      int64_t position = 0;
      for (const md::TableRow& rb : doc->Rows(i)) {
        const spanStyle st = cellStyle(rb);
        const bool header = rb.Header;
        Element row = Row(c).AlignItems(AlignStretch).Role(RoleRow);
        if (header) {
          row.Background(th.TableHeader);
        } else if (position % 2 == 1 && th.TableStripe.A != 0) {
          row.Background(th.TableStripe);
        }
        if (position > 0) row.BorderWidth(th.px(1), 0, 0, 0).BorderColor(th.TableBorder);
        if (open && fade) {
          if (float a = fade(rb.Start); a < 1) row.Opacity(a);
        }
        row.Children([&] {
          size_t col = 0;
          for (int64_t cell = rb.First; cell < rb.Last; cell++) {
            if (col >= n) break;
            Element ce = Column(c)
                             .Width(widths[col])
                             .Padding(padY, padX)
                             .Role(header ? RoleColumnHeader : RoleGroup);
            if (th.TableFill) ce.Grow(widths[col]).Basis(0);
            if (col > 0) ce.BorderStartWidth(th.px(1)).BorderColor(th.TableBorder);
            const Align a = align[col] == md::AlignCenter  ? AlignCenter
                            : align[col] == md::AlignRight ? AlignEnd
                                                           : AlignStart;
            ce.Children([&] { paragraph(c, cell, st).TextAlign(a); });
            ++col;
          }
          if (col < n) {
            Element fill = Box(c).Width(rest[col]).Role(RoleGroup);
            if (th.TableFill) fill.Grow(rest[col]).Basis(0);
            if (col > 0) fill.BorderStartWidth(th.px(1)).BorderColor(th.TableBorder);
          }
        });
        ++position;
      }
    });
  });
  return scroller;
}

}  // namespace vexo::ui::markdown::detail
