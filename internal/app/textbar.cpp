// The floating bar of a text label: its text sizes and colours, shown while one label is
// selected alone or edited and no drag is under way; and the style changes it makes.
#include <array>
#include <cctype>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/ink/color.h"
#include "internal/ink/well.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"

namespace plenith::app {

namespace ui = vexo::ui;
using locale::tr;

namespace {

// Draws a row of size and colour buttons for one text label and writes a picked value back to it.
// textBar finds the label anew on each call, reads its size and colour to mark the current
// buttons, and hands a click to styleText as a small function that changes a node. styleText looks
// the label up by ID and applies that function directly while the label is being edited, or
// through ed->Do otherwise. The marks come from the node and not from a stored choice, so they
// follow the document.
struct textSize {
  const char* shortLabel;
  const char* name;
  double factor;
};
constexpr std::array<textSize, 4> textSizes = {{{"S", "Small", 1},
                                                 {"M", "Medium", 1.5},
                                                 {"L", "Large", 2.25},
                                                 {"XL", "Extra Large", 3.5}}};

// A size of zero or less counts as 1, so a label without a size of its own marks "S".
double sizeOf(const doc::Node& n) { return n.Size() > 0 ? n.Size() : 1; }

// The label colour's swatch, named "Default" for the theme's ink.
bool swatch(ui::Context& c, const ui::Theme& t, std::string_view name, bool selected) {
  std::string label(name == "ink" ? "Default" : name);
  // The cast matters: toupper has undefined behaviour for a negative char.
  label[0] = char(std::toupper(static_cast<unsigned char>(label[0])));
  return ink::swatch(c, t, "text-color-" + std::string(name), label, selected, nullptr,
                     ink::inkColor(t, name))
      .Clicked();
}

}  // namespace

void App::styleText(const doc::ID& id, const std::function<void(doc::Node&)>& change) {
  doc::Node* n = ed->Node(id);
  if (!n) return;
  if (ed->Editing == id) {
    // The label's editor keeps the focus; the change reaches the window with its next edit.
    change(*n);
    textRefocus = true;
    return;
  }
  (void)ed->Do([&] {
    // Looked up again inside the change, so nothing here depends on the pointer found before Do.
    if (doc::Node* m = ed->Node(id)) change(*m);
  });
}

void App::textBar(ui::Context& c) {
  if (drag.kind != dragNone) return;
  const doc::Node* n = nullptr;
  if (ed->Sel.size() == 1) n = ed->Node(ed->Sel.front());
  // A selection that is not one text label falls back to the label under edit.
  if ((!n || n->Kind != doc::Kind::Text) && !ed->Editing.empty()) n = ed->Node(ed->Editing);
  if (!n || n->Kind != doc::Kind::Text) return;
  const ui::Theme& t = c.Theme();
  editor::Box b = ed->BoxForNode(n);
  ui::Rect r = screenRect(b.X, b.Y, b.W, b.H);
  // The 46 is the bar's height of 36 plus a gap of 10. With fullTop at 50, a label at Y 200 gets
  // the bar at 154; one at Y 80 would put it at 34, so the bar goes 10 below the label.
  double top = fullTop(c) > r.Y - 46 ? r.Y + r.H + 10 : r.Y - 36 - 10;
  // ID, size and colour are copied out, so the buttons below never read the node after a click has
  // changed it.
  doc::ID id = n->ID;
  double size = sizeOf(*n);
  std::string color = n->Color();
  c.Key("text-bar");
  chrome::glass(ui::Row(c), t)
      .Absolute()
      .Left(r.X)
      .Top(float(top))
      .Height(36)
      .Padding(4)
      .Gap(2)
      .AlignItems(ui::AlignCenter)
      .Radius(18)
      .Border(1, t.Border)
      .Label(tr(c, "Text"))
      .Bind(textBarHandle)
      .Children([&] {
        for (const textSize& s : textSizes) {
          // Exact comparison works because the four factors have exact binary values; a label of
          // size 2 marks no button.
          bool current = size == s.factor;
          c.Key(std::string("text-size-") + s.shortLabel);
          ui::Element e = ui::ButtonBase(c)
                              .Height(28)
                              .MinWidth(28)
                              .Padding(0, 7)
                              .Radius(14)
                              .Justify(ui::AlignCenter)
                              .AlignItems(ui::AlignCenter)
                              .Label(tr(c, s.name))
                              .Tooltip(tr(c, s.name));
          if (current) {
            e.Background(t.Accent.Alpha(0.16f));
          } else if (e.Pressed()) {
            e.Background(t.Text.Alpha(0.16f));
          } else if (e.Hovered()) {
            e.Background(t.Text.Alpha(0.08f));
          }
          e.Children([&] {
            ui::Text(c, s.shortLabel)
                .FontSize(chrome::textSize(c, 12))
                .FontWeight(600)
                .NoWrap()
                .TextColor(current ? t.Accent : t.Text);
          });
          if (e.Clicked()) {
            double f = s.factor;
            styleText(id, [f](doc::Node& m) { cards::setLabelSize(m, f); });
          }
        }
        divider(c, t);
        for (std::string_view name : ink::inkColorNames) {
          bool selected = color == name || (name == "ink" && color.empty());
          if (swatch(c, t, name, selected)) {
            styleText(id, [name](doc::Node& m) { cards::setLabelColor(m, name); });
          }
        }
      });
}

}  // namespace plenith::app
