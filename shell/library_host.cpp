// The shell's side of the library window: see library_host.h.
#include "shell/library_host.h"

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "shell/doc_window.h"
#include "shell/import_export.h"
#include "internal/prefs/prefs.h"
#include "internal/app/app.h"
#include "internal/doc/file.h"
#include "internal/locale/locale.h"
#include "internal/library/library.h"
#include "shell/settings_host.h"
#include "shell/startup.h"
#include "shell/welcome.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/base/task.h"
#include "vexo/base/unicode.h"
#include "vexo/dialog/dialog.h"
#include "vexo/modules/shell.h"
#include "vexo/document/app_host.h"
#include "vexo/loop/loop.h"
#include "vexo/ui/api.h"

namespace plenith {

namespace {

// The name of a new document of kind, in the shown language.
std::string newDocumentName(std::string_view kind) {
  // Every other kind, the empty one and "pdf" included, gets the plain name.
  if (kind == doc::Kind::Markdown.str()) return locale::Text("Untitled Markdown");
  if (kind == doc::Kind::Notebook.str()) return locale::Text("Untitled Notebook");
  return locale::Text("Untitled");
}

// Whether a and b name the same file: the same text, the same text in any letter case and
// either separator on Windows, or the same file object.
bool samePath(const std::string& a, const std::string& b) {
  // The cheap text comparison goes first and the file system is asked last. Two empty paths count
  // as equal here, which callers have to rule out.
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
#ifdef _WIN32
  auto norm = [](std::string p) {
    for (char& ch : p) {
      if (ch == '/') ch = '\\';
    }
    // With separators unified and case folded, "C:/Lib/Plan.vellumor" and "c:\lib\plan.vellumor"
    // compare equal.
    return vexo::base::FoldCase(p);
  };
  if (norm(a) == norm(b)) return true;
#endif
  // Identity catches other spellings of one file, such as "./Plan.vellumor". A path whose identity
  // cannot be read matches nothing.
  auto ia = vexo::base::IdentityOf(a);
  if (!ia) return false;
  auto ib = vexo::base::IdentityOf(b);
  return ib && *ia == *ib;
}

// Renames the open document's file to to, never over a file there, and lets the document
// follow; its writes wait meanwhile.
vexo::base::Result<> relocateOpen(CanvasDocument& d, const std::string& to) {
  {
    std::lock_guard io(d.io);
    // A failure returns from the whole function, so the document keeps its old path; moved below
    // runs only after a successful rename and with the lock released.
    TRY(library::renameNoReplace(d.Path(), to));
  }
  d.moved(to);
  return {};
}

// Whether path lies inside folder at any depth.
bool inside(const std::string& path, const std::string& folder) {
  // Compares whole path elements without touching the disk. For the folder "/lib", "/lib/Sub/a"
  // gives "Sub/a" and is inside; "/lib2/a" gives "../lib2/a" and is not; the folder itself gives
  // "." and is not inside itself. An empty result means that no relative path exists.
  auto rel = vexo::base::FSPath(path).lexically_relative(vexo::base::FSPath(folder));
  if (rel.empty()) return false;
  auto first = *rel.begin();
  return first != ".." && first != ".";
}

}  // namespace

std::shared_ptr<CanvasDocument> openDocument(const std::string& path) {
  auto& docs = shell().documents;
  // An empty path must stop here, or it would match the first untitled document, whose path is
  // empty too.
  if (!docs || path.empty()) return nullptr;
  for (auto& d : docs->List()) {
    if (samePath(d->Path(), path)) return d;
  }
  return nullptr;
}

void duplicateCurrentDocument(const std::shared_ptr<vexo::window::Window>& w) {
  auto rec = focused(w);
  const std::string& lib = shell().libraryDir;
  if (!rec || !rec->doc || lib.empty()) return;
  std::string path = rec->doc->Path();
  if (path.empty()) return;
  // Both ways of copying below read the file from disk, so unsaved edits must reach it first; if
  // they cannot, nothing is copied.
  if (auto saved = rec->doc->Save(); !saved) {
    reportLibrary(saved.error());
    return;
  }
  if (inside(path, lib)) {
    auto copy = library::Duplicate(path);
    if (!copy) {
      reportLibrary(copy.error());
      return;
    }
    refreshLibrary();
    libHost().Open(*copy);
    return;
  }
  // lib is a reference into the shell's state; the capture copies the string, so the task does not
  // depend on later changes. The outcome goes back through Update because the error line and the
  // listing belong to the UI thread.
  vexo::base::Go([lib, path] {
    auto copy = importLibraryDocument(lib, path, "");
    libHost().Update([copy] {
      if (!copy) {
        reportLibrary(copy.error());
        return;
      }
      refreshLibrary();
      libHost().Open(*copy);
    });
  });
}

void refreshLibrary() {
  // Without a library model this does nothing, and reportLibrary likewise drops its error.
  if (auto& m = shell().libraryModel) m->Refresh();
}

void reportLibrary(const vexo::base::Error& err) {
  if (auto& m = shell().libraryModel) m->Report(err);
}

vexo::base::Result<> libHost::Duplicate(const std::string& path) {
  // A failed save returns here, before a copy lacking the latest edits is made.
  if (auto d = openDocument(path)) TRY(d->Save());
  TRY(library::Duplicate(path));
  return {};
}

vexo::base::Result<> libHost::Rename(const std::string& path, const std::string& name) {
  auto d = openDocument(path);
  if (!d) {
    TRY(library::Rename(path, name));
    return {};
  }
  // For an open document only the target path is asked of the library; the rename itself goes
  // through relocateOpen, which holds back the document's writes.
  std::string target = TRY(library::RenamePath(path, name));
  if (target == path) return {};
  auto r = relocateOpen(*d, target);
  // A file already at the target shows up as the rename's own error and is turned into the
  // library's wording.
  if (!r && vexo::base::Is(r.error(), vexo::base::ErrExist)) {
    return vexo::base::Fail(library::ErrExists);
  }
  return r;
}

vexo::base::Result<> libHost::Move(const std::string& path, const std::string& folder) {
  auto d = openDocument(path);
  if (!d) {
    TRY(library::Move(path, folder));
    return {};
  }
  // The path the canvas has if it keeps its name. Any other target means that the name is taken in
  // folder, which is a clash for an open canvas: moving Renamed.vellumor into a Sub that has one
  // gives "Sub has a canvas named so already".
  std::string own = vexo::base::JoinPath(folder, library::baseOf(path));
  std::string target = TRY(library::MovePath(path, folder));
  if (target == path) return {};
  auto clash = [&] {
    return vexo::base::Fail(vexo::base::Errorf("{} has a canvas named so already",
                                               library::baseOf(folder)));
  };
  if (target != own) return clash();
  auto r = relocateOpen(*d, target);
  // Also covers a file that took the name after MovePath had looked.
  if (!r && vexo::base::Is(r.error(), vexo::base::ErrExist)) return clash();
  return r;
}

vexo::base::Result<> libHost::RenameFolder(const std::string& folder, const std::string& name) {
  std::string target = TRY(library::FolderRenamePath(folder, name));
  if (target == folder) return {};
  std::vector<std::shared_ptr<CanvasDocument>> open;
  if (auto& docs = shell().documents) {
    for (auto& d : docs->List()) {
      if (inside(d->Path(), folder)) open.push_back(d);
    }
  }
  // One rename moves the folder whole, so that a failure leaves nothing split between the two
  // names; the open documents hold their writes meanwhile and then follow.
  std::vector<std::unique_lock<std::mutex>> held;
  // Every affected document is locked before the folder moves, so none of them can write to an old
  // path halfway through.
  for (auto& d : open) held.emplace_back(d->io);
  std::vector<std::string> paths;
  // The old paths are noted before the rename, since the new ones are derived from them.
  for (auto& d : open) paths.push_back(d->Path());
  auto moved = library::RenameFolder(folder, name);
  // Released on success and failure alike, before any document is told to move.
  held.clear();
  if (!moved) return vexo::base::Fail(moved.error());
  auto base = vexo::base::FSPath(folder);
  for (size_t i = 0; i < open.size(); ++i) {
    // With Work renamed to Done, "Work/A/B/deep.vellumor" gives "A/B/deep.vellumor" and the
    // document moves to "Done/A/B/deep.vellumor". The new base is the path RenameFolder returned;
    // target served only to detect an unchanged name.
    auto rel = vexo::base::FSPath(paths[i]).lexically_relative(base);
    open[i]->moved(vexo::base::PathUTF8(vexo::base::FSPath(*moved) / rel));
  }
  return {};
}

deletion deletionOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::string_view last = library::baseOf(path);
  std::string name(last.substr(0, last.size() - library::extOf(last).size()));
  deletion out{locale::trf("Delete “%s”?", name), locale::Text("It goes to the Trash."), {}};
  std::error_code ec;
  // The status is that of the entry itself, so a link to a folder is worded like a file and its
  // contents are not listed. A path that cannot be examined ends here too.
  if (!fs::is_directory(fs::symlink_status(vexo::base::FSPath(path), ec))) return out;
  out.message = "Delete the folder “" + name + "”?";
  fs::recursive_directory_iterator it(vexo::base::FSPath(path), ec), end;
  // The walk ends at the first error and keeps the canvases found so far.
  for (; !ec && it != end; it.increment(ec)) {
    auto type = it->symlink_status(ec).type();
    if (ec) break;
    std::string entry = vexo::base::PathUTF8(it->path().filename());
    if (type == fs::file_type::directory) {
      // A folder whose name starts with a dot is passed over whole, so ".hidden/d.vellumor" is not
      // counted.
      if (entry.starts_with('.')) it.disable_recursion_pending();
      continue;
    }
    // A link to a canvas is not counted, because deleting the folder removes the link and not the
    // file it points to.
    if (type != fs::file_type::symlink && library::IsCanvas(entry)) {
      out.canvases.push_back(vexo::base::PathUTF8(it->path()));
    }
  }
  if (size_t n = out.canvases.size()) {
    out.detail = fmt::format("It and the {} canvas{} in it go to the Trash.", n, n == 1 ? "" : "es");
  }
  return out;
}

