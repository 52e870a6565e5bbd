// The canvas view-controller of one document window: App holds the window's Editor over the
// canvas, the window's Host and the state of the canvas features; its View is the window's
// view function, run for every build pass of every frame.
//
// Index: the host interfaces · App (making, the view and its housekeeping, lifecycle, the
// canvas surface). The view is in app.cpp, closing in lifecycle.cpp, the surface in
// canvas.cpp, and what other subsystems will bring in standin.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "internal/doc/canvas.h"
#include "internal/editor/editor.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"

namespace vexo::window {
class Window;
}
namespace vexo::ui {
class Painter;
}

namespace plenith::app {

// ---- the host interfaces ----

// The window an App lives in.
class Host {
 public:
  virtual ~Host() = default;
  // The editor committed a change; c is the new document content.
  virtual void Changed(const doc::Canvas& c) = 0;
  // The title to show: the document's display name.
  virtual std::string Title() = 0;
  // Runs fn later on the UI thread, then redraws; any task. Every background result of the App
  // comes back through it.
  virtual void Update(std::function<void()> fn) = 0;
  // The toolkit window; none before it exists.
  virtual std::shared_ptr<vexo::window::Window> Window() = 0;
};

// An open PDF document the App holds outside ordinary memory. A stand-in for the PDF engine's
// document until the PDF subsystem lands: closing is all the App asks of it, once, from any
// task.
class pdfDocument {
 public:
  virtual ~pdfDocument() = default;
  virtual void Close() = 0;
};

// The active canvas tool.
using tool = int;
inline constexpr tool toolSelect = 0, toolHand = 1, toolPen = 2, toolEraser = 3, toolFrame = 4,
                      toolConnect = 5;

// The current pointer gesture's kind.
using dragKind = uint8_t;
inline constexpr dragKind dragNone = 0, dragPan = 1, dragMove = 2, dragResize = 3,
                          dragMarquee = 4, dragInk = 5, dragErase = 6, dragFrameDraft = 7;

// The current pointer gesture; points in screen units. Canvas input arrives with the issue
// "Canvas interaction"; until then no gesture starts.
struct dragState {
  dragKind kind = dragNone;
  vexo::ui::Point from, cur;
};

// The theme values the cards are drawn with, rebuilt when the zoom or the darkness changes.
struct themeFrame {
  double zoom = 0;  // 0: not built yet
  float base = 14;  // the UI theme's font size, 14 when it has none
  bool dark = false;
};

// The height of the strip that carries the window's title until the issue "Canvas chrome"
// brings the title bar.
inline constexpr float kTitleHeight = 38;

// ---- App ----

class App {
 public:
  App(std::weak_ptr<Host> host, std::shared_ptr<doc::Canvas> canvas);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  editor::Editor& Editor() { return *ed; }
  // The window's view function.
  void View(vexo::ui::Context& c);
  // Opens the document's primary card in its full view: nothing yet (the full views come with
  // the issue "Library window").
  void OpenPrimary() {}
  // Releases what the App holds outside ordinary memory, once; View builds nothing afterwards.
  // UI thread, while background tasks may still run.
  void Close();
  bool Closed() const { return closed.load(); }

  // Draws a cover preview: the canvas surface only.
  bool Preview = false;

  // ---- package-private: the parts of the view and their state ----

  // Housekeeping of every build pass (app.cpp).
  void sync(vexo::ui::Context& c);
  void measure(vexo::ui::Context& c);
  void measureBlock(vexo::ui::Context& c, doc::Node& n, const vexo::ui::Handle& h, double zoom);
  void pruneBlockHandles();
  void themes(vexo::ui::Context& c);

  // Tools.
  void draw(tool t);
  void stopDrawing();
  bool drawing() const { return currentTool == toolPen || currentTool == toolEraser; }

  // Open PDF documents (lifecycle.cpp). trackPDF registers a document the PDF worker opened:
  // false, with the document closed, once the App is closed. releasePDF closes a document and
  // forgets it.
  bool trackPDF(const std::shared_ptr<pdfDocument>& d);
  void releasePDF(const std::shared_ptr<pdfDocument>& d);

  // The canvas surface (canvas.cpp).
  void canvas(vexo::ui::Context& c);
  void paintCanvas(vexo::ui::Painter& p, vexo::ui::Rect r);
  void grid(vexo::ui::Painter& p, const vexo::ui::Theme& t);
  void paintOver(vexo::ui::Painter& p, vexo::ui::Rect r);
  // The distance of grid dots in canvas units at zoom z: 24, doubled until the dots lie at
  // least 20 screen units apart.
  static double gridSpacing(double z);
  void paintMarquee(vexo::ui::Painter& p, vexo::ui::Rect r);
  void blocks(vexo::ui::Context& c);
  // The strip with the window's title.
  void titleStrip(vexo::ui::Context& c);

  // Stand-ins of the subsystems still to come (standin.cpp): no PDF canvas, full view or
  // other overlay is ever open.
  bool pdfCanvasActive() const;
  bool pdfReadingView() const;
  bool fullView(vexo::ui::Context& c);

  std::atomic<bool> closed{false};
  std::unique_ptr<editor::Editor> ed;
  std::weak_ptr<Host> host;
  bool blockHover = false;
  vexo::ui::Handle handle;  // the canvas surface
  // The element of each card built in a recent frame.
  std::unordered_map<doc::ID, vexo::ui::Handle> handles;
  vexo::ui::Handle root;
  themeFrame frame;
  bool placed = false;
  vexo::ui::Services services;
  tool currentTool = toolSelect;
  bool inkMenu = false;
  dragState drag;
  // The zoom the cards were laid out at in the previous frame; 0 before the first.
  double laidAt = 0;

  // Open PDF documents; resourcesMu guards resources alone.
  struct pdfState {
    std::mutex resourcesMu;
    std::unique_ptr<std::set<std::shared_ptr<pdfDocument>>> resources;
  } pdf;
};

// A new App over the canvas (an empty one when none), reporting its changes to the host.
std::shared_ptr<App> New(std::weak_ptr<Host> host, std::shared_ptr<doc::Canvas> canvas);

}  // namespace plenith::app
