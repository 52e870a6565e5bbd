// Reading a PDF card on the canvas: entering and leaving reading, where a view point falls on
// the read page, the press, move and release of each PDF tool (the pen and the eraser are
// marks.cpp's), following links, copying, selecting all, the cursor, turning pages and
// painting the selection and the shown search hit. The caret and word rules are
// internal/pdftext's.
#include <string>

#include "internal/app/app.h"
#include "internal/app/cursors.h"
#include "internal/pdftext/pdftext.h"
#include "vexo/base/log.h"
#include "vexo/ui/api.h"

namespace plenith::app {

using vexo::ui::Context;

namespace {

// Edges included.
bool within(const editor::Box& b, editor::Vec p) {
  return b.X <= p.X && p.X <= b.X + b.W && b.Y <= p.Y && p.Y <= b.Y + b.H;
}

pdftext::selection selectionOf(std::pair<int64_t, int64_t> sel) { return {sel.first, sel.second}; }
std::pair<int64_t, int64_t> pairOf(pdftext::selection s) { return {s.Anchor, s.Head}; }

}  // namespace

bool App::reading() const { return !pdf.reading.empty(); }
bool App::readingPressed() const { return pdf.pressed; }

// The PDF canvas shows its reading view unless its record says it is being organized.
bool App::pdfReadingView() const {
  if (!pdfCanvasActive()) return false;
  auto it = ed->Doc->PDFCanvases.find(ed->Space);
  return it == ed->Doc->PDFCanvases.end() || it->second.View != "organizing";
}

doc::Node* App::readingNode() { return pdf.reading.empty() ? nullptr : pdfNode(pdf.reading); }

void App::startReading(const doc::ID& id) {
  doc::Node* n = pdfNode(id);
  if (n == nullptr) return;
  // Leaving the last reading forgets the excerpt's reader node, unless it is the one to read.
  std::shared_ptr<doc::Node> keep =
      excerpts.reader && excerpts.reader.get() == n ? excerpts.reader : nullptr;
  stopEditing();
  stopReading();
  if (keep) excerpts.reader = std::move(keep);
  pdf.toolsHidden = false;
  pdf.reading = id;
  pdf.tool = 0;
  if (ed->Node(id) != nullptr) ed->Select({id});
}

void App::stopReading() {
  // An erase sweep still running is one undo step, ended here.
  if (pdf.pressed && pdf.tool == pdfToolErase) {
    if (auto r = ed->Commit(); !r) vexo::base::Log("plenith: {}", r.error().Message());
  }
  pdf.reading = {};
  pdf.toolsHidden = false;
  pdf.selecting = false;
  pdf.pressed = false;
  pdf.sel = {};
  pdf.stroke.clear();
  cancelExcerptRegion();
  excerpts.reader = nullptr;
  excerpts.returnTo = {};
  excerpts.jump = excerpts.highlight = nullptr;
  excerpts.choices.clear();
  excerpts.side.open = false;
  excerpts.side.rows.reset();
  excerpts.side.selected = {};
  excerpts.side.tagsDirty = false;
}

std::optional<vexo::base::PointD> App::pagePoint(const doc::Node& n, double x, double y) {
  const doc::Asset* a = ed->Doc->Asset(n.AssetID());
  if (a == nullptr || a->Pages.empty()) return std::nullopt;
  auto [size, ok] = a->PageSize(n.Page());
  if (!ok) return std::nullopt;
  editor::Box b = ed->BoxForNode(&n);
  // In the reader the card's page is its box in the page stack, which the space's camera shows.
  if (pdfCanvasActive() && n.ID == pdf.full.id) {
    const pdfview::Sheets& s = pdfSheets(&n);
    if (n.Page() < 0 || n.Page() >= int64_t(s.boxes.size())) return std::nullopt;
    const vexo::base::RectD& r = s.boxes[n.Page()];
    b = {r.X, r.Y, r.W, r.H};
  }
  const doc::Camera cam = ed->Cam();
  return pdftext::pagePoint({size.W, size.H}, {b.X, b.Y, b.W, b.H}, {cam.X, cam.Y, cam.Z}, x, y);
}

bool App::overReading(const doc::Node& n, double x, double y) {
  if (pdfCanvasActive() && n.ID == pdf.full.id) return pdfPageAt(&n, x, y) == n.Page();
  return within(ed->BoxForNode(&n), ed->ToPage({x, y}));
}

bool App::readingDown(int64_t clicks, double x, double y) {
  doc::Node* n = readingNode();
  if (n == nullptr || !overReading(*n, x, y)) {
    stopReading();
    return false;
  }
  pdf.pressed = true;
  pdf.pressedAt = {x, y};
  if (pdf.tool == pdfToolPen) {
    penDown(*n, x, y);
    return true;
  }
  if (pdf.tool == pdfToolErase) {
    // The whole sweep is one undo step, committed at the release.
    ed->Begin();
    pdf.eraseLast = {x, y};
    eraseMarks(*n, x, y, x, y);
    return true;
  }
  if (pdf.tool == pdfToolCapture) {
    if (pdfExcerpts) regionDown(*n, x, y);
    return true;
  }
  if (pdf.tool != pdfToolSelect && pdf.tool != pdfToolHighlight) return true;
  auto [text, links] = textOf(*n);
  auto at = pagePoint(*n, x, y);
  // A press while the page's text is loading only marks the press.
  if (text == nullptr || !at) return true;
  pdftext::press p = pdftext::pressText(*text, clicks, at->X, at->Y, pdf.tool == pdfToolSelect);
  pdf.sel = pairOf(p.Sel);
  pdf.selecting = p.Selecting;
  // A word selected by a multiple click ends the gesture at once.
  if (!p.Selecting) pdf.pressed = false;
  return true;
}

void App::readingMove(double x, double y) {
  if (!pdf.pressed) return;
  doc::Node* n = readingNode();
  if (n == nullptr) return;
  if (pdf.tool == pdfToolPen) {
    penMove(*n, x, y);
    return;
  }
  if (pdf.tool == pdfToolErase) {
    if (x != pdf.eraseLast.X || y != pdf.eraseLast.Y) {
      eraseMarks(*n, pdf.eraseLast.X, pdf.eraseLast.Y, x, y);
      pdf.eraseLast = {x, y};
    }
    return;
  }
  if (pdf.tool == pdfToolCapture) {
    regionMove(*n, x, y);
    return;
  }
  if (!pdf.selecting) return;
  auto [text, links] = textOf(*n);
  auto at = pagePoint(*n, x, y);
  if (text == nullptr || !at) return;
  pdf.sel = pairOf(pdftext::extendTo(*text, selectionOf(pdf.sel), at->X, at->Y));
}

void App::readingUp(double x, double y) {
  if (!pdf.pressed) return;
  pdf.pressed = false;
  pdf.selecting = false;
  doc::Node* n = readingNode();
  if (pdf.tool == pdfToolErase) {
    if (n != nullptr && (x != pdf.eraseLast.X || y != pdf.eraseLast.Y)) {
      eraseMarks(*n, pdf.eraseLast.X, pdf.eraseLast.Y, x, y);
    }
    if (auto r = ed->Commit(); !r) vexo::base::Log("plenith: {}", r.error().Message());
    return;
  }
  if (n == nullptr) return;
  if (pdf.tool == pdfToolPen) {
    penUp(*n, x, y);
    return;
  }
  if (pdf.tool == pdfToolHighlight) {
    (void)highlightSelection();
    return;
  }
  if (pdf.tool == pdfToolCapture) {
    regionUp(*n, x, y);
    return;
  }
  if (pdf.tool != pdfToolSelect) return;
  if (!pdftext::isClick({pdf.pressedAt.X, pdf.pressedAt.Y}, {x, y})) return;
  auto [text, links] = textOf(*n);
  auto at = pagePoint(*n, x, y);
  if (!at) return;
  // Excerpts under a click come before links.
  if (followExcerptAt(*n, at->X, at->Y, x, y)) return;
  const vexo::pdf::Link* l = pdftext::linkAt(links, at->X, at->Y);
  if (l == nullptr) return;
  pdf.sel = {};
  if (l->URL.empty()) {
    if (l->Page >= 0) ed->SetPage(n->ID, l->Page);
    return;
  }
  // Only http, https and mailto addresses reach the system, on a task of the window: another
  // scheme could start a program or read a file.
  if (!host.expired()) services.OpenURL(l->URL);
}

bool App::copyReading() {
  doc::Node* n = readingNode();
  if (n == nullptr) return false;
  auto [text, links] = textOf(*n);
  if (text == nullptr) return false;
  std::optional<std::string> s = pdftext::copyText(*text, selectionOf(pdf.sel));
  if (!s) return false;
  services.WriteClipboard(*s);
  return true;
}

bool App::readingTextSelected() const { return pdf.sel.first != pdf.sel.second; }

void App::selectAllReading() {
  doc::Node* n = readingNode();
  if (n == nullptr) return;
  auto [text, links] = textOf(*n);
  if (text != nullptr) pdf.sel = pairOf(pdftext::selectAll(*text));
}

std::pair<vexo::platform::Cursor, bool> App::readingCursor(double x, double y) {
  doc::Node* n = readingNode();
  if (n == nullptr || !overReading(*n, x, y)) return {cur::arrow, false};
  auto at = pagePoint(*n, x, y);
  if (!at) return {cur::arrow, false};
  switch (pdf.tool) {
    case pdfToolHighlight: return {cur::text, true};
    case pdfToolPen:
    case pdfToolCapture: return {cur::crosshair, true};
    case pdfToolErase: return {cur::none, true};
    default: break;
  }
  auto [text, links] = textOf(*n);
  return {pdftext::linkAt(links, at->X, at->Y) ? cur::hand : cur::text, true};
}

bool App::turnPage(int by) {
  doc::ID id = pdf.reading;
  if (id.empty() && ed->Sel.size() == 1) id = ed->Sel.front();
  doc::Node* n = id.empty() ? nullptr : ed->Node(id);
  if (n == nullptr || (n->Kind != doc::Kind::PDF && n->Kind != doc::Kind::Notebook)) return false;
  if (ed->SetPage(id, n->Page() + by) && id == pdf.reading) pdf.sel = {};
  return true;
}

pageField* App::typingPage(Context& c) {
  for (auto& [id, f] : pageFields)
    if (f.editing && c.Focused(f.field)) return &f;
  return nullptr;
}

void App::paintSelection(vexo::ui::Painter& p, const doc::Node& n, const pdfDoc&,
                         vexo::ui::Rect r, vexo::pdf::Size page) {
  auto [hit, shown] = shownHit();
  shown = shown && hit.id == n.ID && hit.page == n.Page();
  const bool read = n.ID == pdf.reading;
  if (!read && !shown) return;
  auto [text, links] = textOf(n);
  if (text == nullptr || !(page.W > 0)) return;
  const double d = r.W / page.W;
  auto fill = [&](const std::vector<vexo::base::RectD>& boxes, vexo::ui::Color c) {
    for (const vexo::base::RectD& b : boxes) {
      p.Fill({float(r.X + b.X * d), float(r.Y + b.Y * d), float(b.W * d), float(b.H * d)}, c);
    }
  };
  // Only on the page the read node shows now, not on the other pages of its PDF.
  const doc::Node* live = read ? pdfNode(n.ID) : nullptr;
  if (live != nullptr && live->Page() == n.Page()) {
    auto [from, to] = selectionOf(pdf.sel).ordered();
    fill(pdftext::runeBoxes(*text, from, to - from), p.Theme().Accent.Alpha(0.3f));
  }
  if (shown) fill(pdftext::runeBoxes(*text, hit.at, hit.n), {255, 200, 0, 115});
}

}  // namespace plenith::app