void libHost::Delete(const std::string& path) {
  // The texts and the list of canvases are fixed before the question is asked, and the same list
  // decides later which documents to close.
  deletion what = deletionOf(path);
  auto parent = shell().libraryWindow.lock();
  vexo::base::Go([path, what = std::move(what), parent] {
    auto answer = vexo::dialog::Message({.Parent = parent,
                                         .Type = vexo::dialog::MessageType::Warning,
                                         .Message = what.message,
                                         .Detail = what.detail,
                                         .Buttons = {"Delete", "Cancel"},
                                         .DefaultButton = 1,
                                         .CancelButton = 1,
                                         .DestructiveButtons = {0}});
    // A box that could not be shown asked nothing: nothing goes.
    if (!answer || answer->Button != 0) return;
    // An open document is closed when it is the deleted file itself or one of the canvases listed
    // for a deleted folder.
    auto close = [&] {
      if (!shell().documents) return;
      for (auto& d : shell().documents->List()) {
        std::string p = d->Path();
        bool hit = samePath(p, path);
        for (size_t i = 0; !hit && i < what.canvases.size(); ++i) hit = samePath(p, what.canvases[i]);
        if (hit) d->Close();
      }
    };
    // OnMain waits for the closing to finish, so the files go to the trash only after their
    // documents have let go of them.
    if (shell().loop) {
      shell().loop->OnMain(close);
    } else {
      close();
    }
    // An error from here does not end the deletion: library::Delete then uses its ".Trash" folder.
    auto trash = [](const std::string& p) -> vexo::base::Result<> {
      if (!shell().app) return vexo::base::Fail(vexo::base::NewError("no recycle bin"));
      return vexo::modules::ShellModule(*shell().app).TrashItem(p);
    };
    auto r = library::Delete(path, trash);
    libHost().Update([r] {
      if (!r) reportLibrary(r.error());
      refreshLibrary();
    });
  });
}

