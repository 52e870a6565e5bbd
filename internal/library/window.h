// The library window: the model behind it (which folder is shown, what is listed, the sort
// order, the search, the rename in progress and the error banner), LibraryHost through which it
// asks the shell for everything that touches documents and windows, and its view (title bar,
// search, toolbar, grid of folder and document cards, menus, keys and palette). One per
// process, on the UI thread; the shell creates it with NewLibrary.
//
// The view's parts are in view.cpp (window, title bar, toolbar, keys), cards.cpp (grid, cards,
// folder pictures, relative times) and sync.cpp (sync folders); the model is in model.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal/chrome/palette.h"
#include "internal/doc/canvas.h"
#include "internal/library/library.h"
#include "internal/library/previews.h"
#include "vexo/i18n/date.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/scroll.h"

namespace plenith::prefs {
struct Preferences;
}

namespace plenith::library {

// ---- the host ----

// One sync folder as the host reports it.
struct LibrarySyncFolder {
  std::string ID;
  std::string Name;
  std::string Path;      // empty paths never match a location
  std::string Provider;  // "cloudkit" for iCloud, anything else S3
  bool Running = false;
  bool Pending = false;
  bool Paused = false;
  std::string Error;
  std::string Message;  // an English catalog key
  Time LastSync{};      // zero when never
  int64_t Waiting = 0;
  int64_t Conflicts = 0;
};

// What the library asks the shell for. Paths are absolute.
class LibraryHost {
 public:
  virtual ~LibraryHost() = default;
  // Returns at once; the shell confirms, trashes, reports and refreshes.
  virtual void Delete(const std::string& path) = 0;
  virtual vexo::base::Result<> Duplicate(const std::string& path) = 0;
  // Returns at once; failures come back through Report.
  virtual void Export(const std::string& path) = 0;
  // kind: empty (a canvas file), "markdown" or "pdf". Returns at once.
  virtual void Import(const std::string& folder, const std::string& kind) = 0;
  virtual vexo::base::Result<> Move(const std::string& path, const std::string& folder) = 0;
  // kind: empty (a canvas), "markdown" or "notebook"; refreshes and opens before returning.
  virtual vexo::base::Result<> New(const std::string& folder, const std::string& kind) = 0;
  // Returns at once; failures come back through Report.
  virtual void Open(const std::string& path) = 0;
  virtual vexo::base::Result<> Rename(const std::string& path, const std::string& name) = 0;
  virtual vexo::base::Result<> RenameFolder(const std::string& folder,
                                            const std::string& name) = 0;
  virtual void Settings() = 0;
  // Runs fn on the UI thread and redraws the library window; any task.
  virtual void Update(std::function<void()> fn) = 0;
};

// Optional capabilities of the same host object.
class librarySyncHost {
 public:
  virtual ~librarySyncHost() = default;
  virtual std::vector<LibrarySyncFolder> SyncFolders() = 0;
  virtual void SyncNow(const std::string& id) = 0;
};
class librarySyncSettingsHost {
 public:
  virtual ~librarySyncSettingsHost() = default;
  virtual void SettingsSync() = 0;
};

// ---- shared rules ----

// The grid for a view width: margins of 28, gaps of 22, cards at least 200 wide.
struct gridGeometry {
  float inner = 1;  // inner width
  int64_t columns = 1;
  float cw = 0;       // card width
  float picture = 0;  // picture height
  float pitch = 0;    // row pitch
};
inline constexpr float kGridMargin = 28, kGridGap = 22, kCardText = 46;
gridGeometry libraryColumns(float width);

// A sync folder's state as shown: label (a catalog key), translated detail, severity 0 to 6.
struct syncShown {
  std::string label, detail;
  int severity = 2;
  bool syncing = false, failed = false;
};
syncShown syncPresentation(const vexo::ui::Context* c, const LibrarySyncFolder& f,
                           const vexo::i18n::Zone& zone);
std::string_view syncProviderLabel(std::string_view provider);

// The relative time text of t seen at now, dates read in the zones those instants have.
std::string when(const vexo::ui::Context* c, Time t, Time now,
                 const std::function<vexo::i18n::Zone(Time)>& zone);
// The system's zone at t.
vexo::i18n::Zone localZone(Time t);
// The kind label and icon name of a document.
std::pair<std::string, std::string> libraryDocumentType(const vexo::ui::Context* c,
                                                        const doc::Presentation& p);

// A new library document: an empty canvas, or one "pdf", "markdown" or "notebook" card as its
// primary form. name is the display name; bytes the imported file. PDF page sizes come with the
// PDF engine: until then the bytes only need a PDF header.
vexo::base::Result<doc::Canvas> NewLibraryDocument(std::string_view kind, std::string_view name,
                                                   std::string_view bytes,
                                                   const prefs::Preferences& p);

// The error of a result, none on success.
inline std::optional<vexo::base::Error> errorOf(const vexo::base::Result<>& r) {
  if (r) return std::nullopt;
  return r.error();
}

// The pill button of the library's toolbar (callers add content, colours and clicks) and its
// label.
vexo::ui::Element libraryToolbarButton(vexo::ui::Context& c, const vexo::ui::Theme& t,
                                       const std::string& label, const std::string& tooltip);
vexo::ui::Element libraryToolbarText(vexo::ui::Context& c, std::string_view text,
                                     vexo::ui::Color colour);

// The value an in-window drag of a document card carries.
struct dragCanvas {
  std::string path;
};

// ---- the model and its window ----

struct libSearch {
  bool open = false;
  bool focus = false;
  bool had = false;
  std::string query;
  vexo::ui::Handle field;
  float width = 0;
  bool indexed = false;
  // Listings so far, and the one whose scope a task is reading (0: none).
  uint64_t listing = 1, reading = 0;
  std::vector<Folder> folders;
  std::vector<Entry> entries;
};

class Library {
 public:
  Library(std::string dir, std::shared_ptr<LibraryHost> host);

