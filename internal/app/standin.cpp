// What the canvas view asks of subsystems still to come. Until the PDF reader, the notebooks
// and the Markdown, diagram and frame full views land (the issues "Mind-map editing",
// "Markdown cards", "Frames and connections" and the PDF subsystems), none of them is ever
// open and their views build nothing.
#include "internal/app/app.h"

namespace plenith::app {

bool App::pdfCanvasActive() const { return false; }

bool App::pdfReadingView() const { return false; }

bool App::fullView(vexo::ui::Context&) { return false; }

}  // namespace plenith::app
