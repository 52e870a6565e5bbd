// What the canvas view asks of subsystems still to come. Until the PDF reader, the mind maps,
// the clipboard and the Markdown and diagram full views land (the issues "Mind-map editing",
// "Markdown cards", "Card clipboard" and the PDF subsystems), none of them is ever open, their
// views build nothing and their input handlers take nothing.
#include "internal/app/app.h"
#include "internal/chrome/fullbar.h"
#include "vexo/ui/api.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::InputEvent;

// The full views are a plain stand-in view over the card until they land.
bool App::fullView(Context& c) {
  if (!mdOpen() && !notebookOpen() && !pdfFullOpen()) return false;
  if (mdOpen()) {
    textFullView(c);
    return true;
  }
  if (!notebookOpen()) {
    const doc::ID reader = pdf.full.id;
    pdfFullView(c);
    if (pdfFullOpen() && pdf.full.id == reader) {
      if (const doc::Node* n = pdfFullNode()) excerptSidebarUI(c, *n);
      excerptUI(c);
    }
    return true;
  }
  notebookView(c);
  return true;
}

// PDF reading.
bool App::primaryIsOpen() const {
  doc::ID open = notebookOpen() ? nb.open
                 : mdOpen()     ? md.id
                 : !frameFullOpen() && pdfFullOpen() ? pdf.full.id
                                                     : doc::ID{};
  return !open.empty() && open == ed->Doc->Primary.Node;
}
double App::fullTop(Context& c) { return chrome::fullTop(c); }

// Full views and notebooks.
bool App::mdOpen() const { return !md.id.empty(); }
// The sticky-note editor and the picture caption field come with the cards' issue.
void App::focusEditor(Context&, const doc::Node&) {}

// Mind maps.


// The keys of the modes that own the keyboard before the canvas: held ink shapes, pen
// popovers, excerpt tools, topic pads and previews, page overviews and fields, notebooks and
// Markdown full views. Page fields, the page overview, held ink shapes, pen popovers, the topic
// pad and the Markdown view are there yet.
bool App::modeKeys(Context& c) {
  return typingPage(c) != nullptr || (pageOverviewOpen() && overviewKeys(c)) || excerptKeys(c) ||
         heldInkKeys(c) || penPopoverKeys(c) ||
         topicPreviewKeys(c) || (topicPadOpen() && topicHandwritingKeys(c)) ||
         (mdOpen() && textFullKeys(c)) ||
         (notebookOpen() && !nb.overview.overview && notebookKeys(c));
}

}  // namespace plenith::app
