// A scripted host for the document tests: the test thread is the UI thread, background tasks
// run at once, time is a FakeClock, and message boxes and panels answer from scripts.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/file.h"
#include "vexo/document/document.h"
#include "vexo/document/service.h"

namespace vexo::document::testing {

// Records what a document asks of its window in public fields that tests read directly. Close and
// Destroy run the registered listeners at once, in the caller's stack.
class fakeWindow final : public DocumentWindow {
 public:
  void SetTitle(const std::string& t) override { title = t; }
  void SetRepresentedFile(const std::string& p) override { file = p; }
  void SetDocumentEdited(bool e) override { edited = e; }
  bool IsDestroyed() override { return destroyed; }
  void Show() override { ++shown; }
  void Focus() override { ++focused; }
  void Close() override {
    if (destroyed) return;
    CloseEvent e;
    for (auto& fn : onClose.Snapshot()) fn(e);
    // The listeners have all been called by now, even if an early one prevented the close. If one
    // of them called Destroy itself, this second call returns at once.
    if (!e.DefaultPrevented()) Destroy();
  }
  void Destroy() override {
    if (destroyed) return;
    // Set before the listeners run, so one that calls Close or Destroy again returns early and the
    // closed listeners run a single time.
    destroyed = true;
    for (auto& fn : onClosed.Snapshot()) fn();
  }
  Remover OnClose(std::function<void(CloseEvent&)> fn) override { return onClose.Add(std::move(fn)); }
  Remover OnClosed(std::function<void()> fn) override { return onClosed.Add(std::move(fn)); }
  Remover OnFocus(std::function<void()> fn) override { return onFocus.Add(std::move(fn)); }
  Remover OnBlur(std::function<void()> fn) override { return onBlur.Add(std::move(fn)); }

  std::string title, file;
  bool edited = false, destroyed = false;
  int shown = 0, focused = 0;
  events::Listeners<void(CloseEvent&)> onClose;
  // Focus only counts its calls and does not run onFocus; a test that needs focus or blur
  // listeners to run calls them from here.
  events::Listeners<void()> onClosed, onFocus, onBlur;
};

class fakeHost final : public Host {
 public:
  // The clock starts at the real time and from then on moves only when Sleep or a test advances
  // it.
  explicit fakeHost(std::string userData)
      : clock(std::chrono::system_clock::now()), userData(std::move(userData)) {}

  base::Clock& Clock() override { return clock; }
  bool Post(std::function<void()> fn) override {
    if (stopped) return false;
    // Nothing runs here: the function waits until Drain, so a test can look at the state between a
    // post and its effect.
    queue.push_back(std::move(fn));
    return true;
  }
  void OnMain(const std::function<void()>& fn) override {
    // After the stop fn is skipped without any sign to the caller, so results that fn would have
    // filled in keep their initial values.
    if (stopped) return;
    fn();
    // What the UI thread does next, once: a test puts work between a snapshot and its write.
    if (afterMain) std::exchange(afterMain, nullptr)();
  }
  void OffMain(const std::function<void()>& fn) override { fn(); }
  bool IsMainThread() override { return true; }
  void Go(std::function<void()> fn) override {
    if (deferTasks) {
      tasks.push_back(std::move(fn));
    } else {
      // The task finishes before Go returns, so the caller's next line already sees its effects.
      // Set deferTasks to test code that runs before the task does.
      fn();
    }
  }
  // Deferred tasks are not run here; they stay in the queue until RunTasks.
  void WaitTasks() override {}

  base::Result<int64_t> Message(const Question& q) override {
    questions.push_back(q);
    // Runs before the answers are looked at, so the callback can still push the answer to this
    // very question.
    if (onQuestion) onQuestion(q);
    // An unexpected box is an error, not a default button. With answers {1, 0} the first box
    // returns 1, the second 0 and the third fails.
    if (answers.empty()) return base::Fail(base::NewError("no scripted answer"));
    int64_t a = answers.front();
    answers.pop_front();
    return a;
  }
  base::Result<std::string> Save(const SavePanel& p) override {
    panels.push_back(p);
    // An empty script reads as a cancelled panel, since an empty path means that to callers.
    if (savePaths.empty()) return std::string();
    std::string s = savePaths.front();
    savePaths.pop_front();
    return s;
  }
  base::Result<std::vector<std::string>> Open(const OpenPanel&) override { return openPaths; }
  base::Result<std::string> Path(std::string_view location) override {
    if (location == "userData") return userData;
    return base::Fail(base::NewError("no such location"));
  }
  std::string Language() override { return ""; }
  std::string AppName() override { return "Vellumor"; }
  std::shared_ptr<DocumentWindow> FocusedWindow() override { return nullptr; }
  bool Running() override { return true; }
  bool Quitting() override { return quitting; }
  void Quit() override {
    // Posted, not run in place, so the caller finishes first and the quit happens at the next
    // Drain.
    Post([this] { quitNow(); });
  }
  Remover OnBeforeQuit(std::function<void(events::QuitEvent&)> fn) override {
    return beforeQuit.Add(std::move(fn));
  }
  Remover OnQuit(std::function<void()> fn) override { return onQuit.Add(std::move(fn)); }
  Remover OnOpenFile(std::function<void(const std::string&)> fn) override {
    return openFile.Add(std::move(fn));
  }
  void WhenLaunched(std::function<void()> fn) override { launched.push_back(std::move(fn)); }
  void AddRecent(const std::string& p) override { recent.push_back(p); }
  bool WatchesFiles() override { return false; }
  // Time passes at once; onSleep sees the moment.
  void Sleep(base::Clock::Duration d) override {
    ++sleeps;
    // The time moves before onSleep runs, so the hook reads the clock as it stands after the wait.
    clock.Advance(d);
    if (onSleep) onSleep();
  }

