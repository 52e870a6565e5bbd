/*
 * Ties a canvas document, its toolkit window and its App together while the window is open.
 * documentWindow builds the record, wires the callbacks and attaches the window; docWindows then
 * holds a shared pointer to the record until OnClosed erases it. Work for the view goes through
 * window::Update, which queues it before attachment, posts it to the toolkit window afterwards and
 * drops it once detach has set closed. updateMu guards the state behind that choice: win,
 * pendingUpdates and closed.
 */
#include "shell/doc_window.h"

#include "shell/import_export.h"
#include "shell/library_host.h"
#include "shell/settings_host.h"

#include "internal/locale/locale.h"
#include "vexo/document/app_host.h"
#include "vexo/modules/shell.h"
#include "vexo/ui/api.h"

namespace plenith {

void window::Changed(const doc::Canvas& c) {
  if (doc) doc->Set(c);
}

void newCanvas() {
  const auto& lib = shell().libraryModel;
  if (!lib) return;
  // The closure copies the error because made ends with this if statement, possibly before the
  // update runs.
  if (auto made = libHost().New(lib->Here(), ""); !made) {
    libHost().Update([err = made.error()] { reportLibrary(err); });
  }
}

void window::NewCanvas() { newCanvas(); }
void window::ShowLibrary() { (void)showLibrary(); }
void window::ShowSettings() { showSettings(); }

vexo::base::Result<> window::OpenPath(const std::string& path) {
  if (!shell().app) return Fail(vexo::base::NewError("shell: no application"));
  return vexo::modules::ShellModule(*shell().app).OpenPath(path);
}

vexo::base::Result<> window::OpenExternal(const std::string& url) {
  if (!shell().app) return Fail(vexo::base::NewError("shell: no application"));
  return vexo::modules::ShellModule(*shell().app).OpenExternal(url);
}

std::string window::Title() {
  if (doc) return doc->Name();
  if (auto w = Window()) return w->Title();
  return "";
}

void window::Update(std::function<void()> fn) {
  std::shared_ptr<vexo::window::Window> w;
  {
    std::lock_guard lock(updateMu);
    if (closed) return;
    if (!win) {
      pendingUpdates.push_back(std::move(fn));
      return;
    }
    // Copied so that the toolkit call below runs without updateMu: the posted function locks the
    // same non-recursive mutex.
    w = win;
  }
  // A function posted just before the window closed reaches the loop after it: it must not
  // edit a closed view nor set the document.
  w->Update([weak = weak_from_this(), fn = std::move(fn)] {
    auto self = weak.lock();
    if (!self) return;
    {
      // The lock ends before fn runs, so fn may itself call Update or Window.
      std::lock_guard lock(self->updateMu);
      if (self->closed) return;
    }
    fn();
  });
}

std::shared_ptr<vexo::window::Window> window::Window() {
  std::lock_guard lock(updateMu);
  return win;
}

void window::attachWindow(std::shared_ptr<vexo::window::Window> w) {
  std::vector<std::function<void()>> taken;
  {
    // Setting win and taking the queue under one lock leaves no gap: a concurrent Update is either
    // in taken or sees win and posts.
    std::lock_guard lock(updateMu);
    win = w;
    taken.swap(pendingUpdates);
  }
  // Run without the lock, as these may call Update again; win is set by now, so a nested call is
  // posted instead of joining the queue.
  for (auto& fn : taken) fn();
  if (!taken.empty()) w->Invalidate();
}

void window::detach() {
  std::lock_guard lock(updateMu);
  // win stays set, so Window() still returns the toolkit window after the close; closed is what
  // stops Update.
  closed = true;
  pendingUpdates.clear();
}

std::unordered_map<vexo::window::Window*, std::shared_ptr<window>>& docWindows() {
  // The raw key stays valid while its entry exists, because the record's win shares ownership of
  // that window.
  static std::unordered_map<vexo::window::Window*, std::shared_ptr<window>> m;
  return m;
}

void window::ExportAnnotatedPDF(const std::string& name, library::WriteFn write) {
  if (auto w = Window()) exportAnnotatedPDF(std::move(w), name, std::move(write));
}

std::shared_ptr<window> focused(const std::shared_ptr<vexo::window::Window>& w) {
  auto& all = docWindows();
  if (w) {
    if (auto it = all.find(w.get()); it != all.end()) return it->second;
  }
  for (const auto& [tw, rec] : all) {
    if (tw->IsFocused()) return rec;
  }
  return nullptr;
}

std::shared_ptr<vexo::content::Content> appContent(std::shared_ptr<app::App> a) {
  return vexo::ui::View([a = std::move(a)](vexo::ui::Context& c) { a->View(c); });
}

vexo::window::WindowOptions shellWindowOptions(std::shared_ptr<vexo::content::Content> content) {
  return {
      .Title = locale::Text("Vellumor"),
      .TitleBarStyle = vexo::window::TitleBarStyle::Hidden,
      .TrafficLightPosition = vexo::window::Point{16, 12},
      .TitleBarHeight = 38,
      .Content = std::move(content),
  };
}

vexo::window::WindowOptions documentWindowOptions(std::shared_ptr<vexo::content::Content> content) {
  auto o = shellWindowOptions(std::move(content));
  o.Width = 1280;
  o.Height = 820;
  o.MinWidth = 640;
  o.MinHeight = 420;
  o.StateKey = "canvas";
  return o;
}

std::shared_ptr<vexo::document::DocumentWindow> documentWindow(
    const std::shared_ptr<CanvasDocument>& d) {
  auto rec = std::make_shared<window>(d);
  // The window's callbacks capture this weak pointer: a strong one would form a cycle, since the
  // record owns the window through win.
  std::weak_ptr<window> weak = rec;
  rec->app = app::New(rec, d ? std::make_shared<doc::Canvas>(d->Content().Snapshot()) : nullptr);
  rec->app->OnLibrary = [] { (void)showLibrary(); };
  rec->app->OnSettings = [] { showSettings(); };
  rec->app->Dev = vexo::window::IsDev();
  rec->app->OpenPrimary();
  auto w = vexo::window::NewWindow(documentWindowOptions(appContent(rec->app)));
  rec->attachWindow(w);
  docWindows()[w.get()] = rec;
  (void)w->OnClosed([weak, key = w.get()] {
    // r keeps the record alive past the erase below. Detaching comes first so that queued updates
    // are refused before the App closes.
    auto r = weak.lock();
    if (!r) return;
    r->detach();
    r->app->SaveReadingState();
    r->app->Close();
    docWindows().erase(key);
  });
  // Files dropped where no element takes them go to the canvas, in the window's update queue.
  (void)w->OnFileDrop([weak](const vexo::window::FileDropEvent& e) {
    auto r = weak.lock();
    if (!r) return;
    r->Update([r, e] { r->app->DropFiles(e.Paths, double(e.X), double(e.Y)); });
  });
  if (d) {
    (void)d->OnReload([weak] {
      auto r = weak.lock();
      if (!r) return;
      r->Update([r] {
        // The snapshot is taken when the update runs, not when the reload is signalled, so it
        // holds the content of that moment.
        r->app->Editor().Replace(std::make_shared<doc::Canvas>(r->doc->Content().Snapshot()));
      });
    });
  }
  return vexo::document::WrapWindow(w);
}

}  // namespace plenith
