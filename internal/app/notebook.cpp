// Notebook cards and the full-screen notebook view as the App mounts them: the card face, the
// creation, opening and closing of notebooks, the view's bar, sheet surface, keys and input
// (pen strokes, panning, zooming, scrollbars). The view's geometry and painting live in
// internal/notebook.
//
// Index: the card · opening and closing · page operations · the view · input
#include <algorithm>
#include <cmath>
#include <map>

#include "internal/app/app.h"
#include "internal/app/cursors.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/fullbar.h"
#include "internal/chrome/textsize.h"
#include "internal/ink/card.h"
#include "internal/ink/color.h"
#include "internal/ink/erase.h"
#include "internal/ink/pens.h"
#include "internal/locale/locale.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/overlay.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::InputEvent;
using vexo::ui::Painter;
using vexo::ui::Rect;

namespace {

// The title under a card and in the bar: the trimmed text, else "Notebook".
std::string notebookTitle(const doc::Node& n) {
  std::string t(vexo::base::TrimSpace(n.Text));
  return t.empty() ? std::string("Notebook") : t;
}

}  // namespace

// The card face, the full view and the page overview all draw through these caches. They are built
// from the members that eraseSheet also reads for stroke layers and shapes.
cards::sheetCaches App::sheetInk() { return {notebookInk, inkShapes, inkPaint}; }

// ---- the card ----

void App::notebookBlock(Context& c, const doc::Node& n) {
  const vexo::ui::Theme& t = c.Theme();
  const doc::ID id = n.ID;
  c.Key("sheet");
  vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Bottom(0).Clip().Draw(
      [this, id, &t](Painter& p, Rect r) {
        // The painter keeps the id instead of n and looks the node up when it runs, so a card
        // deleted in the meantime draws nothing.
        const doc::Node* node = ed->Node(id);
        if (node == nullptr) return;
        const auto& sheets = node->Sheets();
        const int64_t page = node->Page();
        // A page outside the sheets, which includes a notebook without sheets, leaves the card
        // undrawn, border included.
        if (page < 0 || page >= int64_t(sheets.size())) return;
        const double pw = cards::paperSize(node->Paper()).first;
        // The sheet is scaled to fill the card's width: paper 600 units wide in a card 300 pixels
        // wide is drawn at 0.5. The last rectangle is the whole window.
        cards::paintSheet(p, sheetInk(), sheets[size_t(page)], r, node->NotebookStyle(),
                          r.W / pw, {0, 0, float(ed->VW), float(ed->VH)});
        p.Stroke(r, t.Border, 0, 1);
      });
  const editor::Box b = ed->Box(id);
  // A zoom that is not positive counts as 1, so the sizes derived from it stay usable.
  const double z = ed->Cam().Z > 0 ? ed->Cam().Z : 1;
  // Width of the card on screen, which decides how much is shown around it: the title from 80
  // pixels, the open button from 60 and the page bar from 150. A card 200 units wide at zoom 0.35
  // measures 70, so it can have the button but no title.
  const double sw = b.W * z;
  const bool selected = ed->IsSelected(id);
  if (sw >= 80) {
    c.Key("notebook-title");
    vexo::ui::Text(c, notebookTitle(n))
        .Absolute()
        .Top(float(z * b.H + 6))
        .Left(0)
        .Right(0)
        .FontSize(chrome::textSize(c, 12))
        .FontWeight(500)
        .TextColor(t.TextMuted)
        .TextAlign(vexo::ui::AlignCenter)
        .SingleLine()
        .Ellipsis("…")
        .IgnoreInput();
  }
  // The button's top offset also serves as its right offset, which keeps it equally far from both
  // edges of the corner.
  if (sw >= 60 && (blockHover || selected) && !Preview) {
    if (auto at = chrome::expandButtonRect(z, n.W, {})) {
      expandButton(c, id, at->W, locale::tr(c, "Open Notebook"), [this, id] { openNotebook(id); })
          .Top(at->Y)
          .Right(at->Y);
    }
  }
  // Paging is offered only for the sole selected card and only when there is another page to go
  // to.
  const int64_t count = int64_t(n.Sheets().size());
  if (count > 1 && selected && ed->Sel.size() == 1 && sw >= 150 && !Preview) {
    pageBar(c, t, n, count);
  }
}

// ---- opening and closing ----

bool App::notebookOpen() const { return !nb.open.empty(); }
doc::ID App::OpenNotebook() const { return nb.open; }

// Goes back to the select tool and creates the notebook with the paper and style from the
// preferences. If the editor returns an empty id, the selection stays as it was.
void App::addNotebook(double x, double y) {
  currentTool = toolSelect;
  inkMenu = false;
  const prefs::Preferences& p = preferences();
  doc::ID id = ed->AddNotebookOf({x, y}, "Notebook", p.NotebookPaper, p.notebookStyle());
  if (!id.empty()) ed->Sel = {id};
}

