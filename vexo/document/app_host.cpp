/*
 * Connects the document service to a running application by passing its requests to the main loop,
 * clock, dialogs, windows and quit events. Toolkit windows travel as wrappers: panels unwrap their
 * parent on the way out, and the focused window is mapped back through a table shared by the whole
 * process. The host also serves as the application's recent documents service from construction to
 * destruction, so the application must outlive it. Background tasks are counted when started, and
 * waiting for them cuts their sleeps short.
 */
#include "vexo/document/app_host.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "vexo/app/app.h"
#include "vexo/base/task.h"
#include "vexo/dialog/dialog.h"
#include "vexo/document/recent.h"
#include "vexo/window/window.h"

namespace vexo::document {

namespace {

// Forwards to a toolkit window and shares ownership of it, so the window object lives at least as
// long as its wrapper.
class appWindow final : public DocumentWindow {
 public:
  explicit appWindow(std::shared_ptr<window::Window> w) : w_(std::move(w)) {}
  void SetTitle(const std::string& t) override { w_->SetTitle(t); }
  void SetRepresentedFile(const std::string& p) override { w_->SetRepresentedFile(p); }
  void SetDocumentEdited(bool e) override { w_->SetDocumentEdited(e); }
  bool IsDestroyed() override { return w_->IsDestroyed(); }
  void Show() override { w_->Show(); }
  void Focus() override { w_->Focus(); }
  void Close() override { w_->Close(); }
  void Destroy() override { w_->Destroy(); }
  Remover OnClose(std::function<void(CloseEvent&)> fn) override {
    return w_->OnClose([fn = std::move(fn)](window::CloseEvent& ev) {
      CloseEvent e;
      // A veto by an earlier listener is shown to fn. Afterwards a veto is only ever passed on,
      // never withdrawn.
      e.prevented = ev.DefaultPrevented();
      fn(e);
      if (e.DefaultPrevented()) ev.PreventDefault();
    });
  }
  Remover OnClosed(std::function<void()> fn) override { return w_->OnClosed(std::move(fn)); }
  Remover OnFocus(std::function<void()> fn) override { return w_->OnFocus(std::move(fn)); }
  Remover OnBlur(std::function<void()> fn) override { return w_->OnBlur(std::move(fn)); }
  const std::shared_ptr<window::Window>& Native() const { return w_; }

 private:
  std::shared_ptr<window::Window> w_;
};

// Maps a window's address to its wrapper without keeping either alive. While a wrapper lives it
// holds its window, so that address cannot be reused; once it is gone, the entry has expired and
// yields null.
struct wrappers {
  std::mutex mu;
  std::map<const window::Window*, std::weak_ptr<appWindow>> byWindow;
};

wrappers& allWrappers() {
  static wrappers w;
  return w;
}

// Gives null for a window that was never wrapped or whose wrapper is gone.
std::shared_ptr<DocumentWindow> wrapperOf(const window::Window* w) {
  auto& all = allWrappers();
  std::lock_guard lock(all.mu);
  auto it = all.byWindow.find(w);
  return it == all.byWindow.end() ? nullptr : it->second.lock();
}

std::shared_ptr<window::Window> nativeOf(const std::shared_ptr<DocumentWindow>& w) {
  // The cast of a null pointer is null, so a missing parent and a foreign kind of document window
  // both end as no parent.
  auto* a = dynamic_cast<appWindow*>(w.get());
  return a ? a->Native() : nullptr;
}

std::vector<dialog::FileFilter> filtersOf(const std::vector<FileFilter>& in) {
  std::vector<dialog::FileFilter> out;
  for (const auto& f : in) out.push_back({f.Name, f.Extensions});
  return out;
}

class appHost final : public Host, public app::RecentService {
 public:
  explicit appHost(app::Application& a) : a_(a) {
    // The system's own list mirrors ours; RecentDocuments calls these on the UI thread.
    recent_.PlatformAdd = [&a](const std::string& path) {
      return a.Backend().App().AddRecentDocument(path);
    };
    recent_.PlatformClear = [&a] { return a.Backend().App().ClearRecentDocuments(); };
    a_.SetRecentService(this);
  }
  // Unregisters first, so that the application no longer calls a host that is going away.
  ~appHost() override { a_.SetRecentService(nullptr); }

  // The application's recent documents are this host's.
  base::Result<> AddRecentDocument(const std::string& path) override { return recent_.Add(path); }
  base::Result<> ClearRecentDocuments() override { return recent_.Clear(); }
  std::vector<std::string> RecentDocuments() override { return recent_.List(); }

  base::Clock& Clock() override { return a_.Clock(); }
  bool Post(std::function<void()> fn) override { return a_.Loop().Post(std::move(fn)); }
  void OnMain(const std::function<void()>& fn) override { a_.Loop().OnMain(fn); }
  void OffMain(const std::function<void()>& fn) override { a_.Loop().OffMain(fn); }
  bool IsMainThread() override { return a_.Loop().IsMainThread(); }
  void Go(std::function<void()> fn) override {
    // Counted before the task starts, so a WaitTasks that follows immediately cannot miss it.
    tasks_.Add();
    bool started = base::Go([this, fn = std::move(fn)] {
      fn();
      tasks_.Done();
    });
    // The task will never run, so its count is taken back here; otherwise WaitTasks would wait for
    // ever.
    if (!started) tasks_.Done();
  }
  void WaitTasks() override {
    // A task asleep on a timer that the stopped loop will never fire must not hold this up:
    // the sleep is only a pause before a recheck, so it ends early.
    {
      std::lock_guard lock(sleep_->mu);
      // A count rather than a flag, so that overlapping waits do not switch each other off. While
      // it is above zero, a Sleep that begins now returns at once too.
      ++sleep_->waiting;
    }
    sleep_->cv.notify_all();
    // The sleepers' lock is released by now, because a woken sleeper must take it again before its
    // task can finish.
    tasks_.Wait();
    std::lock_guard lock(sleep_->mu);
    --sleep_->waiting;
  }

