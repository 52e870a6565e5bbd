// The shell's side of the library window: see library_host.h.
#include "library_host.h"

#include <fmt/format.h>

#include "doc_window.h"
#include "internal/app/app.h"
#include "internal/doc/file.h"
#include "internal/locale/locale.h"
#include "internal/library/library.h"
#include "startup.h"
#include "vexo/base/file.h"
#include "vexo/base/task.h"
#include "vexo/document/app_host.h"
#include "vexo/loop/loop.h"
#include "vexo/ui/api.h"

namespace plenith {

namespace {

// The name of a new document of kind, in the shown language.
std::string newDocumentName(std::string_view kind) {
  // Every other kind, the empty one of a plain canvas included, is called "Untitled".
  if (kind == doc::Kind::Markdown.str()) return locale::Text("Untitled Markdown");
  if (kind == doc::Kind::Notebook.str()) return locale::Text("Untitled Notebook");
  return locale::Text("Untitled");
}

}  // namespace

vexo::base::Result<std::string> saveLibraryFile(const std::string& folder, std::string_view name,
                                                std::string_view data) {
  using namespace vexo::base;
  // Created exclusively: a name that another program takes between two tries moves on to the
  // next number instead of being replaced.
  for (int64_t n = 1;; ++n) {
    // The first try has no number: "Untitled.vellumor", then "Untitled 2.vellumor", "Untitled
    // 3.vellumor" and so on.
    std::string file = n == 1 ? fmt::format("{}{}", name, library::kCanvasExt)
                              : fmt::format("{} {}{}", name, n, library::kCanvasExt);
    std::string path = JoinPath(folder, file);
    auto r = CreateExclusive(path, data);
    if (r) return path;
    // Only a taken name leads to another try. Any other error, such as a missing folder, would
    // come back for each number and keep the loop going forever.
    if (!Is(r.error(), ErrExist)) return std::unexpected(r.error());
  }
}

vexo::base::Result<std::string> saveLibraryDocument(const std::string& folder,
                                                    std::string_view name, const doc::Canvas& c) {
  // The canvas is encoded before a file is created, so a failed encoding leaves no file.
  return saveLibraryFile(folder, name, TRY(doc::Write(c)));
}

vexo::base::Result<> libHost::New(const std::string& folder, const std::string& kind) {
  std::string name = newDocumentName(kind);
  // Built before anything is written, so a refused kind leaves the folder as it was.
  doc::Canvas c = TRY(NewLibraryDocument(kind, name, {}));
  std::string path = TRY(saveLibraryDocument(folder, name, c));
  if (shell().libraryModel) shell().libraryModel->Refresh();
  // Returns at once; a failure to open is reported through the library model, not in New's result.
  Open(path);
  return {};
}

void libHost::Update(std::function<void()> fn) {
  auto run = [fn = std::move(fn)]() mutable {
    // The window is looked up when this runs, not when Update is called, since it may have closed
    // in between.
    if (auto w = shell().libraryWindow.lock(); w && !w->IsDestroyed()) {
      w->Update(std::move(fn));
    } else {
      fn();
    }
  };
  if (shell().loop) {
    shell().loop->OnMain(run);
  } else {
    // Without a loop, fn simply runs on the calling thread.
    run();
  }
}

void libHost::Open(const std::string& path) {
  vexo::base::Go([path] {
    auto d = shell().documents->Open(path);
    if (!d) {
      libHost().Update([err = d.error()] {
        // The model is checked again here, as it may have gone while the document was opening.
        if (shell().libraryModel) shell().libraryModel->Report(err);
      });
      return;
    }
    auto w = vexo::document::UnwrapWindow((*d)->Window());
    if (!w) return;
    // The raw pointer serves only as a key and is not dereferenced: if the window has gone from
    // the map, the lookup finds nothing.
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
  // An open window is reused, which keeps it to one library window.
  if (auto w = s.libraryWindow.lock(); w && !w->IsDestroyed()) {
    s.libraryModel->Refresh();
    w->Show();
    w->Focus();
    return w;
  }
  auto w = vexo::window::NewWindow(libraryWindowOptions(vexo::ui::View([](vexo::ui::Context& c) {
    // The model is fetched at each build instead of being captured, so without one the window just
    // stays blank.
    if (auto& m = shell().libraryModel) m->View(c);
  })));
  s.libraryWindow = w;
  (void)w->OnFocus([] {
    if (auto w = shell().libraryWindow.lock()) {
      w->Update([] {
        if (auto& m = shell().libraryModel) m->Refresh();
      });
    }
  });
  (void)w->OnClosed([key = w.get()] {
    // Compares the windows first, so that a late close of an older window does not drop the
    // reference to a newer one.
    if (shell().libraryWindow.lock().get() == key) shell().libraryWindow.reset();
  });
  return w;
}

}  // namespace plenith
