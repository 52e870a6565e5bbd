// The canvas view-controller of one document window: App holds the window's Editor over the
// canvas, the window's Host and the state of the canvas features; its View is the window's
// view function, run for every build pass of every frame.
//
// Index: the host interfaces · the gesture and zoom records · App (making, the view and its
// housekeeping, lifecycle, the canvas surface, hit testing, gestures, ink, zoom, commands,
// keys). The view is in app.cpp, closing in lifecycle.cpp, the surface in canvas.cpp, hit
// testing and the cursor in hit.cpp, the pointer gestures in input.cpp, the pen's strokes and
// ink cards in ink.cpp with the "Ink tools" panel in inkpanel.cpp, wheel and pinch with the
// fit insets in zoom.cpp, the card commands in commands.cpp, the keyboard map in
// shortcuts.cpp, frames in frame.cpp and framefull.cpp, connections in connections.cpp,
// connection_input.cpp and connection_ui.cpp, the search in search.cpp, the PDFs of the
// window (pdfstate.h) with their worker in pdfworker.cpp, page images in pdfpaint.cpp, PDF
// cards in pdfcards.cpp and reading one in reading.cpp, and what other subsystems will bring
// in standin.cpp.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal/app/immersive.h"
#include "internal/app/maps.h"
#include "internal/app/pdfstate.h"
#include "internal/pdfview/excerpts.h"
#include "internal/cards/blocks.h"
#include "internal/cards/connections.h"
#include "internal/cards/formula.h"
#include "internal/cards/mdformat.h"
#include "internal/cards/mdpictures.h"
#include "internal/cards/mdpreview.h"
#include "internal/cards/search.h"
#include "internal/chrome/palette.h"
#include "internal/doc/canvas.h"
#include "internal/editor/editor.h"
#include "internal/ink/cache.h"
#include "internal/ink/capture.h"
#include "internal/ink/live.h"
#include "internal/ink/paint.h"
#include "internal/ink/straight.h"
#include "internal/ink/tray.h"
#include "internal/ink/well.h"
#include "internal/notebook/notebook.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/input.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/markdown/view.h"
#include "vexo/ui/scroll.h"

namespace vexo::window {
class Window;
}
namespace vexo::ui {
class Menu;
class Painter;
class TextLayout;
}
namespace plenith::chrome {
struct FullBar;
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

// The window commands a document window offers the command palette.
class canvasCommandHost {
 public:
  virtual ~canvasCommandHost() = default;
  virtual void NewCanvas() = 0;
  virtual void ShowLibrary() = 0;
  virtual void ShowSettings() = 0;
};

// What a window host offers of the system's shell: a file opened with its default application
// and a web or mail address with the browser or mail program (http, https and mailto only).
// Any task.
class shellHost {
 public:
  virtual ~shellHost() = default;
  virtual vexo::base::Result<> OpenPath(const std::string& path) = 0;
  virtual vexo::base::Result<> OpenExternal(const std::string& url) = 0;
};

// What a window host offers for the annotated PDF export: asks the user for a target file
// (named after name), has write write it there and reports a returned error; write may run on
// any task and reads only what it captured.
class pdfExportHost {
 public:
  virtual ~pdfExportHost() = default;
  virtual void ExportAnnotatedPDF(
      const std::string& name,
      std::function<vexo::base::Result<>(
          const std::function<vexo::base::Result<>(std::string_view)>& sink)>
          write) = 0;
};

// The page a page-number field's text asks for among count pages: the number less one,
// within the pages; none for a text that is not a whole decimal number.
std::optional<int64_t> pageTarget(std::string_view text, int64_t count);
// The file name a PDF asset opens outside under: the last element of its name, cleaned by
// the library's naming rules, without its extension and then ".pdf"; "Document.pdf" when
// nothing of it is left.
std::string pdfOutsideName(std::string_view assetName);
// Removes the folders of PDFs opened outside that are older than a day.
void removeOldPDFFolders(const std::string& tempDir,
                         std::chrono::sys_time<std::chrono::nanoseconds> now);

// The active canvas tool.
using tool = int;
inline constexpr tool toolSelect = 0, toolHand = 1, toolPen = 2, toolEraser = 3, toolFrame = 4,
                      toolConnect = 5;

// The current pointer gesture's kind.
using dragKind = uint8_t;
inline constexpr dragKind dragNone = 0, dragPan = 1, dragMove = 2, dragResize = 3,
                          dragMarquee = 4, dragInk = 5, dragErase = 6, dragFrameDraft = 7;

// The current pointer gesture, replaced whole when one starts.
struct dragState {
  dragKind kind = dragNone;
  doc::ID node;                 // the card pressed (move) or resized (resize)
  editor::Handle handle = 0;    // the resize handle
  editor::Box box;              // the card's box when the resize began, canvas units
  editor::Vec from, cur, prev;  // screen: the press (for a pan the last point applied), the
                                // pointer, the pointer before the latest move
  editor::Vec grab;             // the canvas point under the press (move)
  std::unordered_map<doc::ID, editor::Vec> orig;  // stored positions of the moved cards
  // The same cards resolved once at the press, so that a move costs the moved cards and not
  // a search of the document for each; a card the document no longer holds has expired.
  std::vector<std::pair<std::weak_ptr<doc::Node>, editor::Vec>> moved;
  std::vector<float> ink;       // the stroke being drawn: x, y pairs in canvas units
  ink::inkHold hold;            // the stroke's hold-to-straighten state
  doc::ID frame;                // the frame that held the pressed card when the move began
};

// A zoom burst on the main canvas: shown in steps of 1/48 octave, settled on the exact target
// 90 ms after its latest event. All zero while none runs.
struct canvasZoomGesture {
  doc::Camera target;  // the exact camera the burst heads for
  doc::Camera shown;   // the camera last applied
  std::weak_ptr<doc::Canvas> document;  // the document it belongs to; none: no burst
  vexo::base::Clock::Time until{};
};

// How long a zoom burst waits for its next event before it settles.
inline constexpr std::chrono::milliseconds kZoomSettle{90};

// The note colours in cycle order; the first is the colour of a new sticky note by default.
inline constexpr std::array<std::string_view, 5> noteColors = {"yellow", "blue", "green",
                                                               "pink", "grey"};

// A screen rectangle spanned by two corners.
vexo::ui::Rect rectOf(double x1, double y1, double x2, double y2);
// A thickness of a bar lying horizontally: its height when positive and at most its width,
// else 40.
double horizontalToolHeight(double w, double h);
// The fill of a sticky note by its colour text.
vexo::ui::Color stickyColor(std::string_view color);
// Whether new cards of the kind may be made: code, diagram and formula cards follow the
// preferences' card switches, every other kind always.
bool blockCreationEnabled(const doc::Kind& kind);
// The label of a code language: "Plain" for none, else its name.
std::string langLabel(const std::string& lang);

// The theme values the cards are drawn with, rebuilt when the zoom or the darkness changes.
using themeFrame = cards::themeFrame;

// The frame-rate badge's count: frames sampled while the badge paints.
struct fpsCounter {
  vexo::base::Clock::Time start{};  // the current measuring window began
  vexo::base::Clock::Time last{};   // the latest sampled frame; zero before the first
  int64_t frames = 0;               // since start
  double value = 0;                 // frames per second; 0 until measured
  std::string label;                // the text of the cached layout
  std::shared_ptr<const vexo::ui::TextLayout> text;
  // Counts one frame at t; a pause over 2 s or a time going back starts again.
  void sample(vexo::base::Clock::Time t);
  // "— FPS" until a rate is known, else the rate as a whole number.
  std::string labelText() const;
};
// What drew the window's last frame, from its frame path: "GPU", "WARP" (the GPU renderer in
// software), "CPU" (the software renderer), or nothing when the host does not say.
std::string_view rendererLabel(std::string_view framePath);

// The places of one frame's title-bar controls, in screen units.
struct titleLayout {
  float H = 0, T = 0, R = 0;  // the title-bar area: height, top, width kept at the right
  float s = 0;                // the side of the square controls
  float library = 0, settings = 0, frames = 0;  // their left edges
  float reserve = 0;          // the left reserve: where the controls at the left end
  float P = 0;                // the side padding of the centred title
  float search = 0;           // the width the search field takes
  float y = 0;                // the top of the control row
};

// The frames' view state: the title being edited, each frame's title handle and its last
// laid-out width, the drop target of a move, and the expand buttons drawn this frame.
struct frameState {
  std::string draft;
  std::unordered_map<doc::ID, vexo::ui::Handle> titles;
  std::unordered_map<doc::ID, float> widths;
  doc::ID target;
  std::unordered_map<doc::ID, vexo::ui::Handle> expand;
  std::vector<doc::ID> shown;
};

// A frame open full screen; id empty when none.
struct frameFullState {
  doc::ID id;
  doc::Camera cam;      // restored at closing
  bool placed = false;  // fitted once
  double minZoom = 0;   // the zoom of the last fit; the floor while open
  std::unordered_set<doc::ID> members;
  std::unordered_set<doc::ID> known;  // every card of the space at opening
};

// What a reader opened from a frame view or from another reader's PDF canvas restores.
// Parents chain: pdf carries its own parent.
struct pdfFullParent {
  pdfFullState pdf;      // the reader open at the time, or empty
  frameFullState frame;  // the frame view open at the time, or empty
  doc::Camera camera;    // of the editor's space at the time
  pdfTool tool = pdfToolSelect;
  bool toolsHidden = false;
};

// The pen panels' edge: the preference when it is "left", "right" or "bottom", else "top";
// at the left or right they are columns.
std::string penToolbarPosition(const prefs::Preferences& p);
bool verticalPenTools(const prefs::Preferences& p);
// A separator between groups of tray controls, across the panel.
void penDivider(vexo::ui::Context& c, const vexo::ui::Theme& t, bool vertical);

// A full view growing out of its card: the card whose view is open or opening (empty when
// none), the card's screen rectangle then (all zero when it was not in the current space or a
// frame was open full screen), whether the opening pose was applied, and when id last changed.
struct zoomIn {
  doc::ID id;
  vexo::ui::Rect from;
  bool built = false;
  vexo::base::Clock::Time at{};
};
// How long the canvas stays drawn behind an opening full view.
inline constexpr std::chrono::milliseconds kZoomBackdrop{450};
// The modifier of the canvas's shortcuts: Ctrl on Windows.
inline constexpr vexo::platform::Modifiers kPrimary = vexo::platform::ModCtrl;
// The spring a full view opens with; tools/spring-oracle samples the same one.
inline constexpr vexo::ui::SpringOptions kZoomSpring{.Duration = std::chrono::milliseconds(420),
                                                     .Bounce = 0.06};
// The pose a full view opens from: centred on the card's rectangle, scaled to it (at least
// 0.05) and mostly faded; the rest pose when the card or the view has no width.
vexo::ui::Pose zoomPose(vexo::ui::Rect from, double vw, double vh);

// The zoom label of the toolbar: the zoom in whole percent, halves away from zero; a zoom of 0
// or less counts as 1.
int64_t zoomPercent(double z);

// The card format of the clipboard.
inline constexpr std::string_view ClipFormat = "application/x-plenith-blocks+json";

// The paste run: the card-format bytes of the latest paste and how many times in a row they
// were pasted.
struct pasteRun {
  std::string data;
  int64_t count = 0;
};

// ---- App ----

// Owned by a shared pointer (New) whenever it has a host: its PDF worker keeps it alive.
class App : public std::enable_shared_from_this<App> {
 public:
  App(std::weak_ptr<Host> host, std::shared_ptr<doc::Canvas> canvas);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  editor::Editor& Editor() { return *ed; }
  // The window's view function.
  void View(vexo::ui::Context& c);
  // Opens the window's command palette.
  void OpenCommandPalette() { palette.show(); }
  // Opens the document's primary card in its full view unless it is open (primary.cpp): a
  // Markdown text for reading, or for writing when it is blank. PDF and notebook documents open
  // as plain canvases until their full views come.
  void OpenPrimary();
  // Puts the full PDF view of the PDF's own canvas from organising into reading.
  void openPrimaryPDFReading();
  // Closes every full view and stops reading.
  void closeFullViews();
  // Releases what the App holds outside ordinary memory, once; View builds nothing afterwards.
  // UI thread, while background tasks may still run.
  void Close();
  // Writes what reading has not written yet; the window calls it as it closes, before Close.
  void SaveReadingState();
  bool Closed() const { return closed.load(); }

