// The PDFs of one document window: the record of each opened PDF asset, the queue of the PDF
// worker and the window's PDF state. Engine calls run only on the worker (inline in an App
// without a host); everything here but the queue belongs to the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/cards/pageimages.h"
#include "internal/cards/search.h"
#include "internal/chrome/overview.h"
#include "internal/chrome/sheet.h"
#include "internal/doc/types.h"
#include "internal/editor/editor.h"
#include "internal/pdfview/sheets.h"
#include "vexo/base/error.h"
#include "vexo/pdf/pdf.h"
#include "vexo/ui/element.h"

namespace vexo::ui {
class Bitmap;
}

namespace plenith::app {

using cards::pageKey;

struct pageKeyHash {
  size_t operator()(const pageKey& k) const noexcept;
};

// One job of the PDF worker: work runs there and returns what runs on the UI thread after.
struct pdfJob {
  pageKey key;          // render jobs only; its asset is empty otherwise
  uint64_t wanted = 0;  // the frame that last asked for the render
  bool later = false;   // low priority: taken only while no other job waits
  std::function<std::function<void()>()> work;
};

// The worker's queue; mu guards every field. The worker runs while there are jobs and ends
// when both lists are empty, so an idle window holds no thread of the pool and nothing waits
// for a job.
struct pdfQueue {
  std::mutex mu;
  std::vector<pdfJob> now;    // last in, first out
  std::deque<pdfJob> later;   // first in, first out
  bool started = false;       // a worker task runs
  bool closed = false;        // no job is accepted or taken
  // Closings of documents, run before the next job: a close waits for a render running on
  // the document, which only the worker may wait for.
  std::vector<std::function<void()>> closing;
  // Set when the worker has ended after the queue closed; nothing in the program waits on it.
  std::promise<void> donePromise;
  std::shared_future<void> done = donePromise.get_future().share();
};

// One opened (or failed) PDF asset. The per-page arrays have the page count as length once
// the document is open; they stay empty while opening, after a failure and in a preview App.
struct pdfDoc {
  std::shared_ptr<vexo::pdf::Document> doc;  // none while opening and after a failure
  std::optional<vexo::base::Error> err;      // why not open; none while opening and when open
  std::vector<std::shared_ptr<const vexo::pdf::Text>> texts;
  std::vector<std::vector<vexo::pdf::Link>> links;
  int64_t read = 0;  // pages whose text is held
  std::vector<uint8_t> loading;
  std::vector<uint64_t> textUsed;
  uint64_t textClock = 0;
  // The search index: open with the document, per page its lower-cased text once searched.
  cards::pdfText searchText;
  int64_t indexed = 0;
  bool indexing = false;
  // Pages whose text could not be read: not searched, and skipped by later batches.
  std::vector<uint8_t> unreadable;
  int64_t failed = 0;
  uint64_t gen = 0;  // this record's number among the App's records, never reused
  // The decoded file kept between search batches, shared with the tasks that read it.
  std::shared_ptr<const std::string> searchData;

  bool open() const { return doc != nullptr; }
  // The page count; 0 until open.
  int64_t pages() const { return doc ? doc->Pages() : 0; }
  // The engine's size of a page in points; zero outside the document.
  vexo::pdf::Size pageSize(int64_t page) const;
  // Whether the page lies inside the per-page arrays.
  bool hasPage(int64_t page) const {
    return page >= 0 && page < static_cast<int64_t>(texts.size());
  }
  // Stamps the page as used and drops the least recently used other texts while more than
  // 8 pages or 8 MiB are held.
  void trimText(int64_t keep);

