// Notebook cards and the full-screen notebook view as the App mounts them: the card face, the
// creation, opening and closing of notebooks, the view's bar, sheet surface, keys and input
// (pen strokes, panning, zooming, scrollbars). The view's geometry and painting live in
// internal/notebook.
//
// Index: the card · opening and closing · page operations · the view · input
#include <algorithm>
#include <cmath>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/fullbar.h"
#include "internal/ink/card.h"
#include "internal/ink/color.h"
#include "internal/ink/pens.h"
#include "internal/locale/locale.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::InputEvent;
using vexo::ui::Painter;
using vexo::ui::Rect;

namespace {

constexpr vexo::platform::Cursor kArrow = 0, kCross = 9;

// The title under a card and in the bar: the trimmed text, else "Notebook".
std::string notebookTitle(const doc::Node& n) {
  std::string t(vexo::base::TrimSpace(n.Text));
  return t.empty() ? std::string("Notebook") : t;
}

}  // namespace

cards::sheetInk App::sheetInk() { return {notebookInk, inkShapes, inkPaint}; }

// ---- the card ----

void App::notebookBlock(Context& c, const doc::Node& n) {
  const vexo::ui::Theme& t = c.Theme();
  const doc::ID id = n.ID;
  c.Key("sheet");
  vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Bottom(0).Clip().Draw(
      [this, id, &t](Painter& p, Rect r) {
        const doc::Node* node = ed->Node(id);
        if (node == nullptr) return;
        const auto& sheets = node->Sheets();
        const int64_t page = node->Page();
        if (page < 0 || page >= int64_t(sheets.size())) return;
        const double pw = cards::paperSize(node->Paper()).first;
        cards::paintSheet(p, sheetInk(), sheets[size_t(page)], r, node->NotebookStyle(),
                          r.W / pw, {0, 0, float(ed->VW), float(ed->VH)});
        p.Stroke(r, t.Border, 0, 1);
      });
  const editor::Box b = ed->Box(id);
  const double z = ed->Cam().Z > 0 ? ed->Cam().Z : 1;
  const double sw = b.W * z;
  const bool selected = ed->IsSelected(id);
  if (sw >= 80) {
    c.Key("notebook-title");
    vexo::ui::Text(c, notebookTitle(n))
        .Absolute()
        .Top(float(z * b.H + 6))
        .Left(0)
        .Right(0)
        .FontSize(12)
        .FontWeight(500)
        .TextColor(t.TextMuted)
        .TextAlign(vexo::ui::AlignCenter)
        .SingleLine()
        .Ellipsis("…")
        .IgnoreInput();
  }
  if (sw >= 60 && (blockHover || selected) && !Preview) {
    if (auto at = chrome::expandButtonRect(z, n.W, {})) {
      expandButton(c, id, at->W, locale::tr(c, "Open Notebook"), [this, id] { openNotebook(id); })
          .Top(at->Y)
          .Right(at->Y);
    }
  }
  const int64_t count = int64_t(n.Sheets().size());
  if (count > 1 && selected && ed->Sel.size() == 1 && sw >= 150 && !Preview) {
    pageBar(c, t, n, count);
  }
}

bool App::overExpand(Context& c, double x, double y) {
  for (const doc::ID& id : frames.shown) {
    auto h = frames.expand.find(id);
    if (h == frames.expand.end()) continue;
    Rect at = h->second.Bounds(c);
    if (at.W > 0 && at.X <= x && x <= at.X + at.W && at.Y <= y && y <= at.Y + at.H) return true;
  }
  return false;
}

// ---- opening and closing ----

bool App::notebookOpen() const { return !nb.open.empty(); }
doc::ID App::OpenNotebook() const { return nb.open; }

void App::addNotebook(double x, double y) {
  currentTool = toolSelect;
  inkMenu = false;
  const prefs::Preferences& p = preferences();
  doc::ID id = ed->AddNotebookOf({x, y}, "Notebook", p.NotebookPaper, p.notebookStyle());
  if (!id.empty()) ed->Sel = {id};
}

void App::openNotebook(const doc::ID& id) {
  const doc::Node* n = ed->Node(id);
  if (n == nullptr || n->Kind != doc::Kind::Notebook) return;
  endTitle();
  stopEditing();
  if (maps.editing) finishTopic();
  maps.id = {};
  drag = {};
  nb.open = id;
  nb.overview = {};
  nb.sheetScroll = {};
  nb.toolsHidden = preferences().NotebookToolsHidden;
  nb.cam.placed = false;
  nb.tool = 0;
  nb.stroke.clear();
  nb.erasing = false;
  nb.panning = false;
  nb.settings = false;
}