  base::Result<int64_t> Message(const Question& q) override {
    // The cast carries the number over unchanged, so the question's types must keep the same
    // values as dialog::MessageType. TRY hands a dialog error straight to the caller.
    auto r = TRY(dialog::Message({.Parent = nativeOf(q.Parent),
                                  .Type = dialog::MessageType(q.Type),
                                  .Title = q.Title,
                                  .Message = q.Message,
                                  .Detail = q.Detail,
                                  .Buttons = q.Buttons,
                                  .DefaultButton = q.DefaultButton,
                                  .CancelButton = q.CancelButton}));
    return r.Button;
  }
  base::Result<std::string> Save(const SavePanel& p) override {
    return dialog::Save({.Parent = nativeOf(p.Parent),
                         .Title = p.Title,
                         .DefaultPath = p.DefaultPath,
                         .ButtonLabel = p.ButtonLabel,
                         .NameFieldLabel = p.NameFieldLabel,
                         .Filters = filtersOf(p.Filters)});
  }
  base::Result<std::vector<std::string>> Open(const OpenPanel& p) override {
    return dialog::Open({.Parent = nativeOf(p.Parent),
                         .Title = p.Title,
                         .ButtonLabel = p.ButtonLabel,
                         .Filters = filtersOf(p.Filters),
                         .Directory = p.Folders,
                         .Multiple = p.Multiple,
                         .CreateDirectories = p.CreateFolders});
  }
  base::Result<std::string> Path(std::string_view location) override {
    return a_.Path(paths::PathName(std::string(location)));
  }
  std::string Language() override { return a_.Locale(); }
  std::string AppName() override { return a_.Name(); }
  // Null when no window has the focus, and also when the focused one has no living wrapper.
  std::shared_ptr<DocumentWindow> FocusedWindow() override {
    auto w = window::FocusedWindow();
    return w ? wrapperOf(w.get()) : nullptr;
  }
  bool Running() override { return a_.IsReady(); }
  bool Quitting() override { return a_.Quitting(); }
  void Quit() override { a_.Quit(); }
  Remover OnBeforeQuit(std::function<void(events::QuitEvent&)> fn) override {
    return a_.OnBeforeQuit(std::move(fn));
  }
  Remover OnQuit(std::function<void()> fn) override { return a_.OnQuit(std::move(fn)); }
  Remover OnOpenFile(std::function<void(const std::string&)> fn) override {
    return a_.OnOpenFile(std::move(fn));
  }
  void WhenLaunched(std::function<void()> fn) override { a_.WhenLaunched(std::move(fn)); }
  void AddRecent(const std::string& path) override { recent_.addRecent(path); }
  bool WatchesFiles() override { return true; }
  void Sleep(base::Clock::Duration d) override {
    // The timer may fire after an early wake-up, even when the host is gone, so its callback holds
    // shared pointers and never touches this.
    auto s = sleep_;
    auto fired = std::make_shared<bool>(false);
    auto t = a_.Clock().AfterFunc(d, [s, fired] {
      // Setting the flag under the lock keeps the wake-up from slipping in between the sleeper's
      // check and its wait.
      std::lock_guard lock(s->mu);
      *fired = true;
      s->cv.notify_all();
    });
    std::unique_lock lock(s->mu);
    s->cv.wait(lock, [&] { return *fired || s->waiting > 0; });
  }
  document::RecentDocuments& Recent() { return recent_; }

 private:
  app::Application& a_;
  base::WaitGroup tasks_;
  // Sleepers wake on their timer or when someone waits for the tasks.
  struct sleepers {
    std::mutex mu;
    std::condition_variable cv;
    // Number of WaitTasks calls in progress, guarded by mu.
    int waiting = 0;
  };
  std::shared_ptr<sleepers> sleep_ = std::make_shared<sleepers>();
  // Takes the host while it is still being built; as the last member it is made after the others
  // and destroyed before them.
  document::RecentDocuments recent_{*this};
};

}  // namespace

std::unique_ptr<Host> NewAppHost(app::Application& a) { return std::make_unique<appHost>(a); }

RecentDocuments* RecentOf(Host& host) {
  // Only hosts made here keep such a list, so another implementation yields null.
  auto* h = dynamic_cast<appHost*>(&host);
  return h ? &h->Recent() : nullptr;
}

std::shared_ptr<window::Window> UnwrapWindow(const std::shared_ptr<DocumentWindow>& w) {
  return nativeOf(w);
}

std::shared_ptr<DocumentWindow> WrapWindow(const std::shared_ptr<window::Window>& w) {
  if (!w) return nullptr;
  auto& all = allWrappers();
  // Held over both the lookup and the insertion, so two threads cannot make two wrappers for one
  // window.
  std::lock_guard lock(all.mu);
  // Clears entries of dead wrappers on each call, which keeps the table from growing with every
  // window ever opened.
  std::erase_if(all.byWindow, [](const auto& e) { return e.second.expired(); });
  // The lookup inserts an empty entry for a new window; its lock gives null and the entry is
  // filled below.
  if (auto existing = all.byWindow[w.get()].lock()) return existing;
  auto made = std::make_shared<appWindow>(w);
  all.byWindow[w.get()] = made;
  return made;
}

}  // namespace vexo::document