// Ends whatever else is being edited, then resets the view's state for the new notebook. endTitle
// has to run before nb.open changes, because it writes the pending title to the notebook named
// there. An id that is missing or belongs to another kind of node changes nothing.
void App::openNotebook(const doc::ID& id) {
  const doc::Node* n = ed->Node(id);
  if (n == nullptr || n->Kind != doc::Kind::Notebook) return;
  endTitle();
  stopEditing();
  // A topic still being edited is finished while maps.id is set, and only then is the id cleared.
  if (maps.editing) finishTopic();
  maps.id = {};
  drag = {};
  nb.open = id;
  nb.overview = {};
  nb.sheetScroll = {};
  nb.toolsHidden = preferences().NotebookToolsHidden;
  // With placed cleared, the camera no longer counts as positioned, and closeNotebook will not
  // store a page from it until it has been placed again.
  nb.cam.placed = false;
  nb.tool = 0;
  nb.stroke.clear();
  nb.erasing = false;
  nb.panning = false;
  nb.settings = false;
}

// Leaves the view and selects the notebook's card. The title is ended and the page in view is
// stored first, since both need nb.open or its camera. The id is copied because nb.open is cleared
// before the selection is set.
void App::closeNotebook() {
  if (!notebookOpen()) return;
  endTitle();
  const doc::ID id = nb.open;
  if (const doc::Node* n = ed->Node(id); n != nullptr && nb.cam.placed) {
    ed->ShowPage(id, notebook::currentSheet(nb, *n, ed->VH));
  }
  // The notebook may have been removed while it was open; in that case the selection is left
  // alone.
  const bool here = ed->Node(id) != nullptr;
  nb.open = {};
  nb.overview.overview = false;
  nb.settings = false;
  nb.stroke.clear();
  if (here) ed->Sel = {id};
}

// Finishes a title edit and does nothing when none is running, so callers need not check first. It
// relies on nb.open still naming the notebook. A title of only spaces becomes "Notebook", and the
// last text is set before StopEditing closes the edit begun in notebookTitleField.
void App::endTitle() {
  if (!nb.titling) return;
  nb.titling = false;
  nb.titleFocus = false;
  if (vexo::base::TrimSpace(nb.title).empty()) nb.title = "Notebook";
  ed->SetText(nb.open, nb.title);
  ed->StopEditing();
}

// ---- page operations ----

doc::Node* App::notebookNode() {
  // Looked up anew on each call, so the callers notice a node that was deleted or is no longer a
  // notebook. They all treat null as nothing to do.
  doc::Node* n = nb.open.empty() ? nullptr : ed->Node(nb.open);
  return n != nullptr && n->Kind == doc::Kind::Notebook ? n : nullptr;
}

// Stores the sheet in view as the node's page while the current camera can still tell which one it
// is, then gives up the camera so that notebookView places it again.
void App::fitNotebook() {
  doc::Node* n = notebookNode();
  if (n == nullptr) return;
  n->Set().Page = notebook::currentSheet(nb, *n, ed->VH);
  nb.cam.placed = false;
}

// Zooms about the middle of the window. The keys pass 1.25 and 0.8, whose product is 1, so zooming
// in and out again returns to the same scale unless a limit cuts in.
void App::zoomNotebook(double factor) {
  if (notebookNode() == nullptr) return;
  nb.cam.zoom(ed->VW * 0.5, ed->VH * 0.5, factor, notebook::kViewBar);
}

// Inserts a sheet and scrolls to the index the editor returns. The position is clamped to the
// range from -1 to the last sheet: with 3 sheets, 9 becomes 2. Without sheets both bounds are -1,
// so the clamp stays valid.
void App::addSheet(int64_t after) {
  doc::Node* n = notebookNode();
  if (n == nullptr) return;
  const int64_t count = int64_t(n->Sheets().size());
  const int64_t i = ed->InsertSheet(nb.open, std::clamp<int64_t>(after, -1, count - 1));
  showSheet(i);
}

void App::addSheetInView() {
  if (doc::Node* n = notebookNode()) addSheet(notebook::currentSheet(nb, *n, ed->VH));
}

void App::showSheet(int64_t index) {
  if (doc::Node* n = notebookNode()) notebook::showSheet(nb, *n, index, ed->VH);
}

// Tool 1 is the eraser and any other value falls back to 0, the pen. A stroke still being drawn is
// dropped without reaching the document.
void App::setNotebookTool(int tool) {
  nb.tool = tool == 1 ? 1 : 0;
  nb.stroke.clear();
}

// ---- the view ----

void App::notebookView(Context& c) {
  doc::Node* n = notebookNode();
  // When the node is gone or is not a notebook, the view closes itself and asks for another frame,
  // as this build has added nothing to the screen.
  if (n == nullptr) {
    endTitle();
    nb.open = {};
    nb.settings = false;
    c.AnimationFrame();
    return;
  }
  const vexo::ui::Theme& t = c.Theme();
  const doc::ID id = n->ID;
  // The bar height and the tools flag are set before placeNotebook. The later steps then share one
  // bar height and one camera when they convert between the screen and the sheets.
  nb.top = fullTop(c);
  nb.cam.tools = !nb.toolsHidden;
  notebook::placeNotebook(nb, *n, {ed->VW, ed->VH}, nb.top);
  const int64_t count = int64_t(n->Sheets().size());
  c.Key("notebook");
  Element surface = vexo::ui::Box(c)
                        .Absolute()
                        .Top(0)
                        .Left(0)
                        .Right(0)
                        .Bottom(0)
                        .Clip()
                        .Focusable()
                        .FocusRing(false)
                        .Label(locale::tr(c, "Notebook"));
  const Rect eraser = bindDrawingCursor(surface, {0, 0}, nb.tool == 1,
                                        [this](double x, double y) { return notebookCursor(x, y); });
  surface.HandleInput([this](const InputEvent& e) { return notebookInput(e); })
      .ContextMenu([this, c](vexo::ui::Menu& m) mutable { notebookMenu(c, m); })
      .Draw([this, id, eraser](Painter& p, Rect r) {
        const doc::Node* node = ed->Node(id);
        if (node == nullptr) return;
        paintNotebookView(p, *node, r);
        // The eraser's outline is painted after the sheets so that it lies on top of them;
        // notebookCursor hides the system cursor there.
        ink::paintEraserCursor(p, r, eraser);
      });
  addPageRow(c, t, *n);
  notebookBar(c, t, *n, count);
  notebookPanel(c, t);
  notebook::notebookOverview(c, t, nb, *n, sheetInk(), {ed->VW, ed->VH}, Still);
}

