// The shell's side of the library window: see library_host.h.
#include "library_host.h"

#include "doc_window.h"
#include "internal/app/app.h"
#include "internal/locale/locale.h"
#include "startup.h"
#include "vexo/base/task.h"
#include "vexo/document/app_host.h"
#include "vexo/loop/loop.h"
#include "vexo/ui/api.h"

namespace plenith {

void libHost::Update(std::function<void()> fn) {
  auto run = [fn = std::move(fn)]() mutable {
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
      libHost().Update([err = d.error()] {
        if (shell().libraryModel) shell().libraryModel->Report(err);
      });
      return;
    }
    auto w = vexo::document::UnwrapWindow((*d)->Window());
    if (!w) return;
    w->Update([key = w.get()] {
      auto& all = docWindows();
      if (auto it = all.find(key); it != all.end() && it->second->app) {
        it->second->app->OpenPrimary();
      }
    });
  });
}

vexo::window::WindowOptions libraryWindowOptions(std::shared_ptr<vexo::content::Content> content) {
  return {
      .Title = locale::Text("Vellumor"),
      .Width = 1040,
      .Height = 720,
      .MinWidth = 520,
      .MinHeight = 420,
      .TitleBarStyle = vexo::window::TitleBarStyle::Hidden,
      .TrafficLightPosition = vexo::window::Point{16, 12},
      .TitleBarHeight = 38,
      .StateKey = "library",
      .Content = std::move(content),
  };
}

std::shared_ptr<vexo::window::Window> showLibrary() {
  auto& s = shell();
  if (!s.libraryModel) return nullptr;
  if (auto w = s.libraryWindow.lock(); w && !w->IsDestroyed()) {
    s.libraryModel->Refresh();
    w->Show();
    w->Focus();
    return w;
  }
  auto w = vexo::window::NewWindow(libraryWindowOptions(vexo::ui::View([](vexo::ui::Context& c) {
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
    if (shell().libraryWindow.lock().get() == key) shell().libraryWindow.reset();
  });
  return w;
}

}  // namespace plenith