vexo::base::Result<std::string> saveLibraryFile(const std::string& folder, std::string_view name,
                                                const library::WriteFn& write) {
  return library::Create(folder, name, write);
}

vexo::base::Result<std::string> saveLibraryDocument(const std::string& folder,
                                                    std::string_view name, const doc::Canvas& c) {
  // The bytes are made before any file is created, so a canvas that cannot be written leaves
  // nothing in the folder.
  std::string bytes = TRY(doc::Write(c));
  return saveLibraryFile(folder, name, [&](const library::Sink& sink) { return sink(bytes); });
}

vexo::base::Result<> libHost::New(const std::string& folder, const std::string& kind) {
  std::string name = newDocumentName(kind);
  // The document is built before the save, so a refused kind creates no file. The file may still
  // get another name than the document was given, such as "Untitled 2.vellumor".
  doc::Canvas c = TRY(library::NewLibraryDocument(kind, name, {}, prefs::Current()));
  std::string path = TRY(saveLibraryDocument(folder, name, c));
  refreshLibrary();
  // Opening goes on in the background: New reports success once the file is saved, and a failure
  // to open goes to the error line instead.
  Open(path);
  return {};
}

void libHost::Settings() { showSettings(); }

void libHost::Update(std::function<void()> fn) {
  auto run = [fn = std::move(fn)]() mutable {
    // The window is looked up when the work runs, not when it was requested, so one closed in
    // between is not used. fn is moved out, so run is good for a single call.
    if (auto w = shell().libraryWindow.lock(); w && !w->IsDestroyed()) {
      w->Update(std::move(fn));
    } else {
      fn();
    }
  };
  if (shell().loop) {
    shell().loop->OnMain(run);
  } else {
    run();
  }
}