  // The present texts by their use stamp (stamp, page), so trimming finds its victim at once.
  std::set<std::pair<uint64_t, int64_t>> byUse;
  int64_t textBytes = 0;
};

inline constexpr int64_t kMaxTextPages = 8;
inline constexpr int64_t kMaxTextBytes = int64_t{8} << 20;
// A page text as trimming counts it: 32 bytes a glyph box and 4 a rune.
int64_t pageTextBytes(const vexo::pdf::Text& t);

// One cached page image or tile.
using pageBitmap = std::shared_ptr<const vexo::ui::Bitmap>;

// The text selection tools of a PDF card being read.
using pdfTool = int;
inline constexpr pdfTool pdfToolSelect = 0, pdfToolHighlight = 1, pdfToolPen = 2,
                         pdfToolErase = 3, pdfToolCapture = 4;

// The state of one page-number field across frames.
struct pageField {
  std::string text;
  vexo::ui::Handle field;
  bool focused = false;  // the input had focus in the last frame
  bool editing = false;  // the input shows instead of the button
  bool focus = false;    // focus the input in the next frame
};

// One search box: the canvas's (the App's) or the full reader's (its state's).
struct searchState {
  bool open = false;
  bool focus = false;  // focus the field in the next build
  bool had = false;    // focus was within the field in the last build
  std::string query;
  vexo::ui::Handle field;
  std::vector<cards::hit> hits;
  size_t at = 0;       // the shown hit
  float width = 0;     // the box's animated width
};

// The view a reader returns to when it closes (app.h): kept when it was opened from a frame
// open full screen or from the PDF canvas of another reader.
struct pdfFullParent;

// The pages of the reader's PDF that match its search, as last computed.
struct pdfOverviewMatches {
  std::string query;
  int64_t read = 0;   // pages indexed then
  int64_t count = 0;  // the page count then
  std::vector<int64_t> pages;
  uint64_t source = 0;  // the record's gen; 0 for none
};

// The full-screen reader; all zero when none is open.
struct pdfFullState {
  doc::ID id;             // the PDF card shown
  bool space = false;     // the editor is in the PDF's space
  doc::ID parentSpace;    // the space to return to
  std::shared_ptr<const pdfFullParent> parent;
  // The cameras at the last synchronisation of the reader with the PDF canvas.
  chrome::SheetCam lastReader;
  doc::Camera lastCanvas;
  bool syncedCamera = false;
  doc::Camera keepReading;  // the PDF canvas camera the view saw last frame
  pdfview::Placement view;  // camera, fitting, last view size and bar height
  bool panning = false;
  vexo::base::PointD last;  // pointer of the pan gesture
  chrome::SheetScroll scroll;
  pageField number;
  bool restore = false;  // first placement may take a saved camera or position
  searchState search;
  chrome::pageOverviewState overview;
  pdfOverviewMatches overviewMatches;
  bool positionDirty = false;        // the stored position is not in the settings file yet
  std::chrono::nanoseconds positionAt{};  // the frame time of its last change
};

// The PDF state of one window (the App's pdf).
struct pdfState {
  // Every document opened for the App and not yet released; resourcesMu guards it alone
  // (trackPDF runs on the worker).
  std::mutex resourcesMu;
  std::unique_ptr<std::set<std::shared_ptr<vexo::pdf::Document>>> resources;
  // Made together by the first pdfOf; docs is absent before.
  std::optional<std::unordered_map<doc::ID, std::shared_ptr<pdfDoc>>> docs;
  // Cached page images within their byte budget (bytes()), and the renders queued or running.
  cards::pageCache<pageBitmap> images;
  std::unordered_map<pageKey, bool, pageKeyHash> pending;
  // Advanced by the first view build after a paint: a frame builds several passes, and a
  // render must stay wanted from one paint to the next.
  uint64_t frame = 0;
  bool painted = false;
  std::shared_ptr<pdfQueue> queue;
  // Completed once Close has closed every document it took.
  std::shared_future<void> released;

  // Reading on the canvas and selecting its text.
  doc::ID reading;  // the PDF card being read; empty when not reading
  std::pair<int64_t, int64_t> sel{0, 0};  // anchor and head, rune indices of the page's text
  bool selecting = false;
  bool pressed = false;
  editor::Vec pressedAt;
  editor::Vec eraseLast;
  pdfTool tool = pdfToolSelect;
  std::string hiColor;
  double penWidth = 0;
  std::vector<float> stroke;

  // The page bars of PDF cards, and those laid out in this frame.
  std::unordered_map<doc::ID, vexo::ui::Handle> bars;
  std::vector<vexo::ui::Handle> barsOn;
  bool toolsHidden = false;

  pdfFullState full;
  pdfview::SheetsCache layout;
  uint64_t docGen = 0;  // the last gen given to a record
};

}  // namespace plenith::app