// Places the button below the last sheet, moving with the paper. With 2 sheets, a pitch of 1000,
// the camera at 1500, scale 0.5 and a bar of 40, the row is at (2004 - 1500) * 0.5 + 40 = 292.
void App::addPageRow(Context& c, const vexo::ui::Theme& t, const doc::Node& n) {
  const double pitch = cards::sheetPitch(n.Paper());
  const double count = double(n.Sheets().size());
  const double r = (count * pitch + 4 - nb.cam.y) * nb.cam.k + nb.top;
  // The row is skipped when it is below the window or more than 40 pixels above the bar's lower
  // edge, which is enough to hide the button's 32. Written as a negation, the test also returns
  // for a NaN position.
  if (!(r < ed->VH && r > nb.top - 40)) return;
  const int64_t last = int64_t(count) - 1;
  c.Key("add-sheet-row");
  vexo::ui::Row(c)
      .Absolute()
      .Left(0)
      .Right(0)
      .Top(float(r))
      .Justify(vexo::ui::AlignCenter)
      .PassThrough()
      .Children([&] {
        c.Key("add-sheet");
        Element b = vexo::ui::ButtonBase(c)
                        .Height(32)
                        .Padding(0, 14)
                        .Radius(16)
                        .Gap(6)
                        .AlignItems(vexo::ui::AlignCenter)
                        .Border(1, t.Border)
                        .Label(locale::tr(c, "Add Page"));
        chrome::glass(b, t);
        if (b.Hovered()) b.Background(t.Text.Alpha(0.08f));
        b.Children([&] {
          if (auto svg = chrome::icon("plus")) vexo::ui::Icon(c, svg).FontSize(14).TextColor(t.Text);
          vexo::ui::Text(c, locale::tr(c, "Add Page")).FontSize(chrome::textSize(c, 13)).FontWeight(500).TextColor(t.Text);
        });
        if (b.Clicked()) addSheet(last);
      });
}

// Fills in a description of the bar and hands it to chrome::fullBar at the end. While the page
// overview is shown, the page field and the settings button are left out.
void App::notebookBar(Context& c, const vexo::ui::Theme& t, const doc::Node& n, int64_t count) {
  chrome::FullBar bar{.height = nb.top,
                      .page = notebook::currentSheet(nb, n, ed->VH),
                      .pages = count,
                      .overview = nb.overview.overview};
  fullBarBack(bar, [this] { closeNotebook(); });
  // These callbacks refer to locals of this function, such as bar and size, so they may run only
  // while fullBar is being called and must not be stored beyond it.
  bar.title = [&, id = n.ID](float size) {
    c.Key("nb-title-row");
    vexo::ui::Row(c).MinWidth(0).Shrink(1).Gap(4).AlignItems(vexo::ui::AlignCenter).PassThrough()
        .Children([&] {
          const doc::Node* node = ed->Node(id);
          if (node == nullptr) return;
          notebookTitleField(c, t, *node, size);
          if (!nb.overview.overview) notebookSettings(c, t, *node);
        });
  };
  if (!nb.overview.overview) {
    bar.pageField = [&](float h) {
      pageNumber(c, t, nbNumber, "notebook-page", bar.page, bar.pages,
                 [this](int64_t p) { showSheet(p); }, h);
    };
  }
  bar.trailing.push_back([&](float) {
    chrome::barButton(c, t, "nb-tools-toggle", "pen-line", locale::tr(c, "Notebook Tools"),
                      !nb.toolsHidden, [this] { setNotebookToolsHidden(!nb.toolsHidden); });
    chrome::barButton(c, t, "nb-fit-width", "fit-width", locale::tr(c, "Fit Width"), false,
                      [this] { fitNotebook(); });
    chrome::barButton(c, t, "nb-pages", "layout-grid", locale::tr(c, "Page Overview"),
                      nb.overview.overview, [this] { openNotebookOverview(); });
  });
  chrome::fullBar(c, t, bar);
}