void libHost::Open(const std::string& path) {
  vexo::base::Go([path] {
    auto d = shell().documents->Open(path);
    if (!d) {
      // A reader's error says what is wrong with a file but not which file it is.
      std::string name(library::baseOf(path));
      vexo::base::Error err = d.error();
      // "json: unexpected end of input" gains "open Broken.vellumor: " in front, while a message
      // that already has the name stays as it is and does not repeat it.
      if (err.Message().find(name) == std::string::npos) err = vexo::base::Wrap(err, "open {}", name);
      libHost().Update([err] { reportLibrary(err); });
      return;
    }
    auto w = vexo::document::UnwrapWindow((*d)->Window());
    if (!w) return;
    // The raw pointer serves only as a key and does not keep the window alive; if its record is
    // gone by the time this runs, nothing happens.
    w->Update([key = w.get()] {
      auto& all = docWindows();
      if (auto it = all.find(key); it != all.end() && it->second->app) {
        it->second->app->OpenPrimary();
      }
    });
  });
}

vexo::window::WindowOptions libraryWindowOptions(std::shared_ptr<vexo::content::Content> content) {
  auto o = shellWindowOptions(std::move(content));
  o.Width = 1040;
  o.Height = 720;
  o.MinWidth = 520;
  o.MinHeight = 420;
  o.StateKey = "library";
  return o;
}

std::shared_ptr<vexo::window::Window> showLibrary() {
  auto& s = shell();
  if (!s.libraryModel) return nullptr;
  // A window that others still hold can be destroyed already, so a successful lock alone is not
  // enough to reuse it.
  if (auto w = s.libraryWindow.lock(); w && !w->IsDestroyed()) {
    // Seeding comes before the refresh so that the listing can show what it added.
    seedLibraryWelcome(shownLanguage());
    refreshLibrary();
    w->Show();
    w->Focus();
    return w;
  }
  auto w = vexo::window::NewWindow(libraryWindowOptions(vexo::ui::View([](vexo::ui::Context& c) {
    if (auto& m = shell().libraryModel) m->View(c);
  })));
  s.libraryWindow = w;
  (void)w->OnFocus([] {
    // Runs at each focus, so files changed outside the program meanwhile appear when the user
    // comes back.
    seedLibraryWelcome(shownLanguage());
    if (auto w = shell().libraryWindow.lock()) {
      w->Update(refreshLibrary);
    }
  });
  (void)w->OnClosed([key = w.get()] {
    // Forgets the window only if it is still the current one, so a late close cannot drop its
    // successor. Capturing the raw pointer keeps the handler from owning its own window.
    if (shell().libraryWindow.lock().get() == key) shell().libraryWindow.reset();
  });
  return w;
}

}  // namespace plenith