  // Draws a cover preview: the canvas surface only.
  bool Preview = false;
  // The excerpt features; off in every window of the product.
  bool pdfExcerpts = false;
  pdfview::excerptState excerpts;
  // The preferences a cover render reads, taken on the UI thread when it started; null: the
  // live record (UI thread only).
  std::shared_ptr<const prefs::Preferences> fixedPrefs;
  const prefs::Preferences& preferences() const {
    return fixedPrefs ? *fixedPrefs : prefs::Current();
  }
  // Animations are switched off.
  bool Still = false;
  // A development run (the toolkit's IsDev): the canvas shows its frame rate.
  bool Dev = false;
  // The title bar's Library and Settings buttons: each is shown while its function is set.
  std::function<void()> OnLibrary, OnSettings;

  // ---- package-private: the parts of the view and their state ----

  // Housekeeping of every build pass (app.cpp).
  void sync(vexo::ui::Context& c);
  void measure(vexo::ui::Context& c);
  void measureBlock(vexo::ui::Context& c, doc::Node& n, const vexo::ui::Handle& h, double zoom);
  void pruneBlockHandles();
  void themes(vexo::ui::Context& c);

  // Cards by kind (cards.cpp): fitting a card's stored height to its content; the text bar
  // of a label and its style changes (textbar.cpp).
  void fitCardHeight(const doc::ID& id);
  void textBar(vexo::ui::Context& c);
  void styleText(const doc::ID& id, const std::function<void(doc::Node&)>& change);

  // Tools.
  void draw(tool t);
  void stopDrawing();
  bool drawing() const { return currentTool == toolPen || currentTool == toolEraser; }

  // Open PDF documents (lifecycle.cpp). trackPDF registers a document the PDF worker opened:
  // false, with the document closed, once the App is closed. releasePDF forgets a document
  // and has it closed off the UI thread.
  bool trackPDF(const std::shared_ptr<vexo::pdf::Document>& d);
  void releasePDF(const std::shared_ptr<vexo::pdf::Document>& d);
  // Closes documents on the worker when one runs, else on a short task of their own (inline
  // without a host): a close waits for a running render.
  void closeOff(std::vector<std::shared_ptr<vexo::pdf::Document>> docs,
                std::function<void()> after = {});

  // The PDF worker (pdfworker.cpp). pdfRun queues a job (or, without a host, runs it and its
  // result at once); prunePDF drops render jobs nobody asked for in the last 2 frames; want
  // keeps a queued render wanted in this frame.
  void pdfRun(pdfJob job);
  void pdfThread(std::shared_ptr<pdfQueue> q);
  void prunePDF();
  void want(const pageKey& key);
  // The asset's record, made (and its opening queued) on first use.
  std::shared_ptr<pdfDoc> pdfOf(const doc::ID& asset);
  // Whether docs still holds this very record under the asset (results check it).
  bool holds(const doc::ID& asset, const std::shared_ptr<pdfDoc>& d) const;
  // Queues the loading of one page's text and links.
  void readPage(const doc::ID& asset, const std::shared_ptr<pdfDoc>& d, int64_t page);
  // The text (none while loading) and links of the node's shown page, loading it when absent.
  struct pageText {
    std::shared_ptr<const vexo::pdf::Text> text;
    std::span<const vexo::pdf::Link> links;
  };
  pageText textOf(const doc::Node& n);
  // Whether a search now in effect covers the PDF.
  bool searchesPDF(const doc::ID& asset);
  // The per-frame housekeeping, at the start of every view build.
  void syncPDFs();
  // The PDF node of that ID in any space, else the excerpt reader's node; null for none.
  doc::Node* pdfNode(const doc::ID& id);

