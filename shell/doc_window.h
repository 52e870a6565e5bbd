// Document windows: the record that binds an open canvas document, its toolkit window and the
// view of its canvas; the factory the canvas document type hands to the document service; and
// the registry of open document windows that menus and other windows walk.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/app/app.h"
#include "internal/library/library.h"
#include "shell/startup.h"
#include "vexo/window/window.h"

namespace vexo::content {
class Content;
}

namespace plenith {

// One open document window, the Host of its App. Update may be called from any task;
// everything else runs on the UI thread.
class window : public app::Host,
               public app::canvasCommandHost,
               public app::shellHost,
               public app::pdfExportHost,
               public std::enable_shared_from_this<window> {
 public:
  explicit window(std::shared_ptr<CanvasDocument> d) : doc(std::move(d)) {}

  // The canvas becomes the document's content: a change, an edited mark unless it equals the
  // saved content, and an autosave to come.
  void Changed(const doc::Canvas& c) override;
  // The document's display name; without a document the toolkit window's title.
  std::string Title() override;
  // Runs fn later on the UI thread, then redraws. Before the toolkit window exists the
  // functions wait in order for attachWindow; after the window closed they are dropped.
  void Update(std::function<void()> fn) override;
  // The toolkit window; none before attachment.
  std::shared_ptr<vexo::window::Window> Window() override;
  // The window commands of the command palette.
  void NewCanvas() override;
  void ShowLibrary() override;
  void ShowSettings() override;
  // The system's shell, for files and addresses opened outside; failures without an
  // application.
  vexo::base::Result<> OpenPath(const std::string& path) override;
  vexo::base::Result<> OpenExternal(const std::string& url) override;
  // The annotated-PDF export of the PDF asset named name, whose bytes write gives: asks for a
  // destination and saves there; nothing before the toolkit window exists.
  void ExportAnnotatedPDF(const std::string& name, library::WriteFn write) override;
  // Binds the toolkit window and runs the functions that waited for it, with one redraw.
  void attachWindow(std::shared_ptr<vexo::window::Window> w);
  // The toolkit window closed: updates from now on are dropped.
  void detach();

  const std::shared_ptr<CanvasDocument> doc;
  std::shared_ptr<app::App> app;

 private:
  std::mutex updateMu;
  std::shared_ptr<vexo::window::Window> win;
  std::vector<std::function<void()>> pendingUpdates;
  bool closed = false;
};

// Creates a new, empty canvas in the folder the library shows and opens it; an error goes to
// the library's error line. Nothing without a library. UI thread.
void newCanvas();

// Every open document window by its toolkit window; UI thread.
std::unordered_map<vexo::window::Window*, std::shared_ptr<window>>& docWindows();

// The document window a menu command applies to: w's own record, else a document window that
// has the focus, else none.
std::shared_ptr<window> focused(const std::shared_ptr<vexo::window::Window>& w);

// The window content that runs the App's view.
std::shared_ptr<vexo::content::Content> appContent(std::shared_ptr<app::App> a);

// The options the shell's windows share around content: the program's title and the hidden
// title bar, 38 high with the window buttons at (16, 12).
vexo::window::WindowOptions shellWindowOptions(std::shared_ptr<vexo::content::Content> content);

// The options of a document window around content.
vexo::window::WindowOptions documentWindowOptions(std::shared_ptr<vexo::content::Content> content);

// The window factory of the canvas document type.
std::shared_ptr<vexo::document::DocumentWindow> documentWindow(
    const std::shared_ptr<CanvasDocument>& d);

}  // namespace plenith