void App::closeNotebook() {
  if (!notebookOpen()) return;
  endTitle();
  const doc::ID id = nb.open;
  if (const doc::Node* n = ed->Node(id); n != nullptr && nb.cam.placed) {
    ed->ShowPage(id, notebook::currentSheet(nb, *n, ed->VH));
  }
  nb.open = {};
  nb.overview.overview = false;
  nb.settings = false;
  nb.stroke.clear();
  ed->Sel = {id};
}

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
  doc::Node* n = nb.open.empty() ? nullptr : ed->Node(nb.open);
  return n != nullptr && n->Kind == doc::Kind::Notebook ? n : nullptr;
}

void App::fitNotebook() {
  doc::Node* n = notebookNode();
  if (n == nullptr) return;
  n->Set().Page = notebook::currentSheet(nb, *n, ed->VH);
  nb.cam.placed = false;
}

void App::zoomNotebook(double factor) {
  if (notebookNode() == nullptr) return;
  nb.cam.zoom(ed->VW / 2, nb.top + (ed->VH - nb.top) / 2, factor, nb.top);
}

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

void App::setNotebookTool(int tool) {
  nb.tool = tool == 1 ? 1 : 0;
  nb.stroke.clear();
}

// ---- the view ----

void App::notebookView(Context& c) {
  doc::Node* n = notebookNode();
  if (n == nullptr) {
    nb.open = {};
    c.AnimationFrame();
    return;
  }
  const vexo::ui::Theme& t = c.Theme();
  const doc::ID id = n->ID;
  nb.top = fullTop(c);
  nb.cam.tools = false;
  notebook::placeNotebook(nb, *n, {ed->VW, ed->VH}, nb.top);
  const int64_t count = int64_t(n->Sheets().size());
  c.Key("notebook-view");
  Element surface = vexo::ui::Box(c)
                        .Absolute()
                        .Top(0)
                        .Left(0)
                        .Right(0)
                        .Bottom(0)
                        .Label(n->Text)
                        .Bind(nb.field)
                        .Focusable()
                        .FocusRing(false)
                        .HandleInput([this](const InputEvent& e) { return notebookInput(e); })
                        .Draw([this, id](Painter& p, Rect r) {
                          const doc::Node* node = ed->Node(id);
                          if (node == nullptr) return;
                          paintNotebookView(p, *node, r);
                        });
  surface.Cursor(notebookCursor(pointer.X, pointer.Y));
  chrome::FullBar bar{.height = nb.top,
                      .page = notebook::currentSheet(nb, *n, ed->VH),
                      .pages = count,
                      .overview = nb.overview.overview};
  if (!primaryIsOpen()) {
    bar.backDestination = fullBackDestination();
    bar.backTooltip = bar.backDestination == "Canvas" ? "Back to Canvas (Esc)"
                                                      : "Back to " + bar.backDestination;
    bar.back = [this] { closeNotebook(); };
  } else if (OnLibrary) {
    bar.backDestination = "Library";
    bar.backTooltip = "Back to Library";
    bar.back = [this] {
      closeFullViews();
      OnLibrary();
    };
  }
  const std::string title = notebookTitle(*n);
  bar.title = [&](float) {
    c.Key("notebook-title");
    vexo::ui::Text(c, title)
        .FontSize(13)
        .FontWeight(600)
        .TextColor(t.Text)
        .SingleLine()
        .MinWidth(0)
        .MaxWidth(360)
        .IgnoreInput();
  };
  bar.trailing.push_back([&](float) {
    chrome::barButton(c, t, "nb-pen", "pen-line", locale::tr(c, "Pen"), nb.tool == 0,
                      [this] { setNotebookTool(0); });
    chrome::barButton(c, t, "nb-add-page", "file-plus", locale::tr(c, "Add Page"), false,
                      [this] { addSheetInView(); });
    chrome::barButton(c, t, "nb-fit", "fit-width", locale::tr(c, "Fit Width"), false,
                      [this] { fitNotebook(); });
    chrome::barButton(c, t, "nb-pages", "layout-grid", locale::tr(c, "Page Overview"),
                      nb.overview.overview, [this] { openNotebookOverview(); });
  });
  chrome::fullBar(c, t, bar);
  notebook::notebookOverview(c, t, nb, *n, sheetInk(), {ed->VW, ed->VH}, Still);
}

void App::openNotebookOverview() {
  doc::Node* n = notebookNode();
  if (n == nullptr) return;
  endTitle();
  notebook::openNotebookOverview(nb, *n, {ed->VW, ed->VH});
}