  // Page images (pdfpaint.cpp): the node's page painted into (x, y, w, h) from the cache, the
  // missing images asked for.
  void paintPDF(vexo::ui::Painter& p, const doc::Node& n, pdfDoc& d, float x, float y, float w,
                float h);
  void paintTiles(vexo::ui::Painter& p, const doc::Node& n, pdfDoc& d, int64_t width, float x,
                  float y, float w, float h, vexo::pdf::Size page);
  void renderPage(pdfDoc& d, const pageKey& key, vexo::pdf::Size page, vexo::base::IRect px);
  // The widest cached whole-page image of the page, stamped as drawn; null for none.
  const pageBitmap* nearestPage(const doc::ID& asset, int64_t page);
  void evictPages();

  // The full-screen reader (pdffull.cpp): the card's pages stacked in the PDF's own space,
  // its fitting, and its return to the view it was opened from.
  doc::Node* pdfFullNode();  // the reader's card, or null
  const pdfview::Sheets& pdfSheets(const doc::Node* n);
  int64_t pdfPageAt(const doc::Node* n, double x, double y);  // -1 off the pages
  int64_t pdfCurrent(const doc::Node* n);
  pdfview::ViewSize pdfViewSize() const;
  void openPDFFull(const doc::ID& id);
  void closePDFFull();
  void restorePDFParent(std::shared_ptr<const pdfFullParent> parent);
  void leaveFull();
  void showPDFPage(int64_t page);
  std::pair<vexo::ui::Scrollbar, vexo::ui::Scrollbar> pdfScrollbars();
  int pdfScrollbarAt(double x, double y);
  bool pdfScrollbarInput(const vexo::ui::InputEvent& e);
  void pdfFullView(vexo::ui::Context& c);
  std::string fullBackDestination() const;  // "Frame", "PDF" or "Canvas"
  // A full-screen bar's back button: close goes back where the view came from; the primary
  // card of a document (when mayBePrimary) goes back to the library instead.
  void fullBarBack(chrome::FullBar& bar, std::function<void()> close, bool mayBePrimary = true);
  void syncPDFCanvasCamera();
  void pdfCanvasViewpoint(bool organizing);
  void pdfCanvasBar(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void pdfScrollbarView(vexo::ui::Context& c);
  void paintPDFCanvas(vexo::ui::Painter& p, vexo::ui::Rect r);
  // The reader's pointer, wheel and pinch input at a window point (pdfInput takes the canvas
  // element's events).
  bool pdfFullInput(double x, double y, const vexo::ui::InputEvent& e);
  // Places an unplaced reader camera and keeps a fit across resizes; false without pages.
  bool placePDFFull(const doc::Node& n);

  // Reading a PDF card (reading.cpp): one card's page takes the pointer, its text is selected
  // and copied, its links followed. Points are view points; page points are in points of the
  // shown page.
  bool reading() const;         // a PDF card is read
  bool readingPressed() const;  // a reading gesture runs
  bool pdfReadingView() const;  // the PDF canvas shows its reading view
  void startReading(const doc::ID& id);
  void stopReading();
  doc::Node* readingNode();
  // The page point under a view point; none without the asset's page sizes.
  std::optional<vexo::base::PointD> pagePoint(const doc::Node& n, double x, double y);
  bool overReading(const doc::Node& n, double x, double y);  // edges included
  // A press on the read page: false, with reading stopped, for one elsewhere.
  bool readingDown(int64_t clicks, double x, double y);
  void readingMove(double x, double y);
  void readingUp(double x, double y);
  // Copies the selected text: false for an empty selection or a page still loading, so the
  // key may go elsewhere.
  bool copyReading();
  bool readingTextSelected() const;  // the reading selection's two ends differ
  void selectAllReading();
  // The cursor over the read page, and whether the point is over it.
  std::pair<vexo::platform::Cursor, bool> readingCursor(double x, double y);
  // Turns the read card, or the one selected PDF or notebook card; false without one.
  bool turnPage(int by);
  // The page-number field being typed into, if any.
  pageField* typingPage(vexo::ui::Context& c);
  // The reading selection and the shown search hit over a painted page.
  void paintSelection(vexo::ui::Painter& p, const doc::Node& n, const pdfDoc& d,
                      vexo::ui::Rect r, vexo::pdf::Size page);

  // Marks on PDF pages (marks.cpp): highlights of the reading selection, pen strokes and the
  // eraser on the read page, and the painting of a page's marks. Screen points are view
  // points; every change is one undo step.
  std::string markColor(const doc::MarkKind& kind) const;
  double penWidth() const;
  bool highlightSelection();
  // Page points per screen pixel on the node's current page; 1 without a page size.
  double pagePerScreen(const doc::Node& n);
  void penDown(const doc::Node& n, double x, double y);
  void penMove(const doc::Node& n, double x, double y);
  void penUp(const doc::Node& n, double x, double y);
  void eraseMarks(const doc::Node& n, double x0, double y0, double x1, double y1);
  // The marks of the node's page drawn at (x, y, w, h); pageW sets the scale.
  void paintMarks(vexo::ui::Painter& p, const doc::Node& n, float x, float y, float w, float h,
                  double pageW, double pageH);
  void paintPDFMark(vexo::ui::Painter& p, const doc::Mark& m, const vexo::ui::Theme& t,
                    const ink::inkBounds& visible, float originX, float originY, float scale);

  // The PDF tools panel and the reader bar's PDF buttons (pdfpanel.cpp).
  bool pdfPanelVisible() const;
  void pdfPanel(vexo::ui::Context& c);
  void pdfTools(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void putAwayPDFTool();
  void takePDFPen();
  void setPDFTools(bool on);
  void pdfToolsButton(vexo::ui::Context& c, const vexo::ui::Theme& t);
  // The reader's PDF buttons; views, given by the PDF canvas's bar, builds its view buttons.
  void pdfBarButtons(vexo::ui::Context& c, const vexo::ui::Theme& t, vexo::ui::FuncRef views = nullptr);

  // Excerpt state (excerpt.cpp): the region capture's reset and start, and turning the read
  // card's page without an undo step.
  void cancelExcerptRegion();
  void selectExcerptRegion();
  void showReadingPage(const doc::ID& id, int64_t page);

  // Text excerpts (excerpt.cpp). selectedPassage gives the node read and the passage's source
  // (colour unset) once a selecting gesture has ended, else nothing; extractPassage makes a
  // quotation card of it; addExcerpt places a new excerpt card (with the picture of an image
  // excerpt, or none) in the PDF canvas shown, else beside its source card in this view, in
  // one undo step. Each returns the new card's ID, empty for none.
  struct selectedSource {
    doc::Node* node = nullptr;
    std::optional<doc::PDFSource> source;
  };
  selectedSource selectedPassage();
  doc::ID extractPassage();
  doc::ID addExcerpt(const doc::ID& from, std::shared_ptr<doc::Node> card,
                     std::shared_ptr<const doc::Asset> picture);
  doc::ID addInlineExcerpt(const doc::ID& from, std::shared_ptr<doc::Node> card,
                           std::shared_ptr<const doc::Asset> picture);

  // The excerpt index (excerpt_index.cpp): rebuilt only when the set of excerpt cards, a
  // source record or a card's text changed; the page painter's excerpt layer; the hit tests
  // and following of excerpts under a page point; showing an excerpt card.
  void syncExcerptIndex();
  const std::vector<std::shared_ptr<const doc::Node>>& excerptsOn(const doc::Node& pdfCard);
  std::vector<doc::ID> excerptsAt(const doc::Node& pdfCard, double px, double py);
  bool hasExcerptAt(const doc::Node& pdfCard, double px, double py);
  bool followExcerptAt(const doc::Node& pdfCard, double px, double py, double sx, double sy);
  bool canViewExcerpt(const doc::Node* card);
  void viewExcerpt(const doc::ID& id);
  void paintExcerpt(vexo::ui::Painter& p, const doc::Node& pdfCard, float x, float y, float w,
                    float h);
  void paintSavedExcerpts(vexo::ui::Painter& p, const doc::Node& pdfCard, float x, float y,
                          float w, float h);
  bool primaryPDFOpen() const;

  // The excerpt sidebar's state (excerpt_sidebar.cpp): opening it, its width over the reader,
  // the filtered rows of a PDF (cached on the index version and the filter), the selected
  // excerpt whose colour and tags its foot edits, and locating an excerpt's passage.
  void toggleExcerptSidebar();
  double excerptSidebarWidth() const;
  double pdfViewWidth() const;
  const std::vector<std::shared_ptr<const doc::Node>>& filteredExcerpts(const doc::ID& asset);
  void selectSidebarExcerpt(const doc::ID& id);
  void changeExcerptMetadata(const doc::ID& id, const std::string& color,
                             const doc::List<std::string>& tags);
  void saveExcerptTags();
  void locateExcerpt(const doc::ID& id);

  // Excerpt sources (excerpt_source.cpp): opening an excerpt's page in the reader, the jump
  // to its passage once the reader is placed, the flash, the card footers and the menu items.
  void openExcerptSource(const doc::ID& id);
  void jumpToExcerpt(std::span<const vexo::base::RectD> boxes);
  void sourceFooter(vexo::ui::Context& c, const doc::Node& card, bool full);
  bool overExcerptSource(vexo::ui::Context& c, double x, double y);
  void excerptMenu(vexo::ui::Context& c, vexo::ui::Menu& m);
  // The toast of a new excerpt and the floating "Extract to Canvas" button; every frame.
  void excerptUI(vexo::ui::Context& c);
  void extractButton(vexo::ui::Context& c);

  // The excerpt panels and keys (excerpt_ui.cpp).
  void excerptChoicesUI(vexo::ui::Context& c);

  // Image-region excerpts (excerpt_region.cpp): the capture tool's gestures on the page read,
  // the render of the region as a worker job guarded by the capture's token, its painting and
  // its bar.
  void regionDown(const doc::Node& n, double x, double y);
  void regionMove(const doc::Node& n, double x, double y);
  void regionUp(const doc::Node& n, double x, double y);
  bool extractImageRegion();
  void paintExcerptRegion(vexo::ui::Painter& p, const doc::Node& n, float x, float y, float w,
                          float h);
  void excerptRegionUI(vexo::ui::Context& c);
  void excerptSidebarUI(vexo::ui::Context& c, const doc::Node& read);
  void excerptSidebarRow(vexo::ui::Context& c, const doc::Node& card, bool showPage);
  void excerptMetadataUI(vexo::ui::Context& c);
  bool excerptKeys(vexo::ui::Context& c);

  // PDF cards (pdfcards.cpp): the body, the page bar and its field, and opening outside.
  void pdfBlock(vexo::ui::Context& c, const doc::Node& n);
  void pageBar(vexo::ui::Context& c, const vexo::ui::Theme& t, const doc::Node& n,
               int64_t count);
  void pageStep(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& key,
                std::string_view icon, const std::string& label, bool enabled,
                std::function<void()> action);
  void pageNumber(vexo::ui::Context& c, const vexo::ui::Theme& t, pageField& f,
                  const std::string& key, int64_t page, int64_t count,
                  const std::function<void(int64_t)>& set, float height);
  void openPDFOutside(const doc::ID& id);
  std::unordered_map<doc::ID, pageField> pageFields;
  // The annotated PDF of the asset, with the canvas's marks of it as they are now, through the
  // host (pdfexport.cpp); nothing for an asset the canvas does not have.
  void exportAnnotatedPDF(pdfExportHost& h, const doc::ID& asset);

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
  // Formulas at the current space's zoom (formula.cpp).
  void formula(vexo::ui::Context& c, std::string_view src, float size, double maxWidth);
  void formulaIn(vexo::ui::Context& c, const cards::MathRenderer& r, std::string_view src, float size,
                 double maxWidth);
  void bindMath(vexo::ui::markdown::Options& o, float size, double maxWidth, vexo::ui::Color colour);
  // The Markdown view options under key for a card's text drawn with theme th, width in screen
  // units; the same record for the same key on every call.
  vexo::ui::markdown::Options* mdOptions(vexo::ui::Context& c, const std::string& key,
                                         const doc::Node& n, const vexo::ui::markdown::Theme& th,
                                         double width);
  // Keeps the pictures a Markdown text links to ready for its view.
  void prepareImages(vexo::ui::Context& c, std::string_view text);
  // The full-screen Markdown and diagram view (textfull.cpp).
  bool openTextFull(const doc::ID& id, const doc::Kind& kind);
  void closeTextFull();
  void syncTextFull(const doc::Node& n);
  std::shared_ptr<vexo::ui::markdown::Theme> mdFullTheme(vexo::ui::Context& c);
  void textFullView(vexo::ui::Context& c);
  vexo::ui::Element mdPage(vexo::ui::Context& c, const std::string& key, vexo::ui::ScrollState& st,
                           const std::function<void(float)>& content, float top);
  void syncLiveScroll();
  void mdRead(vexo::ui::Context& c, const doc::Node& n, const vexo::ui::markdown::Theme& th,
              float width);
  void textFullSource(vexo::ui::Context& c, const doc::Node& n, const vexo::ui::markdown::Theme& th);
  void textFullBarButtons(vexo::ui::Context& c, bool diagram, bool live, float barH);
  // The formatting toolbar, keys and pictures of the full view.
  void mdToolbar(vexo::ui::Context& c, float top, bool hidden);
  void applyMarkdown(const std::function<cards::mdEdit(std::string_view, int64_t, int64_t)>& cmd);
  bool textFullKeys(vexo::ui::Context& c);
  bool pasteMarkdownPicture(vexo::ui::Context& c);
  void insertMarkdownPictures(const std::vector<doc::Asset>& assets);
  // Immersive writing (immersive.cpp): whether the view's controls hide this frame, the
  // window's caption buttons to match, and the pointer in the window's client area.
  bool markdownControlsHidden(vexo::ui::Context& c, vexo::ui::Element root, bool diagram,
                              float top);
  void hideMarkdownWindowButtons(bool hide);
  markdownPointer nativeMarkdownPointer();
  // The zoom-in opening of full views (opening.cpp).
  doc::ID zoomTarget();
  void zoomOpening(vexo::ui::Context& c);
  void zoomBehind(vexo::ui::Context& c);
  void zoomed(vexo::ui::Context& c, vexo::ui::FuncRef children);
  bool fullHolds();

  // The frame-rate badge (fps.cpp).
  void fpsIndicator(vexo::ui::Context& c);

  // The canvas toolbar (toolbar.cpp) and the title bar (titlebar.cpp).
  void toolbar(vexo::ui::Context& c);
  void toolbarButtons(vexo::ui::Context& c, const vexo::ui::Theme& t, bool vertical);
  vexo::ui::Element barButton(vexo::ui::Context& c, const vexo::ui::Theme& t,
                              const vexo::ui::ElementKey& key, std::string_view icon,
                              const std::string& label, bool active,
                              const std::function<void()>& action);
  void titleBar(vexo::ui::Context& c);
  std::string title();
  titleLayout titleGeometry(vexo::ui::Context& c);
  void backButton(vexo::ui::Context& c, const vexo::ui::Theme& t,
                  const vexo::ui::ElementKey& key, const std::string& label,
                  const std::string& tooltip, const std::function<void()>& action, float s);
  void framesButton(vexo::ui::Context& c, float s);
  void searchField(vexo::ui::Context& c, float s);

  // Hit testing and the cursor (hit.cpp). Points are screen coordinates.
  vexo::platform::Cursor cursor(double x, double y);
  // The topmost card at a point; empty when none.
  doc::ID topmost(double x, double y);
  struct resizeHit {
    doc::ID id;
    editor::Handle handle = 0;
    bool found = false;
  };
  // The resize handle of the one selected card at a point.
  resizeHit resizeTarget(double x, double y);
  bool overEditing(double x, double y);
  // The stored positions of the selected cards and the members of selected frames.
  std::unordered_map<doc::ID, editor::Vec> origins();
  // A canvas box on the screen under the current camera.
  vexo::ui::Rect screenRect(double x, double y, double w, double h) const;
  editor::Vec screenHandle(editor::Handle h, const editor::Box& b) const;
  // The canvas box spanned by a gesture's press and current point.
  editor::Box marqueeBox(const dragState& d) const;
  // A frame's title tab on the screen, and whether a point hits the frame: its tab, or within
  // 6 units of its border.
  vexo::ui::Rect titleRect(const doc::Node& frame);
  bool frameHit(const doc::Node& frame, double x, double y);

  // Pointer gestures (input.cpp). Each answers whether it handled the event.
  bool input(vexo::ui::Context& c, const vexo::ui::InputEvent& e);
  bool pointerDown(vexo::ui::Context& c, double x, double y, const vexo::ui::InputEvent& e);
  bool pointerMove(double x, double y);
  // A right press selects the card under it alone unless it is selected, and clears the
  // selection on empty canvas.
  void secondaryPress(double x, double y);
  bool pointerUp();
  // Ends the running gesture before anything else touches the history or starts a gesture:
  // its transaction is committed, so that what it changed is one step and reaches the window
  // (a transaction that changed nothing leaves none).
  void endGesture();
  // Starts moving the selection, pressed on card id at screen point p.
  void startMove(const doc::ID& id, editor::Vec p);
  bool select() const { return currentTool == toolSelect; }

  // Ink (ink.cpp): the capture of the stroke being drawn, its card, its painting while drawn,
  // and the hit test of ink cards; the "Ink tools" panel (inkpanel.cpp).
  void beginInk(std::vector<float>& pts, double z);
  void captureInk(std::vector<float>& pts, double z);
  std::pair<doc::PenKind, std::optional<std::vector<float>>> capturedInk(
      std::span<const float> pts);
  double inkPointStep(double z) const;
  // Stores a finished stroke as a new ink card: one undo step, one report to the window.
  void drawInk(std::span<const float> pts, const doc::PenKind& pen,
               std::optional<std::vector<float>> pressure);
  std::string inkColorName() const;
  double inkWidthNow() const;
  // Whether a point lies near an ink card's stroke, tolerance in screen units.
  bool nearInk(const doc::Node& n, vexo::ui::Rect box, double x, double y, double tolerance);
  void pruneInkShapes();
  // The stroke being drawn, over the cards.
  void paintInk(vexo::ui::Painter& p, vexo::ui::Rect r);
  bool inkPanelVisible() const;
  void inkPanel(vexo::ui::Context& c);
  void inkTools(vexo::ui::Context& c, const vexo::ui::Theme& t);

  // Pen trays (inkpanel.cpp): the state of each tray by its ID, made on first use; the
  // preferences the trays change and how they are saved; where the trays stand.
  ink::penTrayState& penTrayState(const std::string& id);
  ink::penPrefs penPrefs();
  ink::penTrayPlace penTrayPlace(vexo::ui::Context& c);
  void visualPens(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& id,
                  bool vertical, bool active,
                  const std::function<vexo::ui::Color(std::string_view)>& colour,
                  const std::function<void(const doc::PenKind&)>& select, double width,
                  const std::function<void(double)>& change);
  void visualEraser(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& id,
                    std::string_view label, bool vertical, bool active,
                    const std::function<void()>& select);
  void inkColorWell(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& id,
                    bool vertical, bool paper);
  // Closes the popovers of hidden trays and all of them on Escape; whether any was open.
  bool penPopoverKeys(vexo::ui::Context& c);
  // The separator between tool buttons of bars and panels.
  static void divider(vexo::ui::Context& c, const vexo::ui::Theme& t);

  // Zoom, pan and fit insets (zoom.cpp).
  bool panZoom(double x, double y, const vexo::ui::InputEvent& e);
  void zoomCanvasAt(vexo::base::Clock::Time t, double x, double y, double factor);
  void finishCanvasZoom(vexo::ui::Context& c);
  void updateFitInsets(vexo::ui::Context& c);
  void reservePenTools(vexo::ui::Context& c, editor::Insets& in, const vexo::ui::Handle& h);
  // The top edge below which pen panels start, and their distance past a canvas toolbar
  // docked on their side.
  double penToolsTop(vexo::ui::Context& c);
  double penPanelOffset(vexo::ui::Context& c, double top);
  // Docks one pen panel (dock.cpp) below top, keeping right units free at the right edge; its
  // strip's label is bound to h when given. spacer keeps room for the colours the eraser hides.
  void penPanel(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& name,
                vexo::ui::Handle* h, bool spacer, vexo::ui::FuncRef children, double top,
                double right);
  // The tray of a pen panel: its 40-unit strip on the docked side and the scrolling controls.
  vexo::ui::Element penTray(vexo::ui::Context& c, const vexo::ui::Theme& t,
                            const std::string& name, vexo::ui::Handle* h, bool column,
                            vexo::ui::FuncRef children, float mw, float mh);

  // Card commands (commands.cpp).
  void add(const doc::Kind& kind, double x, double y);
  void addText(double x, double y);
  void NewBlock(const doc::Kind& kind);
  void edit(const doc::ID& id);
  void EditSelection();
  void stopEditing();
  void StopEditing() { stopEditing(); }
  void Delete();
  void Duplicate();
  void Raise();
  void Lower();
  void Forward();
  void Backward();
  void Undo();
  void Redo();
  void ZoomIn();
  void ZoomOut();
  void ResetZoom();
  void ZoomToFit();
  void ConnectCards();
  void setColor(const std::string& color);
  void cycleColor();
  void setLang(const std::string& lang);
  bool langIs(const std::string& lang);
  doc::Node* onePDF();
  // The canvas point at the centre of the view.
  editor::Vec viewCentre() const;

  void FrameSelection();

  // The context menu of the canvas (menu.cpp).
  void contextMenu(vexo::ui::Context& c, vexo::ui::Menu& m);
  bool hasKind(const doc::Kind& kind);

  // The command palette's lists (palette.cpp).
  std::vector<chrome::paletteCommand> paletteCommands();
  std::vector<chrome::paletteCommand> notebookPaletteCommands();
  std::vector<chrome::paletteCommand> pdfPaletteCommands();

  // The keyboard map (shortcuts.cpp), once per build pass: the modes first, then the table
  // of a PDF being read or the canvas's.
  void shortcuts(vexo::ui::Context& c);
  void readingKeys(vexo::ui::Context& c);
  void canvasKeys(vexo::ui::Context& c);
  void undo(bool redo);

  // Stand-ins of the subsystems still to come (standin.cpp): no PDF canvas, full view or
  // other overlay is ever open, and the modes those subsystems own never take an event or a
  // key. Each keeps its place in the routing order so that its owner only fills it in.
  bool pdfCanvasActive() const;
  bool fullView(vexo::ui::Context& c);
  bool pdfFullOpen() const;         // a PDF is open full screen
  bool frameFullOpen() const;       // a frame is open full screen
  bool frameFullMember(const doc::ID& id);
  bool frameFullContains(double x, double y);
  bool mdOpen() const;              // a Markdown or diagram full view
  bool mdEditing() const;
  bool notebookOpen() const;
  bool mapActive() const;           // a mind map is active
  bool mapTopicEditing() const;     // a mind-map topic's text is being edited
  bool topicPadOpen() const;
  bool topicPreviewOpen() const;
  bool topicResizing() const;
  bool topicDragging() const;
  bool connectionGesture() const;
  bool connectionLabelDrag() const;
  bool connectionLabelEditing() const;
  bool connectionSelected() const;  // a connection is selected
  bool pageOverviewOpen() const;
  bool searchFocused(vexo::ui::Context& c);
  bool primaryIsOpen() const;
  double fullTop(vexo::ui::Context& c);  // the height of a full view's header
  bool canvasToolbarVisible() const;
  bool pdfInput(vexo::ui::Context& c, const vexo::ui::InputEvent& e);  // pdfFullInput
  bool pdfCanvasInput(double x, double y, const vexo::ui::InputEvent& e);
  bool connectionInput(vexo::ui::Context& c, const vexo::ui::InputEvent& e);
  doc::ID connectionHit(double x, double y);
  bool overCardScroll(double x, double y);
  bool overCopy(vexo::ui::Context& c, double x, double y);
  bool frameFullInput(vexo::ui::Context& c, const vexo::ui::InputEvent& e);
  vexo::platform::Cursor pdfFullCursor(double x, double y);
  bool overControl(vexo::ui::Context& c, double x, double y);  // a page bar, expand, copy or excerpt source button
  std::pair<bool, bool> mapDown(int64_t clicks, vexo::platform::Modifiers mods, double x,
                                double y);  // taken, claimed
  bool mapTopicAt(const doc::Node& n, double x, double y);
  void mapDragMove(double x, double y);
  void mapDragUp();
  void resizeTopicImage(double x, double y);
  bool mapTouches(const doc::ID& id, const editor::Box& b);
  bool deleteMapTopic();
  bool inkDown(double x, double y);  // starts an ink gesture and its capture
  void recognizeHeldInk(vexo::base::Clock::Time t);
  // The hold timer of the pen gesture, once per frame before the canvas is built: fires the
  // hold or asks for a frame when it is due.
  void scheduleInkHold(vexo::ui::Context& c);
  // Escape while a held shape shows: the freehand stroke comes back, frozen.
  void restoreHeldInk();
  bool heldInkKeys(vexo::ui::Context& c);
  void inkMove(double x, double y);
  void inkUp(const dragState& d);  // creates the ink card from the gesture
  void saveTopicHandwriting();
  void focusEditor(vexo::ui::Context& c, const doc::Node& n);  // sticky editor, caption field
  void selectTopic(const doc::Node& map, double x, double y);  // right press on a mind map
  void clampFrameFullMoved();
  void imageOverTopic(double x, double y);  // the topic a moved picture would drop on
  void dropOnTopic();
  void endTopicResize();
  void eraseAt(double x1, double y1, double x2, double y2);
  // Sets the element's cursor from cursorFn (element coordinates; origin: the element's
  // top-left in the window); while erasing over the element, the box of the eraser circle in
  // the element's coordinates, else an empty box (erase.cpp).
  vexo::ui::Rect bindDrawingCursor(
      vexo::ui::Element el, vexo::ui::Point origin, bool erasing,
      const std::function<vexo::platform::Cursor(double, double)>& cursorFn);
  void finishFrame(const dragState& d);
  void addFrame(double x, double y);
  void addNotebook(double x, double y);
  void InsertPictureFromDialog();
  void InsertPDFFromDialog();
  void openMap(const doc::ID& id);
  void openDiagramFull(const doc::ID& id);
  void openNotebook(const doc::ID& id);
  void editTextFull();
  void fitFrameFull(double top);
  void setNotebookTool(int tool);
  void addSheetInView();
  void zoomNotebook(double factor);
  void fitNotebook();
  // Notebook cards and the notebook view (notebook.cpp).
  cards::sheetCaches sheetInk();
  void notebookBlock(vexo::ui::Context& c, const doc::Node& n);
  doc::ID OpenNotebook() const;
  void closeNotebook();
  void endTitle();
  doc::Node* notebookNode();  // the open notebook in the current space
  void addSheet(int64_t after);
  void showSheet(int64_t index);
  void notebookView(vexo::ui::Context& c);
  void addPageRow(vexo::ui::Context& c, const vexo::ui::Theme& t, const doc::Node& n);
  void notebookBar(vexo::ui::Context& c, const vexo::ui::Theme& t, const doc::Node& n,
                   int64_t count);
  void notebookPanel(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void setNotebookToolsHidden(bool hidden);
  void notebookTitleField(vexo::ui::Context& c, const vexo::ui::Theme& t, const doc::Node& n,
                          float size);
  void notebookMenu(vexo::ui::Context& c, vexo::ui::Menu& m);
  void notebookSettings(vexo::ui::Context& c, const vexo::ui::Theme& t, const doc::Node& n);
  template <class T>
  void notebookSettingOption(vexo::ui::Context& c, const vexo::ui::Theme& t,
                             std::string_view name, T& bound, T own);
  void notebookStyleItems(vexo::ui::Context& c, vexo::ui::Menu& m, const doc::Node& n);
  void eraseSheet(const doc::Node& n, double x0, double y0, double x1, double y1);
  void openNotebookOverview();
  void paintNotebookView(vexo::ui::Painter& p, const doc::Node& n, vexo::ui::Rect r);
  double notebookWidth() const;
  bool notebookKeys(vexo::ui::Context& c);
  vexo::platform::Cursor notebookCursor(double x, double y);
  bool notebookInput(const vexo::ui::InputEvent& e);
  void finishNotebookStroke();
  void zoomPDF(double factor);
  void fitPDFWidth();
  void endTextFullEdit();
  void cancelConnectionGesture();
  void removeSelectedConnection();
  void editConnectionLabel();
  void connectTool();
  bool goToFrame(int n);
  bool modeKeys(vexo::ui::Context& c);  // the keys of the modes before the canvas table
  void focusSearch();
  bool connectionKeys(vexo::ui::Context& c);
  bool frameFullKeys(vexo::ui::Context& c);
  bool mapKeys(vexo::ui::Context& c);
  bool pdfFullKeys(vexo::ui::Context& c);

  // Frames (frame.cpp).
  float titleSize() const;
  void frameBlock(vexo::ui::Context& c, const doc::Node& n);
  void frameTitle(vexo::ui::Context& c, const doc::Node& n);
  void frameExpandButton(vexo::ui::Context& c, const doc::Node& n, vexo::ui::Rect r);
  // The round button that opens a card full screen, d wide, placed by the caller; its bounds
  // count as a control for presses in this frame.
  vexo::ui::Element expandButton(vexo::ui::Context& c, const doc::ID& id, float d,
                                 const std::string& label, const std::function<void()>& action);
  void cardExpandButton(vexo::ui::Context& c, const doc::Node& n);
  void findTarget();
  void paintFrameDraft(vexo::ui::Painter& p, vexo::ui::Rect r);
  void deleteWithContents();

  // The full-screen frame (framefull.cpp).
  void openFrameFull(const doc::ID& id);
  void closeFrameFull();
  void clampFrameFullZoom();
  void clampFrameFull(double top);
  std::pair<bool, editor::Box> frameFullBounds();
  editor::Vec clampFrameFullResize(editor::Handle h, editor::Vec p);
  bool frameFullView(vexo::ui::Context& c);
  void frameFullZoom(vexo::ui::Context& c, const vexo::ui::Theme& t, float s);
  void paintFrameFullGround(vexo::ui::Painter& p);
  void paintFrameFullMask(vexo::ui::Painter& p, vexo::ui::Rect area);

  // Connections: routes and painting (connections.cpp), gestures (connection_input.cpp),
  // toolbar, label editor and menu (connection_ui.cpp).
  void syncConnections();
  void connectionLayer(vexo::ui::Context& c);
  void paintConnections(vexo::ui::Painter& p, vexo::ui::Rect r);
  void selectConnection(const doc::ID& id);
  struct portHit {
    doc::ID id;
    doc::Side side;
    bool found = false;
  };
  portHit connectionPort(double x, double y);
  portHit connectionDrop(double x, double y);
  std::vector<editor::Vec> draftConnectionPath();
  void paintConnectionHandles(vexo::ui::Painter& p, vexo::ui::Rect r);
  void connectionUI(vexo::ui::Context& c);
  bool connectionMenu(vexo::ui::Context& c, vexo::ui::Menu& m);
  void connectionArrowMenu(vexo::ui::Context& c, vexo::ui::Menu& m);
  void connectionColorMenu(vexo::ui::Context& c, vexo::ui::Menu& m);
  void changeConnection(const std::function<void(doc::Connection&)>& change);
  void finishConnectionLabel(vexo::ui::Context& c, bool store);
  void commitConnectionLabel();

  // Canvas search (search.cpp).
  void searchContent(vexo::ui::Context& c, const vexo::ui::Theme& t, float h, float o);
  void searchKeys(vexo::ui::Context& c);
  void find();
  void findAgain();
  void collect();
  std::pair<cards::hit, bool> shownHit();
  void nextHit(int dir);
  void reveal(const doc::ID& id, int64_t page, int64_t at, int64_t n);
  void searchStep(vexo::ui::Context& c, const vexo::ui::Theme& t, const vexo::ui::ElementKey& key,
                  std::string_view icon, const std::string& label, int dir);
  // The search in effect: the full reader's while it is open, else the canvas's.
  searchState& activeSearch();

  // PDF search (pdfsearch.cpp): the index of an asset's page texts, grown a batch of pages at
  // a time on the worker's low-priority list while a search covers it; the reader's search bar
  // and the scroll to a hit in the reader.
  const cards::pdfText* pdfSearchIndex(const doc::ID& asset);
  void indexPDF(const doc::ID& asset, const std::shared_ptr<pdfDoc>& d);
  // Some pages of the reader's PDF could not be read for its search.
  bool pdfSearchIncomplete();
  void pdfSearchBar(vexo::ui::Context& c, float h);
  void closePDFSearch(vexo::ui::Context& c);
  void revealPDFHit(const doc::ID& id, int64_t page, int64_t at, int64_t count);

  // Reading positions (pdfpositions.cpp): the reader's camera per card in the settings, kept
  // in memory every frame and written 500 ms after it stops changing.
  bool restorePDFPosition();
  bool savePDFPosition(bool write);
  void keepPDFPosition(vexo::ui::Context& c);
  // Writes the settings file; tests count the writes here.
  std::function<void()> writePreferences;

  // Excerpts on the PDF canvas (pdfexcerpts.cpp). pdfExcerptBox places an excerpt of src (the
  // picture of an image excerpt, or none) beside its passage, below the cards of the PDF
  // canvas it would touch, ignoring those in ignore.
  struct pdfExcerptPlace {
    double x = 0, y = 0, w = 0;
  };
  pdfExcerptPlace pdfExcerptBox(const doc::PDFSource& src, const doc::Asset* picture,
                                const std::unordered_set<doc::ID>* ignore);
  doc::ID addPDFCanvasExcerpt(const doc::ID& pdfCard, std::shared_ptr<doc::Node> node,
                              std::shared_ptr<const doc::Asset> picture);
  void movePDFExcerptsFromMain();
  void copyPDFSelectionToMain();
  void revealPDFCanvasExcerpt(const doc::Node& n);
  void stopReadingForCanvasTool();

  // The reader's page overview (pdfoverview.cpp).
  void openPDFOverview();
  std::vector<int64_t> pdfOverviewPages(const doc::Node& card);
  void pdfOverview(vexo::ui::Context& c, const vexo::ui::Theme& t, const doc::Node& card);
  bool pdfOverviewPage(vexo::ui::Context& c, const vexo::ui::Theme& t, const doc::Node& card,
                       const std::shared_ptr<pdfDoc>& d, int64_t page);
  bool overviewKeys(vexo::ui::Context& c);

  frameState frames;
  frameFullState frameFull;
  cards::connectionState connections;
  cards::lowerCache searchLower;
  // The search index of a PDF asset (pdfsearch.cpp); tests may put another source here.
  cards::pdfTextSource pdfTexts = [this](const doc::ID& asset) { return pdfSearchIndex(asset); };

  // The card clipboard (clipboard.cpp).
  bool Copy();
  void Cut();
  void Paste();
  void pasteText(std::string text);
  bool pasteBlocks(std::string_view bytes);
  bool clipboardCommand(const std::string& name);
  void pasteMenu(vexo::ui::Context& c, vexo::ui::Menu& m);

  // Picture cards and picture and PDF import (pictures.cpp).
  // A picture card of the bytes with its top-left corner at a canvas point; the empty ID when
  // they are not a picture or the PDF reading view is shown.
  doc::ID AddPicture(const std::string& name, const std::string& mime, std::string_view bytes,
                     double x, double y);
  // A PDF card of the file's bytes at a canvas point (the engine reads its page sizes); the
  // empty ID when they are not a PDF or the PDF reading view is shown.
  doc::ID AddPDF(const std::string& name, std::string_view bytes, double x, double y);
  // The same for an asset made off the UI thread.
  doc::ID addPDFAsset(doc::Asset a, double x, double y);
  // Files dropped on the window at a screen point.
  void DropFiles(const std::vector<std::string>& paths, double x, double y);
  // Picture and PDF files as cards from a canvas point on, 24 units apart; read on a task.
  void insertFiles(const std::vector<std::string>& paths, double x, double y);
  // The picture assets of files, read on a task; done runs on the UI thread, with at least one.
  void readPictures(const std::vector<std::string>& paths,
                    std::function<void(std::vector<doc::Asset>)> done);
  void appendMarkdownPictures(const doc::ID& id, const std::vector<doc::Asset>& assets);
  // Shows the open dialog for one picture on a task, which gets the chosen path; false
  // without a window.
  bool choosePicture(const std::string& title, std::function<void(std::string)> chosen);
  double pictureHeight(const doc::Node& n) const;
  std::shared_ptr<const vexo::ui::Bitmap> bitmap(const doc::ID& asset);
  vexo::ui::Handle pictureCaptionInput;

  std::atomic<bool> closed{false};
  std::unique_ptr<editor::Editor> ed;
  std::weak_ptr<Host> host;
  bool blockHover = false;
  vexo::ui::Handle handle;  // the canvas surface
  // The canvas toolbar and the ink and PDF tools panels; bound once those are built.
  vexo::ui::Handle toolbarHandle, inkToolsHandle, pdfToolsHandle;
  // The element of each card built in a recent frame.
  std::unordered_map<doc::ID, vexo::ui::Handle> handles;
  // The cards' slots in handles and skeletons by their place in the space's node list;
  // cleared when either drops a card.
  std::vector<cards::cardSlot> cardSlots;
  vexo::ui::Handle root;
  themeFrame frame;
  bool placed = false;
  vexo::ui::Services services;
  tool currentTool = toolSelect;
  bool inkMenu = false;
  std::unordered_map<std::string, ink::penTrayState> penTrays;
  dragState drag;
  // The position of the latest pointer event, screen.
  editor::Vec pointer;
  // The cursor the surface was last built with.
  vexo::platform::Cursor shownCursor = 0;
  // The eraser circle over the surface, its coordinates; empty when not shown.
  vexo::ui::Rect eraserBox;
  // The time of the latest canvas input event.
  vexo::base::Clock::Time inkEventTime{};
  canvasZoomGesture canvasZoom;
  // The stroke width chosen in the ink tools; 0: the preference's.
  double inkWidth = 0;
  ink::inkCapture inkCapture;
  ink::liveInkShape inkLive;
  ink::inkShapeCache inkShapes;
  ink::inkBoundsCache inkHitBounds;
  ink::notebookInkCache notebookInk;
  ink::pdfMarkIndex markIndex;
  ink::inkPaintBuffers inkPaint;
  fpsCounter fps;
  zoomIn zoom;
  // The full-screen notebook view (notebook.cpp).
  notebook::notebookState nb;
  pageField nbNumber;  // the notebook bar's page-number field
  // The full-screen view of a Markdown or diagram card (textfull.cpp).
  struct textFullState {
    doc::ID id;             // the card shown; empty: closed
    bool editing = false;
    bool live = false;            // Live View for Markdown; kept across closing
    bool diagramLiveOff = false;  // Live View switched off for diagrams; kept across closing
    std::unique_ptr<vexo::editor::State> ed;  // the source editor while editing
    // The editor of the edit that ended, kept until the toolkit has built without it: its
    // elements and input handlers hold it until the next frame is committed.
    std::unique_ptr<vexo::editor::State> retired;
    int retiredBuilds = 0;
    uint64_t version = 0;   // of the source buffer last written to the card
    bool refocus = false;
    std::shared_ptr<vexo::ui::markdown::Theme> theme;
    bool dark = false;
    // Immersive writing: 0 controls shown; 1 the text just changed; hidden with the pointer
    // 2 still in the top area since they hid, 3 away from it.
    uint8_t chrome = 0;
    nativeWindow hiddenCaption = 0;  // the caption-button window hidden now
    vexo::ui::ScrollState src, view;
    float srcWas = 0, viewWas = 0;
    float barH = 0;
    vexo::ui::Handle focus;  // the source editor
    std::optional<cards::diagram> diagram;  // the diagram preview's layout
  } md;
  // Laid-out diagrams of diagram cards by card, and of Mermaid fences by source and width.
  cards::diagramMap diagrams;
  cards::fenceMap fences;
  searchState search;
  pasteRun pasted;
  chrome::commandPalette palette;
  // Grows by one whenever in-place editing starts; it keys the in-place editor.
  int64_t editKey = 0;
  // The zoom the cards were laid out at in the previous frame; 0 before the first.
  double laidAt = 0;
  // The view state of the cards: scroll containers and fits, skeletons, the text of cards
  // edited in plain fields, and the pictures of assets. Pruned with the cards' handles.
  std::unordered_map<doc::ID, cards::cardState> cardStates;
  cards::skeletonCache skeletons;
  std::unordered_map<doc::ID, cards::sourceState> sources;
  cards::pictureCache pictures;
  // The code editor of each card that showed one, and the copy buttons of this frame's code
  // blocks.
  std::unordered_map<doc::ID, cards::codeState> codes;
  cards::copyButtons copies;
  // Markdown cards: the view options by key ("canvas:" and a card ID, or "full:" and one) with
  // the theme each points at, the pictures their views load (shared with the loading tasks),
  // and the progressive pass over long cards.
  struct mdOptsEntry {
    vexo::ui::markdown::Options opts;
    vexo::ui::markdown::Theme theme;
    // The zoom a card's text is drawn at, which its Mermaid fences follow; 0: the theme's.
    double zoom = 0;
  };
  std::unordered_map<std::string, std::unique_ptr<mdOptsEntry>> mdOpts;
  std::shared_ptr<cards::markdownImages> mdImages = std::make_shared<cards::markdownImages>();
  cards::markdownPreviewPass mdPreview;
  // Give the focus back to the label's editor in the next frame.
  bool textRefocus = false;
  // The rich-text document of the label edited in place; dropped when editing stops.
  std::unordered_map<doc::ID, cards::labelDoc> docs;
  vexo::ui::Handle textBarHandle;

  // The PDFs of the window (pdfstate.h).
  pdfState pdf;

  // Mind maps (maps.cpp, mindmap.cpp): the layout cache and the active map, refreshed once
  // per frame; the card body; the Delete action on the active map.
  mapState maps;
  void layMaps(const std::string& lang);
  mindmap::Size topicImage(const mindmap::Topic& t);
  mindmap::Size measureTopic(const mindmap::Topic& t, int64_t depth);
  // Applies one edit to the active map's tree and writes it back as one undoable step,
  // selecting the path the edit returns; false when nothing changed.
  bool changeMap(const std::function<std::pair<mindmap::Path, bool>(mindmap::Topic&)>& edit);
  // Editing the active map (mapedit.cpp): typing, runs of siblings, folds and summaries.
  void closeMap();
  std::pair<doc::Node*, std::unique_ptr<mindmap::Topic>> mapTopic();
  const mindmap::Topic* mapTree() const;
  std::optional<mindmap::Path> topicAt(const doc::ID& id, double x, double y);
  bool pressTopic(const mindmap::Path& path, double x, double y);
  void editTopic();
  void newTopic(bool child);
  void startFresh(doc::Node& n, const mindmap::Topic& root, mindmap::Path path);
  // Ends inline typing, the draft becoming the topic's text, as one step with what began it.
  void finishTopic();
  void cancelTopic();
  void openTopicHandwriting();
  void stepTopic(double dx, double dy);
  void moveTopic(int64_t delta);
  void toggleFold();
  void setTopicIcon(const std::string& icon);
  // Pictures on topics (maptopicpictures.cpp). pickTopicImage is the topic bar's "add" and
  // "replace" picture action; setTopicImage with the empty ID its "remove".
  bool pasteTopicImage();
  void setTopicImage(const std::string& asset);
  bool AddTopicImage(const std::string& name, const std::string& mime, std::string_view bytes);
  void pickTopicImage();
  void putTopicImage(const doc::ID& mapID, const mindmap::Path& path,
                     const std::shared_ptr<const doc::Asset>& asset, const doc::ID& card);
  bool applyTopicImage(doc::Node& map, const mindmap::Path& path, const std::string& image,
                       const std::shared_ptr<const doc::Asset>& add, const doc::ID& removeCard);
  void topicDrop(vexo::ui::Context& c, vexo::ui::Element el, const doc::ID& mapID, double z,
                 const mindmap::Placed& p, const mindmap::Path& path);
  const doc::Node* movedPicture() const;
  bool pictureOverMap(const doc::Node& card, const editor::Box& b);
  std::optional<std::pair<doc::ID, mindmap::Path>> imageTopicAt(double x, double y);
  // The grips of the selected topic, the grip drag and the picture preview (maptopicresize.cpp).
  void topicImageFrameHandle(vexo::ui::Context& c, double z, const mindmap::Placed& p);
  void topicInkHandle(vexo::ui::Context& c, double z, const mindmap::Placed& p);
  void topicResizeGrip(vexo::ui::Context& c, const std::string& key, const std::string& label,
                       vexo::ui::Handle& h, bool ink, double x, double y, double w, double hh,
                       double z);
  bool topicImageDown(vexo::ui::Context& c, double x, double y);
  vexo::ui::Rect topicImageRect(const doc::ID& id, const mindmap::Placed& p);
  bool previewTopicImage(const doc::ID& id, const mindmap::Path& path, double x, double y);
  void closeTopicPicturePreview(vexo::ui::Context& c);
  void topicPicturePreview(vexo::ui::Context& c);
  bool topicPreviewKeys(vexo::ui::Context& c);
  std::optional<std::pair<mindmap::Path, mindmap::Path>> spanRange() const;
  bool inSpan(const mindmap::Path& p) const;
  bool extendSpan(const mindmap::Path& p);
  void stepSpan(int64_t delta);
  void addSummary();
  // Dragging topics (mapdrag.cpp).
  std::pair<mapDrop, mapSlot> dropAt(double x, double y);
  double dragPush(const mindmap::Layout& l, int64_t i) const;
  void dragGhost(vexo::ui::Context& c, const vexo::ui::Theme& theme, const doc::ID& id,
                 const mindmap::Layout& l, double z);
  void mindMap(vexo::ui::Context& c, const doc::Node& n);
  void hoverTopic(vexo::ui::Context& c, const vexo::ui::Theme& t, const doc::ID& id,
                  const mindmap::Layout& l, int64_t hovered, double z);
  void topicContent(vexo::ui::Context& c, const mindmap::Topic& t, int64_t weight, double size,
                    double padX, double padY, double z, float opacity, vexo::ui::Color color);
  bool topicPicture(vexo::ui::Context& c, const mindmap::Topic& t, double z, float opacity,
                    vexo::ui::Color color);
  void topicInput(vexo::ui::Context& c, int64_t weight, double size, double z, double width);
  vexo::ui::Element plusButton(vexo::ui::Context& c, const std::string& key, vexo::ui::Handle& h,
                               double x, double y, vexo::ui::Color color,
                               const std::function<void()>& action);
  void foldBadge(vexo::ui::Context& c, const doc::ID& id, int64_t index, double z,
                 const mindmap::Placed& p, vexo::ui::Color color);
  void unfoldAt(const doc::ID& id, const mindmap::Path& path);
  // Whether a screen point hits a fold badge of the card.
  bool badgeAt(const doc::ID& id, double x, double y);
  // The topic bar over the selected topic, its popovers and edits (topicbar.cpp).
  void topicBar(vexo::ui::Context& c, const vexo::ui::Theme& t, double z, const mindmap::Placed& p);
  void colorChoices(vexo::ui::Context& c, const vexo::ui::Theme& t, int64_t current,
                    int64_t automatic);
  void iconChoices(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& current);
  void setTopicColor(int64_t index);
  // Handwriting topics and their pad (topicink.cpp). openTopicHandwriting and
  // saveTopicHandwriting are declared with the map's editing and the gestures.
  const mindmap::Placed* padTopic();  // the pad's laid-out topic while it is still its own
  void closeTopicHandwriting();       // without storing; the canvas takes the focus back
  vexo::ui::Element topicHandwritingContent(vexo::ui::Context& c, const mindmap::Topic& t,
                                            double z);
  bool topicHandwritingInput(double w, double h, const vexo::ui::InputEvent& e);
  void undoTopicStroke();
  void redoTopicStroke();
  void paintTopicInk(vexo::ui::Painter& p, std::span<const mindmap::InkStroke> strokes,
                     bool live, float x, float y, float w, float h);
  std::vector<uint64_t> topicInkGens() const;
  void topicHandwritingEditor(vexo::ui::Context& c);
  bool topicHandwritingKeys(vexo::ui::Context& c);
};

// A new App over the canvas (an empty one when none), reporting its changes to the host.
std::shared_ptr<App> New(std::weak_ptr<Host> host, std::shared_ptr<doc::Canvas> canvas);

}  // namespace plenith::app
