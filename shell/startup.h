// Start-up of the application: the canvas files named on the command line, the library folder,
// the canvas document type, the work that runs once the toolkit is ready, and Main, which puts
// them together over the process's application.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/library/window.h"
#include "vexo/base/error.h"
#include "vexo/document/document.h"

namespace vexo::modules {
class ThemeModule;
}

namespace vexo::app {
class Application;
}
namespace vexo::loop {
class MainLoop;
}
namespace vexo::window {
class Window;
}

namespace plenith {

using CanvasDocument = vexo::document::Document<doc::Canvas>;
using CanvasDocuments = vexo::document::Documents<doc::Canvas>;

// The shell's process-wide state, set once during start-up; UI thread.
struct shellState {
  std::string libraryDir;  // empty: no library
  std::string coverDir;    // "Previews" in the cache folder, not created; empty: no covers
  // The library's view model; none without a library.
  std::unique_ptr<library::Library> libraryModel;
  // The library window while it is open; the toolkit owns it.
  std::weak_ptr<vexo::window::Window> libraryWindow;
  std::optional<CanvasDocuments> documents;
  // The application's main loop, for work that background tasks hand to the UI thread.
  vexo::loop::MainLoop* loop = nullptr;
  // The application, for its shell services (the recycle bin).
  vexo::app::Application* app = nullptr;
  // The theme service, which takes the "theme" setting.
  vexo::modules::ThemeModule* theme = nullptr;
};
shellState& shell();

inline const vexo::document::DocumentType canvasType{"Vellumor Note", {"vellumor"}};
inline const vexo::document::FileFilter canvasFilter{"Vellumor Note", {"vellumor"}};

// The canvas paths among the arguments after the program path, in order. A canvas path that
// is not a regular file (or cannot be looked at) is logged and dropped; other arguments are
// left to the toolkit without a word.
std::vector<std::string> canvasArgs(const std::vector<std::string>& args);

// The document type's reader. A name with an extension other than the canvas extension is
// refused; a name without one, or none, is decoded.
vexo::base::Result<doc::Canvas> readVellumorDocument(std::string_view data,
                                                     std::string_view name = {});

// Finds (and creates) the library folder and records it with its model in shell(); without one
// the program runs without a library.
void startLibrary();

// The options of the canvas document kind; documents open in windows made by window.
vexo::document::DocumentsOptions<doc::Canvas> canvasOptions(
    std::function<std::shared_ptr<vexo::document::DocumentWindow>(
        const std::shared_ptr<CanvasDocument>&)>
        window);

// Shows the library window when a library exists, else opens a new untitled canvas.
void openInitialWindow();

// Opens the canvas files of the command line one after the other, logging each failure; when
// none opened, the initial window opens on the UI thread. Blocks: on a background task.
void openCanvasArgs(vexo::app::Application& a, const std::vector<std::string>& paths);

// The work of start-up that runs once the toolkit is ready, on the UI thread.
void ready(vexo::app::Application& a, std::vector<std::string> paths);

// The process entry: starts the application over the process's toolkit and runs it; the exit
// status.
int Main();

}  // namespace plenith