// The title in the bar, edited in place after a double click; each edit is one undo step.
void App::notebookTitleField(Context& c, const vexo::ui::Theme& t, const doc::Node& n,
                             float size) {
  if (!nb.titling) {
    c.Key("nb-title-display");
    Element b = vexo::ui::ButtonBase(c)
                    .Label(locale::tr(c, "Notebook title"))
                    .Tooltip(locale::tr(c, "Double-click to edit title"))
                    .MaxWidth(240)
                    .MinWidth(0)
                    .Shrink(1)
                    .Height(size)
                    .Justify(vexo::ui::AlignCenter)
                    .AlignItems(vexo::ui::AlignCenter);
    b.Children([&] {
      vexo::ui::Text(c, n.Text.empty() ? locale::tr(c, "Notebook") : n.Text)
          .FontSize(chrome::textSize(c, 13))
          .FontWeight(600)
          .TextColor(t.Text)
          .SingleLine()
          .MinWidth(0)
          .Shrink(1);
    });
    if (b.DoubleClicked()) {
      // The edit works on a copy in nb.title. The text field replaces the label at the next build,
      // hence the request to draw again.
      nb.title = n.Text;
      nb.titling = true;
      nb.titleFocus = true;
      ed->StartEditing(n.ID);
      c.Invalidate();
    }
    return;
  }
  c.Key("nb-title");
  Element f = vexo::ui::TextInputBase(c, nb.title)
                  .Label(locale::tr(c, "Notebook title"))
                  .FontSize(chrome::textSize(c, 13))
                  .Width(240)
                  .MinWidth(0)
                  .Shrink(1)
                  .Height(size)
                  .TextAlign(vexo::ui::AlignCenter)
                  .Bind(nb.field);
  // On the first pass the field is given the focus and the check for lost focus is skipped;
  // otherwise the edit would end before it had begun. Later, losing the focus ends the edit unless
  // the palette is the one taking it.
  if (nb.titleFocus) {
    nb.titleFocus = false;
    nb.field.Focus(c);
  } else if (!nb.field.Focused(c) && !palette.takingFocus()) {
    endTitle();
    c.Invalidate();
    return;
  }
  // The text goes to the document on each build while editing, so a blank title can stand there
  // for a moment until endTitle replaces it.
  ed->SetText(n.ID, nb.title);
  if (f.Submitted()) {
    endTitle();
    nb.field.CancelFocus(c);
    c.Invalidate();
  }
}

void App::notebookMenu(Context& c, vexo::ui::Menu& m) {
  doc::Node* n = notebookNode();
  if (n == nullptr) return;
  // The menu is described at the press: its sheet is the one under the pointer, else the one
  // in view.
  if (m.menu != nullptr) {
    const int64_t at = notebook::sheetAt(nb, *n, pointer.X, pointer.Y, nb.top).index;
    // The page is remembered because the menu's builder runs again after the choice, when the
    // pointer may be elsewhere. The chosen entry then acts on the sheet that was pressed.
    nb.menuPage = at >= 0 ? at : notebook::currentSheet(nb, *n, ed->VH);
  }
  auto tr = [&](std::string_view text) { return locale::tr(c, text); };
  const int64_t count = int64_t(n->Sheets().size());
  // Sheets may have gone since the press: a remembered page 4 with 3 sheets left becomes 2. The
  // inner max keeps the bounds in order when there are no sheets.
  const int64_t p = std::clamp<int64_t>(nb.menuPage, 0, std::max<int64_t>(count - 1, 0));
  const doc::ID id = n->ID;
  if (m.Item(tr("Add Page After")).Chosen()) addSheet(p);
  if (m.Item(tr("Duplicate Page")).Chosen()) showSheet(ed->DuplicateSheet(id, p));
  // The last remaining page cannot be deleted from here.
  if (m.Item(tr("Delete Page")).Disabled(count <= 1).Chosen()) (void)ed->DeleteSheet(id, p);
  m.Separator();
  m.Submenu(tr("Notebook Settings"), [this, &c, id](vexo::ui::Menu& sub) {
    if (doc::Node* node = ed->Node(id)) notebookStyleItems(c, sub, *node);
  });
}

namespace {

struct rulingChoice {
  const char* ruling;
  const char* label;
};
// The menu and the settings panel both list these choices, in this order. An empty ruling is the
// blank page, for which line spacing is not offered.
constexpr rulingChoice kRulings[] = {{"lined", "Lined"}, {"grid", "Grid"}, {"dots", "Dotted"},
                                     {"", "Blank"}};
struct spacingChoice {
  const char* name;
  double spacing;
};
constexpr spacingChoice kSpacings[] = {{"Narrow", 24}, {"Standard", 32}, {"Wide", 40}};

}  // namespace

// Adds the ruling and spacing entries and applies the chosen one. The local style is a copy that
// follows a new ruling, so the rest of the same pass already fits it: choosing Blank drops the
// spacing entries at once.
void App::notebookStyleItems(Context& c, vexo::ui::Menu& m, const doc::Node& n) {
  doc::PaperStyle style = n.NotebookStyle();
  const doc::ID id = n.ID;
  for (const rulingChoice& r : kRulings) {
    if (m.Item(locale::tr(c, r.label)).Radio(style.Ruling == r.ruling).Chosen()) {
      ed->SetNotebookStyle(id, {r.ruling, style.Spacing});
      style.Ruling = r.ruling;
    }
  }
  if (style.Ruling.empty()) return;
  m.Separator();
  for (const spacingChoice& s : kSpacings) {
    const std::string label = std::string(s.name) + " Lines";
    // The comparison is exact, so a spacing that is not in the table, such as 30, leaves all three
    // entries unmarked.
    if (m.Item(locale::tr(c, label)).Radio(style.RuleSpacing() == s.spacing).Chosen()) {
      ed->SetNotebookStyle(id, {style.Ruling, s.spacing});
    }
  }
}

