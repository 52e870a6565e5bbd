// Editing the selected connection: the floating toolbar at the middle of its route, the label
// editor at its label, its context-menu items, and the connect tool's hint. Every change edits
// a copy and hands it to SetConnection, so that a change is one undo step and a change that
// alters nothing records none.
#include <algorithm>
#include <utility>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/editor/connection.h"
#include "internal/ink/color.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/api.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgets.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Menu;

namespace {

// One row of the arrowhead menu. The value points at the document's own constant, so the string
// stored on a choice is the same one the radio mark is compared with. The label is untranslated
// and goes through locale::tr when the menu is built.
struct arrowChoice {
  const std::string* value;
  std::string_view label, glyph;
};
const arrowChoice kArrowChoices[] = {{&doc::ArrowsNone, "No arrows", "—"},
                                     {&doc::ArrowsEnd, "One-way arrow", "→"},
                                     {&doc::ArrowsBoth, "Two-way arrows", "↔"}};

// Any value other than ArrowsNone and ArrowsBoth, an unknown one included, shows as the one-way
// arrow, whereas the menu would mark no row for an unknown value.
std::string_view arrowGlyph(const std::string& arrows) {
  if (arrows == doc::ArrowsNone) return "—";
  return arrows == doc::ArrowsBoth ? "↔" : "→";
}

// Changes only a first byte in a to z, so "red" becomes "Red" while an empty name or one starting
// with a non-ASCII letter comes back as it was. The result is the key looked up for translation.
std::string capitalised(std::string_view name) {
  std::string s(name);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

// Flips the value found in the copy it is given, not one remembered from when the menu or toolbar
// was built.
void toggleDash(doc::Connection& k) { k.Dashed = !k.Dashed; }
void automaticSides(doc::Connection& k) { k.From.Side = k.To.Side = doc::Side::Auto; }

// clamp with the lower bound winning when the range is empty.
double keepWithin(double v, double lo, double hi) {
  // With lo 12 and a 200 wide window the label editor's hi is 200 - 272 = -72. The inner max
  // raises that to 12, so every v gives 12. std::clamp would be undefined for such a range.
  return std::max(lo, std::min(std::max(lo, hi), v));
}

}  // namespace

// Shared by the menus and the toolbar for edits to the selected connection; with no selection, or
// one whose connection is gone, the callback is not run. The final sync renews the routes at once,
// so that code running later in the same frame does not work from the old ones.
void App::changeConnection(const std::function<void(doc::Connection&)>& change) {
  const doc::Connection* e = ed->Doc->Connection(connections.selected);
  if (connections.selected.empty() || e == nullptr) return;
  doc::Connection copy = *e;
  change(copy);
  ed->SetConnection(copy);
  syncConnections();
}

void App::editConnectionLabel() {
  const doc::Connection* e = ed->Doc->Connection(connections.selected);
  if (connections.selected.empty() || e == nullptr) return;
  // Copied out before stopEditing(), because e points into the document and must not be relied on
  // once another edit has been closed.
  std::string label = e->Label;
  stopEditing();
  connections.editing = connections.selected;
  connections.text = std::move(label);
  // A one-time request that connectionUI takes up when it builds the field. Since focused starts
  // false, the first frame, in which the field may not have focus yet, is not taken for a loss of
  // focus that would close the editor.
  connections.focus = true;
  connections.focused = false;
}

void App::finishConnectionLabel(Context& c, bool store) {
  // Must come before editing is cleared, since commitConnectionLabel finds its connection through
  // that ID. With store false the typed text is simply dropped.
  if (store) commitConnectionLabel();
  connections.editing = {};
  connections.focus = connections.focused = false;
  connections.field.CancelFocus(c);
  c.Invalidate();
}

// Writes to the connection being edited rather than the selected one, and leaves the editing state
// for the caller to clear. It does nothing if that connection has been removed in the meantime.
void App::commitConnectionLabel() {
  const doc::Connection* e = ed->Doc->Connection(connections.editing);
  if (connections.editing.empty() || e == nullptr) return;
  doc::Connection copy = *e;
  // Outer white space goes, so "  uses " is stored as "uses" and a text of spaces alone clears the
  // label.
  copy.Label = std::string(vexo::base::TrimSpace(connections.text));
  ed->SetConnection(copy);
}

// ---- menus ----

bool App::connectionMenu(Context& c, Menu& m) {
  const doc::Connection* e = ed->Doc->Connection(connections.selected);
  // False tells the caller that no items were added.
  if (connections.selected.empty() || e == nullptr) return false;
  // Read before any item is built, because a chosen item replaces the connection that e points to.
  bool dashed = e->Dashed;
  auto tr = [&](std::string_view text) { return locale::tr(c, text); };
  if (m.Item(tr("Edit connection label")).Shortcut(0, Key::Enter).Chosen()) editConnectionLabel();
  m.Submenu(tr("Arrowheads"), [&](Menu& sub) { connectionArrowMenu(c, sub); });
  m.Submenu(tr("Connection color"), [&](Menu& sub) { connectionColorMenu(c, sub); });
  if (m.Item(tr("Dashed line")).Radio(dashed).Chosen()) {
    changeConnection(toggleDash);
  }
  if (m.Item(tr("Automatic attachment")).Chosen()) {
    changeConnection(automaticSides);
  }
  m.Separator();
  if (m.Item(tr("Delete connection")).Shortcut(0, Key::Delete).Chosen()) Delete();
  return true;
}

void App::connectionArrowMenu(Context& c, Menu& m) {
  const doc::Connection* e = ed->Doc->Connection(connections.selected);
  if (e == nullptr) return;
  // A copy, because the loop goes on after a choice: the remaining rows are still compared with
  // the value from before the change, without touching e.
  std::string arrows = e->Arrows;
  for (const arrowChoice& a : kArrowChoices) {
    if (m.Item(locale::tr(c, a.label)).Radio(arrows == *a.value).Chosen()) {
      changeConnection([v = *a.value](doc::Connection& k) { k.Arrows = v; });
    }
  }
}

void App::connectionColorMenu(Context& c, Menu& m) {
  const doc::Connection* e = ed->Doc->Connection(connections.selected);
  if (e == nullptr) return;
  // Holds a palette name, or nothing for the theme's color. Names are stored and compared in their
  // original lower-level form; only the menu text is capitalised and translated.
  std::string color = e->Color;
  auto set = [this](std::string v) {
    changeConnection([v = std::move(v)](doc::Connection& k) { k.Color = v; });
  };
  if (m.Item(locale::tr(c, "Theme color")).Radio(color.empty()).Chosen()) set("");
  for (std::string_view name : ink::inkColorNames) {
    if (m.Item(locale::tr(c, capitalised(name))).Radio(color == name).Chosen()) {
      set(std::string(name));
    }
  }
}

// ---- the toolbar, the label editor and the hint ----

void App::connectionUI(Context& c) {
  // The full views cover the canvas, so nothing is built over them. The full PDF view is the
  // exception while its canvas is active.
  if (Preview || mdOpen() || notebookOpen() || (pdfFullOpen() && !pdfCanvasActive())) return;
  const vexo::ui::Theme& t = c.Theme();
  double top = fullTop(c), vw = ed->VW, vh = ed->VH;
  cards::connectionState& s = connections;
  if (currentTool == toolConnect && s.selected.empty()) {
    c.Key("connect-hint");
    // The row spans the window only to center the pill. It passes input through and the pill
    // ignores it, so a drag can start on a card edge beneath the hint.
    vexo::ui::Row(c)
        .Absolute()
        .Left(0)
        .Right(0)
        .Top(float(top + 10))
        .Justify(vexo::ui::AlignCenter)
        .PassThrough()
        .Children([&] {
          c.Key("connect-hint-pill");
          Element pill = vexo::ui::Text(c, locale::tr(c, "Drag between card edges · Esc to exit"))
                             .FontSize(chrome::textSize(c, 12))
                             .TextColor(t.TextMuted)
                             .Padding(7, 12, 7, 12)
                             .Radius(14)
                             .Border(1, t.Border)
                             .IgnoreInput();
          chrome::glass(pill, t);
        });
  }
  const doc::Connection* e = ed->Doc->Connection(s.selected);
  auto r = s.routes.find(s.selected);
  // Both the editor and the toolbar are placed from the route, so a selected connection without
  // one in the cache gets neither.
  if (s.selected.empty() || e == nullptr || r == s.routes.end() || !r->second) return;
  const cards::connectionRoute& route = *r->second;
  if (!s.editing.empty()) {
    editor::Vec p = ed->ToScreen(cards::labelPoint(route));
    // The field's 250 plus 5 of padding on each side makes 260, so subtracting 130 centers it on
    // the label point. In a 1000 wide window a point at 500 gives 370, one at 100 gives -30 and is
    // moved to 12, and one at 950 stops at 728.
    float x = float(keepWithin(p.X - 130, 12, vw - 272));
    float y = float(keepWithin(p.Y - 20, top + 8, vh - 88));
    c.Key("connection-label-editor");
    Element row =
        vexo::ui::Row(c).Absolute().Left(x).Top(y).Padding(5).Radius(12).Border(1, t.Border);
    chrome::glass(row, t);
    row.Children([&] {
      // The ID in the key gives each connection's field its own identity, so state kept under the
      // key does not carry over to another connection.
      c.Key("connection-label:" + std::string(s.editing.str()));
      Element f = vexo::ui::TextInput(c, s.text)
                      .Size(250, 28)
                      .FontSize(chrome::textSize(c, 13))
                      .Label(locale::tr(c, "Connection label"))
                      .Placeholder(locale::tr(c, "Describe this connection…"))
                      .Bind(s.field);
      if (s.focus) {
        // Cleared at once; otherwise every frame would take the focus back and select the whole
        // text again while the user types. The selection length counts runes, not bytes: "né" is
        // 2, not 3.
        s.focus = false;
        f.Focus().SetTextSelection(0, vexo::base::RuneCount(s.text));
      }
      bool now = f.Focused() || f.FocusWithin(), before = s.focused;
      bool palettePassing = palette.takingFocus();
      // While the palette is taking focus the old value stays, so the loss is postponed, not
      // forgotten. If the field is still without focus once the palette is done, before is true
      // and now is false, and the text is stored then; if focus has returned, editing goes on.
      if (!palettePassing) s.focused = now;
      // Escape is tested first and discards the text; submitting or losing focus stores it.
      if (now && f.Shortcut(0, Key::Escape)) {
        finishConnectionLabel(c, false);
      } else if (f.Submitted() || (before && !now && !palettePassing)) {
        finishConnectionLabel(c, true);
      }
    });
    return;
  }
  editor::Vec m = ed->ToScreen(editor::PathPoint(route.points, 0.5));
  float x = float(keepWithin(m.X - 102, 12, vw - 218));
  // The toolbar sits 54 above the route's midpoint. With top at 40, a midpoint at 60 gives 6,
  // which is lowered to 48 to stay clear of the header.
  float y = float(keepWithin(m.Y - 54, top + 8, vh - 100));
  // Copies, so that nothing below reads e after a button may have changed the document.
  std::string arrows = e->Arrows, color = e->Color;
  // Lit only when both ends are unpinned; with one end pinned it is off, and a click resets both.
  bool dashed = e->Dashed, automatic = e->From.Side.empty() && e->To.Side.empty();
  c.Key("connection-tools");
  Element bar = vexo::ui::Row(c)
                    .Absolute()
                    .Left(x)
                    .Top(y)
                    .Padding(4)
                    .Gap(2)
                    .AlignItems(vexo::ui::AlignCenter)
                    .Radius(16)
                    .Border(1, t.Border)
                    .Label(locale::tr(c, "Connection tools"));
  chrome::glass(bar, t);
  bar.Children([&] {
    std::string label = locale::tr(c, "Arrowheads");
    c.Key("connection-arrows");
    // The callbacks here hold c by value, since they may run after this call has returned.
    vexo::ui::ButtonBase(c)
        .Label(label)
        .Tooltip(label)
        .Padding(4, 6, 4, 6)
        .Radius(8)
        .PopoverMenuButton([this, c](Menu& menu) mutable { connectionArrowMenu(c, menu); })
        .Children([&] {
          vexo::ui::Text(c, std::string(arrowGlyph(arrows))).FontSize(16).TextColor(t.Text);
        });
    label = locale::tr(c, "Connection color");
    c.Key("connection-color");
    vexo::ui::ButtonBase(c)
        .Label(label)
        .Tooltip(label)
        .Padding(6)
        .Radius(8)
        .PopoverMenuButton([this, c](Menu& menu) mutable { connectionColorMenu(c, menu); })
        .Children([&] {
          c.Key("swatch");
          vexo::ui::Box(c).Size(14, 14).Radius(7).Background(cards::connectionColor(t, color));
        });
    barButton(c, t, "connection-dashed", "minus", locale::tr(c, "Dashed line"), dashed,
              [this, c]() mutable {
                changeConnection(toggleDash);
                c.Invalidate();
              });
    barButton(c, t, "connection-auto", "link", locale::tr(c, "Automatic attachment"), automatic,
              [this, c]() mutable {
                changeConnection(automaticSides);
                c.Invalidate();
              });
    barButton(c, t, "connection-label", "type", locale::tr(c, "Edit connection label"), false,
              [this, c]() mutable {
                editConnectionLabel();
                // editConnectionLabel only sets state; the field appears when connectionUI runs
                // again, which this redraw brings about.
                c.Invalidate();
              });
    divider(c, t);
    barButton(c, t, "connection-delete", "trash-2", locale::tr(c, "Delete connection"), false,
              [this, c]() mutable {
                Delete();
                c.Invalidate();
              });
  });
}

}  // namespace plenith::app
