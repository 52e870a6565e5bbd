// The full-screen PDF reader: the PDF's own canvas as the editor's space, its pages stacked
// under the full-screen bar, opening and closing back to the view it came from, the reading
// and organizing views with their cameras kept in step, and the reader's input and keys. The
// geometry lives in internal/pdfview; this file binds it to the App.
//
// Index: the reader's card and pages · opening and closing · cameras · the view · painting ·
// input · keys.
#include <algorithm>
#include <cmath>

#include "internal/app/app.h"
#include "internal/app/cursors.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/fullbar.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "internal/pdftext/pdftext.h"
#include "internal/pdfview/reader.h"
#include "vexo/base/log.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::ui::Context;
using vexo::ui::InputEvent;
using vexo::ui::Painter;
using vexo::ui::Rect;

namespace {

const std::string kOrganizingView = "organizing";

// Compares exactly, without a tolerance. The callers compare against a camera read back from the
// editor earlier, so an untouched camera compares equal.
bool sameCam(const doc::Camera& a, const doc::Camera& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

// The negated test also catches NaN, so code that divides by Z after this call meets neither zero
// nor NaN there.
doc::Camera positiveZoom(doc::Camera c) {
  if (!(c.Z > 0)) c.Z = 1;
  return c;
}

}  // namespace

// ---- the reader's card and pages ----

doc::Node* App::pdfFullNode() { return pdfNode(pdf.full.id); }

bool App::pdfFullOpen() const { return !pdf.full.id.empty(); }

bool App::pdfCanvasActive() const {
  return pdf.full.space && !pdf.full.id.empty() && !ed->Space.empty();
}

// Returns an empty layout, not null, for a missing card or asset. Callers can therefore pass
// pdfFullNode() unchecked and test boxes.empty().
const pdfview::Sheets& App::pdfSheets(const doc::Node* n) {
  static const pdfview::Sheets none;
  if (n == nullptr) return none;
  auto it = ed->Doc->Assets.find(n->AssetID());
  if (it == ed->Doc->Assets.end()) return none;
  return pdf.layout.of(it->second);
}

pdfview::ViewSize App::pdfViewSize() const { return {ed->VW, ed->VH}; }

int64_t App::pdfPageAt(const doc::Node* n, double x, double y) {
  return pdfview::pdfPageAt(pdfSheets(n), pdf.full.view.cam, pdf.full.view.top, x, y);
}

int64_t App::pdfCurrent(const doc::Node* n) {
  return pdfview::pdfCurrent(pdfSheets(n), pdf.full.view.cam, pdf.full.view.top, ed->VH);
}

void App::showPDFPage(int64_t page) {
  if (doc::Node* n = pdfFullNode()) pdfview::showPDFPage(pdf.full.view, pdfSheets(n), page);
}

void App::fitPDFWidth() {
  doc::Node* n = pdfFullNode();
  const pdfview::Sheets& s = pdfSheets(n);
  if (s.boxes.empty()) return;
  pdfview::fitPDFWidthAt(pdf.full.view, pdfViewSize(), s, pdfCurrent(n));
}

// Zooms about the middle of the window. The fit is cleared because placePDFFull refits at each
// frame, and a fit still in force would take the new zoom back.
void App::zoomPDF(double factor) {
  if (!pdfFullNode()) return;
  pdf.full.view.cam.zoom(ed->VW / 2, ed->VH / 2, factor, pdf.full.view.top);
  pdf.full.view.fit.clear();
}

// ---- opening and closing ----

void App::openPDFFull(const doc::ID& id) {
  doc::Node* n = pdfNode(id);
  if (n == nullptr || n->Kind != doc::Kind::PDF || !ed->Doc->Asset(n->AssetID())) return;
  if (pdf.full.id == id) return;
  const doc::ID asset = n->AssetID();
  const doc::ID remembered = ed->Space;
  std::shared_ptr<pdfFullParent> parent;
  // Nested opening: the card lies where the editor finds it while a frame view or another reader
  // is up. That whole state, with its own parent inside, is kept as the new reader's parent, so
  // the states form a chain, innermost first.
  if (ed->Node(id) != nullptr && (frameFullOpen() || pdfCanvasActive())) {
    // Brings both cameras into step before they are stored, so the parent comes back at its latest
    // position.
    syncPDFCanvasCamera();
    parent = std::make_shared<pdfFullParent>(pdfFullParent{.pdf = pdf.full,
                                                           .frame = frameFull,
                                                           .camera = ed->Cam(),
                                                           .tool = pdf.tool,
                                                           .toolsHidden = pdf.toolsHidden});
    // The frame view closes into the parent, its camera kept there.
    frameFull = {};
  } else {
    closeFrameFull();
    // A reader that is not kept as a parent gives way, back in its own parent space.
    leaveFull();
  }
  startReading(id);
  // A fresh state has no placed camera, so the next placePDFFull chooses the position, and restore
  // lets a saved one win. parentSpace is the space entered from: with a parent the one noted at
  // the start, otherwise the one leaveFull went back to.
  pdf.full = pdfFullState{.id = id,
                          .space = true,
                          .parentSpace = parent ? remembered : ed->Space,
                          .parent = std::move(parent),
                          .restore = true};
  pdf.toolsHidden = !preferences().PDFTools;
  ed->EnterSpace(asset);
}

// The parent and the ID are copied first because leaveFull clears pdf.full. The selection comes
// last, in the restored space, and is skipped when the card is not found there.
void App::closePDFFull() {
  std::shared_ptr<const pdfFullParent> parent = pdf.full.parent;
  const doc::ID id = pdf.full.id;
  stopReading();
  leaveFull();
  restorePDFParent(std::move(parent));
  if (ed->Node(id) != nullptr) ed->Select({id});
}

void App::leaveFull() {
  if (!pdfFullOpen()) return;
  // Must run while the camera and the card are still set; the reset at the end of this method
  // drops them.
  savePDFPosition(true);
  doc::Node* n = pdfFullNode();
  if (n != nullptr && pdf.full.view.cam.placed) {
    // The card on its canvas shows the page last read; a view change, not an edit.
    const int64_t page = pdfCurrent(n);
    if (page >= 0 && page < int64_t(pdfSheets(n).boxes.size())) n->Set().Page = page;
  }
  if (pdf.full.space) {
    stopEditing();
    ed->EnterSpace(pdf.full.parentSpace);
  }
  pdf.full = {};
}

// Walks outwards until a parent can be shown. With A, B and C nested and B's card removed, closing
// C enters the space B was opened from, which is A's canvas, then restores A. With no parent left,
// the space entered last stays.
void App::restorePDFParent(std::shared_ptr<const pdfFullParent> parent) {
  while (parent) {
    const pdfFullState& outer = parent->pdf;
    // An empty ID means that a frame view was open without a reader beneath it, so there is no
    // card to check.
    if (!outer.id.empty()) {
      doc::Node* n = pdfNode(outer.id);
      if (n == nullptr || n->Kind != doc::Kind::PDF || !ed->Doc->Asset(n->AssetID())) {
        // Its card went meanwhile: back to where that reader was opened from.
        stopEditing();
        ed->EnterSpace(outer.parentSpace);
        // outer refers into the object that parent holds, so it must not be used after this
        // assignment.
        parent = outer.parent;
        continue;
      }
      pdf.reading = outer.id;
    }
    pdf.full = outer;
    frameFull = parent->frame;
    pdf.tool = parent->tool;
    pdf.toolsHidden = parent->toolsHidden;
    // leaveFull, or the loop above, has already entered the matching space. The camera equals the
    // lastCanvas stored with a reader parent, so the next sync does not mistake the return for a
    // user's move.
    ed->SetCam(parent->camera);
    // Coming back is no opening: no zoom-in plays.
    zoom.id = zoomTarget();
    return;
  }
}

// ---- cameras ----

// A canvas gesture or a reveal that moved the space's camera moves the reader; otherwise the
// space's camera follows the reader. Either way the PDF canvas record changes only in memory:
// it reaches the file with the next save.
void App::syncPDFCanvasCamera() {
  pdfFullState& f = pdf.full;
  if (!pdfCanvasActive() || !f.view.cam.placed) return;
  const doc::Camera now = positiveZoom(ed->Cam());
  // Until the first sync there is nothing to compare with, so the reader's camera wins over
  // whatever camera the space had when it was entered.
  const bool moved = f.syncedCamera && !sameCam(now, f.lastCanvas);
  if (moved) {
    // A pure pan keeps the fit; only a changed zoom ends it.
    if (now.Z != f.lastCanvas.Z) f.view.fit.clear();
    // The zoom is shared, x changes sign, and y also shifts by the bar's height in canvas units.
    // With top 38 and zoom 2, a reader y of 100 gives a canvas Y of 19 - 100 = -81, and 19 + 81
    // gives 100 again.
    f.view.cam.x = -now.X;
    f.view.cam.y = f.view.top / now.Z - now.Y;
    f.view.cam.k = now.Z;
  } else if (f.view.cam.k > 0) {
    ed->SetCam({-f.view.cam.x, f.view.top / f.view.cam.k - f.view.cam.y, f.view.cam.k});
  }
  f.lastReader = f.view.cam;
  // Read back from the editor, since the next sync compares exactly with what the editor then
  // reports.
  f.lastCanvas = positiveZoom(ed->Cam());
  f.syncedCamera = true;
}

// Does nothing when the wanted view is already shown: reading is true and organizing false, or the
// reverse. Otherwise it ends whatever input is under way before it switches, so that no gesture
// carries over into the other view.
void App::pdfCanvasViewpoint(bool organizing) {
  if (!pdfCanvasActive() || pdfReadingView() != organizing) return;
  stopEditing();
  closeMap();
  cancelConnectionGesture();
  endGesture();
  syncPDFCanvasCamera();
  pdf.full.view.fit.clear();
  pdf.full.keepReading = {};
  // An erase still under the pointer is committed before pressed is dropped. A failed commit is
  // only logged, and the switch goes on.
  if (pdf.pressed && pdf.tool == pdfToolErase) {
    if (auto r = ed->Commit(); !r) vexo::base::Log("plenith: {}", r.error().Message());
  }
  pdf.sel = {};
  pdf.selecting = pdf.pressed = false;
  pdf.stroke.clear();
  pdf.tool = pdfToolSelect;
  // Creates the record when this PDF canvas has none yet.
  doc::PDFCanvas& rec = ed->Doc->PDFCanvases[ed->Space];
  if (organizing) {
    rec.View = kOrganizingView;
    return;
  }
  rec.View = "reading";
  // Remembers the camera at the switch. While it stays unchanged, placePDFFull leaves the vertical
  // position unclamped, so reading begins where organizing left off, even above the first page.
  pdf.full.keepReading = positiveZoom(ed->Cam());
  currentTool = toolSelect;
  inkMenu = false;
  ed->SelectNone();
}

// ---- the view ----

bool App::placePDFFull(const doc::Node& n) {
  // No pages means nothing to place; pdfFullView closes the reader on a false result.
  const pdfview::Sheets& s = pdfSheets(&n);
  if (s.boxes.empty()) return false;
  pdfFullState& f = pdf.full;
  const pdfview::ViewSize v = pdfViewSize();
  // An unplaced camera tries the stored reading position, then the camera in the PDF canvas
  // record, then the opening fit at the card's page. The first two count only once after opening,
  // as restore is cleared below.
  if (!f.view.cam.placed) {
    bool restored = f.restore && restorePDFPosition();
    if (f.restore && !restored) {
      auto it = ed->Doc->PDFCanvases.find(ed->Space);
      if (it != ed->Doc->PDFCanvases.end() && it->second.Camera.Z > 0) {
        const doc::Camera& saved = it->second.Camera;
        // The canvas-to-reader conversion of syncPDFCanvasCamera. It divides by the zoom, hence
        // the Z > 0 check above.
        f.view.cam.x = -saved.X;
        f.view.cam.y = f.view.top / saved.Z - saved.Y;
        f.view.cam.k = saved.Z;
        f.view.cam.placed = restored = true;
      }
    }
    if (!restored) pdfview::fitPDFOpen(f.view, v, s, n.Page(), preferences().PDFZoom);
    f.restore = false;
  }
  pdfview::refitPDF(f.view, v, s);
  jumpToExcerpt(s.boxes);
  // Takes in a move of the space's camera before the reading view clamps. The second sync, after
  // the clamp, writes the corrected camera back to the space.
  syncPDFCanvasCamera();
  if (pdfReadingView()) {
    const bool keep = sameCam(positiveZoom(ed->Cam()), f.keepReading);
    const double y = f.view.cam.y;
    f.view.cam.clamp(v.W, v.H, f.view.top, s.w, s.h);
    // The clamp still applies to the rest of the camera; only y is put back. The kept camera is
    // then noted anew, since the clamp may have changed its X.
    if (keep) f.view.cam.y = y;
    syncPDFCanvasCamera();
    f.keepReading = keep ? positiveZoom(ed->Cam()) : doc::Camera{};
  }
  return true;
}

void App::pdfFullView(Context& c) {
  doc::Node* n = pdfFullNode();
  // The bar's height enters both the placement and the camera conversion, so it is set before
  // placePDFFull.
  pdf.full.view.top = fullTop(c);
  pdf.full.view.cam.tools = pdfReadingView() && !pdf.toolsHidden;
  if (n == nullptr || !placePDFFull(*n)) {
    // A missing card or a PDF without pages closes the reader. Nothing was drawn in this pass, so
    // another frame is asked for.
    closePDFFull();
    c.AnimationFrame();
    return;
  }
  keepPDFPosition(c);
  const doc::ID id = n->ID;
  const int64_t count = int64_t(pdfSheets(n).boxes.size());
  const doc::Asset* a = ed->Doc->Asset(n->AssetID());
  std::string title = a ? a->Name : std::string();
  // "Paper.pdf" becomes "Paper". The test is case-sensitive, so "Paper.PDF" stays as it is, and a
  // bare ".pdf" leaves an empty title that falls to the default below.
  if (title.ends_with(".pdf")) title.resize(title.size() - 4);
  if (title.empty()) title = locale::tr(c, "PDF canvas");
  const vexo::ui::Theme& t = c.Theme();

  canvas(c);
  if (pdfReadingView()) pdfScrollbarView(c);
  chrome::FullBar bar{.height = pdf.full.view.top,
                      .page = pdfCurrent(n),
                      .pages = count,
                      .overview = pdf.full.overview.overview};
  fullBarBack(bar, [this] { closePDFFull(); });
  bar.title = [&](float h) {
    if (pdf.full.search.open) {
      pdfSearchBar(c, h);
      // The search bar can close the search while it is being built; the title then takes its
      // place in the same frame.
      if (pdf.full.search.open) return;
    }
    c.Key("pdf-title");
    vexo::ui::Text(c, title)
        .FontSize(chrome::textSize(c, 13))
        .FontWeight(600)
        .TextColor(t.Text)
        .SingleLine()
        .MinWidth(0)
        .MaxWidth(360)
        .IgnoreInput();
  };
  bar.pageField = [&, id](float h) {
    pageNumber(c, t, pdf.full.number, "page-full", bar.page, bar.pages,
               [this, id](int64_t p) {
                 // The callback can run after this frame, so it holds the ID, not the node, and
                 // ignores a number meant for a reader no longer shown.
                 if (pdf.full.id == id) showPDFPage(p);
               },
               h);
  };
  bar.trailing.push_back([&](float) { pdfCanvasBar(c, t); });
  chrome::fullBar(c, t, bar);
  pdfPanel(c);
  // Looks the card up again instead of reusing n, so no overview is drawn if the reader went while
  // the views above were built.
  if (doc::Node* shown = pdfFullNode()) pdfOverview(c, t, *shown);
  if (!pdfCanvasActive() || pdfReadingView()) return;
  inkPanel(c);
  textBar(c);
  toolbar(c);
  connectionUI(c);
  topicPicturePreview(c);
  topicHandwritingEditor(c);
}

// Names what lies directly beneath the topmost view. A notebook over a frame view goes back to
// "Frame", a frame view on a PDF canvas to "PDF". In a stored parent the frame is tested first
// because it lay above the reader stored with it.
std::string App::fullBackDestination() const {
  if (notebookOpen() || mdOpen() || frameFullOpen()) {
    if (frameFullOpen() && (notebookOpen() || mdOpen())) return "Frame";
    return pdfCanvasActive() ? "PDF" : "Canvas";
  }
  if (const pdfFullParent* p = pdf.full.parent.get()) {
    if (!p->frame.id.empty()) return "Frame";
    if (!p->pdf.id.empty()) return "PDF";
  }
  return "Canvas";
}

void App::fullBarBack(chrome::FullBar& bar, std::function<void()> close, bool mayBePrimary) {
  // The primary card's view does not use close: it gets the way back to the library, or, when
  // OnLibrary is unset, no back action at all.
  if (!mayBePrimary || !primaryIsOpen()) {
    bar.backDestination = fullBackDestination();
    bar.backTooltip =
        bar.backDestination == "Canvas" ? "Back to Canvas (Esc)" : "Back to " + bar.backDestination;
    bar.back = std::move(close);
  } else if (OnLibrary) {
    // A document's primary card goes back to the library.
    bar.backDestination = "Library";
    bar.backTooltip = "Back to Library";
    bar.back = [this] {
      closeFullViews();
      OnLibrary();
    };
  }
}

void App::pdfCanvasBar(Context& c, const vexo::ui::Theme& t) {
  const bool readingView = pdfReadingView();
  pdfBarButtons(c, t, [&] {
    chrome::barButton(c, t, "pdf-canvas-read", "book-open", locale::tr(c, "Reading view"),
                      readingView, [this] { pdfCanvasViewpoint(false); });
    chrome::barButton(c, t, "pdf-canvas-organize", "network",
                      locale::tr(c, "Organize PDF canvas"), !readingView,
                      [this] { pdfCanvasViewpoint(true); });
  });
}

// ---- painting ----

void App::pdfScrollbarView(Context& c) {
  c.Key("pdf-scrollbars");
  chrome::fillParent(vexo::ui::Box(c)).IgnoreInput().Draw([this](Painter& p, Rect) {
    auto [h, v] = pdfScrollbars();
    // scrollDrag is 1 for the horizontal bar, 2 for the vertical one and 0 when neither is
    // dragged.
    p.Scrollbar(h, {.Dragging = pdf.full.scroll.scrollDrag == 1});
    p.Scrollbar(v, {.Dragging = pdf.full.scroll.scrollDrag == 2});
  });
}

// Only the pages in the visible band are visited, found by bisection.
void App::paintPDFCanvas(Painter& p, Rect r) {
  if (!pdfCanvasActive() || frameFullOpen()) return;
  const doc::Node* n = pdfFullNode();
  if (n == nullptr) return;
  const pdfview::Sheets& s = pdfSheets(n);
  std::shared_ptr<pdfDoc> d = pdfOf(n->AssetID());
  const doc::Camera cam = positiveZoom(ed->Cam());
  // Turns the window band into canvas coordinates by y / Z - Y. With Z 2 and Y -100, the band from
  // 0 to 800 covers 100 to 500.
  auto [first, end] =
      pdfview::pdfPagesIn(s.boxes, r.Y / cam.Z - cam.Y, (r.Y + r.H) / cam.Z - cam.Y);
  // A copy carries the page number through the loop, so painting leaves the card's own page alone.
  doc::Node page = *n;
  for (int64_t i = first; i < end; ++i) {
    const vexo::base::RectD& b = s.boxes[i];
    const Rect at{float((b.X + cam.X) * cam.Z), float((b.Y + cam.Y) * cam.Z),
                  float(b.W * cam.Z), float(b.H * cam.Z)};
    // The bisection settled the vertical range; this drops pages beside the painted area.
    if (at.Right() < r.X || at.X > r.Right()) continue;
    p.Fill(at.Translated(0, 2), vexo::ui::RGBA(0, 0, 0, 20), 2);
    page.Set().Page = i;
    // Without a document the page still shows its shadow, but no content.
    if (d) paintPDF(p, page, *d, at.X, at.Y, at.W, at.H);
  }
}

// ---- input ----

std::pair<vexo::ui::Scrollbar, vexo::ui::Scrollbar> App::pdfScrollbars() {
  const doc::Node* n = pdfFullNode();
  if (n == nullptr || !(pdf.full.view.cam.k > 0)) return {};
  const pdfview::Sheets& s = pdfSheets(n);
  return pdf.full.view.cam.scrollbars(ed->VW, ed->VH, pdf.full.view.top, s.w, s.h);
}

int App::pdfScrollbarAt(double x, double y) {
  auto [h, v] = pdfScrollbars();
  return chrome::scrollbarAt(h, v, x, y);
}

bool App::pdfScrollbarInput(const InputEvent& e) {
  auto [h, v] = pdfScrollbars();
  return pdf.full.scroll.input(pdf.full.view.cam, h, v, e);
}

// x, y and the event's pointer are in window coordinates.
bool App::pdfFullInput(double x, double y, const InputEvent& e) {
  inkEventTime = e.Time;
  pointer = {x, y};
  doc::Node* n = pdfFullNode();
  if (n == nullptr) return false;
  // The caller's event may be relative to its element, as in pdfInput, while the scrollbars are
  // hit in window coordinates.
  InputEvent at = e;
  at.X = float(x);
  at.Y = float(y);
  // The bars come first, so a press on one does not also reach the page beneath it.
  if (pdfScrollbarInput(at)) return true;
  pdfFullState& f = pdf.full;
  switch (e.Kind) {
    case vexo::ui::InputPointerDown: {
      // A secondary press is left to the caller. The middle button pans even over a page, the
      // primary one only outside the pages.
      if (e.Button == 1) return false;
      const int64_t page = pdfPageAt(n, x, y);
      if (e.Button == 2 || page < 0) {
        f.panning = true;
        f.last = {x, y};
        return true;
      }
      // The page turns before readingDown, which then works on the pressed page. The old selection
      // belonged to the previous page.
      if (page != n->Page()) {
        showReadingPage(n->ID, page);
        pdf.sel = {};
      }
      readingDown(e.Clicks, x, y);
      return true;
    }
    case vexo::ui::InputPointerUp:
      if (f.panning) f.panning = false;
      else readingUp(x, y);
      return true;
    case vexo::ui::InputPointerMove:
      if (f.panning) pdfview::pan(f.view, f.last, x, y);
      else if (pdf.pressed) readingMove(x, y);
      return true;
    case vexo::ui::InputScroll:
      // Zooms only when Ctrl is the sole modifier; Ctrl with Shift scrolls.
      pdfview::wheel(f.view, x, y, e.DX, e.DY, e.Mods == vexo::platform::ModCtrl);
      return true;
    case vexo::ui::InputZoom:
      pdfview::pinch(f.view, x, y, e.Scale);
      return true;
    default:
      return false;
  }
}

bool App::pdfInput(Context& c, const InputEvent& e) {
  Rect b = handle.Bounds(c);
  return pdfFullInput(b.X + e.X, b.Y + e.Y, e);
}

// Decides whether the reader or the canvas gets an event; false leaves it to the canvas. Drags
// already begun are tested first, so they keep their moves and release even over a card or outside
// the pages.
bool App::pdfCanvasInput(double x, double y, const InputEvent& e) {
  if (!pdfCanvasActive()) return false;
  using namespace vexo::ui;
  if (pdf.full.scroll.scrollDrag != 0) return pdfFullInput(x, y, e);
  if (pdfReadingView() && e.Kind == InputPointerDown && pdfScrollbarAt(x, y) != 0) {
    return pdfFullInput(x, y, e);
  }
  if ((pdf.pressed || pdf.full.panning) && (e.Kind == InputPointerMove || e.Kind == InputPointerUp)) {
    return pdfFullInput(x, y, e);
  }
  // Only a primary press with the select tool, on a spot no card covers, may go on to the page.
  if (e.Kind != InputPointerDown || e.Button != 0 || !select() || connectionGesture() ||
      !topmost(x, y).empty()) {
    return false;
  }
  // Checked here because pdfFullInput would start a pan outside the pages, where the canvas should
  // have the press.
  if (pdfPageAt(pdfFullNode(), x, y) < 0) return false;
  stopEditing();
  ed->SelectNone();
  return pdfFullInput(x, y, e);
}

vexo::platform::Cursor App::pdfFullCursor(double x, double y) {
  if (pdf.full.panning) return cur::grab;
  doc::Node* n = pdfFullNode();
  if (n == nullptr || pdf.full.scroll.scrollDrag != 0 || pdfScrollbarAt(x, y) != 0) {
    return cur::arrow;
  }
  // Tested before the page lookup, so the capture cross also shows between pages; the eraser and
  // the pen change the cursor only over a page.
  if (pdf.tool == pdfToolCapture) return cur::crosshair;
  const int64_t page = pdfPageAt(n, x, y);
  if (page < 0) return cur::arrow;
  if (pdf.tool == pdfToolErase) return cur::none;
  if (pdf.tool == pdfToolPen) return cur::crosshair;
  if (pdf.selecting && page == n->Page()) return cur::text;
  // A copy set to the page under the pointer, so hovering does not turn the card's page.
  doc::Node turned = *n;
  turned.Set().Page = page;
  auto at = pagePoint(turned, x, y);
  if (!at) return cur::arrow;
  auto [text, links] = textOf(turned);
  if (pdf.tool == pdfToolSelect && pdftext::linkAt(links, at->X, at->Y)) return cur::hand;
  // Keeps the reach for text at 4 window units at any zoom: at k 2 it is 2 page units, at k 0.5 it
  // is 8.
  const double k = pdf.full.view.cam.k > 0 ? pdf.full.view.cam.k : 1;
  if (text && pdftext::pdfTextNear(*text, at->X, at->Y, 4 / k)) return cur::text;
  return cur::arrow;
}

// ---- keys ----

bool App::pdfFullKeys(Context& c) {
  using vexo::platform::Modifiers;
  constexpr Modifiers none = 0, shift = vexo::platform::ModShift;
  doc::Node* n = pdfFullNode();
  if (n == nullptr) return false;
  auto key = [&](Modifiers m, Key k) { return c.Shortcut(m, k); };
  pdfview::Placement& p = pdf.full.view;
  const pdfview::ViewSize v = pdfViewSize();
  if (key(none, Key::Escape)) {
    // Escape puts a tool away first and closes the reader only on a later press. For a primary
    // card the key is still taken but closes nothing.
    if (pdf.tool != pdfToolSelect && pdfReadingView()) {
      putAwayPDFTool();
    } else if (!primaryIsOpen()) {
      closePDFFull();
    }
  } else if (key(none, Key::Right)) {
    showPDFPage(pdfCurrent(n) + 1);
  } else if (key(none, Key::Left)) {
    showPDFPage(pdfCurrent(n) - 1);
  } else if (key(none, Key::PageDown) || key(none, Key::Space)) {
    pdfview::step(p, v, pdfview::Step::ScreenDown);
  } else if (key(none, Key::PageUp) || key(shift, Key::Space)) {
    pdfview::step(p, v, pdfview::Step::ScreenUp);
  } else if (key(none, Key::Down)) {
    pdfview::step(p, v, pdfview::Step::LineDown);
  } else if (key(none, Key::Up)) {
    pdfview::step(p, v, pdfview::Step::LineUp);
  } else if (key(kPrimary, Key::Equals)) {
    pdfview::step(p, v, pdfview::Step::ZoomIn);
  } else if (key(kPrimary, Key::Minus)) {
    pdfview::step(p, v, pdfview::Step::ZoomOut);
  } else if (key(kPrimary, vexo::platform::KeyDigit(0))) {
    // A view change, not an edit: it reaches the file with the next save.
    n->Set().Page = pdfCurrent(n);
    p.cam.placed = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace plenith::app