void App::paintNotebookView(Painter& p, const doc::Node& n, Rect r) {
  const bool marker = inkCapture.pen == doc::PenKind::Marker;
  notebook::paintNotebook(
      p, sheetInk(), nb, n, r, nb.top,
      [this](Painter& pa, float x, float y, double k) {
        const prefs::Preferences& pr = preferences();
        const doc::PenKind pen = inkCapture.pen;
        const std::string color = ink::penColorName(pr.PenColors, ink::currentInkPen(pr.InkPen));
        vexo::ui::Color col = pen == doc::PenKind::Marker
                                  ? ink::strokeColor(pa.Theme(), color, pen)
                                  : ink::paperInk(pa.Theme(), color);
        ink::paintLiveInk(pa, inkPaint, inkLive, nb.stroke, inkCapture.pressure,
                          {.pen = pen, .width = notebookWidth(), .ox = x, .oy = y,
                           .sx = float(k), .sy = float(k), .color = col});
      },
      marker);
  auto [h, v] = notebook::notebookScrollbars(nb, &n, {ed->VW, ed->VH});
  p.Scrollbar(h, {.Dragging = nb.sheetScroll.scrollDrag == 1});
  p.Scrollbar(v, {.Dragging = nb.sheetScroll.scrollDrag == 2});
}

double App::notebookWidth() const { return nb.width > 0 ? nb.width : preferences().InkWidth; }

bool App::notebookKeys(Context& c) {
  constexpr vexo::platform::Modifiers none = 0;
  if (nb.titling) return false;
  if (c.Shortcut(none, Key::Escape)) {
    if (!primaryIsOpen()) closeNotebook();
  } else if (c.Shortcut(none, vexo::platform::KeyLetter('P'))) {
    setNotebookTool(0);
  } else if (c.Shortcut(none, vexo::platform::KeyLetter('E'))) {
    setNotebookTool(1);
  } else if (c.Shortcut(kPrimary, Key::Equals)) {
    zoomNotebook(1.25);
  } else if (c.Shortcut(kPrimary, Key::Minus)) {
    zoomNotebook(0.8);
  } else if (c.Shortcut(kPrimary, vexo::platform::KeyDigit(0))) {
    fitNotebook();
  } else {
    return false;
  }
  return true;
}

// ---- input ----

vexo::platform::Cursor App::notebookCursor(double x, double y) {
  doc::Node* n = notebookNode();
  if (n == nullptr) return kArrow;
  auto [h, v] = notebook::notebookScrollbars(nb, n, {ed->VW, ed->VH});
  if (nb.sheetScroll.scrollDrag != 0 || chrome::scrollbarAt(h, v, x, y) != 0) return kArrow;
  if (nb.panning) return 3;
  if (nb.tool == 0) return kCross;
  return kArrow;
}

bool App::notebookInput(const InputEvent& e) {
  using namespace vexo::ui;
  doc::Node* n = notebookNode();
  if (n == nullptr) return false;
  inkEventTime = e.Time;
  const double x = e.X, y = e.Y;
  pointer = {x, y};
  auto [h, v] = notebook::notebookScrollbars(nb, n, {ed->VW, ed->VH});
  if (nb.sheetScroll.input(nb.cam, h, v, e)) return true;
  switch (e.Kind) {
    case InputPointerDown: {
      if (e.Button == 1) return false;
      endTitle();
      nb.settings = false;
      const notebook::sheetHit hit = notebook::sheetAt(nb, *n, x, y, nb.top);
      if (e.Button == 2 || hit.index < 0 || nb.tool != 0) {
        nb.panning = true;
        nb.last = {x, y};
        return true;
      }
      nb.page = hit.index;
      nb.stroke.clear();
      ink::appendInkPoint(nb.stroke, float(hit.x), float(hit.y), 0);
      beginInk(nb.stroke, nb.cam.k);
      return true;
    }
    case InputPointerMove:
      if (nb.panning) {
        nb.cam.x += (nb.last.X - x) / nb.cam.k;
        nb.cam.y += (nb.last.Y - y) / nb.cam.k;
        nb.last = {x, y};
        return true;
      }
      if (!nb.stroke.empty()) {
        // Points stay in the units of the sheet the stroke began on, wherever they wander.
        vexo::base::PointD at = nb.cam.fromScreen(x, y, nb.top);
        const double sy = at.Y - double(nb.page) * cards::sheetPitch(n->Paper());
        ink::appendInkPoint(nb.stroke, float(at.X), float(sy), inkPointStep(nb.cam.k));
        captureInk(nb.stroke, nb.cam.k);
        return true;
      }
      return false;
    case InputPointerUp:
      if (nb.panning) {
        nb.panning = false;
        return true;
      }
      if (!nb.stroke.empty()) {
        finishNotebookStroke();
        return true;
      }
      return false;
    case InputScroll:
      if (!(nb.cam.k > 0)) return true;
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

void App::finishNotebookStroke() {
  std::vector<float> pts = std::move(nb.stroke);
  nb.stroke.clear();
  if (pts.empty() || notebookNode() == nullptr) return;
  auto [pen, pressure] = capturedInk(pts);
  doc::Stroke s;
  s.Color = inkColorName();
  s.Width = notebookWidth();
  s.Pen = pen;
  s.Points = doc::List<float>(ink::finishedInkPoints(pts));
  if (pressure) s.Pressure = doc::List<float>(std::move(*pressure));
  ed->AddStroke(nb.open, nb.page, s);
}

}  // namespace plenith::app