// The page style and line spacing under the bar's settings button.
void App::notebookSettings(Context& c, const vexo::ui::Theme& t, const doc::Node& n) {
  Element b = chrome::barButton(c, t, "nb-settings", "chevron-down",
                                locale::tr(c, "Notebook Settings"), nb.settings,
                                [this] { nb.settings = !nb.settings; })
                  .Shrink(0);
  const doc::ID id = n.ID;
  vexo::ui::PopoverBase(c, b, nb.settings, [&](Element panel) {
    panel.AttachTo(b, vexo::ui::AnchorBottomRight, vexo::ui::AnchorTopRight)
        .Margin(8, 0, 0, 0)
        .Width(float(std::min(292.0, ed->VW - 16)))
        .Padding(10)
        .Gap(8)
        .Column()
        .Radius(16)
        .Border(1, t.Border)
        .Label(locale::tr(c, "Notebook Settings"));
    chrome::glass(panel, t);
    panel.Children([&] {
      vexo::ui::Text(c, locale::tr(c, "Notebook Settings")).FontSize(chrome::textSize(c, 13)).FontWeight(600).Padding(0, 8);
      c.Key("notebook-settings-options");
      vexo::ui::Scroll(c)
          .FillWidth()
          .MaxHeight(float(std::max(80.0, ed->VH - nb.top - 64)))
          .Children([&] {
            vexo::ui::Column(c).FillWidth().Gap(6).Children([&] {
              doc::PaperStyle style = n.NotebookStyle();
              auto heading = [&](std::string_view text) {
                vexo::ui::Text(c, locale::tr(c, text)).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted).Padding(0, 8);
              };
              heading("Page style");
              // The radio group is bound to a local copy, and the document is written only if the
              // copy differs afterwards. Writing without that check would set the style again on
              // each build.
              std::string ruling = style.Ruling;
              c.Key("notebook-style");
              vexo::ui::RadioGroup(c, [&] {
                for (const rulingChoice& r : kRulings) {
                  // The value is converted to std::string because the bound variable and the
                  // option's own value must have the same type T.
                  notebookSettingOption(c, t, r.label, ruling, std::string(r.ruling));
                }
              }).Label(locale::tr(c, "Page style")).FillWidth().Gap(2);
              if (ruling != style.Ruling) {
                ed->SetNotebookStyle(id, {ruling, style.Spacing});
                style.Ruling = ruling;
                c.Invalidate();
              }
              // This leaves only the innermost block: a blank page has no lines to space, so the
              // second group is omitted.
              if (style.Ruling.empty()) return;
              heading("Line spacing");
              double spacing = style.RuleSpacing();
              c.Key("notebook-spacing");
              vexo::ui::RadioGroup(c, [&] {
                for (const spacingChoice& sp : kSpacings) {
                  notebookSettingOption(c, t, sp.name, spacing, sp.spacing);
                }
              }).Label(locale::tr(c, "Line spacing")).FillWidth().Gap(2);
              if (spacing != style.RuleSpacing()) {
                ed->SetNotebookStyle(id, {style.Ruling, spacing});
                c.Invalidate();
              }
            });
          });
    });
  });
}

// One row of either group, with T being std::string for the ruling and double for the spacing. The
// name serves as the key that tells the rows apart.
template <class T>
void App::notebookSettingOption(Context& c, const vexo::ui::Theme& t, std::string_view name,
                                T& bound, T own) {
  c.Key(std::string(name));
  Element row = vexo::ui::RadioBase(c, bound, own)
                    .Label(locale::tr(c, name))
                    .FillWidth()
                    .Height(31)
                    .Padding(0, 8)
                    .Radius(7)
                    .AlignItems(vexo::ui::AlignCenter)
                    .Justify(vexo::ui::AlignSpaceBetween);
  // Read after RadioBase, which may have just changed bound. The selected look takes precedence
  // over hovering.
  const bool selected = bound == own;
  if (selected) {
    row.Background(t.Accent.Alpha(0.12f));
  } else if (row.Hovered() || row.Pressed()) {
    row.Background(t.Text.Alpha(0.07f));
  }
  row.Children([&] {
    vexo::ui::Text(c, locale::tr(c, name)).FontSize(chrome::textSize(c, 13)).TextColor(t.Text).SingleLine();
    if (selected) {
      if (auto svg = chrome::icon("circle-check")) vexo::ui::Icon(c, svg).FontSize(14).TextColor(t.Accent);
    }
  });
}

// Changes the open view and the stored preference together, and openNotebook reads the preference
// back next time. If saving fails, the error is logged and the choice still holds in memory.
void App::setNotebookToolsHidden(bool hidden) {
  nb.toolsHidden = hidden;
  prefs::Preferences p = preferences();
  p.NotebookToolsHidden = hidden;
  prefs::Current() = p;
  if (auto r = prefs::SavePreferences(); !r) vexo::base::Log("plenith: {}", r.error());
}

