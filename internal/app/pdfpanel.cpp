// The PDF tools panel while a PDF is read (select text, the highlighter and its colours, the
// pens, the eraser, the region capture, and the buttons that open the reader, finish reading or
// fold the panel away), switching and putting away tools, and the PDF buttons of the full
// reader's bar. The panel keeps no state: it is built every frame from the PDF state.
#include <string>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/ink/art.h"
#include "internal/ink/color.h"
#include "internal/ink/tray.h"
#include "internal/ink/well.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/log.h"
#include "vexo/ui/api.h"

namespace plenith::app {

namespace ui = vexo::ui;
using locale::tr;

// The panel needs a PDF being read outside a preview, and gives way to an open notebook, Markdown
// or frame view. On the PDF's own canvas it shows only in the reading view. The hidden flag
// matters only in the full reader; elsewhere the panel shows whatever the flag says.
bool App::pdfPanelVisible() const {
  if (Preview || pdf.reading.empty()) return false;
  if (notebookOpen() || mdOpen() || frameFullOpen()) return false;
  if (pdfCanvasActive() && !pdfReadingView()) return false;
  return !pdfFullOpen() || !pdf.toolsHidden;
}

void App::pdfPanel(ui::Context& c) {
  if (!pdfPanelVisible()) return;
  const ui::Theme& t = c.Theme();
  penPanel(c, t, "PDF tools", &pdfToolsHandle, pdf.tool == pdfToolErase,
           [&] { pdfTools(c, t); }, penToolsTop(c), 0);
}

// Lays out the tools first, then the colour well that fits the current tool, then the closing
// buttons. The full reader leaves out the select button and ends with a fold button; a card read
// in place ends with full screen and done.
void App::pdfTools(ui::Context& c, const ui::Theme& t) {
  const std::string id(ink::pdfPens);
  const bool vertical = verticalPenTools(preferences());
  const bool full = pdfFullOpen();
  if (!full) {
    chrome::barButton(c, t, "pdf-select", "text-cursor", tr(c, "Select Text"),
                      pdf.tool == pdfToolSelect, [this] { putAwayPDFTool(); });
  }
  ui::Color hi = ink::highlightColor(markColor(doc::MarkKind::Highlight));
  // The pen art gets the colour fully opaque, whatever alpha the highlight colour carries.
  hi.A = 255;
  if (ink::illustratedPen(c, t, "pdf-highlight", "Highlight Text", ink::artHighlighter, vertical,
                          hi, pdf.tool == pdfToolHighlight, penTrayPlace(c), Still || Preview)
          .Clicked()) {
    // With a text selection to mark, the click highlights it and the tool stays as it was; the
    // highlighter is taken up only when highlightSelection returns false.
    if (!highlightSelection()) pdf.tool = pdfToolHighlight;
  }
  visualPens(c, t, id, vertical, pdf.tool == pdfToolPen,
             [&t](std::string_view text) { return ink::inkColor(t, text); },
             [this](const doc::PenKind&) { takePDFPen(); }, penWidth(),
             [this](double w) { pdf.penWidth = w; });
  visualEraser(c, t, id, "Erase", vertical, pdf.tool == pdfToolErase,
               [this] { pdf.tool = pdfToolErase; });
  if (pdfExcerpts) {
    chrome::barButton(c, t, "pdf-region", "frame", tr(c, "Capture PDF Region"),
                      pdf.tool == pdfToolCapture, [this] { selectExcerptRegion(); });
  }
  // Selecting shares the highlighter's well, because a selection can be highlighted straight from
  // the select tool. The colour picked here goes to pdf.hiColor, apart from the ink colour of the
  // pens.
  if (pdf.tool == pdfToolSelect || pdf.tool == pdfToolHighlight) {
    penDivider(c, t, vertical);
    ink::penColorWell(c, t, penTrayState(id), penPrefs(), penTrayPlace(c), id, vertical,
                      markColor(doc::MarkKind::Highlight),
                      [](std::string_view s) { return ink::highlightColor(s); },
                      ink::penPalette::Highlight, "Highlight %s",
                      [this](const std::string& s) { pdf.hiColor = s; });
  } else if (pdf.tool == pdfToolErase) {
    // The eraser has no colour well, so the tray's colours flag is cleared; otherwise it would
    // still be set when a tool with a well comes back.
    penTrayState(id).colors = false;
  } else {
    // This branch serves the region capture as well as the pen.
    penDivider(c, t, vertical);
    inkColorWell(c, t, id, vertical, false);
  }
  penDivider(c, t, vertical);
  if (full) {
    chrome::barButton(c, t, "pdf-tools-fold", "x", tr(c, "Hide Tools"), false,
                      [this] { setPDFTools(false); });
    return;
  }
  chrome::barButton(c, t, "pdf-full", "maximize-2", tr(c, "Open Full Screen"), false,
                    [this] {
                      // A copy: opening stops reading, which clears pdf.reading.
                      const doc::ID id = pdf.reading;
                      openPDFFull(id);
                    });
  chrome::barButton(c, t, "pdf-done", "x", tr(c, "Done"), false, [this] { stopReading(); });
}

// Returns to text selection and drops whatever the old tool had under way. The tool and the
// pressed flag are tested before they are reset, since they tell what has to be finished.
void App::putAwayPDFTool() {
  // An eraser still held down has an edit open, which is committed here; a failed commit is only
  // logged and the tool is put away all the same.
  if (pdf.pressed && pdf.tool == pdfToolErase) {
    if (auto r = ed->Commit(); !r) vexo::base::Log("plenith: {}", r.error().Message());
  }
  if (pdf.tool == pdfToolCapture) cancelExcerptRegion();
  pdf.tool = pdfToolSelect;
  pdf.selecting = pdf.pressed = false;
  pdf.stroke.clear();
  // The tray is looked up with find so that putting a tool away does not create an entry for a
  // tray that was never used.
  if (auto it = penTrays.find(std::string(ink::pdfPens)); it != penTrays.end()) {
    it->second.closePopovers();
  }
}

// The canvas's own tool, ink menu and half-made connection are put away first, so that only the
// PDF pen answers the pointer.
void App::takePDFPen() {
  currentTool = toolSelect;
  inkMenu = false;
  cancelConnectionGesture();
  pdf.tool = pdfToolPen;
  // No card stays selected while drawing on the pages of the PDF's own canvas.
  if (pdfCanvasActive()) ed->SelectNone();
}

// Hiding also puts the current tool away, so no pen or eraser stays active without its panel;
// showing picks no tool. With fixed preferences the change holds for this window's state but is
// not stored.
void App::setPDFTools(bool on) {
  pdf.toolsHidden = !on;
  if (!on) putAwayPDFTool();
  if (fixedPrefs) return;
  prefs::Current().PDFTools = on;
  if (auto r = prefs::SavePreferences(); !r) vexo::base::Log("plenith: {}", r.error());
}

void App::pdfToolsButton(ui::Context& c, const ui::Theme& t) {
  const bool shown = !pdf.toolsHidden;
  chrome::barButton(c, t, "pdf-tools-toggle", "pen-line",
                    tr(c, shown ? "Hide PDF Tools" : "Show PDF Tools"), shown,
                    [this, shown] { setPDFTools(!shown); });
}

// An empty views marks the full reader's bar, a set one the PDF canvas's bar. While the search is
// open, the canvas bar keeps only the page overview button, and the reader's bar keeps that and
// the excerpts button.
void App::pdfBarButtons(ui::Context& c, const ui::Theme& t, ui::FuncRef views) {
  const bool searching = pdf.full.search.open;
  // The PDF canvas's bar shows its excerpt and view buttons only while the search is closed,
  // and the tools only in the reading view.
  const bool canvasBar = bool(views);
  if (canvasBar && !searching && pdfExcerpts && !excerpts.returnTo.empty()) {
    // The card to return to may have been deleted since, so it is looked up among the document's
    // nodes on each build; without it there is no back button.
    const doc::Node* back = nullptr;
    for (const auto& n : ed->Doc->Nodes) {
      if (n && n->ID == excerpts.returnTo) back = n.get();
    }
    if (back != nullptr && canViewExcerpt(back)) {
      chrome::barButton(c, t, "pdf-back-to-excerpt", "chevron-left", tr(c, "Back to excerpt"), false,
                        [this, id = excerpts.returnTo] { viewExcerpt(id); });
    }
  }
  if (pdfExcerpts && !(canvasBar && searching)) {
    chrome::barButton(c, t, "pdf-excerpts", "text-quote", tr(c, "Excerpts"), excerpts.side.open,
                      [this] { toggleExcerptSidebar(); });
  }
  if (!searching) {
    if (canvasBar) views();
    if (!canvasBar || (pdfCanvasActive() && pdfReadingView())) pdfToolsButton(c, t);
    chrome::barButton(c, t, "pdf-fit-width", "fit-width", tr(c, "Fit Width"), false,
                      [this] { fitPDFWidth(); });
    chrome::barButton(c, t, "pdf-search", "search", tr(c, "Search PDF"), false, [this, &c] {
      focusSearch();
      c.AnimationFrame();
    });
  }
  chrome::barButton(c, t, "pdf-pages", "layout-grid", tr(c, "Page Overview"), pageOverviewOpen(),
                    [this] {
                      // Closing only clears the flag, while opening goes through openPDFOverview,
                      // which takes the current page and the matching pages afresh.
                      if (pageOverviewOpen()) pdf.full.overview.overview = false;
                      else openPDFOverview();
                    });
}

}  // namespace plenith::app