  // The application's quit: the before-quit listeners, then every window closes and the quit
  // listeners run.
  void quitNow() {
    events::QuitEvent e;
    for (auto& fn : beforeQuit.Snapshot()) fn(e);
    // A prevented quit leaves quitting false, the windows open and quits unchanged, so a later
    // quit starts afresh.
    if (e.DefaultPrevented()) return;
    // Set before the windows close, because close listeners may ask Quitting() to decide whether
    // to put a question.
    quitting = true;
    for (auto& w : windows) w->Close();
    for (auto& fn : onQuit.Snapshot()) fn();
    ++quits;
  }
  void Launch() {
    for (auto& fn : launched) fn();
    launched.clear();
    // Runs what the launch callbacks posted, so the queue is empty when Launch returns.
    Drain();
  }
  // Runs the deferred background tasks, and those they start, in order.
  void RunTasks() {
    while (!tasks.empty()) {
      auto fn = std::move(tasks.front());
      // The task is moved out and popped before it runs, so it can append further tasks to the
      // deque safely.
      tasks.pop_front();
      fn();
    }
  }
  void Drain() {
    // Work posted while draining runs in the same call, behind what was already queued: if A posts
    // C while B waits, the order is A, B, C.
    while (!queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
  }

  base::FakeClock clock;
  std::string userData;
  std::deque<std::function<void()>> queue;
  bool stopped = false;
  std::function<void()> afterMain;
  // Background tasks wait in tasks until RunTasks instead of running at once.
  bool deferTasks = false;
  std::deque<std::function<void()>> tasks;
  bool quitting = false;
  int quits = 0;
  std::deque<int64_t> answers;
  std::vector<Question> questions;
  std::function<void(const Question&)> onQuestion;
  std::deque<std::string> savePaths;
  std::vector<SavePanel> panels;
  std::vector<std::string> openPaths;
  std::vector<std::string> recent;
  int sleeps = 0;
  std::function<void()> onSleep;
  // Filled by textKind's default window factory. A test with its own factory adds its windows here
  // if quitNow is to close them.
  std::vector<std::shared_ptr<fakeWindow>> windows;
  events::Listeners<void(events::QuitEvent&)> beforeQuit;
  events::Listeners<void()> onQuit;
  events::Listeners<void(const std::string&)> openFile;
  std::vector<std::function<void()>> launched;
};

// A text document kind over a scripted host, in a folder of its own.
struct textKind {
  explicit textKind(const std::string& dir, DocumentsOptions<std::string> o = {})
      : host(base::JoinPath(dir, "userData")), reg(host) {
    // Each default fills only an option left empty, so a test can replace one, say a failing
    // Write, and keep the rest.
    if (o.Types.empty()) o.Types = {{"Vellumor Note", {"vellumor"}}};
    if (!o.Read) o.Read = [](std::string_view d) -> base::Result<std::string> { return std::string(d); };
    if (!o.Write) {
      o.Write = [](Writer& w, const std::string& s) { return w.Write(s); };
    }
    if (!o.Window) {
      // The factory captures this, so a textKind must stay where it was built.
      o.Window = [this](const std::shared_ptr<Document<std::string>>&) {
        auto w = std::make_shared<fakeWindow>();
        host.windows.push_back(w);
        return w;
      };
    }
    docs.emplace(NewDocuments(reg, std::move(o)));
  }
  // The order of these members matters: the registry is built over the host and docs over the
  // registry, and destruction runs in reverse.
  fakeHost host;
  Registry reg;
  // Optional because it is built in the constructor's body, after the defaults have been filled
  // in.
  std::optional<Documents<std::string>> docs;
};

// A writer of fixed bytes.
inline WriteFunc bytes(std::string s) {
  // The writer owns a copy of the bytes, so it can run more than once. They go to the sink in one
  // call, whose result is returned.
  return [s](const std::function<base::Result<>(std::string_view)>& sink) { return sink(s); };
}

// A fresh folder, removed at the end of the test.
class tempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = base::MkdirTemp("", "vexo-document-test-").value(); }
  void TearDown() override { (void)base::RemoveAll(dir); }
  std::string P(std::string_view name) const { return base::JoinPath(dir, name); }
  static std::string Read(const std::string& p) {
    auto r = base::ReadFile(p);
    // A failed read becomes a plain string, so a comparison fails with a readable value instead of
    // stopping the test.
    return r ? *r : std::string("<missing>");
  }
  std::string dir;
};

}  // namespace vexo::document::testing