// The notebook's pens on paper, the eraser, the colour well, a new page and hiding.
void App::notebookPanel(Context& c, const vexo::ui::Theme& t) {
  if (nb.toolsHidden) return;
  const bool erasing = nb.tool == 1;
  const doc::Node* n = notebookNode();
  // The sheet is settled when the panel is built, and the add button below inserts after that one.
  const int64_t here = n ? notebook::currentSheet(nb, *n, ed->VH) : 0;
  penPanel(c, t, "Notebook tools", nullptr, erasing, [&] {
    const std::string id(ink::notebookPens);
    const bool vertical = verticalPenTools(preferences());
    visualPens(c, t, id, vertical, !erasing,
               [&t](std::string_view text) { return ink::paperInk(t, text); },
               [this](const doc::PenKind&) { nb.tool = 0; }, notebookWidth(),
               [this](double w) { nb.width = w; });
    visualEraser(c, t, id, "Eraser (E)", vertical, erasing, [this] { setNotebookTool(1); });
    if (erasing) {
      // The colour well is not shown with the eraser, so its tray is marked closed and does not
      // reappear open when a pen is picked again.
      penTrayState(id).colors = false;
    } else {
      penDivider(c, t, vertical);
      inkColorWell(c, t, id, vertical, true);
    }
    penDivider(c, t, vertical);
    chrome::barButton(c, t, "nb-add", "file-plus", locale::tr(c, "Add Page After This"), false,
                      [this, here] { addSheet(here); });
    chrome::barButton(c, t, "nb-tools-hide", "x", locale::tr(c, "Hide Notebook Tools"), false,
                      [this] { setNotebookToolsHidden(true); });
  }, nb.top, 0);
}

// A title edit is finished first, as switching views would otherwise leave it pending.
void App::openNotebookOverview() {
  doc::Node* n = notebookNode();
  if (n == nullptr) return;
  endTitle();
  notebook::openNotebookOverview(nb, *n, {ed->VW, ed->VH});
}

// Paints the sheets, then the stroke in progress, then the scrollbars over both. The stroke's
// points are in sheet units, so the callback receives the sheet's origin on screen and the scale
// to draw them with.
void App::paintNotebookView(Painter& p, const doc::Node& n, Rect r) {
  const bool marker = inkCapture.pen == doc::PenKind::Marker;
  notebook::paintNotebook(
      p, sheetInk(), nb, n, r, nb.top,
      [this](Painter& pa, float x, float y, double k) {
        const doc::PenKind pen = inkCapture.pen;
        const std::string color = inkColorName();
        // A marker takes its colour from strokeColor, the other pens from paperInk.
        vexo::ui::Color col = pen == doc::PenKind::Marker
                                  ? ink::strokeColor(pa.Theme(), color, pen)
                                  : ink::paperInk(pa.Theme(), color);
        ink::paintLiveInk(pa, inkPaint, inkLive, nb.stroke, inkCapture.pressure,
                          {.pen = pen, .width = notebookWidth(), .ox = x, .oy = y,
                           .sx = float(k), .sy = float(k), .color = col});
      },
      marker);
  auto [h, v] = notebook::notebookScrollbars(nb, &n, {ed->VW, ed->VH});
  // scrollDrag is 1 while the horizontal bar is dragged and 2 for the vertical one.
  p.Scrollbar(h, {.Dragging = nb.sheetScroll.scrollDrag == 1});
  p.Scrollbar(v, {.Dragging = nb.sheetScroll.scrollDrag == 2});
}

// A width picked in this view wins; zero means none has been picked and the preference applies.
double App::notebookWidth() const { return nb.width > 0 ? nb.width : preferences().InkWidth; }

// Returns whether a key was used. While the title or the settings are open, plain Escape closes
// just that and other keys are refused, so typing a P into the title does not switch tools.
bool App::notebookKeys(Context& c) {
  using vexo::platform::KeyLetter;
  constexpr vexo::platform::Modifiers none = 0;
  if (nb.titling) {
    if (!c.Shortcut(none, Key::Escape)) return false;
    endTitle();
    nb.field.CancelFocus(c);
    c.Invalidate();
    return true;
  }
  if (nb.settings) {
    if (!c.Shortcut(none, Key::Escape)) return false;
    nb.settings = false;
    c.Invalidate();
    return true;
  }
  // Page keys move by 80 percent of the height below the bar, converted to sheet units: 800 pixels
  // at scale 2 give 320 units. A scale that is not positive is taken as 1 to avoid dividing by
  // zero.
  const double page = (ed->VH - notebook::kViewBar) * 0.8 / (nb.cam.k > 0 ? nb.cam.k : 1);
  if (!primaryIsOpen() && c.Shortcut(none, Key::Escape)) {
    closeNotebook();
  } else if (c.Shortcut(kPrimary, KeyLetter('Z'))) {
    ed->Undo();
  } else if (c.Shortcut(kPrimary | vexo::platform::ModShift, KeyLetter('Z')) ||
             c.Shortcut(kPrimary, KeyLetter('Y'))) {
    ed->Redo();
  } else if (c.Shortcut(none, KeyLetter('P'))) {
    nb.tool = 0;
  } else if (c.Shortcut(none, KeyLetter('H'))) {
    // P only leaves the eraser, whereas H also makes the marker the current pen by storing it in
    // the preferences, so it remains chosen afterwards.
    nb.tool = 0;
    prefs::Preferences p = preferences();
    p.InkPen = doc::PenKind::Marker.str();
    prefs::Current() = p;
    if (auto r = prefs::SavePreferences(); !r) vexo::base::Log("plenith: {}", r.error());
  } else if (c.Shortcut(none, KeyLetter('E'))) {
    nb.tool = 1;
  } else if (c.Shortcut(kPrimary, Key::Equals)) {
    zoomNotebook(1.25);
  } else if (c.Shortcut(kPrimary, Key::Minus)) {
    zoomNotebook(0.8);
  } else if (c.Shortcut(kPrimary, vexo::platform::KeyDigit(0))) {
    fitNotebook();
  } else if (c.Shortcut(none, Key::PageDown) || c.Shortcut(none, Key::Down)) {
    nb.cam.y += page;
  } else if (c.Shortcut(none, Key::PageUp) || c.Shortcut(none, Key::Up)) {
    nb.cam.y -= page;
  } else {
    return false;
  }
  return true;
}