  // Called by the shell.
  std::string Here() const;
  // Lists the shown folder again on a task; the listing shown stays until the result comes
  // back through the host's Update, and only the latest refresh's result is taken.
  void Refresh() { refreshLater(nullptr); }
  void Report(const std::optional<vexo::base::Error>& err) { fail(err); }
  void OpenCommandPalette() {
    if (!palette.takingFocus()) palette.show();
  }
  void View(vexo::ui::Context& c);

  // Used by the view, the cards and the palette.
  void Open(const std::string& path);
  void StartRename(const std::string& path);
  void openFolder(vexo::ui::Context& c, const std::string& path);
  void up(vexo::ui::Context& c);
  void filter();
  void fail(const std::optional<vexo::base::Error>& err);
  void commitRename();
  void newFolder(vexo::ui::Context& c);
  void move(const std::string& path, const std::string& folder);
  std::string resultLocation(const vexo::ui::Context* c, const std::string& path) const;
  std::vector<chrome::paletteCommand> paletteCommands();
  // Lists the shown folder at once (known: entries whose presentations need no read; may be
  // null), dropping any refresh in flight.
  void refresh(const Cache* known);
  // Refresh, then runs then on the UI thread once the new listing is shown.
  void refreshLater(std::function<void()> then);
  // Whether a refresh, or the pruning of covers after a root listing, is in flight.
  bool refreshing() const { return listed_ != refreshes_ || pruning_ > 0; }
  bool searching() const;

