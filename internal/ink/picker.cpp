/*
 * Draws a button for the current pen and attaches a menu of the pen choices, reporting a pick
 * through the caller's callback without storing anything itself.
 */
#include "internal/ink/picker.h"

#include <string>
#include <vector>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/ink/pens.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/menu.h"

namespace plenith::ink {

namespace ui = vexo::ui;
using locale::tr;
using locale::trf;

vexo::ui::Element inkPenPicker(ui::Context& c, const ui::Theme& t, std::string_view key,
                               std::string_view label, std::string_view inkPenPreference,
                               const std::function<void(const doc::PenKind&)>& chosen) {
  const doc::PenKind current = currentInkPen(inkPenPreference);
  // Row 0 is a starting value that surely exists: currentInkPen returns a kind of this list or
  // Plain, and Plain is row 0.
  const inkPenOption* row = &inkPenChoices()[0];
  for (const inkPenOption& o : inkPenChoices()) {
    if (o.kind == current) row = &o;
  }
  c.Key(std::string(key));
  ui::Element b = ui::ButtonBase(c)
                      .Row()
                      .Height(28)
                      .Padding(0, 7)
                      .Gap(4)
                      .AlignItems(ui::AlignCenter)
                      .Radius(t.Radius + 4)
                      .Label(tr(c, label))
                      .Tooltip(trf(c, "笔型: %s", tr(c, row->name)));
  if (b.Hovered() || b.Pressed()) b.Background(t.Text.Alpha(0.09f));
  // Translated here because the menu callback is given no Context. It owns copies of what it uses,
  // so it doesn't depend on this call's locals. names[i] belongs to pens[i] because both follow
  // the order of inkPenChoices.
  std::vector<std::string> names;
  for (const inkPenOption& o : inkPenChoices()) names.push_back(tr(c, o.name));
  b.Menu([current, chosen, names = std::move(names)](ui::Menu& m) {
    const auto pens = inkPenChoices();
    for (size_t i = 0; i < pens.size(); ++i) {
      // An empty chosen is allowed: the pick is then ignored.
      if (m.Item(names[i]).Checked(pens[i].kind == current).Chosen() && chosen) chosen(pens[i].kind);
    }
  });
  b.Children([&] {
    if (auto svg = chrome::icon(row->icon)) ui::Icon(c, svg).Size(15, 15).TextColor(t.Text);
    ui::Text(c, tr(c, row->name)).FontSize(chrome::textSize(c, 12)).NoWrap().TextColor(t.Text);
    if (auto svg = chrome::icon("chevron-down")) ui::Icon(c, svg).Size(10, 10).TextColor(t.TextMuted);
  });
  return b;
}

}  // namespace plenith::ink