// ---- input ----

vexo::platform::Cursor App::notebookCursor(double x, double y) {
  // The order decides which cursor wins: panning, then the scrollbars, then the tool. The pen has
  // its crosshair beside the sheets too, while the eraser hides the cursor only over a sheet,
  // where its outline is painted instead.
  doc::Node* n = notebookNode();
  if (n == nullptr) return cur::arrow;
  if (nb.panning) return cur::grab;
  auto [h, v] = notebook::notebookScrollbars(nb, n, {ed->VW, ed->VH});
  if (nb.sheetScroll.scrollDrag != 0 || chrome::scrollbarAt(h, v, x, y) != 0) return cur::arrow;
  if (nb.tool == 0) return cur::crosshair;
  if (notebook::sheetAt(nb, *n, x, y, nb.top).index >= 0) return cur::none;
  return cur::arrow;
}

bool App::notebookInput(const InputEvent& e) {
  using namespace vexo::ui;
  // With the settings open, a press only closes them and neither draws nor pans.
  if (nb.settings && e.Kind == InputPointerDown) {
    nb.settings = false;
    return true;
  }
  inkEventTime = e.Time;
  doc::Node* n = notebookNode();
  if (n == nullptr) return false;
  const double x = e.X, y = e.Y;
  pointer = {x, y};
  auto [h, v] = notebook::notebookScrollbars(nb, n, {ed->VW, ed->VH});
  // The scrollbars see the event before the tools, so dragging one never leaves ink on the sheet
  // beneath.
  if (nb.sheetScroll.input(nb.cam, h, v, e)) return true;
  const double k = nb.cam.k;
  const double pitch = cards::sheetPitch(n->Paper());
  // A point of the stroke in the units of the sheet it began on, wherever the pointer is.
  auto strokePoint = [&](double step) {
    vexo::base::PointD at = nb.cam.fromScreen(x, y, nb.top);
    // The first sheet's offset is zero and each later one adds a pitch. For a stroke begun on
    // sheet 2 with a pitch of 1000, a pointer at 2300 gives 300, and at 3100 it gives 1100, past
    // that sheet, not a point on the next.
    ink::appendInkPoint(nb.stroke, float(at.X), float(at.Y - double(nb.page) * pitch), step);
    captureInk(nb.stroke, k);
  };
  switch (e.Kind) {
    case InputPointerDown: {
      const notebook::sheetHit hit = notebook::sheetAt(nb, *n, x, y, nb.top);
      if (e.Button == 1) {
        nb.menuPage = hit.index >= 0 ? hit.index : notebook::currentSheet(nb, *n, ed->VH);
        // The press is reported as unused so that the context menu can still open.
        return false;
      }
      endTitle();
      // Button 2 pans anywhere; the other buttons handled here pan when the press misses the
      // sheets.
      if (e.Button == 2 || hit.index < 0) {
        nb.panning = true;
        nb.last = {x, y};
        return true;
      }
      if (nb.tool == 1) {
        nb.erasing = true;
        nb.last = {x, y};
        // Begin is matched by Commit when the pointer is released, which brackets all the erasing
        // of one drag. The sweep of zero length makes a press without movement erase too.
        ed->Begin();
        eraseSheet(*n, x, y, x, y);
        return true;
      }
      nb.page = hit.index;
      nb.stroke.clear();
      // Points are stored flat as x, y pairs. A stroke that is not empty is also what tells later
      // moves and the release that drawing is under way, so the first point goes in at once.
      nb.stroke.push_back(float(hit.x));
      nb.stroke.push_back(float(hit.y));
      beginInk(nb.stroke, k);
      return true;
    }
    case InputPointerMove:
      if (nb.panning) {
        if (k > 0) {
          // Screen distance is divided by the scale, so 30 pixels at 1.5 move the camera 20 units.
          // Subtracting makes the paper follow the pointer.
          nb.cam.x -= (x - nb.last.X) / k;
          nb.cam.y -= (y - nb.last.Y) / k;
        }
        nb.last = {x, y};
        return true;
      }
      if (nb.erasing) {
        eraseSheet(*n, nb.last.X, nb.last.Y, x, y);
        nb.last = {x, y};
        return true;
      }
      if (!nb.stroke.empty()) {
        strokePoint(inkPointStep(k));
        return true;
      }
      return false;
    case InputPointerUp:
      if (nb.panning) {
        nb.panning = false;
        return true;
      }
      if (nb.erasing) {
        nb.erasing = false;
        // The release may lie beyond the last move, so the remaining stretch is erased before the
        // edit is committed.
        if (x != nb.last.X || y != nb.last.Y) eraseSheet(*n, nb.last.X, nb.last.Y, x, y);
        if (auto r = ed->Commit(); !r) vexo::base::Log("plenith: {}", r.error().Message());
        return true;
      }
      if (!nb.stroke.empty()) {
        // The release adds its own point, with a step of 0 instead of the zoom-based step of a
        // move, before the stroke is finished.
        strokePoint(0);
        finishNotebookStroke();
        return true;
      }
      return false;
    case InputScroll:
      if (!(k > 0)) return true;
      // Only Ctrl by itself zooms; any other combination scrolls. A DY of -10 scales by e^0.1,
      // about 1.105, and +10 by about 0.905, so equal and opposite turns cancel out.
      if (e.Mods == vexo::platform::ModCtrl) {
        nb.cam.zoom(x, y, std::exp(-0.01 * e.DY), nb.top);
      } else {
        nb.cam.scroll(e.DX, e.DY);
      }
      return true;
    case InputZoom:
      nb.cam.zoom(x, y, e.Scale, nb.top);
      return true;
    default: return false;
  }
}