  // Sync folders (sync.cpp).
  std::optional<LibrarySyncFolder> syncAt(std::string_view path) const;
  void syncTitleBadge(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void syncButton(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void syncSettings();

  // The window's parts (view.cpp, cards.cpp).
  void shortcuts(vexo::ui::Context& c);
  void titleBar(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void searchField(vexo::ui::Context& c, const vexo::ui::Theme& t, float m);
  void heading(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void toolbar(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void sortButton(vexo::ui::Context& c, const vexo::ui::Theme& t, std::string_view label,
                  std::string_view tooltip, Order value);
  void newMenu(vexo::ui::Menu& m);
  void empty(vexo::ui::Context& c, const vexo::ui::Theme& t, std::string_view title,
             std::string_view subtitle);
  void backButton(vexo::ui::Context& c, const vexo::ui::Theme& t, float m);
  void cards(vexo::ui::Context& c, const vexo::ui::Theme& t, float w, float h, float top);
  void card(vexo::ui::Context& c, const vexo::ui::Theme& t, float picture, const Entry& e);
  void folderCard(vexo::ui::Context& c, const vexo::ui::Theme& t, float cw, float picture,
                  const Folder& f);
  vexo::ui::Element picture(vexo::ui::Context& c, const vexo::ui::Theme& t,
                            const Previews::cover& cov, bool hovered, bool pressed,
                            const Entry& e);
  void folderPicture(vexo::ui::Context& c, const vexo::ui::Theme& t, bool hovered, bool over,
                     float cw, float picture, const Folder& f);
  // How far a folder's sheets rise and fan out, and where its front starts.
  struct folderLook {
    float rise, spread, front;
  };
  void folderDrawing(vexo::ui::Context& c, const vexo::ui::Theme& t, const folderLook& look,
                     bool over, float cw, float picture, const Folder& f);
  static void frontBorder(vexo::ui::Element fr, vexo::ui::Color c, bool over);
  void folderFront(vexo::ui::Context& c, const folderLook& look, bool over, float picture,
                   const Folder& f);
  void cardText(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& path,
                const std::string& name, const std::string& subtitle, std::string_view icon);
  void nameField(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void moreButton(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& path,
                  const std::function<void(vexo::ui::Menu&)>& build);
  void menu(vexo::ui::Menu& m, const Entry& e);
  void folderMenu(vexo::ui::Menu& m, const std::string& path);
  bool darkTheme(vexo::ui::Context& c) const;

  std::vector<LibrarySyncFolder> syncFolders;
  const std::string dir;
  const std::shared_ptr<LibraryHost> host;
  std::shared_ptr<Previews> previews;
  std::string folder;  // empty: the root
  std::vector<Folder> folders;
  std::vector<Entry> entries;
  std::vector<Folder> shownFolders;
  std::vector<Entry> shown;
  Order order = kNewest;
  vexo::ui::ScrollState scroll;
  float viewWidth = 0, viewHeight = 0;
  bool resizedLastFrame = false;
  libSearch search;
  chrome::commandPalette palette;
  std::string renaming;
  std::string menuNow, menuWas;
  std::string name;
  vexo::ui::Handle field;
  bool focus = false;
  vexo::ui::Handle root;  // the window's root, which takes focus from a closed search
  std::string err;
  Time errTime{};
  // The wall clock and the zone of local dates; tests replace both.
  std::function<Time()> now;
  std::function<vexo::i18n::Zone(Time)> zone = localZone;
  // "New Folder" chosen in the New menu, made in the next build with its context.
  bool pendingNewFolder = false;
  // A folder card clicked, opened at the start of the next build: opening it in the grid would
  // replace the listing the grid is walking.
  std::string pendingFolder;
  // The darkness of the window being built; the theme's own when unset (tests).
  std::function<bool(vexo::ui::Context&)> dark;
  // Folder pictures through kept images shared by folders that look alike; tests draw them
  // live to compare.
  bool keepPictures = true;

 private:
  struct listing;
  static listing readListing(const std::string& dir, std::string folder, Order order,
                             const Cache* known);
  void show(listing l);
  // After a root listing: drops the covers of documents that left the library, their files
  // deleted on a task.
  void pruneCovers();

  // Expires with the model, for results that come back later.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Refreshes started, and the one whose listing shows: a result of an older one is dropped.
  uint64_t refreshes_ = 0, listed_ = 0;
  int pruning_ = 0;
  // The entries of the listing shown, by path, for the next listing's reads.
  std::shared_ptr<const Cache> known_;
};

// The library of dir with its cover cache over coverDir (none when empty) drawing canvas covers
// with draw, and its host; lists the root at once.
std::unique_ptr<Library> NewLibrary(const std::string& dir, const std::string& coverDir,
                                    std::shared_ptr<LibraryHost> host, CoverDraw draw);

}  // namespace plenith::library
