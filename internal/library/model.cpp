// The library model: listing, search, rename, move, new folders, the banner, and the new
// documents the shell saves into the library.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "internal/cards/pdfasset.h"
#include "internal/editor/editor.h"
#include "internal/library/window.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/pdf/pdf.h"
#include "vexo/base/format.h"
#include "vexo/base/fspath.h"
#include "vexo/base/strings.h"
#include "vexo/base/unicode.h"
#include "vexo/base/task.h"
#include "vexo/base/utf8.h"

namespace plenith::library {

namespace {

// Search lowers both the query and the names through this, so " PLAN " finds "Floor plan".
std::string lowered(std::string_view s) { return vexo::base::ToLower(s); }

std::string trimmed(std::string_view s) { return std::string(vexo::base::TrimSpace(s)); }

// Every canvas below folder at any depth, hidden folders left out: names only, no file read.
void canvasesBelow(const std::string& folder, std::unordered_set<std::string>& out, int depth) {
  // The library itself is depth 0. The type check below follows links, so a link to a folder above
  // it would recurse without end if not for this bound.
  if (depth > 64) return;
  std::error_code ec;
  // An error on opening or advancing ends the walk of this folder quietly; the paths inserted
  // before it stay in out.
  for (std::filesystem::directory_iterator it(vexo::base::FSPath(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = vexo::base::PathUTF8(it->path().filename());
    if (name.starts_with('.')) continue;
    std::string path = vexo::base::JoinPath(folder, name);
    // An error code of its own: a failed type check gives false and leaves the name to decide,
    // without ending the loop through ec.
    std::error_code tec;
    if (it->is_directory(tec)) {
      canvasesBelow(path, out, depth + 1);
    } else if (IsCanvas(name)) {
      out.insert(std::move(path));
    }
  }
}

}  // namespace

// Fits as many columns at least 200 wide as the width holds, then stretches them to fill it. A
// view too narrow for one such column still gets one, of the full inner width.
gridGeometry libraryColumns(float width) {
  gridGeometry g;
  g.inner = std::max(width - 2 * kGridMargin, 1.0f);
  // n columns need n * 200 + (n - 1) * kGridGap, so adding one gap to both sides turns the fit
  // into a plain division: an inner width of 600 plus two gaps gives 3.
  g.columns = std::max<int64_t>(int64_t(std::floor((g.inner + kGridGap) / (200 + kGridGap))), 1);
  g.cw = (g.inner - float(g.columns - 1) * kGridGap) / float(g.columns);
  g.picture = 1.1f * g.cw;
  g.pitch = g.picture + kCardText + kGridGap;
  return g;
}

// The offset is taken at t itself, so two times in one year can differ by daylight saving. Where
// the clock shows 14:00 at 12:00 UTC, the result is 7200.
vexo::i18n::Zone localZone(Time t) {
  std::time_t s = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
  std::tm* lt = std::localtime(&s);
  if (lt == nullptr) return {.IsUTC = true};
  // The local wall time read as UTC, minus the instant: the offset east of UTC.
  using namespace std::chrono;
  // tm counts years from 1900 and months from 0, while chrono's month starts at 1.
  auto days = sys_days(year(lt->tm_year + 1900) / month(unsigned(lt->tm_mon + 1)) /
                       day(unsigned(lt->tm_mday)));
  auto wall = days + hours(lt->tm_hour) + minutes(lt->tm_min) + seconds(lt->tm_sec);
  return {.OffsetSeconds = int((wall - sys_seconds(seconds(s))).count())};
}

Library::Library(std::string d, std::shared_ptr<LibraryHost> h)
    : dir(std::move(d)), host(std::move(h)) {
  now = [] { return Time(std::chrono::system_clock::now().time_since_epoch()); };
}

std::unique_ptr<Library> NewLibrary(const std::string& dir, const std::string& coverDir,
                                    std::shared_ptr<LibraryHost> host, CoverDraw draw) {
  auto l = std::make_unique<Library>(dir, std::move(host));
  // Listed before the cover cache exists: the first pruning of covers waits for the first
  // refresh (the window's focus brings one), when a loop runs to take its result.
  l->refresh(nullptr);
  // Without a cover folder previews stays null, and pruneCovers does nothing.
  if (!coverDir.empty()) {
    // Held weakly, so that the cover cache does not keep the host alive; what it delivers after
    // the host went is dropped.
    std::weak_ptr<LibraryHost> h = l->host;
    l->previews = Previews::New(coverDir, [h](std::function<void()> fn) {
      if (auto host = h.lock()) host->Update(std::move(fn));
    }, std::move(draw));
  }
  return l;
}

std::string Library::Here() const { return folder.empty() ? dir : folder; }

bool Library::searching() const { return !trimmed(search.query).empty(); }

// A listing read away from the UI thread: everything show needs but the model's own state.
struct Library::listing {
  std::string folder;  // the folder listed; empty: the root
  Result<std::pair<std::vector<Folder>, std::vector<Entry>>> got =
      vexo::base::Fail(vexo::base::NewError("library: not listed"));
  // Shared, because a task of refreshLater may still read the cache while show puts a newer one in
  // its place. Null when the listing failed.
  std::shared_ptr<const Cache> known;
};

// Any task: the listing of folder (the root when it is empty or cannot be read).
Library::listing Library::readListing(const std::string& dir, std::string folder, Order order,
                                      const Cache* known) {
  Library::listing l;
  l.got = Browse(folder.empty() ? dir : folder, order, known);
  // The fallback also empties l.folder, and show takes that over, so the model itself moves to the
  // root when its folder is gone.
  if (!l.got && !folder.empty()) {
    folder.clear();
    l.got = Browse(dir, order, known);
  }
  l.folder = std::move(folder);
  if (!l.got) return l;
  // The canvases of the sub-folders go in too, so opening one of them next finds its unchanged
  // files already read.
  auto cache = std::make_shared<Cache>();
  for (const auto& e : l.got->second) cache->emplace(e.Path, e);
  for (const auto& f : l.got->first) {
    for (const auto& e : f.Canvases) cache->emplace(e.Path, e);
  }
  l.known = std::move(cache);
  return l;
}

// Lists on the calling thread. Raising refreshes_ makes a refreshLater still under way drop its
// result. A null known has the head of every listed canvas read again.
void Library::refresh(const Cache* known) {
  listed_ = ++refreshes_;
  show(readListing(dir, folder, order, known));
}

// The task works on copies of dir, folder and order, so the model may change meanwhile; the model
// is touched only in the host's Update. When the result is dropped, then is not called.
void Library::refreshLater(std::function<void()> then) {
  uint64_t n = ++refreshes_;
  std::weak_ptr<bool> alive = alive_;
  auto h = host;
  bool started = vexo::base::Go([alive, h, this, n, then, d = dir, f = folder, o = order,
                                 known = known_] {
    auto l = std::make_shared<listing>(readListing(d, f, o, known.get()));
    h->Update([alive, this, n, then, l] {
      // A model that went, or a newer listing started meanwhile (a refresh, another folder
      // opened), drops this one.
      if (alive.expired() || n != refreshes_) return;
      listed_ = n;
      show(std::move(*l));
      if (then) then();
    });
  });
  // No task could be started: the listing is read right here, and then still runs after it.
  if (!started) {
    refresh(known_.get());
    if (then) then();
  }
}

// Takes a listing over as the model's state. After a failure the lists are empty and known_ is
// null, so the next refresh starts without a cache.
void Library::show(listing l) {
  folder = std::move(l.folder);
  if (!l.got) {
    fail(l.got.error());
    folders.clear();
    entries.clear();
    known_.reset();
  } else {
    folders = std::move(l.got->first);
    entries = std::move(l.got->second);
    known_ = std::move(l.known);
  }
  // Both marks are needed before filter runs: a search index of the old listing no longer counts,
  // and a search task still reading for it finds another number and drops its result.
  search.indexed = false;
  ++search.listing;
  filter();
  pruneCovers();
}

// Runs only for a root listing. pruning_ counts the walks under way: up here, down in done, which
// is also called with null when no task started.
void Library::pruneCovers() {
  if (!previews || !folder.empty()) return;
  ++pruning_;
  std::weak_ptr<bool> alive = alive_;
  auto h = host;
  auto done = [alive, this, n = listed_](std::shared_ptr<std::unordered_set<std::string>> paths) {
    if (alive.expired()) return;
    --pruning_;
    // A listing after this walk may show documents it did not see.
    if (paths && n == listed_) previews->drop(*paths);
  };
  bool started = vexo::base::Go([alive, h, done, d = dir, covers = previews->dir()] {
    // Every document of the library at any depth, so that covers deeper down survive a root
    // listing, and every cover file that belongs to none of them goes.
    auto paths = std::make_shared<std::unordered_set<std::string>>();
    canvasesBelow(d, *paths, 0);
    std::unordered_set<std::string> keep;
    keep.reserve(paths->size());
    for (const auto& p : *paths) keep.insert(coverPrefix(p));
    Previews::sweep(covers, keep);
    h->Update([done, paths] { done(paths); });
  });
  if (!started) done(nullptr);
}

// The root is kept as an empty folder, whether it comes as dir or as an empty path. The query is
// cleared before the refresh, since that ends in filter, which would otherwise search the library
// again.
void Library::Open(const std::string& path) {
  folder = path == dir ? std::string() : path;
  renaming.clear();
  search.query.clear();
  search.open = false;
  // Unchanged files keep their presentations: the folder shows at once.
  refresh(known_.get());
}

void Library::openFolder(vexo::ui::Context& c, const std::string& path) {
  Open(path);
  c.Invalidate();
}

void Library::up(vexo::ui::Context& c) {
  std::string parent = dirOf(folder);
  openFolder(c, parent == dir ? std::string() : parent);
}

// Sets what is shown: the open folder's listing without a query, else the matches from the whole
// library. It runs again when a search task delivers its index.
void Library::filter() {
  std::string q = lowered(trimmed(search.query));
  if (q.empty()) {
    // An emptied query gives the index up, and the raised number drops a search still reading. The
    // next query reads the library anew.
    search.indexed = false;
    search.reading = 0;
    ++search.listing;
    search.folders.clear();
    search.entries.clear();
    shownFolders = folders;
    shown = entries;
    return;
  }
  // search.reading holds the listing a task already reads for. With both at 7, further typing
  // starts no second task; once show raises the listing to 8, the next call does.
  if (!search.indexed && search.reading != search.listing) {
    // Reading the heads of a whole library takes longer than a frame: on a task, its result
    // taken only while no listing came after it.
    search.reading = search.listing;
    std::weak_ptr<bool> alive = alive_;
    auto host = this->host;
    vexo::base::Go([alive, host, this, listing = search.listing, d = dir, o = order] {
      auto scope = std::make_shared<Result<std::pair<std::vector<Folder>, std::vector<Entry>>>>(
          SearchScope(d, o));
      host->Update([alive, this, listing, scope] {
        // Leaves search.reading alone on a stale result, as it may by now belong to a newer task.
        if (alive.expired() || listing != search.listing) return;
        search.reading = 0;
        if (*scope) {
          search.folders = std::move((*scope)->first);
          search.entries = std::move((*scope)->second);
          search.indexed = true;
        } else {
          search.folders.clear();
          search.entries.clear();
          fail(scope->error());
        }
        filter();
      });
    });
  }
  // While a task reads, this matches against the index at hand: empty at a first query, the former
  // one after a refresh, so results stay in view. The order of SearchScope carries over.
  shownFolders.clear();
  shown.clear();
  for (const auto& f : search.folders) {
    if (lowered(f.Name).find(q) != std::string::npos) shownFolders.push_back(f);
  }
  for (const auto& e : search.entries) {
    if (lowered(e.Name).find(q) != std::string::npos) shown.push_back(e);
  }
}

// Takes the outcome of an operation as it is: without an error, the last message and its time
// stay.
void Library::fail(const std::optional<vexo::base::Error>& e) {
  if (!e) return;
  err = e->Message();
  errTime = now();
}

void Library::StartRename(const std::string& path) {
  std::string base(baseOf(path));
  // Only a canvas loses its extension, from the last dot on; a folder named "v1.2" is offered
  // whole.
  if (IsCanvas(base)) {
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
  }
  renaming = path;
  name = base;
  focus = true;
}

void Library::commitRename() {
  // Emptied before the host is called, so a second commit of the same rename finds no path and
  // returns.
  std::string path = std::exchange(renaming, {});
  if (path.empty()) return;
  fail(errorOf(IsCanvas(path) ? host->Rename(path, name) : host->RenameFolder(path, name)));
  Refresh();
}

void Library::newFolder(vexo::ui::Context& c) {
  auto made = CreateFolder(dir, locale::tr(c, "New Folder"));
  if (!made) {
    fail(made.error());
    return;
  }
  search.query.clear();
  search.open = false;
  search.focus = false;
  float width = viewWidth > 0 ? viewWidth : c.Size().first;
  // The new folder is renamed and scrolled to once the listing shows it.
  refreshLater([this, path = *made, width] {
    StartRename(path);
    auto at = std::find_if(shownFolders.begin(), shownFolders.end(),
                           [&](const Folder& f) { return f.Path == path; });
    if (at == shownFolders.end()) return;
    gridGeometry g = libraryColumns(width);
    // Cards fill the grid row by row: with 3 columns, index 7 is in row 2, two pitches down.
    int64_t row = (at - shownFolders.begin()) / g.columns;
    scroll.ScrollTo(0, float(row) * g.pitch, {});
  });
}

void Library::move(const std::string& path, const std::string& to) {
  if (dirOf(path) == to) return;
  fail(errorOf(host->Move(path, to)));
  Refresh();
}

std::string Library::resultLocation(const vexo::ui::Context* c, const std::string& path) const {
  if (!searching()) return {};
  auto tr = [&](std::string_view s) { return c ? locale::tr(*c, s) : locale::tr(s); };
  std::string parent = dirOf(path);
  // The separator check tells a real sub-folder from a sibling that merely begins alike: with dir
  // "/lib", the parent "/library/a" is not inside it.
  if (parent == dir || parent.size() <= dir.size() || !parent.starts_with(dir) ||
      (parent[dir.size()] != '/' && parent[dir.size()] != '\\')) {
    return tr("Library");
  }
  std::string out;
  // Joins the folders between dir and the file: "/lib/Work/Plans" under "/lib" becomes "Work ›
  // Plans". Empty parts from doubled separators are skipped.
  for (size_t at = dir.size() + 1; at <= parent.size();) {
    size_t sep = std::min(parent.find_first_of("/\\", at), parent.size());
    if (sep > at) out += (out.empty() ? "" : " › ") + parent.substr(at, sep - at);
    at = sep + 1;
  }
  return out.empty() ? tr("Library") : out;
}

// ---- new documents ----

vexo::base::Result<doc::Canvas> NewLibraryDocument(std::string_view kind, std::string_view name,
                                                   std::string_view bytes,
                                                   const prefs::Preferences& p) {
  using vexo::base::Errorf;
  auto canvas = std::make_shared<doc::Canvas>(doc::New());
  if (kind.empty()) return *canvas;
  // The editor shares the canvas, so the cards added through it appear in what is returned below.
  editor::Editor ed(canvas);
  ed.VW = 1000;
  ed.VH = 700;
  doc::ID id;
  if (kind == doc::Kind::PDF.str()) {
    auto made = cards::makePDFAsset(std::string(name), bytes);
    if (!made && vexo::base::Is(made.error(), vexo::pdf::ErrNotPDF)) {
      return std::unexpected(Errorf("open {}: not a PDF file", name));
    }
    if (!made) return std::unexpected(vexo::base::Wrap(made.error(), "open {}", name));
    auto asset = std::make_shared<const doc::Asset>(std::move(*made));
    id = ed.AddPDF(asset, {0, 0});
  } else if (kind == doc::Kind::Markdown.str()) {
    if (!vexo::base::ValidUTF8(bytes)) {
      return std::unexpected(Errorf("{} is not UTF-8 Markdown", name));
    }
    // The byte order mark is valid UTF-8 and passes the check above; it is cut here so that it
    // does not become part of the text.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    id = ed.Add(doc::Kind::Markdown, {0, 0});
    ed.SetText(id, std::string(bytes));
  } else if (kind == doc::Kind::Notebook.str()) {
    doc::PaperStyle style = p.notebookStyle();
    id = ed.AddNotebookOf({250, 300}, std::string(name), p.NotebookPaper, style);
  } else {
    return std::unexpected(
        Errorf("unsupported Library document type {}", vexo::base::Quote(kind)));
  }
  if (id.empty()) return std::unexpected(Errorf("open {}: no card", name));
  // Set last, when the card's id is known to exist. An empty kind returned earlier, so a blank
  // canvas gets no primary card here.
  canvas->Primary = {id, doc::Kind(std::string(kind)), 0, {}};
  return *canvas;
}

}  // namespace plenith::library