// Turns the captured points into a document stroke on the sheet where it began, nb.page, even if
// the pointer ended elsewhere.
void App::finishNotebookStroke() {
  std::vector<float> pts = std::move(nb.stroke);
  // A moved-from vector may hold anything, and pointer moves test whether the stroke is empty, so
  // it is cleared explicitly.
  nb.stroke.clear();
  if (pts.empty() || notebookNode() == nullptr) return;
  auto [pen, pressure] = capturedInk(pts);
  doc::Stroke s;
  s.Color = inkColorName();
  s.Width = notebookWidth();
  s.Pen = pen;
  s.Highlight = pen == doc::PenKind::Marker;
  s.Points = doc::List<float>(ink::finishedInkPoints(pts));
  if (pressure) s.Pressure = doc::List<float>(std::move(*pressure));
  ed->AddStroke(nb.open, nb.page, s);
}

// Erases along the segment between two screen points on all the sheets it touches. The segment is
// converted to the units of the whole column of sheets, the range of sheets is derived from it,
// and each sheet's changed strokes are then replaced together.
void App::eraseSheet(const doc::Node& n, double x0, double y0, double x1, double y1) {
  const double k = nb.cam.k;
  if (!(k > 0)) return;
  const prefs::Preferences& pr = preferences();
  const bool pixel = pr.EraserMode == "pixel";
  auto [pw, ph] = cards::paperSize(n.Paper());
  const double pitch = ph + cards::kSheetGap;
  const vexo::base::PointD a = nb.cam.fromScreen(x0, y0, nb.top);
  const vexo::base::PointD b = nb.cam.fromScreen(x1, y1, nb.top);
  const ink::eraserSweep sweep = ink::newEraserSweep(a.X, a.Y, b.X, b.Y, 1 / k, pr.EraserSize);
  // The radius widens the range, so a sweep just short of a boundary still reaches the next sheet.
  // With a pitch of 1000 and a radius of 10, going from 995 to 1200 gives 0 and 1.
  const double lo = std::floor((std::min(a.Y, b.Y) - sweep.radius) / pitch);
  const double hi = std::floor((std::max(a.Y, b.Y) + sweep.radius) / pitch);
  const int64_t count = int64_t(n.Sheets().size());
  // Non-finite values are refused before the casts below, since converting them to an integer is
  // undefined.
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi < 0 || lo >= double(count)) return;
  const doc::ID id = n.ID;
  // The node may change as sheets are replaced: its sheets are read through a copy.
  const auto sheets = n.Sheets();
  for (int64_t i = std::max<int64_t>(0, int64_t(lo)); i <= std::min(count - 1, int64_t(hi)); ++i) {
    if (!sweep.overBox(0, double(i) * pitch, pw, ph)) continue;
    ink::eraserSweep local = sweep;
    // Strokes are stored relative to their own sheet, so the sweep is shifted to match: on sheet 2
    // with a pitch of 1000, 2000 is taken off.
    local.oy -= double(i) * pitch;
    // Collects the changed strokes by id. An entry holds the stroke with its new cuts, or null
    // when the edit leaves no cuts to keep and the whole stroke goes.
    std::map<doc::ID, std::shared_ptr<const doc::Stroke>> table;
    const ink::inkPageEntry& page = notebookInk.page(sheets[size_t(i)]);
    for (const auto& layer : page.layers) {
      for (const ink::sheetInk& e : layer) {
        // The bounds are tested first, which spares the shape lookup and the edit for strokes out
        // of reach.
        if (!local.hitsBounds(e.bounds.left, e.bounds.top, e.bounds.right, e.bounds.bottom)) {
          continue;
        }
        const doc::Stroke& st = *e.stroke;
        const ink::inkShape& shape =
            inkShapes.inkShapeFor(ink::inkKey::ID(st.ID), st.Points, false, k);
        ink::inkEdit edit =
            local.editInk(shape.line, st.Points.Items(), st.InkCuts, st.Width, st.Pen, pixel);
        if (!edit.changed) continue;
        std::shared_ptr<const doc::Stroke> kept;
        if (edit.cuts) {
          // Strokes are shared and const, so the cuts go into a copy and other holders of the old
          // stroke see no change.
          auto copy = std::make_shared<doc::Stroke>(st);
          copy->InkCuts = std::move(*edit.cuts);
          kept = std::move(copy);
        }
        table[st.ID] = std::move(kept);
      }
    }
    // Replacing waits until the loops are done, so the cached page is not being walked while its
    // sheet changes. A sheet without a hit is not written.
    if (!table.empty()) ed->ReplaceStrokes(id, i, table);
  }
}

}  // namespace plenith::app
